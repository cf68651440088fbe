#include "bv/host/CommandLine.h"

#include "bv/host/EditorScript.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/HostError.h"
#include "bv/host/ProductState.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace bv::host
{
namespace
{
// The remaining arguments, consumed one by one.
class Arguments
{
public:
    Arguments(const std::vector<std::string>& all, std::size_t first) : arguments(all), next(first) {}

    bool done() const { return next >= arguments.size(); }

    // The next option's name and its value when written as --name=value.
    std::pair<std::string, std::optional<std::string>> option()
    {
        const auto& argument = arguments[next++];
        if (argument.rfind("--", 0) != 0)
            throw HostError::usage("unexpected argument '" + argument + "'");
        const auto equals = argument.find('=');
        if (equals == std::string::npos)
            return {argument, std::nullopt};
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    }

    std::string value(const std::string& name, const std::optional<std::string>& inlineValue)
    {
        if (inlineValue)
            return *inlineValue;
        if (done() || arguments[next].rfind("--", 0) == 0)
            throw HostError::usage(name + " needs a value");
        return arguments[next++];
    }

    // A further NAME=VALUE right after a --set (not an option).
    std::optional<std::string> followingSetting()
    {
        if (done() || arguments[next].rfind("--", 0) == 0 || arguments[next].find('=') == std::string::npos)
            return std::nullopt;
        return arguments[next++];
    }

private:
    const std::vector<std::string>& arguments;
    std::size_t next;
};

double parseNumber(const std::string& name, const std::string& text, const std::string& wanted)
{
    char* end = nullptr;
    const auto number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(number))
        throw HostError::usage(name + " wants " + wanted + ", not '" + text + "'");
    return number;
}

int parseWholeNumber(const std::string& name, const std::string& text, int minimum, int maximum,
                     const std::string& what)
{
    const auto wanted = what + " from " + std::to_string(minimum) + " to " + std::to_string(maximum);
    const auto number = parseNumber(name, text, wanted);
    if (number != std::floor(number) || number < minimum || number > maximum)
        throw HostError::usage(name + " wants " + wanted + ", not '" + text + "'");
    return static_cast<int>(number);
}

void once(std::set<std::string>& seen, const std::string& name)
{
    if (!seen.insert(name).second)
        throw HostError::usage(name + " is given twice");
}

InfoOptions parseInfo(Arguments& arguments)
{
    InfoOptions options;
    std::set<std::string> seen;
    while (!arguments.done())
    {
        const auto [name, inlineValue] = arguments.option();
        if (name != "--plugin")
            throw HostError::usage("info does not take " + name);
        once(seen, name);
        options.plugin = arguments.value(name, inlineValue);
    }
    return options;
}

// The options that render and editor share: what is set in the plug-in before it runs. Answers
// whether the option was one of them.
template <typename Options>
bool parseSettingOption(const std::string& name, const std::optional<std::string>& inlineValue, Arguments& arguments,
                        std::set<std::string>& seen, Options& options)
{
    if (name == "--set")
    {
        options.settings.push_back(ParameterSetting::parse(arguments.value(name, inlineValue)));
        while (const auto more = arguments.followingSetting())
            options.settings.push_back(ParameterSetting::parse(*more));
        return true;
    }
    if (name != "--plugin" && name != "--preset" && name != "--output-format" && name != "--mode")
        return false;
    once(seen, name);
    if (name == "--plugin")
        options.plugin = arguments.value(name, inlineValue);
    else if (name == "--preset")
        options.preset = arguments.value(name, inlineValue);
    else if (name == "--output-format")
    {
        const auto format = arguments.value(name, inlineValue);
        if (FormatCatalogue::findOutputFormat(format) == nullptr)
            throw HostError::usage("unknown output format '" + format +
                                   "' (the formats: " + FormatCatalogue::outputFormatNames() + ")");
        options.outputFormat = format;
    }
    else
    {
        const auto mode = arguments.value(name, inlineValue);
        if (!ProductState::modeFromName(mode))
            throw HostError::usage("unknown mode '" + mode + "' (the modes: basic, detune, multipitch)");
        options.mode = mode;
    }
    return true;
}

// Every option once (but --set), the shared ones by parseSettingOption, the command's own by
// `parseOwn(name, inlineValue, options)`. Answers the options and the names seen.
template <typename Options, typename ParseOwn>
std::pair<Options, std::set<std::string>> parseOptions(Arguments& arguments, ParseOwn parseOwn)
{
    Options options;
    std::set<std::string> seen;
    while (!arguments.done())
    {
        const auto [name, inlineValue] = arguments.option();
        if (parseSettingOption(name, inlineValue, arguments, seen, options))
            continue;
        once(seen, name);
        parseOwn(name, inlineValue, options);
    }
    return {std::move(options), std::move(seen)};
}

RenderOptions parseRender(Arguments& arguments)
{
    return parseOptions<RenderOptions>(
               arguments,
               [&arguments](const std::string& name, const std::optional<std::string>& inlineValue,
                            RenderOptions& options)
               {
                   if (name == "--in")
                       options.input = arguments.value(name, inlineValue);
                   else if (name == "--out")
                       options.output = arguments.value(name, inlineValue);
                   else if (name == "--rate")
                       options.sampleRate =
                           parseWholeNumber(name, arguments.value(name, inlineValue), RenderOptions::minimumRate,
                                            RenderOptions::maximumRate, "a sample rate in Hz");
                   else if (name == "--block")
                       options.blockSize = parseWholeNumber(name, arguments.value(name, inlineValue), 1,
                                                            RenderOptions::maximumBlockSize, "a block size in samples");
                   else if (name == "--seconds")
                   {
                       const auto text = arguments.value(name, inlineValue);
                       const auto wanted = "a length in seconds above 0 and up to " +
                                           std::to_string(static_cast<int>(RenderOptions::maximumSeconds));
                       const auto seconds = parseNumber(name, text, wanted);
                       if (!(seconds > 0.0) || seconds > RenderOptions::maximumSeconds)
                           throw HostError::usage(name + " wants " + wanted + ", not '" + text + "'");
                       options.seconds = seconds;
                   }
                   else
                       throw HostError::usage("render does not take " + name);
               })
        .first;
}

EditorOptions parseEditor(Arguments& arguments)
{
    const auto [options, seen] = parseOptions<EditorOptions>(
        arguments,
        [&arguments](const std::string& name, const std::optional<std::string>& inlineValue, EditorOptions& editor)
        {
            if (name == "--actions")
                editor.actions = EditorScript::parse(arguments.value(name, inlineValue), name);
            else if (name == "--script")
                editor.script = arguments.value(name, inlineValue);
            else
                throw HostError::usage("editor does not take " + name);
        });
    const auto actions = seen.count("--actions") != 0;
    const auto script = seen.count("--script") != 0;
    if (actions && script)
        throw HostError::usage("editor takes --actions or --script, not both");
    if (!actions && !script)
        throw HostError::usage("editor needs --actions \"ACTION; ...\" or --script FILE (the actions: " +
                               EditorScript::actionNames() + ")");
    return options;
}
} // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        throw HostError::usage("no command given (try 'velmora-host --help')");

    CommandLine commandLine;
    const auto& command = arguments.front();
    Arguments rest(arguments, 1);
    if (command == "--help" || command == "-h" || command == "help")
        commandLine.command = Command::help;
    else if (command == "info")
    {
        commandLine.command = Command::info;
        commandLine.info = parseInfo(rest);
    }
    else if (command == "render")
    {
        commandLine.command = Command::render;
        commandLine.render = parseRender(rest);
    }
    else if (command == "editor")
    {
        commandLine.command = Command::editor;
        commandLine.editor = parseEditor(rest);
    }
    else
        throw HostError::usage("unknown command '" + command + "' (the commands: info, render, editor; see --help)");
    return commandLine;
}

