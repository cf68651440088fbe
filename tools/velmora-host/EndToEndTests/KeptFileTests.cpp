// What velmora-host does to the files a user names, through the tool as a shell runs it: a failed or
// interrupted write leaves the old file as it was and no temporary beside it; a log opened for
// append is appended to; a read-only or hard-linked file is refused and a replaced one keeps its
// mode and owner; "-" is the standard output and input; a folder name is refused; inputs of every
// common WAV encoding are read, a maskless multichannel one in the order this host writes that
// layout; headers have the standard sizes; a note names a setting exactly when the render does not
// change with it.
#include "EndToEndSupport.h"

#include "../Tests/HostTestSupport.h"

#include "bv/host/AudioFileHeader.h"
#include "bv/host/AudioFiles.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace bv::host
{
namespace kept_file_tests
{
namespace
{
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (const auto c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct ShellRun
{
    int exitCode = -1;
    std::string err;
};

// Runs a bash script in the folder, with `render ARGS` standing for a 0.2 s render of the built
// plug-in through the tool ($TOOL, $PLUGIN) and `render_for SECONDS ARGS` for one of another length;
// its error stream is kept outside the folder.
ShellRun runScript(const std::string& script, const juce::File& folder)
{
    test::TemporaryFolder streams;
    const auto scriptFile = streams.file("script.sh");
    const auto err = streams.file("stderr.txt");
    scriptFile.replaceWithText(
        "set -o pipefail\nTOOL=" + quote(test::hostTool().getFullPathName().toStdString()) +
            "\nPLUGIN=" + quote(test::velmoraBundle().getFullPathName().toStdString()) +
            "\nrender_for() { s=$1; shift; \"$TOOL\" render --plugin \"$PLUGIN\" --seconds \"$s\" \"$@\"; }"
            "\nrender() { render_for 0.2 \"$@\"; }\n" +
            script + "\n",
        false, false, "\n");
    const auto command = "cd " + quote(folder.getFullPathName().toStdString()) + " && bash " +
                         quote(scriptFile.getFullPathName().toStdString()) + " 2>" +
                         quote(err.getFullPathName().toStdString());
    const auto status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.loadFileAsString().toStdString()};
}

// Every name in the folder, hidden ones included: whatever temporary name a writer uses shows here.
std::set<std::string> entries(const juce::File& folder)
{
    std::set<std::string> names;
    // Without ignoreHiddenFiles the iterator lists hidden names too.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.insert(entry.getFile().getFileName().toStdString());
    return names;
}

std::string text(const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

unsigned int permissions(const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode & 07777u : 0u;
}

// The size of the WAV's fmt chunk and its cbSize field (-1 without one).
std::pair<int, int> formatChunk(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.getSize() < 12)
        return {-1, -1};
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    const auto little = [data](std::size_t at, int count)
    {
        unsigned int value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | data[at + static_cast<std::size_t>(i)];
        return value;
    };
    for (std::size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const auto size = little(at + 4, 4);
        if (std::memcmp(data + at, "fmt ", 4) == 0)
            return {static_cast<int>(size), size >= 18 ? static_cast<int>(little(at + 8 + 16, 2)) : -1};
        at += 8 + size + (size & 1);
    }
    return {-1, -1};
}

// The frequency among the candidates that is loudest in the channel (a Goertzel filter at each).
int loudestOf(const juce::AudioBuffer<float>& audio, int channel, const std::vector<double>& frequencies, double rate)
{
    int loudest = -1;
    double most = -1.0;
    for (std::size_t index = 0; index < frequencies.size(); ++index)
    {
        const auto omega = 2.0 * juce::MathConstants<double>::pi * frequencies[index] / rate;
        double real = 0.0, imaginary = 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            real += audio.getSample(channel, i) * std::cos(omega * i);
            imaginary += audio.getSample(channel, i) * std::sin(omega * i);
        }
        const auto power = real * real + imaginary * imaginary;
        if (power > most)
        {
            most = power;
            loudest = static_cast<int>(index);
        }
    }
    return loudest;
}

// One tone a channel: 150 Hz on the first, 100 Hz more on each next one.
std::vector<double> toneFrequencies(int channels)
{
    std::vector<double> frequencies;
    for (int channel = 0; channel < channels; ++channel)
        frequencies.push_back(150.0 + 100.0 * channel);
    return frequencies;
}

std::string soxTones(int channels)
{
    std::string tones;
    for (const auto frequency : toneFrequencies(channels))
        tones += " sine " + std::to_string(static_cast<int>(frequency));
    return tones;
}

bool isWav(const juce::File& file)
{
    return text(file).rfind("RIFF", 0) == 0;
}

struct FileCase
{
    std::string name;
    // Made in the folder before the script runs.
    std::function<void(const juce::File&)> prepare;
    std::string script;
    std::function<void(const juce::File&, const ShellRun&)> check;
};

void oldFile(const juce::File& folder)
{
    folder.getChildFile("out.wav").replaceWithText("the old file", false, false, "\n");
}

void expectOldFileAlone(const juce::File& folder)
{
    EXPECT_EQ(text(folder.getChildFile("out.wav")), "the old file");
    EXPECT_EQ(entries(folder), std::set<std::string>{"out.wav"});
}

juce::AudioBuffer<float> readAudio(const juce::File& file)
{
    return AudioFiles::read(file, std::nullopt).samples;
}

// The frequency loudest in each channel of the file, as the channel (1-based) whose tone it is.
std::vector<int> toneOrder(const juce::File& file, int channels)
{
    const auto out = readAudio(file);
    std::vector<int> order;
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
        order.push_back(loudestOf(out, channel, toneFrequencies(channels), 48000.0) + 1);
    return order;
}

std::vector<int> firstChannels(int channels)
{
    std::vector<int> order;
    for (int channel = 1; channel <= channels; ++channel)
        order.push_back(channel);
    return order;
}

// A file of one tone a channel made by sox (no speaker mask or comment), rendered dry to a format of
// its width: each channel reaches the channel of its number, as this host writes that format.
FileCase inWriteOrder(const std::string& what, int channels, const std::string& input, const std::string& format)
{
    const auto soxEncoding = input.substr(input.size() - 5) == ".flac" ? " -b 24 " : " -e floating-point -b 32 ";
    return {what, nullptr,
            "sox -n -r 48000 -c " + std::to_string(channels) + soxEncoding + input + " synth 0.5" + soxTones(channels) +
                " && render_for 0.5 --in " + input + " --output-format '" + format +
                "' --set 'Voices=-inf dB' --out out.wav >/dev/null",
            [channels, input](const juce::File& folder, const ShellRun& run)
            {
                ASSERT_EQ(run.exitCode, 0) << run.err;
                if (input.substr(input.size() - 4) == ".wav")
                {
                    ASSERT_EQ(formatChunk(folder.getChildFile(input)).first, 18) << "sox wrote a mask";
                }
                EXPECT_EQ(toneOrder(folder.getChildFile("out.wav"), channels), firstChannels(channels));
            }};
}

// One dry render of tones written as FLAC and as WAV: the FLAC names its speakers by the mask comment
// (none where the layout is FLAC's default for its count: std::nullopt) and reads back as the WAV
// does, channel for channel. Where the format is also the input's (7.0, 7.1), a render of the FLAC
// keeps every tone in its channel.
FileCase hostFlac(const std::string& format, int channels, std::optional<std::uint32_t> mask, bool renderedBack)
{
    const std::string dry = " --output-format '" + format + "' --set 'Voices=-inf dB'";
    auto script = "sox -n -r 48000 -c " + std::to_string(channels) + " -e floating-point -b 32 tones.wav synth 0.5" +
                  soxTones(channels) + " vol 0.1 && render_for 0.5 --in tones.wav" + dry +
                  " --out host.flac >/dev/null && render_for 0.5 --in tones.wav" + dry + " --out host.wav >/dev/null";
    if (renderedBack)
        script += " && render_for 0.5 --in host.flac" + dry + " --out out.wav >/dev/null";
    return {"the host's own " + format + " FLAC", nullptr, script,
            [channels, mask, renderedBack](const juce::File& folder, const ShellRun& run)
            {
                ASSERT_EQ(run.exitCode, 0) << run.err;
                {
                    juce::FileInputStream in(folder.getChildFile("host.flac"));
                    ASSERT_TRUE(in.openedOk());
                    const auto facts = AudioFileHeader::read(in, in.getTotalLength());
                    EXPECT_EQ(facts.kind, AudioFileHeader::Kind::flac);
                    EXPECT_EQ(facts.channelMask, mask);
                }
                const auto flac = readAudio(folder.getChildFile("host.flac"));
                const auto wav = readAudio(folder.getChildFile("host.wav"));
                ASSERT_EQ(flac.getNumChannels(), channels);
                ASSERT_EQ(wav.getNumChannels(), channels);
                ASSERT_EQ(flac.getNumSamples(), wav.getNumSamples());
                for (int channel = 0; channel < channels; ++channel)
                {
                    float difference = 0.0f;
                    for (int i = 0; i < wav.getNumSamples(); ++i)
                        difference =
                            std::max(difference, std::abs(flac.getSample(channel, i) - wav.getSample(channel, i)));
                    // 24-bit samples; the tones are quiet enough that no downmix clips them.
                    EXPECT_LT(difference, 1.0e-6f) << "channel " << channel + 1;
                }
                // The WAV too, lest a misread input and a misread FLAC undo each other.
                if (renderedBack)
                {
                    EXPECT_EQ(toneOrder(folder.getChildFile("host.wav"), channels), firstChannels(channels));
                    EXPECT_EQ(toneOrder(folder.getChildFile("out.wav"), channels), firstChannels(channels));
                }
            }};
}

// An input of an encoding the framework alone does not read, made by sox, goes through.
FileCase encodedInput(const std::string& what, const std::string& soxOptions, const std::string& name)
{
    return {"an input of " + what, nullptr,
            "sox -n -r 48000 -c 1 " + soxOptions + " " + name + " synth 0.2 sine 440 && render --in " + name +
                " --out out.wav >/dev/null",
            [](const juce::File& folder, const ShellRun& run)
            {
                EXPECT_EQ(run.exitCode, 0) << run.err;
                const auto out = readAudio(folder.getChildFile("out.wav"));
                ASSERT_EQ(out.getNumChannels(), 2);
                EXPECT_GT(out.getRMSLevel(0, 0, out.getNumSamples()), 0.05f);
            }};
}

// The fmt chunk of a render in the format: its size and cbSize.
FileCase header(const std::string& format, int size, int extension)
{
    return {"the WAV header of " + format, nullptr, "render --output-format '" + format + "' --out out.wav >/dev/null",
            [size, extension](const juce::File& folder, const ShellRun& run)
            {
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(formatChunk(folder.getChildFile("out.wav")), std::make_pair(size, extension));
            }};
}

// Whether a setting changes the render in a mode, from what each mode's voices use: Basic's voices
// stand still (no speed), draw regular grains of 150 to 200 ms within a fixed 100 ms of delay and 6 dB
// of gain, yet its compensation follows the delay and dynamic ranges, its voices diverge, and a
// Random movement draws targets that the fixed directions do not; Detune counts Voices Nr.;
// Multipitch counts its slots' voices instead.
struct Audibility
{
    const char* mode;
    const char* setting;
    bool heard;
};

const Audibility audibility[] = {
    {"basic", "Detune=50", true},
    {"basic", "Voices Nr.=100", false},
    {"basic", "Delay Range=1000", true},
    {"basic", "Grain Size=1000", false},
    {"basic", "Dynamic Range=60", true},
    {"basic", "Position Divergence=0", true},
    {"basic", "Voice Speed=1000", false},
    {"basic", "Voice Movement=Clockwise", true},
    {"basic", "Grain Type=Reverse", false},
    {"basic", "Ensemble=Large", true},
    {"basic", "Add Bass=Off", true},
    {"basic", "Slot 1 Pitch=12", false},
    {"detune", "Detune=50", true},
    {"detune", "Voices Nr.=50", true},
    {"detune", "Delay Range=1000", true},
    {"detune", "Grain Size=1000", true},
    {"detune", "Dynamic Range=60", true},
    {"detune", "Position Divergence=0", true},
    {"detune", "Voice Speed=1000", true},
    {"detune", "Voice Movement=Clockwise", true},
    {"detune", "Grain Type=Reverse", true},
    {"detune", "Ensemble=Large", false},
    {"detune", "Add Bass=Off", false},
    {"detune", "Slot 1 Pitch=12", false},
    {"multipitch", "Detune=50", true},
    {"multipitch", "Voices Nr.=50", false},
    {"multipitch", "Delay Range=1000", true},
    {"multipitch", "Grain Size=1000", true},
    {"multipitch", "Dynamic Range=60", true},
    {"multipitch", "Position Divergence=0", true},
    {"multipitch", "Voice Speed=1000", true},
    {"multipitch", "Voice Movement=Clockwise", true},
    {"multipitch", "Grain Type=Reverse", true},
    {"multipitch", "Ensemble=Large", false},
    {"multipitch", "Add Bass=Off", false},
    {"multipitch", "Slot 1 Pitch=12", true},
};

// A render with the setting against one without: a note says "NAME has no effect" exactly when the
// two are the same, and the table above says which it is.
FileCase note(const Audibility& a)
{
    const std::string setting = a.setting;
    const auto name = setting.substr(0, setting.find('='));
    const std::string mode = a.mode;
    return {setting + " in " + mode, nullptr,
            "render --mode " + mode + " --set 'Output=0 dB' --out without.wav >without.txt && render --mode " + mode +
                " --set '" + setting + "' --out with.wav >with.txt",
            [name, heard = a.heard](const juce::File& folder, const ShellRun& run)
            {
                ASSERT_EQ(run.exitCode, 0) << run.err;
                const auto without = readAudio(folder.getChildFile("without.wav"));
                const auto with = readAudio(folder.getChildFile("with.wav"));
                ASSERT_EQ(without.getNumSamples(), with.getNumSamples());
                float difference = 0.0f;
                for (int channel = 0; channel < with.getNumChannels(); ++channel)
                    for (int i = 0; i < with.getNumSamples(); ++i)
                        difference =
                            std::max(difference, std::abs(with.getSample(channel, i) - without.getSample(channel, i)));
                EXPECT_EQ(difference > 0.0f, heard) << "largest difference " << difference;
                const auto summary = text(folder.getChildFile("with.txt"));
                EXPECT_EQ(contains(summary, "note      " + name + " has no effect"), difference == 0.0f) << summary;
            }};
}

// A bash loop that waits (up to 30 s) for a line beginning with the word in ../summary.txt.
std::string untilLine(const std::string& word)
{
    return "for i in $(seq 600); do grep -q '^" + word + " ' ../summary.txt 2>/dev/null && break; sleep 0.05; done";
}

std::string text(const juce::File& folder, const char* name)
{
    return text(folder.getChildFile(name));
}

// The bytes of a 16-bit PCM WAV of a few frames whose fmt chunk says what it is told.
void writeWav(const juce::File& file, unsigned int channels, unsigned int rate)
{
    juce::MemoryOutputStream out;
    const auto frameBytes = (channels * 2) & 0xffff;
    const auto dataBytes = 4 * frameBytes;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(4 + 8 + 16 + 8 + dataBytes));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort(static_cast<short>(channels));
    out.writeInt(static_cast<int>(rate));
    out.writeInt(static_cast<int>(rate * frameBytes));
    out.writeShort(static_cast<short>(frameBytes));
    out.writeShort(16);
    out.write("data", 4);
    out.writeInt(static_cast<int>(dataBytes));
    out.writeRepeatedByte(0, dataBytes);
    file.replaceWithData(out.getData(), out.getDataSize());
}

// An input whose header no render can take is refused in one plain line of the tool's own words.
FileCase inputError(const std::string& what, unsigned int channels, unsigned int rate, const std::string& says)
{
    return {"an input of " + what,
            [channels, rate](const juce::File& folder) { writeWav(folder.getChildFile("in.wav"), channels, rate); },
            "render --in in.wav --out out.wav >/dev/null",
            [says](const juce::File& folder, const ShellRun& run)
            {
                EXPECT_EQ(run.exitCode, 1) << run.err;
                EXPECT_EQ(run.err, "velmora-host: '" + folder.getChildFile("in.wav").getFullPathName().toStdString() +
                                       "' " + says + "\n");
                EXPECT_FALSE(folder.getChildFile("out.wav").exists());
            }};
}

std::vector<FileCase> fileCases()
{
    std::vector<FileCase> cases = {
        {"a write that fails at its last flush (file-size limit)", oldFile,
         // The render is 9600 stereo float frames and a header: 76800 bytes and more. The limit lets all
         // but the last bytes through.
         "ulimit -f 75; trap '' XFSZ; render --out out.wav >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 1) << run.err;
             EXPECT_TRUE(contains(run.err, "File too large")) << run.err;
             expectOldFileAlone(folder);
         }},
        {"an interrupted render (SIGTERM)", oldFile,
         // The tool itself in the background (exec), until its output line shows that it renders.
         "(exec \"$TOOL\" render --plugin \"$PLUGIN\" --seconds 600 --out out.wav >../summary.txt) & pid=$!; " +
             untilLine("output") + "; kill -TERM $pid; wait $pid",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
             expectOldFileAlone(folder);
         }},
        {"--out - appended to a log (>> log.txt)",
         [](const juce::File& folder)
         { folder.getChildFile("log.txt").replaceWithText("earlier lines\n", false, false, "\n"); },
         "render --out - >>log.txt",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 0) << run.err;
             EXPECT_EQ(text(folder.getChildFile("log.txt")).substr(0, 18), "earlier lines\nRIFF");
             EXPECT_EQ(entries(folder), std::set<std::string>{"log.txt"});
         }},
        {"a read-only file",
         [](const juce::File& folder)
         {
             oldFile(folder);
             ::chmod(folder.getChildFile("out.wav").getFullPathName().toRawUTF8(), 0444);
         },
         "render --out out.wav >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 1) << run.err;
             EXPECT_TRUE(contains(run.err, "read-only")) << run.err;
             expectOldFileAlone(folder);
             EXPECT_EQ(permissions(folder.getChildFile("out.wav")), 0444u);
         }},
        {"a file of mode 600",
         [](const juce::File& folder)
         {
             oldFile(folder);
             ::chmod(folder.getChildFile("out.wav").getFullPathName().toRawUTF8(), 0600);
         },
         "render --out out.wav >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 0) << run.err;
             EXPECT_TRUE(isWav(folder.getChildFile("out.wav")));
             EXPECT_EQ(permissions(folder.getChildFile("out.wav")), 0600u);
             EXPECT_EQ(entries(folder), std::set<std::string>{"out.wav"});
         }},
        {"a file of another owner (when run as root)",
         [](const juce::File& folder)
         {
             oldFile(folder);
             if (::geteuid() == 0)
                 ::chown(folder.getChildFile("out.wav").getFullPathName().toRawUTF8(), 4321, 4321);
         },
         "render --out out.wav >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 0) << run.err;
             EXPECT_TRUE(isWav(folder.getChildFile("out.wav")));
             struct stat status
             {
             };
             ASSERT_EQ(::stat(folder.getChildFile("out.wav").getFullPathName().toRawUTF8(), &status), 0);
             if (::geteuid() == 0)
             {
                 EXPECT_EQ(std::make_pair(status.st_uid, status.st_gid), std::make_pair(uid_t(4321), gid_t(4321)));
             }
         }},
        {"a file of two hard links",
         [](const juce::File& folder)
         {
             oldFile(folder);
             ::link(folder.getChildFile("out.wav").getFullPathName().toRawUTF8(),
                    folder.getChildFile("other.wav").getFullPathName().toRawUTF8());
         },
         "render --out out.wav >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 1) << run.err;
             EXPECT_TRUE(contains(run.err, "2 hard links")) << run.err;
             EXPECT_EQ(text(folder.getChildFile("out.wav")), "the old file");
             EXPECT_EQ(text(folder.getChildFile("other.wav")), "the old file");
             EXPECT_EQ(entries(folder), (std::set<std::string>{"out.wav", "other.wav"}));
         }},
        {"--in and --out naming one file", nullptr,
         "sox -n -r 48000 -c 1 -b 16 in.wav synth 0.2 sine 440 && cp in.wav before.wav && ln -s in.wav link.wav && "
         "render --in in.wav --out link.wav >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 2) << run.err;
             EXPECT_TRUE(contains(run.err, "name one file")) << run.err;
             EXPECT_TRUE(folder.getChildFile("in.wav").hasIdenticalContentTo(folder.getChildFile("before.wav")));
         }},
        {"--out naming a folder (dir/)", nullptr, "render --out outdir/ >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 2) << run.err;
             EXPECT_TRUE(contains(run.err, "names a folder")) << run.err;
             EXPECT_TRUE(entries(folder).empty());
         }},
        {"--out - into a pipe", nullptr, "render --out - | cat >piped.wav",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 0) << run.err;
             EXPECT_TRUE(isWav(folder.getChildFile("piped.wav")));
             EXPECT_EQ(entries(folder), std::set<std::string>{"piped.wav"});
         }},
        {"--in - from a pipe", nullptr,
         "sox -n -r 48000 -c 1 -b 16 in.wav synth 0.2 sine 440 && cat in.wav | render --in - --out out.wav >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 0) << run.err;
             EXPECT_TRUE(isWav(folder.getChildFile("out.wav")));
             EXPECT_EQ(entries(folder), (std::set<std::string>{"in.wav", "out.wav"}));
         }},
        {"a 12-channel WAV without a channel mask, dry to 7.1.4", nullptr,
         "sox -n -r 48000 -c 12 -e floating-point -b 32 tones.wav synth 0.5" + soxTones(12) +
             " && render_for 0.5 --in tones.wav --output-format 7.1.4 --set 'Voices=-inf dB' --out out.wav >/dev/null",
         [](const juce::File& folder, const ShellRun& run)
         {
             ASSERT_EQ(run.exitCode, 0) << run.err;
             ASSERT_EQ(formatChunk(folder.getChildFile("tones.wav")).first, 18) << "sox wrote a mask";
             // The host writes 7.1.4 in WAV's speaker order, and so takes a file that names no speakers.
             const auto out = readAudio(folder.getChildFile("out.wav"));
             ASSERT_EQ(out.getNumChannels(), 12);
             std::vector<int> order, expected;
             for (int channel = 0; channel < 12; ++channel)
             {
                 order.push_back(loudestOf(out, channel, toneFrequencies(12), 48000.0) + 1);
                 expected.push_back(channel + 1);
             }
             EXPECT_EQ(order, expected);
         }},
    };
    const auto longName = std::string(246, 'n') + ".wav";
    cases.push_back({"a name of 250 bytes, replaced",
                     [longName](const juce::File& folder)
                     { folder.getChildFile(longName).replaceWithText("the old file", false, false, "\n"); },
                     "render --out " + longName + " >/dev/null",
                     [longName](const juce::File& folder, const ShellRun& run)
                     {
                         EXPECT_EQ(run.exitCode, 0) << run.err;
                         EXPECT_TRUE(isWav(folder.getChildFile(longName)));
                         EXPECT_EQ(entries(folder), std::set<std::string>{longName});
                     }});
    cases.push_back({"a render killed outright (SIGKILL)", oldFile,
                     "(exec \"$TOOL\" render --plugin \"$PLUGIN\" --seconds 600 --out out.wav >../summary.txt) & "
                     "pid=$!; " +
                         untilLine("output") + "; sleep 0.5; kill -KILL $pid; wait $pid",
                     [](const juce::File& folder, const ShellRun& run)
                     {
                         EXPECT_EQ(run.exitCode, 128 + SIGKILL) << run.err;
                         expectOldFileAlone(folder);
                     }});
    // Every line that says what the render does is there while it renders: the file is not there yet.
    cases.push_back({"the header lines before the render", nullptr,
                     "(exec \"$TOOL\" render --plugin \"$PLUGIN\" --seconds 600 --set 'Slot 1 Pitch=12' --out out.wav "
                     ">../summary.txt) & pid=$!; " +
                         untilLine("note") +
                         "; [ ! -e out.wav ] && kill -0 $pid && cp ../summary.txt ../early.txt; kill $pid; wait $pid",
                     [](const juce::File& folder, const ShellRun& run)
                     {
                         EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
                         const auto early = text(folder.getParentDirectory(), "early.txt");
                         for (const auto* line :
                              {"\nformats   Mono to Stereo, mode Basic\n",
                               "\nset       Slot 1 Pitch = ", "\nnote      Slot 1 Pitch has no effect", "\noutput    "})
                             EXPECT_TRUE(contains(early, line)) << line << " in " << early;
                         EXPECT_FALSE(contains(early, "levels")) << early;
                         EXPECT_FALSE(folder.getChildFile("out.wav").exists());
                     }});
    for (const auto* name : {"out.wav", "out.aiff"})
        cases.push_back({std::string("a render over 0 dBFS into ") + name, nullptr,
                         "sox -n -r 48000 -c 1 -b 16 in.wav synth 0.2 sine 440 && render --in in.wav --set "
                         "'Output=12 dB' --out " +
                             std::string(name) + " >../summary.txt",
                         [wav = std::string(name) == "out.wav"](const juce::File& folder, const ShellRun& run)
                         {
                             EXPECT_EQ(run.exitCode, 0) << run.err;
                             const auto summary = text(folder.getParentDirectory(), "summary.txt");
                             EXPECT_TRUE(contains(summary, "warning: channel L peaks above 0 dBFS, at +")) << summary;
                             EXPECT_TRUE(contains(summary, " samples over full scale, and ")) << summary;
                             EXPECT_EQ(contains(summary, "kept so in the float file"), wav) << summary;
                         }});
    cases.push_back(inputError("a rate of 0 Hz", 1, 0,
                               "has a sample rate of 0 Hz in its header: it is damaged or not an audio file"));
    cases.push_back(inputError("65535 channels", 65535, 48000, "has 65535 channels; this host takes at most 64"));
    cases.push_back(inputError("a rate the host does not render at", 1, 4000,
                               "has a sample rate of 4000 Hz; this host renders at 8000 Hz to 384000 Hz: give --rate "
                               "to resample it to one of those"));
    // A FIFO gives the stream whichever opens it first, the tool or its writer.
    for (const std::string input : {"in.wav", "in.flac"})
        for (const auto& order : {"(sleep 1; cat " + input + " >feed) & render --in feed --out out.wav >/dev/null",
                                  "cat " + input + " >feed & sleep 1; render --in feed --out out.wav >/dev/null"})
            cases.push_back(
                {"a FIFO as --in: " + order, nullptr,
                 "sox -n -r 48000 -c 1 -b 16 " + input + " synth 0.2 sine 440 && mkfifo feed || exit 1; " + order,
                 [input](const juce::File& folder, const ShellRun& run)
                 {
                     EXPECT_EQ(run.exitCode, 0) << run.err;
                     const auto out = readAudio(folder.getChildFile("out.wav"));
                     EXPECT_EQ(out.getNumSamples(), 9600);
                     EXPECT_GT(out.getRMSLevel(0, 0, out.getNumSamples()), 0.05f);
                     EXPECT_EQ(entries(folder), (std::set<std::string>{"feed", input, "out.wav"}));
                 }});
    // The writer of 1.5 s stays open when it is done: the render of 1 s is over before it goes.
    cases.push_back(
        {"--in - of a stream that goes on", nullptr,
         "mkfifo feed || exit 1; (sox -n -r 48000 -c 2 -b 16 -t wav - synth 1.5 sine 440 2>/dev/null; exec sleep "
         "60) >feed & writer=$!; render_for 1 --in - --out out.wav <feed >../summary.txt; status=$?; "
         "kill -0 $writer && echo yes >../writer-open.txt; kill $writer; rm feed; exit $status",
         [](const juce::File& folder, const ShellRun& run)
         {
             EXPECT_EQ(run.exitCode, 0) << run.err;
             EXPECT_EQ(text(folder.getParentDirectory(), "writer-open.txt"), "yes\n");
             const auto summary = text(folder.getParentDirectory(), "summary.txt");
             EXPECT_TRUE(contains(summary, "input     the standard input, 1.00 s at 48000 Hz")) << summary;
             EXPECT_EQ(readAudio(folder.getChildFile("out.wav")).getNumSamples(), 48000);
         }});
    // 600 s of stereo 16-bit samples are 115 MB: a render of 1 s reads its 192 kB and a little more.
    cases.push_back({"--in - of a 600 s stream for a render of 1 s", nullptr,
                     "(trap '' PIPE; sox -n -r 48000 -c 2 -b 16 -t wav - synth 600 sine 440 2>/dev/null | dd bs=64k "
                     "2>../dd.txt; true) | render_for 1 --in - --out out.wav >/dev/null",
                     [](const juce::File& folder, const ShellRun& run)
                     {
                         EXPECT_EQ(run.exitCode, 0) << run.err;
                         const auto report = text(folder.getParentDirectory(), "dd.txt");
                         const auto copied = report.find(" bytes");
                         ASSERT_NE(copied, std::string::npos) << report;
                         const auto start = report.rfind('\n', copied);
                         const auto bytes = std::stoll(report.substr(start == std::string::npos ? 0 : start + 1));
                         EXPECT_LT(bytes, 1 << 20) << report;
                         EXPECT_GT(bytes, 192000) << report;
                         EXPECT_EQ(entries(folder), std::set<std::string>{"out.wav"});
                     }});
    cases.push_back(inWriteOrder("a 7-channel WAV without a channel mask, dry to 7.0", 7, "tones.wav", "7.0"));
    cases.push_back(inWriteOrder("an 8-channel WAV without a channel mask, dry to 7.1", 8, "tones.wav", "7.1"));
    cases.push_back(inWriteOrder("a 7-channel FLAC without a mask comment, dry to 7.0", 7, "tones.flac", "7.0"));
    cases.push_back(inWriteOrder("an 8-channel FLAC without a mask comment, dry to 7.1", 8, "tones.flac", "7.1"));
    cases.push_back(hostFlac("7.1", 8, std::nullopt, true));
    // L R C, the back pair and the side pair: FLAC's default for 7 channels is 6.1.
    cases.push_back(hostFlac("7.0", 7, 0x637, true));
    // WAV has no top side pair: 5.1.2 names its one as WAV's top front pair.
    cases.push_back(hostFlac("5.1.2", 8, 0x503F, false));
    // Channels that name no WAV speakers (ambisonics) have a mask of none.
    cases.push_back(hostFlac("LCRS", 4, 0x107, false));
    cases.push_back(hostFlac("1st Order Ambisonics", 4, 0, false));
    cases.push_back(encodedInput("64-bit float WAV", "-e floating-point -b 64", "in.wav"));
    cases.push_back(encodedInput("mu-law WAV", "-e u-law", "in.wav"));
    cases.push_back(encodedInput("A-law WAV", "-e a-law", "in.wav"));
    cases.push_back(encodedInput("uncompressed AIFC", "-b 16", "in.aifc"));
    cases.push_back(header("Stereo", 18, 0));
    cases.push_back(header("7.1.4", 40, 22));
    cases.push_back(header("3rd Order Ambisonics", 18, 0));
    for (const auto& each : audibility)
        cases.push_back(note(each));
    return cases;
}

void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeptFiles : public testing::TestWithParam<FileCase>
{
};

TEST_P(KeptFiles, AsTheUserHadThem)
{
    const auto& c = GetParam();
    test::TemporaryFolder folder;
    const auto work = folder.file("work");
    ASSERT_TRUE(work.createDirectory());
    if (c.prepare)
        c.prepare(work);
    c.check(work, runScript(c.script, work));
}

INSTANTIATE_TEST_SUITE_P(EveryCase, KeptFiles, testing::ValuesIn(fileCases()),
                         [](const testing::TestParamInfo<FileCase>& info)
                         {
                             std::string name;
                             for (const auto c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
} // namespace
} // namespace kept_file_tests
} // namespace bv::host
