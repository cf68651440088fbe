// velmora-host as the demo runs it, on the bundle this build produced: each output family in one of
// the modes, with what the tool prints about it.
#include "EndToEndSupport.h"

#include "../Tests/HostTestSupport.h"

#include "bv/host/MessagePump.h"
#include "bv/host/RenderCommand.h"

#include <algorithm>

namespace bv::host
{
namespace tool_tests
{
namespace
{
struct FamilyCase
{
    const char* format;
    const char* mode;
    const char* modeName;
    int channels;
    // A row of the levels table that must be there, and one that must not.
    const char* levelRow;
    const char* absentRow;
};

class ToolRender : public testing::TestWithParam<FamilyCase>
{
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_P(ToolRender, PrintsTheFormatsItRenderedAndWritesTheirChannels)
{
    const auto& c = GetParam();
    test::TemporaryFolder folder;
    const auto run =
        test::runTool({"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(), "--mode", c.mode,
                       "--output-format", c.format, "--seconds", "0.5", "--out", "family.wav"},
                      folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, std::string("formats   Mono to ") + c.format + ", mode " + c.modeName)) << run.out;
    EXPECT_TRUE(contains(run.out, c.levelRow)) << run.out;
    EXPECT_FALSE(contains(run.out, c.absentRow)) << run.out;
    const auto wav = test::readWav(folder.file("family.wav"));
    EXPECT_EQ(wav.samples.getNumChannels(), c.channels);
    EXPECT_EQ(wav.samples.getNumSamples(), 24000);
}

INSTANTIATE_TEST_SUITE_P(Families, ToolRender,
                         testing::Values(FamilyCase{"Stereo", "basic", "Basic", 2, "  R  ", "-inf"},
                                         FamilyCase{"Binaural", "detune", "Detune", 2, "  R  ", "-inf"},
                                         // Voices and input stay off the LFE; the W channel carries the whole field.
                                         FamilyCase{"7.1.4", "multipitch", "Multipitch", 12,
                                                    "  Lfe      -inf       -inf", "  C        -inf"},
                                         FamilyCase{"3rd Order Ambisonics", "detune", "Detune", 16, "  ACN15",
                                                    "  ACN0     -inf"},
                                         // Wider than the speakers a VST3 bus names one to one: its
                                         // 49 discrete channels are numbered.
                                         FamilyCase{"6th Order Ambisonics", "detune", "Detune", 49, "  49  ",
                                                    "  1        -inf"}),
                         [](const testing::TestParamInfo<FamilyCase>& info)
                         { return std::string(info.param.mode) + std::to_string(info.index); });

// The tail the plug-in reports once it is set up as the render sets it up.
std::int64_t reportedTailSamples(const char* mode, const std::vector<ParameterSetting>& settings)
{
    const auto session = test::openSession("Stereo", ProductState::modeFromName(mode));
    test::setParameters(*session, settings);
    MessagePump::runFor(100);
    return std::llround(std::min(session->plugin().getTailLengthSeconds(), RenderCommand::maximumTailSeconds) *
                        48000.0);
}

// Without --seconds the render is the input and all of the plug-in's ring-out, however long the
// plug-in says that is: nothing of a DAW's bounce is cut.
TEST(ToolRender, DefaultLengthIsTheInputAndTheReportedTail)
{
    struct Case
    {
        const char* mode;
        std::vector<ParameterSetting> settings;
    };
    for (const auto& c : {Case{"basic", {}}, Case{"multipitch", {}},
                          Case{"detune", {{"Delay Range", "1000 ms"}, {"Grain Size", "1000 ms"}}}})
    {
        const auto tail = reportedTailSamples(c.mode, c.settings);
        std::vector<std::string> arguments{"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(),
                                           "--mode", c.mode,     "--output-format",
                                           "Stereo", "--out",    "tail.wav"};
        for (const auto& setting : c.settings)
            arguments.insert(arguments.end(), {"--set", setting.name + "=" + setting.value});
        test::TemporaryFolder folder;
        const auto run = test::runTool(arguments, folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto wav = test::readWav(folder.file("tail.wav"));
        // The demo phrase is 4 s at 48 kHz.
        EXPECT_EQ(wav.samples.getNumSamples(), 4 * 48000 + tail) << c.mode;
        EXPECT_TRUE(contains(run.out, "length    the input's 192000 samples and the plug-in's tail of " +
                                          std::to_string(tail) + " samples"))
            << run.out;
    }
}

// The render's Multipitch state is the default preset's, exactly: the host edits the mode into the
// state only once a new instance's default preset holds, never a state read half-way to it.
TEST(ToolRender, MultipitchCarriesTheDefaultPresetsSlots)
{
    struct Slot
    {
        const char* voices;
        const char* pitch;
    };
    constexpr Slot slots[] = {{"6", "0"}, {"2", "-12"}, {"1", "0"}, {"1", "0"},
                              {"1", "0"}, {"1", "0"},   {"1", "0"}, {"1", "0"}};
    for (int run = 0; run < 2; ++run)
    {
        const auto session = test::openSession("7.1.4", test::multipitchMode);
        auto& plugin = session->plugin();
        for (int slot = 0; slot < 8; ++slot)
        {
            const auto prefix = "Slot " + std::to_string(slot + 1) + " ";
            const auto text = [&](const std::string& name)
            {
                auto& parameter = ParameterControl::find(plugin, prefix + name);
                return ParameterControl::displayText(parameter, parameter.getValue());
            };
            EXPECT_EQ(text("Voices Nr."), slots[slot].voices) << prefix << "run " << run;
            EXPECT_EQ(text("Pitch"), slots[slot].pitch) << prefix << "run " << run;
            EXPECT_EQ(text("Gain"), "0.0 dB") << prefix << "run " << run;
        }
        EXPECT_EQ(session->state().mode, test::multipitchMode);
    }
}

// A value set on the command line is what the plug-in renders with, and the tool says so; of a
// parameter set twice the last value holds, and a bare number is in the same unit whatever the
// parameter showed before.
TEST(ToolRender, SettingsInTheirOwnUnitsReachThePlugin)
{
    test::TemporaryFolder folder;
    const auto run =
        test::runTool({"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(), "--mode", "detune",
                       "--seconds", "0.2", "--out", "set.wav", "--set", "Voices Nr.=1", "Slot 1 Voices Nr.=1",
                       "Detune=3 steps", "Detune=20", "Delay Range=250 ms", "Output=-inf dB", "Slot 2 Pitch=-12"},
                      folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto* line :
         {"set       Voices Nr. = 1\n", "set       Slot 1 Voices Nr. = 1\n", "set       Detune = 3.00 S T E P S\n",
          "set       Detune = 20.0 C E N T S\n", "set       Delay Range = 250 ms\n", "set       Output = - inf dB\n",
          "set       Slot 2 Pitch = -12\n"})
        EXPECT_TRUE(contains(run.out, line)) << line << run.out;

    const auto refused = test::runTool({"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(),
                                        "--set", "Voices Nr.=150", "--out", "none.wav"},
                                       folder);
    EXPECT_EQ(refused.exitCode, 2);
    ASSERT_EQ(refused.errorLines().size(), 1u) << refused.err;
    EXPECT_TRUE(contains(refused.err, "from 0 to 100")) << refused.err;
    EXPECT_FALSE(folder.file("none.wav").exists());
}

// Every command answers --help with its own options, whatever else is on the line.
TEST(ToolHelp, EveryCommandHasItsHelp)
{
    test::TemporaryFolder folder;
    const auto overview = test::runTool({"--help"}, folder);
    ASSERT_EQ(overview.exitCode, 0) << overview.err;
    for (const auto* command : {"info", "render", "editor"})
    {
        EXPECT_TRUE(contains(overview.out, std::string("velmora-host ") + command)) << overview.out;
        const auto help = test::runTool({command, "--help"}, folder);
        EXPECT_EQ(help.exitCode, 0) << command << ": " << help.err;
        EXPECT_TRUE(help.err.empty()) << help.err;
        EXPECT_TRUE(contains(help.out, std::string("usage: velmora-host ") + command)) << help.out;
        EXPECT_TRUE(contains(help.out, "--plugin BUNDLE")) << help.out;
        const auto late = test::runTool({command, "--no-such-option", "-h"}, folder);
        EXPECT_EQ(late.exitCode, 0) << command << ": " << late.err;
    }
    EXPECT_TRUE(contains(test::runTool({"render", "--help"}, folder).out, "normalised:X")) << "render";
    EXPECT_TRUE(contains(test::runTool({"editor", "--help"}, folder).out, "--play [FILE]")) << "editor";
}
// The speed line gives a real-time factor only where there is enough audio to time; --version
// answers alone.
TEST(ToolRender, TimesRendersOfASecondOrMoreAndSaysItsVersion)
{
    test::TemporaryFolder folder;
    for (const auto& [seconds, speed] : {std::pair<const char*, const char*>{"0.1", "speed     not measured: under 1 s"},
                                         {"1", "x real time ("}})
    {
        const auto run = test::runTool({"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(),
                                        "--seconds", seconds, "--out", "timed.wav"},
                                       folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(contains(run.out, speed)) << run.out;
    }
    const auto version = test::runTool({"--version"}, folder);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "velmora-host 1.0.0\n");
}
} // namespace
} // namespace tool_tests
} // namespace bv::host
