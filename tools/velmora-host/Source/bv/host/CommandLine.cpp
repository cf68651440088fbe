/*
 * Turns the arguments after the program name into a CommandLine, or throws a usage HostError at
 * the first thing it cannot accept, and holds the help texts. parse() picks the command from the
 * first argument, lets a help request after it win, then gives the rest to that command's parser.
 * The parsers move one shared Arguments cursor: an option's name is read first, then its value, if
 * it has one. Rules that span several options are checked after the loop, since options may come
 * in any order.
 */
#include "bv/host/CommandLine.h"

#include "bv/host/EditorScript.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/HostError.h"
#include "bv/host/NumberText.h"
#include "bv/host/ProductState.h"

#include <cmath>
#include <set>

namespace bv::host
{
namespace
{
// The remaining arguments, consumed one by one.
class Arguments
{
public:
    // Keeps a reference to the caller's list, not a copy, so the list must outlive this object.
    // `first` is 1 in parse(), which skips the command word.
    Arguments(const std::vector<std::string>& all, std::size_t first) : arguments(all), next(first) {}

    bool done() const { return next >= arguments.size(); }

    // The next option's name and its value when written as --name=value.
    std::pair<std::string, std::optional<std::string>> option()
    {
        // There is no bounds check here: callers ask done() before each call.
        const auto& argument = arguments[next++];
        if (argument.rfind("--", 0) != 0)
            throw HostError::usage("unexpected argument '" + argument + "'");
        // Only the first '=' splits, so "--set=Detune=20" gives the name "--set" and the value
        // "Detune=20".
        const auto equals = argument.find('=');
        if (equals == std::string::npos)
            return {argument, std::nullopt};
        // "--rate=" gives an empty value rather than none, so value() does not go on to take the
        // next argument.
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    }

    // Must follow the option() call that gave `name`, because it reads on from where that left the
    // cursor.
    std::string value(const std::string& name, const std::optional<std::string>& inlineValue)
    {
        if (inlineValue)
            return *inlineValue;
        // Only two dashes mark an option, so "-" and negative numbers pass as values. A value that
        // itself begins with "--" has to be written in the --name=value form.
        if (done() || arguments[next].rfind("--", 0) == 0)
            throw HostError::usage(name + " needs a value");
        return arguments[next++];
    }

    // The value of an option whose value may be left out: the next argument unless it is an option.
    std::optional<std::string> optionalValue(const std::optional<std::string>& inlineValue)
    {
        if (inlineValue)
            return inlineValue;
        // The cursor stays put here, so the option that follows is still there for the next
        // option() call.
        if (done() || arguments[next].rfind("--", 0) == 0)
            return std::nullopt;
        return arguments[next++];
    }

    // A further NAME=VALUE right after a --set (not an option).
    std::optional<std::string> followingSetting()
    {
        // In "--set Detune=20 Voices=1 --rate 48000" this takes "Voices=1" and stops at "--rate".
        // An argument without '=' is left in place too, and option() then refuses it as
        // unexpected.
        if (done() || arguments[next].rfind("--", 0) == 0 || arguments[next].find('=') == std::string::npos)
            return std::nullopt;
        return arguments[next++];
    }

private:
    const std::vector<std::string>& arguments;
    std::size_t next;
};

// `wanted` is a phrase that completes "wants ..." in the message, such as "a block size in samples
// from 1 to 16384". Infinities and NaN are refused here, so callers compare finite numbers only.
double parseNumber(const std::string& name, const std::string& text, const std::string& wanted)
{
    const auto number = NumberText::whole(text);
    if (!number || !std::isfinite(*number))
        throw HostError::usage(name + " wants " + wanted + ", not '" + text + "'");
    return *number;
}

// Both bounds are inclusive and appear in the message, so the text follows the constants when they
// change.
int parseWholeNumber(const std::string& name, const std::string& text, int minimum, int maximum,
                     const std::string& what)
{
    const auto wanted = what + " from " + std::to_string(minimum) + " to " + std::to_string(maximum);
    const auto number = parseNumber(name, text, wanted);
    // The range is checked on the double, before the cast, because converting a double that does
    // not fit an int is undefined behaviour. A fraction such as 512.5 differs from its floor, 512,
    // and is refused rather than rounded.
    if (number != std::floor(number) || number < minimum || number > maximum)
        throw HostError::usage(name + " wants " + wanted + ", not '" + text + "'");
    return static_cast<int>(number);
}

// Render and editor both read --rate through this, so the two share one range: 8000 and 384000
// pass, 7999 does not.
int parseRate(const std::string& name, const std::string& text)
{
    return parseWholeNumber(name, text, RenderOptions::minimumRate, RenderOptions::maximumRate, "a sample rate in Hz");
}

// insert() reports false in `second` when the name is already in the set, so one call both tests
// and records it.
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
        // Checked before once(), so that a foreign option is named as such and never enters the
        // set.
        if (name != "--plugin")
            throw HostError::usage("info does not take " + name);
        once(seen, name);
        options.plugin = arguments.value(name, inlineValue);
    }
    return options;
}

