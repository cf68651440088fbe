/*
 * Checks how argument lists turn into options, which help they lead to and which of them are
 * refused. CommandLine::parse takes the arguments without the program's name and returns the
 * command together with the options of render, info and editor, each in its own member. Refusals
 * share one parameterised test, which wants a usage error with a message on a single line. The
 * last test is for NumberText, which reads a number at the start of a text and says how far it
 * reached.
 */
#include "bv/host/CommandLine.h"
#include "bv/host/HostError.h"
#include "bv/host/NumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace bv::host
{
namespace
{
TEST(CommandLine, RenderTakesEveryOptionInBothSpellings)
{
    // Mixes "--name value" with "--name=value". One --set takes all the settings up to the next
    // option, and a later --set adds to them.
    const auto parsed = CommandLine::parse({"render",
                                            "--plugin",
                                            "x.vst3",
                                            "--in=a.wav",
                                            "--out",
                                            "b.wav",
                                            "--rate",
                                            "44100",
                                            "--block=64",
                                            "--output-format",
                                            "3rd order ambisonics",
                                            "--mode",
                                            "Detune",
                                            "--set",
                                            "Output=-6 dB",
                                            "Delay Range=100 ms",
                                            "--preset",
                                            "p.bvp",
                                            "--seconds",
                                            "2.5",
                                            "--set=Detune=0.25"});
    ASSERT_EQ(parsed.command, CommandLine::Command::render);
    const auto& options = parsed.render;
    EXPECT_EQ(options.plugin, "x.vst3");
    EXPECT_EQ(options.input, "a.wav");
    EXPECT_EQ(options.output, "b.wav");
    EXPECT_EQ(options.sampleRate, 44100);
    EXPECT_EQ(options.blockSize, 64);
    EXPECT_EQ(options.outputFormat, "3rd order ambisonics");
    EXPECT_EQ(options.mode, "Detune");
    EXPECT_EQ(options.preset, "p.bvp");
    EXPECT_EQ(options.seconds, 2.5);
    // Two settings from the first --set and one from the second, in the order given.
    ASSERT_EQ(options.settings.size(), 3u);
    EXPECT_EQ(options.settings[0].name, "Output");
    // The value stays text, unit included. Its leading minus doesn't make it an option, since the
    // argument starts with the name.
    EXPECT_EQ(options.settings[0].value, "-6 dB");
    EXPECT_EQ(options.settings[1].name, "Delay Range");
    EXPECT_EQ(options.settings[1].value, "100 ms");
    // In "--set=Detune=0.25" the first equals sign ends the option's name and the second splits
    // the setting.
    EXPECT_EQ(options.settings[2].name, "Detune");
    EXPECT_EQ(options.settings[2].value, "0.25");
}

TEST(CommandLine, DefaultsAndOtherCommands)
{
    // A bare render is accepted: parsing alone doesn't insist on a plug-in or an output file.
    const auto render = CommandLine::parse({"render"}).render;
    EXPECT_EQ(render.blockSize, 512);
    // These are asked whether they are set, not what they hold, so that "not given" stays distinct
    // from every real value.
    EXPECT_FALSE(render.sampleRate || render.input || render.outputFormat || render.seconds);
    EXPECT_EQ(CommandLine::parse({"info", "--plugin", "y.vst3"}).info.plugin, "y.vst3");
    EXPECT_EQ(CommandLine::parse({"--help"}).command, CommandLine::Command::help);
}

TEST(CommandLine, EditorTakesTheStateOptionsAndItsActions)
{
    // The whole action list is one argument; the semicolon inside it makes two actions.
    const auto parsed =
        CommandLine::parse({"editor", "--plugin=x.vst3", "--mode", "detune", "--output-format", "Binaural", "--preset",
                            "p.bvp", "--set", "Output=-6 dB", "--actions", "click 400 67; screenshot out/editor.png"});
    ASSERT_EQ(parsed.command, CommandLine::Command::editor);
    const auto& options = parsed.editor;
    EXPECT_EQ(options.plugin, "x.vst3");
    EXPECT_EQ(options.mode, "detune");
    EXPECT_EQ(options.outputFormat, "Binaural");
    EXPECT_EQ(options.preset, "p.bvp");
    ASSERT_EQ(options.settings.size(), 1u);
    EXPECT_EQ(options.settings[0].value, "-6 dB");
    ASSERT_EQ(options.actions.size(), 2u);
    EXPECT_EQ(options.actions[0].kind, EditorAction::Kind::click);
    EXPECT_EQ(options.actions[1].path, "out/editor.png");
    // Actions and script exclude each other, so the one not given stays empty.
    EXPECT_FALSE(options.script);

    // No run.txt is made here: parsing keeps the name and does not open the file.
    const auto scripted = CommandLine::parse({"editor", "--script", "run.txt"}).editor;
    EXPECT_EQ(scripted.script, "run.txt");
    EXPECT_TRUE(scripted.actions.empty());
}

TEST(CommandLine, HelpAfterACommandIsThatCommandsHelp)
{
    const struct
    {
        std::vector<std::string> arguments;
        // The command whose help is wanted. For general help it is the help command itself.
        CommandLine::Command topic;
    } cases[] = {{{"--help"}, CommandLine::Command::help},
                 {{"help"}, CommandLine::Command::help},
                 {{"info", "--help"}, CommandLine::Command::info},
                 {{"render", "-h"}, CommandLine::Command::render},
                 {{"render", "--rate", "abc", "--help"}, CommandLine::Command::render},
                 {{"editor", "--help"}, CommandLine::Command::editor}};
    // The rate "abc" would be refused on its own, but --help after it wins, so a user who mistypes
    // can still ask for help.
    for (const auto& entry : cases)
    {
        const auto parsed = CommandLine::parse(entry.arguments);
        // The command is help in every case; only helpTopic remembers which command was named
        // before it.
        EXPECT_EQ(parsed.command, CommandLine::Command::help) << entry.arguments.front();
        EXPECT_EQ(parsed.helpTopic, entry.topic) << entry.arguments.front();
    }
    // Each command's help names every option the command takes, and the overview every command.
    const auto overview = CommandLine::usage();
    for (const auto* command : {"info", "render", "editor"})
        EXPECT_NE(overview.find(std::string("velmora-host ") + command), std::string::npos) << command;
    // The last entry is no option but a way of writing a value, which the help has to explain too.
    for (const auto* option : {"--plugin", "--in", "--out", "--rate", "--block", "--output-format", "--mode", "--set",
                               "--preset", "--seconds", "normalised:X"})
        EXPECT_NE(CommandLine::usage(CommandLine::Command::render).find(option), std::string::npos) << option;
    // Here "stop" stands for the editor's actions, which belong in the same help text.
    for (const auto* option :
         {"--plugin", "--output-format", "--mode", "--set", "--preset", "--play", "--actions", "--script", "stop"})
        EXPECT_NE(CommandLine::usage(CommandLine::Command::editor).find(option), std::string::npos) << option;
    EXPECT_NE(CommandLine::usage(CommandLine::Command::info).find("--plugin"), std::string::npos);
}

TEST(CommandLine, EditorPlaysAFileOrTheDemoPhrase)
{
    // The value of --play may be left out, so whether to play and what to play are two separate
    // fields.
    const auto file = CommandLine::parse({"editor", "--play", "loud.wav", "--actions", "wait 10; stop"}).editor;
    EXPECT_TRUE(file.play);
    EXPECT_EQ(file.playInput, "loud.wav");
    ASSERT_EQ(file.actions.size(), 2u);
    EXPECT_EQ(file.actions[1].kind, EditorAction::Kind::stop);
    // The next argument is an option, so it isn't taken as the file name: play is set while
    // playInput stays empty, which means the demo phrase.
    const auto demo = CommandLine::parse({"editor", "--play", "--actions", "wait 10"}).editor;
    EXPECT_TRUE(demo.play);
    EXPECT_FALSE(demo.playInput);
    // Without --play nothing is played, which an empty playInput alone could not tell from the
    // demo phrase.
    EXPECT_FALSE(CommandLine::parse({"editor", "--actions", "size"}).editor.play);
    // A file the tool cannot play at its own rate is played at the rate asked for.
    const auto slow = CommandLine::parse({"editor", "--play", "4k.wav", "--rate", "48000", "--actions", "stop"}).editor;
    EXPECT_EQ(slow.playInput, "4k.wav");
    EXPECT_EQ(slow.sampleRate, 48000);
}

TEST(CommandLine, VersionIsTheProjects)
{
    const auto version = CommandLine::parse({"--version"});
    EXPECT_EQ(version.command, CommandLine::Command::version);
    // The literals are joined at compile time, so VELMORA_HOST_VERSION has to be defined as a
    // quoted string.
    EXPECT_EQ(CommandLine::versionText(), "velmora-host " VELMORA_HOST_VERSION "\n");
    EXPECT_NE(CommandLine::usage().find("--version"), std::string::npos);
}

// Arguments that must be refused, with a part of the message that must appear. A part is enough,
// so the rest of the wording can change without touching the table.
struct BadCommandLine
{
    std::vector<std::string> arguments;
    std::string message;
};

class CommandLineRefuses : public testing::TestWithParam<BadCommandLine>
{
};

// Runs once for each entry of the table below.
TEST_P(CommandLineRefuses, WithOneUsageLine)
{
    try
    {
        CommandLine::parse(GetParam().arguments);
        // FAIL records the failure and returns from the test, so the handler below sees just what
        // parse throws.
        FAIL() << "accepted";
    }
    catch (const HostError& error)
    {
        EXPECT_EQ(error.getKind(), HostError::Kind::usage);
        // Exit code 2 goes with the usage kind, so a calling script can tell a wrong command line
        // by it.
        EXPECT_EQ(error.exitCode(), 2);
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
        // The message is printed as one line, so it must not bring a line break of its own.
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
}

// Several entries sit at an edge. After "--rate", "--block" is not swallowed as the value.
// "44100.5" is a number but not a whole one, and "nan" reads as a number but is no length of time.
// 3601 seconds is over the limit. "--play=" has an empty value and is refused, although a bare
// "--play" is fine. --out and --actions may appear once, unlike --set. " ; " is an argument with a
// value, yet holds no action.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefuses,
    testing::Values(BadCommandLine{{}, "no command"}, BadCommandLine{{"play"}, "unknown command 'play'"},
                    BadCommandLine{{"render", "--rate"}, "--rate needs a value"},
                    BadCommandLine{{"render", "--rate", "--block", "5"}, "--rate needs a value"},
                    BadCommandLine{{"render", "--rate", "abc"}, "--rate wants a sample rate"},
                    BadCommandLine{{"render", "--rate", "44100.5"}, "--rate wants"},
                    BadCommandLine{{"render", "--rate", "1000000"}, "--rate wants"},
                    BadCommandLine{{"render", "--block", "0"}, "--block wants"},
                    BadCommandLine{{"render", "--block", "1e9"}, "--block wants"},
                    BadCommandLine{{"render", "--seconds", "-1"}, "--seconds wants"},
                    BadCommandLine{{"render", "--seconds", "nan"}, "--seconds wants"},
                    BadCommandLine{{"render", "--seconds", "3601"}, "--seconds wants"},
                    BadCommandLine{{"render", "--output-format", "Octophonic"}, "unknown output format 'Octophonic'"},
                    BadCommandLine{{"render", "--mode", "chorus"}, "unknown mode 'chorus'"},
                    BadCommandLine{{"render", "--set", "Output"}, "--set wants NAME=VALUE"},
                    BadCommandLine{{"render", "--set", "=1"}, "--set wants NAME=VALUE"},
                    BadCommandLine{{"render", "--set", "Output="}, "--set wants NAME=VALUE"},
                    BadCommandLine{{"render", "--out", "a.wav", "--out", "b.wav"}, "--out is given twice"},
                    BadCommandLine{{"render", "stray"}, "unexpected argument 'stray'"},
                    BadCommandLine{{"render", "--volume", "3"}, "render does not take --volume"},
                    BadCommandLine{{"info", "--in", "a.wav"}, "info does not take --in"},
                    BadCommandLine{{"editor"}, "editor needs --actions \"ACTION; ...\" or --script FILE"},
                    BadCommandLine{{"editor", "--actions", "size", "--script", "a.txt"},
                                   "editor takes --actions or --script, not both"},
                    BadCommandLine{{"editor", "--actions", "size", "--actions", "size"}, "--actions is given twice"},
                    BadCommandLine{{"editor", "--actions", "size; tap 1 2"}, "--actions, action 'tap 1 2': unknown"},
                    BadCommandLine{{"editor", "--actions", " ; "}, "--actions holds no action"},
                    BadCommandLine{{"editor", "--mode", "chorus", "--actions", "size"}, "unknown mode 'chorus'"},
                    BadCommandLine{{"editor", "--out", "a.wav", "--actions", "size"}, "editor does not take --out"},
                    BadCommandLine{{"editor", "--play=", "--actions", "size"}, "--play wants an audio file"},
                    BadCommandLine{{"editor", "--actions", "stop now"}, "stop takes nothing"},
                    BadCommandLine{{"editor", "--rate", "44100", "--actions", "size"}, "--rate goes with --play"},
                    BadCommandLine{{"editor", "--play", "--rate", "4000", "--actions", "size"}, "--rate wants"},
                    BadCommandLine{{"--version", "info"}, "--version takes nothing"}));

// Numbers read the same whatever the process's locale: the C notation only, a point and never a
// comma, no hexadecimal; a leading plus sign is taken as the plug-in's text fields take it.
TEST(NumberText, ReadsTheCommandLinesNotation)
{
    struct Case
    {
        const char* text;
        // Empty where the text doesn't start with a number at all.
        std::optional<double> leading;
        // Characters used by the number, sign included: 2 for "+3" and 4 for the "-inf" of "-inf
        // dB".
        std::size_t length;
        // True when nothing is left over after the number.
        bool whole;
    };
    const auto infinity = std::numeric_limits<double>::infinity();
    // Reading stops at the first character that can't belong to the number. "0,5" gives 0 with
    // length 1 and is not whole, and "0x10" gives its first zero in the same way. "+-1" gives
    // nothing, since one sign is the limit.
    for (const auto& c :
         {Case{"0.5", 0.5, 3, true}, Case{"+3", 3.0, 2, true}, Case{"-12", -12.0, 3, true},
          Case{"1e3", 1000.0, 3, true}, Case{"-inf dB", -infinity, 4, false}, Case{"0.5 steps", 0.5, 3, false},
          Case{"0,5", 0.0, 1, false}, Case{"0x10", 0.0, 1, false}, Case{"+-1", std::nullopt, 0, false},
          Case{"steps", std::nullopt, 0, false}, Case{"", std::nullopt, 0, false}})
    {
        const auto number = NumberText::leading(c.text);
        // Has to be an assertion: once both agree on having a value, reading c.leading below is
        // valid.
        ASSERT_EQ(number.has_value(), c.leading.has_value()) << c.text;
        if (number)
        {
            EXPECT_EQ(number->value, *c.leading) << c.text;
            EXPECT_EQ(number->length, c.length) << c.text;
        }
        // Checked for texts without a number too: what has no leading number can't be a whole one.
        EXPECT_EQ(NumberText::whole(c.text).has_value(), c.whole) << c.text;
    }
}
} // namespace
} // namespace bv::host
