// The tool as a user runs it, against the test plug-in's bundle.
#include "HostTestSupport.h"

#include "bv/core/io/SerializedNode.h"
#include "bv/host/AudioFiles.h"
#include "bv/host/DemoPhrase.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/LayoutNegotiator.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace bv::host
{
namespace
{
using test::runTool;

// Puts the test bundle right behind the command word, so {"info"} becomes info --plugin and the
// bundle's path. The arguments must not be empty, as the insertion point lies one past the first.
std::vector<std::string> withPlugin(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin() + 1, {"--plugin", test::testPluginBundle().getFullPathName().toStdString()});
    return arguments;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(HostTool, InfoListsTheParametersWithIdsRangesAndDefaults)
{
    test::TemporaryFolder folder;
    const auto run = runTool(withPlugin({"info"}), folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(contains(run.out, "BvTestPlugin 1.0.0 by Velmora Test")) << run.out;
    EXPECT_TRUE(contains(run.out, "Parameters (3)")) << run.out;
    juce::StringArray lines;
    lines.addLines(juce::String(run.out));
    // Finds a parameter's line by its shape: only digits before the first double space, and the
    // name with two spaces on either side, so that the same word elsewhere in the output is passed
    // over. Without a match the result is empty and the checks on it fail.
    const auto row = [&](const char* name)
    {
        for (const auto& line : lines)
            if (line.trimStart().upToFirstOccurrenceOf("  ", false, false).containsOnly("0123456789") &&
                line.contains(juce::String("  ") + name + "  "))
                return line.toStdString();
        return std::string();
    };
    // The spaces belong to the expectation, since columns are padded to their widest entry. Gain's
    // range takes 19 characters and Delay's 14, so Delay has seven spaces where Gain has two.
    EXPECT_TRUE(contains(row("Gain"), "-60.0 dB to 12.0 dB  0.0 dB   0.0 dB")) << row("Gain");
    EXPECT_TRUE(contains(row("Delay"), "0 ms to 100 ms       0 ms     0 ms")) << row("Delay");
    EXPECT_TRUE(contains(row("Bypass"), "bypass")) << row("Bypass");
    // The parameters' ids are the VST3 ids, numbers.
    const auto gainRow = juce::StringArray::fromTokens(juce::String(row("Gain")), " ", "");
    ASSERT_GT(gainRow.size(), 2);
    EXPECT_TRUE(gainRow[1].containsOnly("0123456789")) << row("Gain");
    EXPECT_TRUE(contains(run.out, "  input   0  Input   Stereo (2 channels: L R)  main")) << run.out;
    EXPECT_TRUE(contains(run.out, "State     mode Basic, input Mono, output Stereo")) << run.out;
}

TEST(HostTool, RendersTheDemoPhraseUnchangedAtUnityGain)
{
    test::TemporaryFolder folder;
    // Without --in the tool renders its demo phrase, and without --set the gain stays at 0 dB.
    const auto run = runTool(withPlugin({"render", "--out", "demo.wav"}), folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "input Mono (1 channel: C), output Stereo (2 channels: L R)")) << run.out;
    EXPECT_TRUE(contains(run.out, "x real time")) << run.out;

    const auto wav = test::readWav(folder.file("demo.wav"));
    // No --rate was given, so this is the default rate, and the phrase below has to be synthesised
    // at the same one to match sample for sample.
    EXPECT_EQ(wav.sampleRate, 48000.0);
    EXPECT_EQ(wav.bitsPerSample, 32u);
    EXPECT_TRUE(wav.floatingPoint);
    ASSERT_EQ(wav.samples.getNumChannels(), 2);
    // Four seconds of phrase and the plug-in's tail of 0.1 s.
    ASSERT_EQ(wav.samples.getNumSamples(), 4 * 48000 + 4800);
    const auto phrase = DemoPhrase::synthesise(48000.0);
    for (int channel = 0; channel < 2; ++channel)
    {
        // Compared exactly, as neither unity gain nor a 32-bit float file may alter a sample. The
        // assertion stops at the first difference instead of reporting thousands.
        for (int i = 0; i < phrase.getNumSamples(); ++i)
            ASSERT_EQ(wav.samples.getSample(channel, i), phrase.getSample(0, i)) << channel << " " << i;
        EXPECT_EQ(wav.samples.getMagnitude(channel, phrase.getNumSamples(), 4800), 0.0f);
    }
    // Peak -6.02 dBFS in both channels, as the demo phrase peaks at half scale.
    EXPECT_TRUE(contains(run.out, "  L        -6.02")) << run.out;
    EXPECT_TRUE(contains(run.out, "  R        -6.02")) << run.out;
}

TEST(HostTool, SetsParametersByTheirTextAndByNormalisedValues)
{
    test::TemporaryFolder folder;
    // One --set takes several assignments. The delay of 100 ms is 4410 samples at this rate, far
    // more than a block of 100, so the delayed sound has to survive from block to block.
    const auto run = runTool(withPlugin({"render", "--set", "Gain=-6 dB", "Delay=100 ms", "--seconds", "2", "--rate",
                                         "44100", "--block", "100", "--out", "set.wav"}),
                             folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "set       Gain = -6.0 dB")) << run.out;
    EXPECT_TRUE(contains(run.out, "set       Delay = 100 ms")) << run.out;

    const auto wav = test::readWav(folder.file("set.wav"));
    EXPECT_EQ(wav.sampleRate, 44100.0);
    // With --seconds the length is exactly what was asked for: the four second phrase is cut and
    // no tail is added.
    ASSERT_EQ(wav.samples.getNumSamples(), 2 * 44100);
    const auto phrase = DemoPhrase::synthesise(44100.0);
    const auto gain = std::pow(10.0f, -6.0f / 20.0f);
    constexpr int delaySamples = 4410;
    EXPECT_EQ(wav.samples.getMagnitude(0, 0, delaySamples), 0.0f);
    // The left channel was checked for the silence before the delayed phrase, the right one is
    // checked for the phrase itself. The gain of about 0.501 rounds, hence a tolerance here.
    for (int i = delaySamples; i < wav.samples.getNumSamples(); ++i)
        ASSERT_NEAR(wav.samples.getSample(1, i), gain * phrase.getSample(0, i - delaySamples), 1e-6f) << i;

    // The prefix gives the value on the 0 to 1 scale instead of as the parameter's own text. The
    // phrase is rendered whole, so that its peak is in the report.
    const auto normalised = runTool(withPlugin({"render", "--set", "Gain=normalised:0.5", "--out", "n.wav"}), folder);
    ASSERT_EQ(normalised.exitCode, 0) << normalised.err;
    // Half of -60 to 12 dB is -24 dB: the phrase's -6.02 dBFS peak becomes -30.02.
    EXPECT_TRUE(contains(normalised.out, "set       Gain = -24.0 dB")) << normalised.out;
    EXPECT_TRUE(contains(normalised.out, "  L        -30.02")) << normalised.out;
}

TEST(HostTool, BlockSizeDoesNotChangeTheResult)
{
    test::TemporaryFolder folder;
    std::vector<juce::AudioBuffer<float>> results;
    // The first size is the reference for the others. Half a second is 24000 samples, which
    // neither 512 nor 333 divides: the last blocks hold 448 and 24 samples. The delay of 7 ms is
    // 336 samples, just longer than a block of 333.
    for (const auto* block : {"512", "1", "333"})
    {
        const auto name = std::string("block") + block + ".wav";
        const auto run = runTool(
            withPlugin({"render", "--set", "Delay=7 ms", "--seconds", "0.5", "--block", block, "--out", name}), folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        results.push_back(test::readWav(folder.file(name)).samples);
    }
    for (std::size_t r = 1; r < results.size(); ++r)
    {
        // Equal lengths come first, as the loop below indexes both buffers by the reference's
        // length.
        ASSERT_EQ(results[r].getNumSamples(), results[0].getNumSamples());
        for (int i = 0; i < results[0].getNumSamples(); ++i)
            ASSERT_EQ(results[r].getSample(0, i), results[0].getSample(0, i)) << r << " " << i;
    }
}

TEST(HostTool, RendersAFileAndResamplesItToTheRequestedRate)
{
    test::TemporaryFolder folder;
    // One second of sound, with a tone on the left and silence on the right, so that swapped or
    // mixed channels would show.
    juce::AudioBuffer<float> input(2, 22050);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        input.setSample(0, i, 0.25f * static_cast<float>(std::sin(6.283185307179586 * 440.0 * i / 22050.0)));
        input.setSample(1, i, 0.0f);
    }
    AudioFiles::writeFloatWav(folder.file("in.wav"), input, 22050.0,
                              AudioFiles::wavLayoutFor(juce::AudioChannelSet::stereo()));
    const auto run = runTool(withPlugin({"render", "--in", "in.wav", "--rate", "48000", "--out", "out.wav"}), folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "(resampled from 22050 Hz)")) << run.out;
    const auto wav = test::readWav(folder.file("out.wav"));
    EXPECT_EQ(wav.sampleRate, 48000.0);
    // The second of input becomes 48000 samples at the new rate, followed by the plug-in's tail of
    // 4800.
    EXPECT_EQ(wav.samples.getNumSamples(), 48000 + 4800);
    // A sine's RMS is its amplitude over the square root of two, here about 0.177. The window
    // leaves out 2400 samples at each end of the second, where resampling meets the edges of the
    // sound. Its 43200 samples are 0.9 s, or 396 whole periods of 440 Hz, so no partial period
    // shifts the result.
    EXPECT_NEAR(wav.samples.getRMSLevel(0, 2400, 43200), 0.25f / std::sqrt(2.0f), 0.002f);
    EXPECT_EQ(wav.samples.getMagnitude(1, 0, wav.samples.getNumSamples()), 0.0f);
}

