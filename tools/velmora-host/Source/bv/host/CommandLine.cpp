#include "bv/host/CommandLine.h"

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

RenderOptions parseRender(Arguments& arguments)
{
    RenderOptions options;
    std::set<std::string> seen;
    while (!arguments.done())
    {
        const auto [name, inlineValue] = arguments.option();
        if (name == "--set")
        {
            options.settings.push_back(ParameterSetting::parse(arguments.value(name, inlineValue)));
            while (const auto more = arguments.followingSetting())
                options.settings.push_back(ParameterSetting::parse(*more));
            continue;
        }
        once(seen, name);
        if (name == "--plugin")
            options.plugin = arguments.value(name, inlineValue);
        else if (name == "--in")
            options.input = arguments.value(name, inlineValue);
        else if (name == "--out")
            options.output = arguments.value(name, inlineValue);
        else if (name == "--preset")
            options.preset = arguments.value(name, inlineValue);
        else if (name == "--rate")
            options.sampleRate = parseWholeNumber(name, arguments.value(name, inlineValue), RenderOptions::minimumRate,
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
        else if (name == "--output-format")
        {
            const auto format = arguments.value(name, inlineValue);
            if (FormatCatalogue::findOutputFormat(format) == nullptr)
                throw HostError::usage("unknown output format '" + format +
                                       "' (the formats: " + FormatCatalogue::outputFormatNames() + ")");
            options.outputFormat = format;
        }
        else if (name == "--mode")
        {
            const auto mode = arguments.value(name, inlineValue);
            if (!ProductState::modeFromName(mode))
                throw HostError::usage("unknown mode '" + mode + "' (the modes: basic, detune, multipitch)");
            options.mode = mode;
        }
        else
            throw HostError::usage("render does not take " + name);
    }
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
    else
        throw HostError::usage("unknown command '" + command + "' (the commands: info, render; see --help)");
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

info     prints the plug-in's name, buses, the output formats it accepts and every parameter with
         its id, range, default and current value.
render   loads the plug-in, agrees the bus layout for the output format, renders the input (by
         default a built-in four-second demo phrase) and writes a 32-bit float WAV file, then
         prints the formats, the real-time factor and each channel's peak and RMS level.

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
)";
}
} // namespace bv::host