std::string CommandLine::usage()
{
    return R"(velmora-host: a command-line VST3 host for Velmora

usage:
  velmora-host info   [--plugin BUNDLE]
  velmora-host render [--plugin BUNDLE] [--in FILE.wav] [--out FILE.wav] [--rate R] [--block N]
                      [--output-format NAME] [--mode basic|detune|multipitch]
                      [--set NAME=VALUE ...] [--preset FILE.bvp] [--seconds S]
  velmora-host editor [--plugin BUNDLE] [--output-format NAME] [--mode MODE] [--set NAME=VALUE ...]
                      [--preset FILE.bvp] (--actions "ACTION; ACTION ..." | --script FILE)

info     prints the plug-in's name, buses, the output formats it accepts and every parameter with
         its id, range, default and current value.
render   loads the plug-in, agrees the bus layout for the output format, renders the input (by
         default a built-in four-second demo phrase) and writes a 32-bit float WAV file, then
         prints the formats, the real-time factor and each channel's peak and RMS level.

editor   opens the plug-in's editor in a window on the X display (DISPLAY; under Xvfb: xvfb-run -a
         -s "-screen 0 1920x1080x24"), its top-left corner at (64, 64), and runs the actions in
         turn with the real pointer (XTest), serving the plug-in's events between them.

  --plugin BUNDLE       the .vst3 bundle (default: the one this build made, else ~/.vst3/Velmora.vst3)
  --in FILE             input audio (WAV, AIFF, FLAC or Ogg Vorbis); default: the demo phrase
  --out FILE.wav        where to write the result (default: render.wav)
  --rate R              sample rate in Hz (default: the input file's, 48000 for the demo phrase)
  --block N             block size in samples (default: 512)
  --output-format NAME  an output format as the plug-in's menus name it, e.g. Stereo, Binaural,
                        5.1, 7.1.4, "3rd Order Ambisonics" (default: the plug-in's current one)
  --mode MODE           basic, detune or multipitch
  --set NAME=VALUE      a parameter by name or id; VALUE is its own text ("-6 dB", "100 ms") or a
                        bare number from 0 to 1 for the normalised value; may be repeated
  --preset FILE.bvp     a preset file of the plug-in, applied before --mode and --set
  --seconds S           length of the output (default: the input's length plus the plug-in's tail)
  --actions LIST        the editor's actions, separated by ';' (or line breaks)
  --script FILE         the editor's actions from a file, one or more a line; '#' begins a comment line

editor actions (X, Y in editor pixels from its top-left corner):
  wait MS                    serve the plug-in's events for MS milliseconds
  move X Y                   move the pointer there
  click X Y                  press and release the left button there
  drag X1 Y1 X2 Y2 [STEPS]   press at X1 Y1, move there in STEPS steps (default 10), release
  screenshot FILE.png        write the editor's pixels as they are on the screen
  print-parameters           every parameter's index, name, normalised value and text
  size                       the editor's size in pixels
)";
}
} // namespace bv::host