// Every output format of the plug-in's menus: the layout it is carried on reaches the plug-in,
// and each channel comes back in its place. The test plug-in's mode 2 puts (c + 1) / 64 on
// output channel c; the file holds the bus channels in its own order.
TEST(HostTool, EveryOutputFormatKeepsItsChannelsInPlace)
{
    // The test plug-in takes up to 32 channels, and the 36 and 49 of fifth and sixth order.
    constexpr int testPluginWidest = 49;
    test::TemporaryFolder folder;
    for (const auto& format : FormatCatalogue::outputFormats())
    {
        // The tool runs before the test knows whether the format can work, because a format that
        // can't is checked as well, for how it fails. The 0.05 s are 2400 samples, enough for the
        // sample read at index 100.
        const auto run = runTool(withPlugin({"render", "--mode", "multipitch", "--output-format", format.name,
                                             "--seconds", "0.05", "--out", "marked.wav"}),
                                 folder);
        // Asks the negotiator the same question the tool has to answer, so the expected bus
        // follows its preferences instead of a second table kept here.
        const auto candidates = LayoutNegotiator::outputCandidates(format.channels);
        if (candidates.empty() || format.channels.size() > testPluginWidest)
        {
            // More channels than the test plug-in takes, or none the VST3 layer can carry.
            EXPECT_NE(run.exitCode, 0) << format.name;
            EXPECT_EQ(run.errorLines().size(), 1u) << format.name << run.err;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << format.name << ": " << run.err;
        const auto bus = candidates.front();
        // On its own layout a format's channels are written in a WAV file's speaker order. On a
        // carrier the speaker names do not describe the sound, so only the channel count is used:
        // Auro 11.1, carried on 7.1.4, is written as twelve plain channels.
        const auto wavLayout =
            bus == format.channels ? AudioFiles::wavLayoutFor(bus) : AudioFiles::plainChannels(bus.size());
        const auto wav = test::readWav(folder.file("marked.wav"));
        ASSERT_EQ(wav.samples.getNumChannels(), format.channels.size()) << format.name;
        for (int channel = 0; channel < wav.samples.getNumChannels(); ++channel)
        {
            // Maps a file channel to the bus channel it was taken from. If that is bus channel 2,
            // the sample must be 3 / 64 = 0.046875. Dividing by a power of two is exact in a
            // float, so equality holds without a tolerance.
            const auto busChannel = wavLayout.layoutChannelOf[static_cast<std::size_t>(channel)];
            EXPECT_EQ(wav.samples.getSample(channel, 100), static_cast<float>(busChannel + 1) / 64.0f)
                << format.name << " file channel " << channel;
        }
        EXPECT_TRUE(contains(run.out, "mode Multipitch")) << run.out;
        EXPECT_TRUE(contains(run.out, "to " + format.name + ",")) << format.name << "\n" << run.out;
    }
}

TEST(HostTool, APresetFileSetsThePluginsState)
{
    test::TemporaryFolder folder;
    const auto root = test::presetRoot(-12.0, 0, 0, 2);
    // Both files hold the same values and differ only in the product name they are written with,
    // so the refusal of the second one below can only come from that name.
    ASSERT_TRUE(root.writeToFile("BvTestPlugin", folder.file("Quiet.bvp").getFullPathName().toStdString()));
    ASSERT_TRUE(root.writeToFile("Velmora", folder.file("Other.bvp").getFullPathName().toStdString()));

    // Without --out the result goes to render.wav in the working folder. The preset's -12 dB
    // lowers the phrase's peak from -6.02 to -18.02 dBFS.
    const auto run = runTool(withPlugin({"render", "--preset", "Quiet.bvp"}), folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "  L        -18.02")) << run.out;
    EXPECT_TRUE(folder.file("render.wav").existsAsFile());

    // A preset's output format chooses the layout when no --output-format is given.
    ASSERT_TRUE(test::presetRoot(0.0, 0, 0, 13)
                    .writeToFile("BvTestPlugin", folder.file("Surround.bvp").getFullPathName().toStdString()));
    const auto surround =
        runTool(withPlugin({"render", "--preset", "Surround.bvp", "--seconds", "0.1", "--out", "s.wav"}), folder);
    ASSERT_EQ(surround.exitCode, 0) << surround.err;
    EXPECT_TRUE(contains(surround.out, "output 7.1.4 Surround (12 channels")) << surround.out;
    EXPECT_EQ(test::readWav(folder.file("s.wav")).samples.getNumChannels(), 12);

    const auto foreign = runTool(withPlugin({"render", "--preset", "Other.bvp"}), folder);
    // A file that can't be used ends in exit code 1, as in the table of failures further down,
    // where 2 stands for wrong arguments.
    EXPECT_EQ(foreign.exitCode, 1);
    ASSERT_EQ(foreign.errorLines().size(), 1u) << foreign.err;
    EXPECT_TRUE(contains(foreign.err, "is not a preset file of BvTestPlugin")) << foreign.err;
}