// The value of --output-format or --input-format ("output" or "input"): a name of the plug-in's
// menus of that side, refused with the names there are.
std::string formatNamed(const std::string& side, const std::string& format)
{
    // Any side but "input" is looked up among the output formats, so a caller has to pass exactly
    // one of the two words.
    const auto input = side == "input";
    // The lookup only proves that the name exists. What is returned and stored is the user's own
    // text, not the catalogue's entry.
    if ((input ? FormatCatalogue::findInputFormat(format) : FormatCatalogue::findOutputFormat(format)) == nullptr)
        throw HostError::usage("unknown " + side + " format '" + format + "' (the formats: " +
                               (input ? FormatCatalogue::inputFormatNames() : FormatCatalogue::outputFormatNames()) +
                               ")");
    return format;
}

// The options that render and editor share: what is set in the plug-in before it runs. Answers
// whether the option was one of them.
template <typename Options>
bool parseSettingOption(const std::string& name, const std::optional<std::string>& inlineValue, Arguments& arguments,
                        std::set<std::string>& seen, Options& options)
{
    // Handled ahead of once(), which is what lets --set be repeated. Settings are appended in the
    // order written, across all the --set options on the line.
    if (name == "--set")
    {
        options.settings.push_back(ParameterSetting::parse(arguments.value(name, inlineValue)));
        while (const auto more = arguments.followingSetting())
            options.settings.push_back(ParameterSetting::parse(*more));
        return true;
    }
    // This list and the chain below must agree: the last branch takes whatever is left as --mode,
    // so a name added here without a branch of its own would be read as a mode. Answering false
    // consumes no value, which leaves it for the command's own parser.
    if (name != "--plugin" && name != "--preset" && name != "--output-format" && name != "--mode")
        return false;
    // Recorded only once the name is known to be a shared one. Before the test above, a command's
    // own option would be recorded here and again in parseOptions, and its first use would be
    // refused as given twice.
    once(seen, name);
    if (name == "--plugin")
        options.plugin = arguments.value(name, inlineValue);
    else if (name == "--preset")
        options.preset = arguments.value(name, inlineValue);
    else if (name == "--output-format")
        options.outputFormat = formatNamed("output", arguments.value(name, inlineValue));
    else
    {
        const auto mode = arguments.value(name, inlineValue);
        // The mode is stored as text; the result of modeFromName serves only to refuse an unknown
        // name this early.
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
    // Starts from the defaults of the struct, so an option that is not given leaves its field as
    // declared there: a block size of 512, or an empty optional.
    Options options;
    std::set<std::string> seen;
    while (!arguments.done())
    {
        const auto [name, inlineValue] = arguments.option();
        if (parseSettingOption(name, inlineValue, arguments, seen, options))
            continue;
        // `parseOwn` has to throw for a name it does not know, since nothing after it would. It
        // also has to consume the option's value, or the loop would meet that value as the next
        // option.
        once(seen, name);
        parseOwn(name, inlineValue, options);
    }
    return {std::move(options), std::move(seen)};
}

RenderOptions parseRender(Arguments& arguments)
{
    // The lambda holds `arguments` by reference, so the values it takes move the same cursor that
    // the loop in parseOptions reads names from. Render has no rule across options, so the set of
    // names is dropped by taking `first`.
    return parseOptions<RenderOptions>(
               arguments,
               [&arguments](const std::string& name, const std::optional<std::string>& inlineValue,
                            RenderOptions& options)
               {
                   // Paths are kept as written and no file is opened here. "-" gets through
                   // because value() refuses only what begins with two dashes.
                   if (name == "--in")
                       options.input = arguments.value(name, inlineValue);
                   else if (name == "--out")
                       options.output = arguments.value(name, inlineValue);
                   else if (name == "--save-preset")
                       options.savedPreset = arguments.value(name, inlineValue);
                   else if (name == "--rate")
                       options.sampleRate = parseRate(name, arguments.value(name, inlineValue));
                   else if (name == "--input-format")
                       options.inputFormat = formatNamed("input", arguments.value(name, inlineValue));
                   else if (name == "--block")
                       options.blockSize = parseWholeNumber(name, arguments.value(name, inlineValue), 1,
                                                            RenderOptions::maximumBlockSize, "a block size in samples");
                   else if (name == "--seconds")
                   {
                       const auto text = arguments.value(name, inlineValue);
                       // The cast to int makes the message say 3600, where std::to_string of a
                       // double would write 3600.000000.
                       const auto wanted = "a length in seconds above 0 and up to " +
                                           std::to_string(static_cast<int>(RenderOptions::maximumSeconds));
                       const auto seconds = parseNumber(name, text, wanted);
                       // The lower bound is exclusive and the upper one inclusive: 0 is refused,
                       // 3600 passes and 3600.5 is refused.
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
    // The set of names is kept here, unlike in render, for the checks between options below.
    const auto [options, seen] = parseOptions<EditorOptions>(
        arguments,
        [&arguments](const std::string& name, const std::optional<std::string>& inlineValue, EditorOptions& editor)
        {
            if (name == "--actions")
                editor.actions = EditorScript::parse(arguments.value(name, inlineValue), name);
            else if (name == "--script")
                editor.script = arguments.value(name, inlineValue);
            else if (name == "--rate")
                editor.sampleRate = parseRate(name, arguments.value(name, inlineValue));
            else if (name == "--play")
            {
                editor.play = true;
                // `play` is set whether or not a file follows: "--play --rate 48000" leaves
                // playInput empty, while "--play song.wav" fills it.
                editor.playInput = arguments.optionalValue(inlineValue);
                // Catches "--play=" and an empty quoted argument, which would otherwise count as a
                // file with an empty name.
                if (editor.playInput && editor.playInput->empty())
                    throw HostError::usage("--play wants an audio file, or nothing for the demo phrase");
            }
            else
                throw HostError::usage("editor does not take " + name);
        });
    // The names seen decide, not the parsed fields: an empty `actions` list alone could not tell
    // whether --actions was given.
    const auto actions = seen.count("--actions") != 0;
    const auto script = seen.count("--script") != 0;
    // Checked after the loop so that --rate may stand before --play.
    if (options.sampleRate && !options.play)
        throw HostError::usage("--rate goes with --play (the rate the audio plays at)");
    if (actions && script)
        throw HostError::usage("editor takes --actions or --script, not both");
    // Together with the check above, this leaves exactly one source of actions in whatever is
    // returned.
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
    // Help as the first argument ignores anything after it, whereas --version below refuses
    // company. helpTopic keeps its default, which stands for the overview.
    if (command == "--help" || command == "-h" || command == "help")
    {
        commandLine.command = Command::help;
        return commandLine;
    }
    if (command == "--version")
    {
        if (arguments.size() > 1)
            throw HostError::usage("--version takes nothing after it");
        commandLine.command = Command::version;
        return commandLine;
    }
    // Command::help stands for "no such command" here. That is unambiguous because the real help
    // words have already returned above.
    const auto topic = command == "info"     ? Command::info
                       : command == "render" ? Command::render
                       : command == "editor" ? Command::editor
                                             : Command::help;
    if (topic == Command::help)
        throw HostError::usage("unknown command '" + command + "' (the commands: info, render, editor; see --help)");
    // A request for help wins over whatever else is on the line, so that it answers even a line that
    // would not parse.
    for (std::size_t index = 1; index < arguments.size(); ++index)
        if (arguments[index] == "--help" || arguments[index] == "-h")
        {
            // `command` becomes help and the command itself moves to `helpTopic`, so "render --out
            // x.wav --help" asks for render's help and --out is never parsed.
            commandLine.command = Command::help;
            commandLine.helpTopic = topic;
            return commandLine;
        }

    Arguments rest(arguments, 1);
    commandLine.command = topic;
    // Only the struct of the chosen command is filled; the other two keep their defaults, so
    // `command` has to be read first.
    if (topic == Command::info)
        commandLine.info = parseInfo(rest);
    else if (topic == Command::render)
        commandLine.render = parseRender(rest);
    else
        commandLine.editor = parseEditor(rest);
    return commandLine;
}

namespace
{
// These texts are raw string literals: line breaks and indentation print as typed, and quotes need
// no escape. A closing parenthesis directly followed by a double quote would end the literal
// early.
constexpr const char* overview = R"(velmora-host: a command-line VST3 host for Velmora

usage:
  velmora-host info   [OPTIONS]    list the plug-in's buses, output formats and parameters
  velmora-host render [OPTIONS]    render audio through the plug-in into a WAV file
  velmora-host editor [OPTIONS]    open the plug-in's editor on the X display and drive it
  velmora-host COMMAND --help      every option of that command
  velmora-host --help              this overview
  velmora-host --version           the tool's version

Every failure ends in one line on the error stream: exit code 2 for a bad command line, 1 otherwise.
)";

// Kept apart from the other shared options because info takes it too. Each option text ends in a
// line break, so usage() can join them without a separator.
constexpr const char* pluginOption =
    R"(  --plugin BUNDLE       the .vst3 bundle (default, run from the build tree: the one that build made;
                        installed: the first Velmora.vst3 in ~/.vst3, PREFIX/lib/vst3 beside the
                        tool's bin folder, /usr/local/lib/vst3, /usr/lib/vst3)
)";

// Describes what parseSettingOption accepts besides --plugin, and is shown for both render and
// editor. An option added there needs its entry here, and a new mode also needs naming in that
// function's error message.
constexpr const char* stateOptions =
    R"(  --output-format NAME  an output format as the plug-in's menus name it, e.g. Stereo, Binaural,
                        5.1, 7.1.4, "3rd Order Ambisonics" (default: the plug-in's current one)
  --mode MODE           basic, detune or multipitch
  --preset FILE.bvp     a preset file of the plug-in (or the name of one in the user's Presets
                        folder), applied before --mode and --set
  --set NAME=VALUE      a parameter by name, id or index (as info lists them), set once the state
                        above holds; may be repeated.
                        VALUE is in the parameter's own unit, with or without the unit written:
                        "Voices Nr.=1" (one voice), "Detune=20" (20 cents), "Delay Range=250 ms",
                        "Output=-inf dB", "Slot 2 Pitch=-12" (semitones). A bare number is in
                        the unit the parameter shows at the bottom of its range ("Detune=2" is 2
                        cents; "Detune=2 steps" two semitones); either unit it shows is taken
                        anywhere in its range ("Detune=150" is 1.50 steps). A normalised value is
                        written normalised:X, X from 0 to 1 ("Output=normalised:0.5").
                        NAME may also be one of the settings the plug-in keeps in its state and
                        has no parameter for, set with the mode: "Ensemble=Large", "Add Bass=Off",
                        "Voice Movement=Clockwise", "Grain Type=Reverse", "Slot 8 Enabled=On",
                        "Slot 3 Mute=On", "Slot 3 Solo=On" (info lists them and their values).
                        A name or value the plug-in does not have is refused with what it takes.
                        Every value is read back from the plug-in before the command goes on, and
                        a value that is not heard as the plug-in stands (a slot that is off, a
                        setting of another mode) is named in a note.
)";

// Each of the command texts ends in a blank line, which sets it off from the "options:" heading
// that usage() adds.
constexpr const char* infoHelp = R"(usage: velmora-host info [--plugin BUNDLE]

Prints the plug-in's name, buses, the output formats it accepts, the input formats render's
--input-format names, every parameter with its id, range, default and current value, and the
settings it keeps in its state without a parameter.

)";

constexpr const char* renderHelp =
    R"(usage: velmora-host render [--plugin BUNDLE] [--in FILE] [--out FILE.wav] [--rate R] [--block N]
                           [--output-format NAME] [--input-format NAME] [--mode MODE]
                           [--preset FILE.bvp] [--set NAME=VALUE ...] [--seconds S]
                           [--save-preset FILE.bvp]

Loads the plug-in, agrees the bus layout for the output format, prints what it will render (the
formats, the settings, notes on them), renders the input (by default a built-in four-second demo
phrase) and writes it to a file (a 32-bit float WAV unless the name says .aiff or .flac), then
prints the real-time factor and each channel's peak and RMS level.

)";

// The defaults are typed in by hand: changing RenderOptions::defaultBlockSize, for one, does not
// change the 512 printed here.
constexpr const char* renderOptions =
    R"(  --in FILE             input audio (WAV of any common encoding, RF64, AIFF, AIFC, FLAC or Ogg
                        Vorbis; - for the standard input); default: the demo phrase. A FIFO or
                        - is read as it comes, with --seconds no further than the render needs
  --out FILE.wav        where to write the result (default: render.wav; - for the standard output):
                        .wav (32-bit float, with the layout's speaker mask beyond stereo), .aiff or
                        .flac (24-bit); through a link to its target, straight into a FIFO or a
                        device such as /dev/null; an existing file is replaced only by a complete
                        new one, which keeps its mode
  --input-format NAME   what the input's channels are, as the plug-in's input menu names it (Mono,
                        Stereo, 5.1.4, "1st Order Ambisonics", ...; info lists them), for a file
                        that names no speakers: its channels in the order this host writes that
                        format (default: the speakers a WAV mask, FLAC mask comment or AIFF
                        channel map names; else the layout of its width the plug-in takes)
  --rate R              sample rate in Hz (default: the input file's, 48000 for the demo phrase)
  --block N             block size in samples (default: 512)
  --seconds S           length of the output (default: the input's length plus the tail the
                        plug-in reports once the settings hold)
  --save-preset FILE.bvp
                        the plug-in's state, once the settings above hold, written as a preset
                        file (which --preset reads back)
)";

constexpr const char* editorHelp = R"(usage: velmora-host editor [--plugin BUNDLE] [--output-format NAME] [--mode MODE]
                           [--preset FILE.bvp] [--set NAME=VALUE ...] [--play [FILE] [--rate R]]
                           (--actions "ACTION; ACTION ..." | --script FILE)

Opens the plug-in's editor in a window on the X display (DISPLAY; under Xvfb: xvfb-run -a
-s "-screen 0 1920x1080x24"), its top-left corner at (64, 64), and runs the actions in turn with the
real pointer (XTest), serving the plug-in's events between them. With --play the input runs through
the plug-in in real time on an audio thread of the host meanwhile, looped, as a DAW plays it, so
that the meters and the voice domes move; its output goes nowhere.

)";

