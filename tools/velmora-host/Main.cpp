// velmora-host: loads a VST3 plug-in and lists it (info), renders audio through it (render) or opens
// its editor on the X display and drives it (editor).
// Every failure ends in one line on the error stream and a non-zero exit: 2 for a bad command line,
// 1 for anything else.
#include "bv/host/CommandLine.h"
#include "bv/host/EditorCommand.h"
#include "bv/host/HeadlessRun.h"
#include "bv/host/HostError.h"
#include "bv/host/InfoCommand.h"
#include "bv/host/OutputFile.h"
#include "bv/host/RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

int main(int argc, char* argv[])
{
    using namespace bv::host;
    // A reader that stops early (velmora-host info | head) ends the listing, not the tool: without
    // the signal, writes to the closed pipe merely fail.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Likewise a file-size limit: the write fails with EFBIG and the tool says so.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // An interrupted render leaves no temporary file behind.
    OutputFile::removeTemporariesOnSignals();
    try
    {
        const auto commandLine = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (commandLine.command == CommandLine::Command::help)
        {
            std::cout << CommandLine::usage(commandLine.helpTopic);
            return 0;
        }
        if (commandLine.command == CommandLine::Command::version)
        {
            std::cout << CommandLine::versionText();
            return 0;
        }
        if (commandLine.command != CommandLine::Command::editor)
            HeadlessRun::keepFromTheDefaultDisplay();
        // This thread becomes the framework's message thread, as VST3 hosting wants.
        juce::ScopedJuceInitialiser_GUI framework;
        const auto exitCode = commandLine.command == CommandLine::Command::info
                                  ? InfoCommand::run(commandLine.info, std::cout)
                              : commandLine.command == CommandLine::Command::editor
                                  ? EditorCommand::run(commandLine.editor, std::cout)
                                  : RenderCommand::run(commandLine.render, std::cout, stderr);
        std::cout.flush();
        return exitCode;
    }
    catch (const HostError& error)
    {
        std::cout.flush();
        std::cerr << "velmora-host: " << error.what() << std::endl;
        return error.exitCode();
    }
    catch (const std::exception& error)
    {
        std::cout.flush();
        std::cerr << "velmora-host: " << error.what() << std::endl;
        return 1;
    }
}