// A reader that stops early (a script's "info | head") leaves the tool's exit code as it was, so
// that a shell with pipefail goes on; here the reader is gone before the first line.
TEST(HostTool, InfoIntoAReaderThatStopsEarlyStillSucceeds)
{
    // Names bash because std::system uses sh, which need not know pipefail. The paths are passed
    // as $0 and $1, so the inner script needs no quoting of its own for them. As true succeeds,
    // any failure of the pipeline is the tool's.
    const auto command = "bash -c 'set -o pipefail; \"$0\" info --plugin \"$1\" | true' '" +
                         test::hostTool().getFullPathName().toStdString() + "' '" +
                         test::testPluginBundle().getFullPathName().toStdString() + "'";
    const auto status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// One call of the tool that must fail, with the exit code and a part of the single line it prints.
struct Failure
{
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
};

// Holds nothing itself: it turns each Failure into a test of its own, with its own folder.
class HostToolFails : public testing::TestWithParam<Failure>
{
};

TEST_P(HostToolFails, WithOneLineAndNoOutputFile)
{
    test::TemporaryFolder folder;
    // Serves two cases: an input that is no audio, and a --plugin path that is no bundle.
    folder.file("text.wav").replaceWithText("not audio");
    const auto& failure = GetParam();
    // Only a render without a --plugin of its own gets the test bundle. The others go as they
    // stand, so the editor cases expect their complaint about actions or script although no
    // plug-in is named. The size is tested first because the empty command line is one of the
    // cases.
    const auto arguments =
        failure.arguments.size() > 0 && failure.arguments[0] == "render" &&
                std::find(failure.arguments.begin(), failure.arguments.end(), "--plugin") == failure.arguments.end()
            ? withPlugin(failure.arguments)
            : failure.arguments;
    const auto run = runTool(arguments, folder);
    EXPECT_EQ(run.exitCode, failure.exitCode) << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // A search backwards from position 0 can only match at the start, so this tests the line's
    // prefix.
    EXPECT_EQ(lines[0].rfind("velmora-host: ", 0), 0u) << lines[0];
    EXPECT_TRUE(contains(lines[0], failure.message)) << lines[0];
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The name a render writes to by default, so a failed run must not leave even an empty file
    // there.
    EXPECT_FALSE(folder.file("render.wav").exists());
}

// Exit code 2 is for what was typed wrongly, also where only the plug-in can tell, as with an
// unknown parameter. Exit code 1 is for files and folders that are missing or of the wrong kind.
// The output case uses /proc because no folder can be made there, whoever runs the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostToolFails,
    testing::Values(
        Failure{{}, 2, "no command given"}, Failure{{"render", "--block", "x"}, 2, "--block wants"},
        Failure{{"render", "--set", "Gain=loud"}, 2, "--set Gain: \"loud\" is not one of its values"},
        Failure{{"render", "--set", "Width=1"}, 2, "has no parameter \"Width\""},
        Failure{{"render", "--output-format", "Octo"}, 2, "unknown output format 'Octo'"},
        Failure{{"render", "--in", "missing.wav"}, 1, "no input file at"},
        Failure{{"render", "--in", "text.wav"}, 1, "is not an audio file"},
        Failure{{"render", "--preset", "missing.bvp"}, 1, "no preset file at"},
        Failure{{"render", "--plugin", "/no/such/Plugin.vst3"}, 1, "no plug-in at '/no/such/Plugin.vst3'"},
        Failure{{"info", "--plugin", "text.wav"}, 1, "is not a VST3 bundle"},
        Failure{{"render", "--out", "/proc/no/such/folder/x.wav", "--seconds", "0.1"}, 1, "there is no folder"},
        Failure{{"editor", "--actions", "click 400"}, 2, "--actions, action 'click 400': click wants"},
        Failure{{"editor", "--script", "missing.txt"}, 1, "no script file"}));

