// The files velmora-host reads and writes, as a user meets them: --out through a link, into a FIFO,
// in the container its name asks for, headers that sox reads without a word; inputs taken whole or
// refused in one line; NHK 22.2 in its own channel order.
#include "EndToEndSupport.h"

#include "../Tests/HostTestSupport.h"

#include "bv/host/AudioFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace bv::host
{
namespace file_tests
{
namespace
{
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> renderArguments(const std::vector<std::string>& more)
{
    std::vector<std::string> arguments{"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(),
                                       "--seconds", "0.2"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// What a shell command prints on its error stream, and its exit code.
std::pair<int, std::string> run(const std::string& command, const test::TemporaryFolder& folder)
{
    const auto err = folder.file("command-stderr.txt");
    const auto status = std::system((command + " >/dev/null 2>'" + err.getFullPathName().toStdString() + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.loadFileAsString().toStdString()};
}

// sox reads the file's header and every sample without a warning, but for the one that sox 14.4.2
// prints for every WAVE_FORMAT_EXTENSIBLE float file, the standard 40-byte header included (it takes
// the sub-format for the format tag and then looks for an extension behind it).
void expectSoxReadsCleanly(const juce::File& file)
{
    test::TemporaryFolder folder;
    ASSERT_EQ(run("command -v sox", folder).first, 0) << "sox is missing (scripts/install-deps installs it)";
    const auto path = "'" + file.getFullPathName().toStdString() + "'";
    const std::string extensibleQuirk = "sox WARN wav: wave header missing extended part of fmt chunk\n";
    for (const auto& command : {"sox --i " + path, "sox " + path + " -n stat"})
    {
        auto [code, err] = run(command, folder);
        EXPECT_EQ(code, 0) << command << ": " << err;
        if (const auto quirk = err.find(extensibleQuirk); quirk != std::string::npos)
            err.erase(quirk, extensibleQuirk.size());
        // stat prints its figures on the error stream; nothing else may be there.
        EXPECT_FALSE(contains(err, "WARN") || contains(err, "FAIL")) << command << ": " << err;
    }
}

juce::AudioBuffer<float> readAudio(const juce::File& file)
{
    return AudioFiles::read(file, std::nullopt).samples;
}

std::string firstBytes(const juce::File& file, int count)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return std::string(static_cast<const char*>(bytes.getData()),
                       std::min<std::size_t>(bytes.getSize(), static_cast<std::size_t>(count)));
}

struct OutputCase
{
    const char* name;
    // The --out argument, relative to the test's folder.
    std::string out;
    std::vector<std::string> options;
    // Made before the render (a link, a FIFO and its reader); answers the file that holds the
    // result once the render is over, after `finish`.
    std::function<juce::File(const test::TemporaryFolder&, std::function<void()>& finish)> prepare;
    // The first bytes of a file of the container.
    std::string magic;
    int channels;
};

juce::File plainFile(const test::TemporaryFolder& folder, const std::string& name, std::function<void()>&)
{
    return folder.file(name);
}

const OutputCase outputCases[] = {
    {"wav",
     "stereo.wav",
     {},
     [](const auto& f, auto& finish) { return plainFile(f, "stereo.wav", finish); },
     "RIFF",
     2},
    {"wav by default",
     "no-extension",
     {"--output-format", "7.1.4"},
     [](const auto& f, auto& finish) { return plainFile(f, "no-extension", finish); },
     "RIFF",
     12},
    {"ambisonic wav",
     "ambisonic.wav",
     {"--output-format", "3rd Order Ambisonics"},
     [](const auto& f, auto& finish) { return plainFile(f, "ambisonic.wav", finish); },
     "RIFF",
     16},
    {"flac",
     "render.flac",
     {},
     [](const auto& f, auto& finish) { return plainFile(f, "render.flac", finish); },
     "fLaC",
     2},
    {"aiff",
     "render.aiff",
     {"--output-format", "5.1"},
     [](const auto& f, auto& finish) { return plainFile(f, "render.aiff", finish); },
     "FORM",
     6},
    // A link to an older file: the file it names is written, the link stays a link.
    {"symbolic link",
     "link.wav",
     {},
     [](const test::TemporaryFolder& folder, std::function<void()>& finish)
     {
         const auto target = folder.file("target.wav");
         target.replaceWithText("an older file");
         EXPECT_TRUE(target.createSymbolicLink(folder.file("link.wav"), false));
         finish = [&folder]
         {
             EXPECT_TRUE(folder.file("link.wav").isSymbolicLink());
             EXPECT_EQ(folder.file("link.wav").getLinkedTarget(), folder.file("target.wav"));
         };
         return target;
     },
     "RIFF",
     2},
    // A FIFO gets the whole WAV, read as it comes, and stays a FIFO.
    {"fifo",
     "pipe",
     {"--output-format", "NHK 22.2"},
     [](const test::TemporaryFolder& folder, std::function<void()>& finish)
     {
         const auto pipe = folder.file("pipe").getFullPathName().toStdString();
         EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
         auto received = std::make_shared<std::string>();
         auto reader = std::make_shared<std::thread>(
             [pipe, received]
             {
                 std::ifstream in(pipe, std::ios::binary);
                 received->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
             });
         finish = [&folder, pipe, received, reader]
         {
             // A writer that never came leaves the reader waiting: opening the FIFO lets it go.
             const auto release = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
             if (release >= 0)
                 ::close(release);
             reader->join();
             struct stat status
             {
             };
             EXPECT_EQ(::stat(pipe.c_str(), &status), 0);
             EXPECT_TRUE(S_ISFIFO(status.st_mode));
             folder.file("from-pipe.wav").replaceWithData(received->data(), received->size());
         };
         return folder.file("from-pipe.wav");
     },
     "RIFF",
     24},
};

void PrintTo(const OutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class WrittenFile : public testing::TestWithParam<OutputCase>
{
};

TEST_P(WrittenFile, IsWrittenWhereAndAsItsNameSays)
{
    const auto& c = GetParam();
    test::TemporaryFolder folder;
    std::function<void()> finish = [] {};
    const auto written = c.prepare(folder, finish);
    auto arguments = renderArguments({"--out", c.out});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto run = test::runTool(arguments, folder);
    finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(firstBytes(written, 4), c.magic);
    // The framework's readers go by the name's extension, which a FIFO or a plain name lacks.
    const auto audio = c.magic == "RIFF" ? test::readWav(written).samples : readAudio(written);
    EXPECT_EQ(audio.getNumChannels(), c.channels);
    EXPECT_EQ(audio.getNumSamples(), 9600);
    if (c.magic == "RIFF")
        expectSoxReadsCleanly(written);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrittenFile, testing::ValuesIn(outputCases),
                         [](const testing::TestParamInfo<OutputCase>& info)
                         {
                             auto name = std::string(info.param.name);
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(WrittenFile, ANameOfNoContainerHereIsRefusedBeforeAnythingIsWritten)
{
    test::TemporaryFolder folder;
    for (const auto* name : {"render.mp3", "render.ogg"})
    {
        const auto run = test::runTool(renderArguments({"--out", name}), folder);
        EXPECT_EQ(run.exitCode, 2) << name;
        ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
        EXPECT_TRUE(contains(run.err, ".wav, .aiff or .flac")) << run.err;
        EXPECT_FALSE(folder.file(name).exists());
    }
}

// An input of N channels with signal in channel `loud` only (1-based), the rest silent.
juce::File multichannelInput(const test::TemporaryFolder& folder, int channels, int firstLoud)
{
    juce::AudioBuffer<float> audio(channels, 24000);
    audio.clear();
    const auto phrase = test::demoPhrase(48000.0, 0.5);
    for (int channel = firstLoud - 1; channel < channels; ++channel)
        audio.copyFrom(channel, 0, phrase, 0, 0, audio.getNumSamples());
    const auto file = folder.file("in" + juce::String(channels) + ".wav");
    AudioFiles::writeFloatWav(file, audio, 48000.0, AudioFiles::plainChannels(channels));
    return file;
}

// A file of more channels than stereo reaches the plug-in whole on a bus of its own width, or is
// refused in one line that says what the plug-in takes: never cut to the first two.
TEST(InputFile, IsTakenWholeOrRefusedInOneLine)
{
    struct Case
    {
        int channels;
        std::vector<std::string> options;
        // The input bus the summary names; empty when the input is refused.
        std::string bus;
    };
    for (const auto& c :
         {Case{12, {}, "input 7.1.4 Surround (12 channels"}, Case{16, {}, "input 9.1.6 Surround (16 channels"},
          Case{16, {"--output-format", "3rd Order Ambisonics"}, "input 3rd Order Ambisonics (16"},
          Case{25, {"--output-format", "4th Order Ambisonics"}, "input Unknown (25 channels"}, Case{25, {}, ""},
          Case{64, {}, ""}})
    {
        test::TemporaryFolder folder;
        // Signal in channels 3 and up only: what a cut to stereo loses.
        const auto input = multichannelInput(folder, c.channels, 3);
        auto arguments = renderArguments({"--in", input.getFullPathName().toStdString(), "--out", "out.wav"});
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto run = test::runTool(arguments, folder);
        if (c.bus.empty())
        {
            EXPECT_EQ(run.exitCode, 1) << c.channels << ": " << run.out;
            ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
            EXPECT_TRUE(contains(run.err, "takes no input of " + std::to_string(c.channels) + " channels")) << run.err;
            EXPECT_TRUE(contains(run.err, "it takes inputs of 1, 2, ")) << run.err;
            EXPECT_FALSE(folder.file("out.wav").exists());
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << c.channels << ": " << run.err;
        EXPECT_TRUE(contains(run.out, c.bus)) << run.out;
        // Cut to two channels, the output was silence but for float noise (-82 dBFS).
        const auto output = readAudio(folder.file("out.wav"));
        EXPECT_GT(test::peak(output), 0.1f) << c.channels;
    }
}

// A WAV whose header promises 3 s but that holds 1000 bytes: what it holds is rendered, with one
// warning line, instead of the rest as silence.
TEST(InputFile, CutShortIsRenderedAsFarAsItGoesWithOneWarning)
{
    test::TemporaryFolder folder;
    const auto whole = folder.file("whole.wav");
    AudioFiles::writeFloatWav(whole, test::demoPhrase(48000.0, 3.0), 48000.0, AudioFiles::plainChannels(1));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(whole.loadFileAsData(bytes));
    const auto cut = folder.file("cut.wav");
    ASSERT_TRUE(cut.replaceWithData(bytes.getData(), 1000));
    // The header before the samples: what is left of the 1000 bytes holds float frames of 4 bytes.
    const auto frames = (1000 - static_cast<int>(bytes.getSize() - 3 * 48000 * 4)) / 4;

    const auto run = test::runTool({"render", "--plugin", test::velmoraBundle().getFullPathName().toStdString(), "--in",
                                    "cut.wav", "--out", "out.wav"},
                                   folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    EXPECT_TRUE(contains(run.err, "warning: ") && contains(run.err, "is cut short: its header promises 3.000 s"))
        << run.err;
    EXPECT_TRUE(contains(run.out, "length    the input's " + std::to_string(frames) + " samples")) << run.out;
}

// The LFE channels of an NHK 22.2 render are where the format has them, channels 4 and 10 (LFE1 and
// LFE2), and are named so: a 5.1 input whose LFE alone carries a signal reaches those two alone.
TEST(WrittenFile, NhkTwentyTwoTwoHasItsLfeChannelsWhereTheFormatPutsThem)
{
    test::TemporaryFolder folder;
    juce::AudioBuffer<float> lfeOnly(6, 24000);
    lfeOnly.clear();
    lfeOnly.copyFrom(3, 0, test::demoPhrase(48000.0, 0.5), 0, 0, 24000);
    AudioFiles::writeFloatWav(folder.file("lfe.wav"), lfeOnly, 48000.0,
                              AudioFiles::wavLayoutFor(juce::AudioChannelSet::create5point1()));
    const auto run = test::runTool(renderArguments({"--in", "lfe.wav", "--output-format", "NHK 22.2", "--out",
                                                    "nhk.wav", "--set", "Voices=-inf dB"}),
                                   folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto output = readAudio(folder.file("nhk.wav"));
    ASSERT_EQ(output.getNumChannels(), 24);
    for (int channel = 0; channel < 24; ++channel)
    {
        const auto lfe = channel == 3 || channel == 9;
        EXPECT_EQ(output.getMagnitude(channel, 0, output.getNumSamples()) > 0.01f, lfe) << "channel " << channel + 1;
    }
    const auto labels = run.out.substr(run.out.find("levels"));
    EXPECT_LT(labels.find("  FC "), labels.find("  LFE1 "));
    EXPECT_LT(labels.find("  LFE1 "), labels.find("  BL "));
    EXPECT_LT(labels.find("  BC "), labels.find("  LFE2 "));
    EXPECT_LT(labels.find("  LFE2 "), labels.find("  SL "));
    expectSoxReadsCleanly(folder.file("nhk.wav"));
}
} // namespace
} // namespace file_tests
} // namespace bv::host
