// velmora-host: loads a VST3 plug-in and lists it (info) or renders audio through it (render).
// Every failure ends in one line on the error stream and a non-zero exit: 2 for a bad command line,
// 1 for anything else.
#include "bv/host/CommandLine.h"
#include "bv/host/HostError.h"
#include "bv/host/InfoCommand.h"
#include "bv/host/RenderCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char* argv[])
{
    using namespace bv::host;
    try
    {
        const auto commandLine = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (commandLine.command == CommandLine::Command::help)
        {
            std::cout << CommandLine::usage();
            return 0;
        }
        // This thread becomes the framework's message thread, as VST3 hosting wants.
        juce::ScopedJuceInitialiser_GUI framework;
        if (commandLine.command == CommandLine::Command::info)
            return InfoCommand::run(commandLine.info, std::cout);
        return RenderCommand::run(commandLine.render, std::cout, stderr);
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