// Sets an environment variable of this process (and so of the tool it starts) for a while.
class ScopedVariable
{
public:
    // A null value removes the variable for the object's lifetime. The environment belongs to the
    // whole process, so no other thread should be reading it meanwhile.
    ScopedVariable(const char* variableName, const char* value) : name(variableName)
    {
        // Copied before the change, since the text getenv points to may not outlast a setenv or
        // unsetenv.
        if (const auto* old = std::getenv(name))
            previous = old;
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object, as a string literal does.
    const char* name;
    // Empty when the variable was not set, which differs from being set to an empty text: the
    // destructor removes it in the first case and restores it in the second.
    std::optional<std::string> previous;
};

// The editor's failures that come before any window shows, in one line each: no display, and a
// plug-in without an editor (the test plug-in has none).
TEST(HostTool, EditorWithoutADisplayOrAnEditorFailsInOneLine)
{
    test::TemporaryFolder folder;
    {
        // Has to end with this block, as the check after it looks at the real DISPLAY again.
        ScopedVariable noDisplay("DISPLAY", nullptr);
        const auto run = runTool(withPlugin({"editor", "--actions", "size"}), folder);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
        EXPECT_TRUE(contains(run.err, "velmora-host: the editor needs an X display and DISPLAY is not set")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // The first half has already run by now. Without a display the tool would stop at that same
    // message and never reach the missing editor.
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display for the plug-in without an editor";
    const auto run = runTool(withPlugin({"editor", "--actions", "screenshot shot.png"}), folder);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    EXPECT_EQ(run.errorLines()[0], "velmora-host: BvTestPlugin has no editor");
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The failure comes before the actions run, so the requested screenshot must not exist.
    EXPECT_FALSE(folder.file("shot.png").exists());
}
} // namespace
} // namespace bv::host