// The action list is written out here, while the error for a missing --actions takes its names
// from EditorScript::actionNames(), so a new action has to be added to this text separately.
constexpr const char* editorOptions =
    R"(  --play [FILE]         play FILE (WAV, AIFF, FLAC or Ogg Vorbis) or, without one, the demo phrase
                        at 48 kHz; an action 'stop' ends it
  --rate R              with --play: the sample rate in Hz to play at (default: the file's own)
  --actions LIST        the editor's actions, separated by ';' (or line breaks)
  --script FILE         the editor's actions from a file, one or more a line; '#' begins a comment line

editor actions (X, Y in editor pixels from its top-left corner):
  wait MS                    serve the plug-in's events for MS milliseconds (audio plays on)
  move X Y                   move the pointer there
  click X Y                  press and release the left button there
  drag X1 Y1 X2 Y2 [STEPS]   press at X1 Y1, move there in STEPS steps (default 10), release
  screenshot FILE.png        write the editor's pixels as they are on the screen
  print-parameters           every parameter's index, name, normalised value and text
  size                       the editor's size in pixels
  stop                       stop the audio that --play started (the plug-in then gets silence)
)";
} // namespace

#ifndef VELMORA_HOST_VERSION
// Used when the build does not define the version; --version then prints "velmora-host unknown". A
// definition from the build has to be a string literal, quotes included, to fit the concatenation
// below.
#define VELMORA_HOST_VERSION "unknown"
#endif

std::string CommandLine::versionText()
{
    return std::string("velmora-host ") + VELMORA_HOST_VERSION + "\n";
}

// `topic` is meant to be a parsed line's helpTopic: help gives the overview, and a command gives
// its usage followed by its options.
std::string CommandLine::usage(Command topic)
{
    // Every command is listed and there is no default, so a compiler that warns about unhandled
    // enumerators points here when one is added.
    switch (topic)
    {
    case Command::info:
        return std::string(infoHelp) + "options:\n" + pluginOption;
    case Command::render:
        return std::string(renderHelp) + "options:\n" + pluginOption + renderOptions + stateOptions;
    case Command::editor:
        return std::string(editorHelp) + "options:\n" + pluginOption + stateOptions + editorOptions;
    // Neither has a help text of its own, so both leave the switch for the overview.
    case Command::help:
    case Command::version:
        break;
    }
    return overview;
}
} // namespace bv::host
