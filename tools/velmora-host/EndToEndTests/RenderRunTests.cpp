// Renders as a shell runs them. An input that arrives as a stream (--in -, a FIFO) renders as the
// same file named by its path does, byte for byte, in every container the host reads, of a few
// hundred bytes to tens of megabytes, whether it ends in silence (which FLAC packs into few bytes) or
// loud; a file cut short warns alike in every container and renders what it holds. What the tool
// says of what it did: the user's default preset, presets by name, the user's folders, overs and
// silence, a folder not there, values in words, a FIFO that waits for its writer.
#include "EndToEndSupport.h"

#include "../Tests/HostTestSupport.h"

#include "bv/host/AudioFiles.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace bv::host
{
namespace render_run_tests
{
namespace
{
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The text as one word of a shell command line.
std::string quote(const std::string& text)
{
    return "'" + juce::String(text).replace("'", "'\\''").toStdString() + "'";
}

// The script's exit code and what it wrote on its error stream.
struct ShellRun
{
    int exitCode = -1;
    std::string err;
};

// The tool these runs use: this build's, or another build of it that VELMORA_TEST_HOST_TOOL names
// (the AddressSanitizer build's, which loads this build's plug-in).
std::string toolUnderTest()
{
    if (const auto* other = std::getenv("VELMORA_TEST_HOST_TOOL"); other != nullptr && other[0] != '\0')
        return other;
    return test::hostTool().getFullPathName().toStdString();
}

// Runs a bash script in the folder, with `tool ARGS` standing for the tool on the built plug-in;
// its error stream is kept outside the folder.
ShellRun runScript(const std::string& script, const test::TemporaryFolder& folder)
{
    test::TemporaryFolder streams;
    const auto scriptFile = streams.file("script.sh");
    const auto err = streams.file("stderr.txt");
    scriptFile.replaceWithText("set -o pipefail\nTOOL=" + quote(toolUnderTest()) +
                                   "\nPLUGIN=" + quote(test::velmoraBundle().getFullPathName().toStdString()) +
                                   "\ntool() { c=$1; shift; \"$TOOL\" \"$c\" --plugin \"$PLUGIN\" \"$@\"; }\n" + script +
                                   "\n",
                               false, false, "\n");
    const auto command = "cd " + quote(folder.path().getFullPathName().toStdString()) + " && bash " +
                         quote(scriptFile.getFullPathName().toStdString()) + " 2>" +
                         quote(err.getFullPathName().toStdString());
    const auto status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.loadFileAsString().toStdString()};
}

struct StreamCase
{
    // The file's name (its extension gives sox the container) and sox's options for its samples.
    std::string name;
    std::string encoding;
    int channels;
    double seconds;
    // The second half silent, or a tone to the last sample.
    bool quietEnd;
};

// A tone per channel for the first half and then silence or more tone, written by sox.
std::string soxCommand(const StreamCase& c)
{
    std::string tones;
    for (int channel = 0; channel < c.channels; ++channel)
        tones += " sine " + std::to_string(220 + 110 * channel);
    const auto half = std::to_string(c.seconds / 2.0);
    return "sox -n -r 48000 -c " + std::to_string(c.channels) + " " + c.encoding + " " + c.name + " synth " +
           std::to_string(c.seconds) + tones + " gain -6 " +
           (c.quietEnd ? "trim 0 " + half + " pad 0 " + half : std::string("fade 0 -0 0.001"));
}

class StreamedInput : public testing::TestWithParam<StreamCase>
{
};

// By path, from a pipe, and from a FIFO whose writer comes later: three renders of one file, which
// must be the same file (a stream that lost its end, or took bytes from elsewhere, differs).
TEST_P(StreamedInput, RendersAsTheFileByItsPath)
{
    const auto& c = GetParam();
    test::TemporaryFolder folder;
    const auto render = std::string(" --mode basic --set 'Voices Nr.=2' --block 1024");
    const auto run = runScript(soxCommand(c) + " 2>/dev/null || exit 3\n" + "tool render --in " + c.name + render +
                                   " --out path.wav >/dev/null || exit 4\n" + "cat " + c.name +
                                   " | tool render --in -" + render + " --out pipe.wav >/dev/null || exit 5\n" +
                                   "mkfifo feed && { (sleep 0.3; cat " + c.name + " >feed) & tool render --in feed" +
                                   render + " --out fifo.wav >/dev/null; } || exit 6\n" +
                                   "cmp path.wav pipe.wav || exit 7\ncmp path.wav fifo.wav || exit 8\n",
                               folder);
    ASSERT_EQ(run.exitCode, 0) << c.name << " " << c.seconds << " s: " << run.err;
    // The render by path holds the whole input and the plug-in's tail.
    const auto rendered = AudioFiles::read(folder.file("path.wav"), std::nullopt).samples;
    EXPECT_GE(rendered.getNumSamples(), std::llround(c.seconds * 48000.0)) << c.name;
}

std::vector<StreamCase> streamCases()
{
    const struct
    {
        const char* name;
        const char* encoding;
    } containers[] = {
        {"in.wav", "-b 16"},          {"float.wav", "-e floating-point -b 64"},
        {"ulaw.wav", "-e u-law"},     {"in.aiff", "-b 24"},
        {"in.aifc", "-b 16"},         {"in.flac", "-b 16"},
        {"in.ogg", ""},               {"in.au", "-b 16"},
        {"in.w64", "-b 16"},          {"in.caf", "-b 16"},
    };
    std::vector<StreamCase> cases;
    for (const auto& container : containers)
        // 0.01 s of stereo 16-bit samples is under 2 KiB, 0.3 s crosses the 64 KiB a stream is read
        // by, 4 s the megabyte a header may take.
        for (const auto seconds : {0.003, 0.3, 4.0})
            for (const auto quiet : {true, false})
                cases.push_back({container.name, container.encoding, 2, seconds, quiet});
    // Tens of megabytes: 40 s of eight 24-bit channels is 46 MB.
    for (const auto* name : {"big.wav", "big.flac", "big.au"})
        for (const auto quiet : {true, false})
            cases.push_back({name, "-b 24", 8, 40.0, quiet});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryContainer, StreamedInput, testing::ValuesIn(streamCases()),
                         [](const testing::TestParamInfo<StreamCase>& info)
                         {
                             std::string name;
                             for (const auto c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name + "_" + std::to_string(info.index) +
                                    (info.param.quietEnd ? "_quiet_end" : "_loud_end");
                         });

// A file cut at half its bytes: one warning, alike in every container, and the render holds what
// decoded (sound up to the cut, no silence made up for the rest); a FLAC of its header alone holds
// no audio.
TEST(CutShortInput, WarnsAlikeAndRendersWhatDecoded)
{
    for (const auto* name : {"in.wav", "in.aiff", "in.flac"})
    {
        test::TemporaryFolder folder;
        const auto run = runScript(std::string("sox -n -r 48000 -c 1 -b 16 whole") + name +
                                       " synth 4 sine 440 gain -6 2>/dev/null || exit 3\n"
                                       "size=$(stat -c %s whole" +
                                       name + "); head -c $((size / 2)) whole" + name + " >" + name +
                                       "\ntool render --in " + name +
                                       " --out out.wav >summary.txt",
                                   folder);
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "warning: '" + folder.file(name).getFullPathName().toStdString() +
                                          "' is cut short: its header promises 4.000 s, it holds "))
            << run.err;
        EXPECT_TRUE(contains(run.err, " s; only that is used")) << run.err;
        const auto summary = folder.file("summary.txt").loadFileAsString().toStdString();
        const auto at = summary.find("length    the input's ");
        ASSERT_NE(at, std::string::npos) << summary;
        const auto frames = std::stoll(summary.substr(at + 22));
        // Half the bytes hold about half the frames; a FLAC's last frame may be lost with the cut.
        EXPECT_GT(frames, 48000 * 2 - 8192) << name;
        EXPECT_LE(frames, 48000 * 2 + 100) << name;
    }
    test::TemporaryFolder folder;
    const auto run = runScript("sox -n -r 48000 -c 1 -b 16 whole.flac synth 4 sine 440 2>/dev/null || exit 3\n"
                               "head -c 100 whole.flac >in.flac\ntool render --in in.flac --out out.wav",
                               folder);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "in.flac' is not an audio file this host reads")) << run.err;
    EXPECT_FALSE(folder.file("out.wav").exists());
}

struct MessageCase
{
    const char* name;
    std::string script;
    int exitCode;
    // Texts the error stream and the standard output (summary.txt) must hold, and must not.
    std::vector<std::string> said;
    std::vector<std::string> unsaid;
};

// Each with a home and a configuration folder of its own ($XDG_CONFIG_HOME), which the plug-in's
// settings and the user's presets go to.
TEST(RenderRun, SaysWhatItDid)
{
    const std::string user = "export HOME=$PWD/home XDG_CONFIG_HOME=$PWD/config; mkdir -p home "
                             "config/Brevant/Velmora/Presets; ";
    const MessageCase cases[] = {
        {"the user's default preset", user + "echo not a preset >config/Brevant/Velmora/Presets/Default.bvp; "
                                              "tool render --seconds 0.1 --out out.wav >summary.txt && tool info >>summary.txt",
         0,
         {"\npreset    ", "\nPreset    ",
          "/config/Brevant/Velmora/Presets/Default.bvp (the user's default preset, which Velmora starts from)"},
         {}},
        {"a preset by its name", user + "echo not a preset >config/Brevant/Velmora/Presets/Mine.bvp; "
                                         "tool render --seconds 0.1 --preset Mine --out out.wav",
         1, {"/config/Brevant/Velmora/Presets/Mine.bvp' is not a preset file of Velmora"}, {}},
        {"a preset name not found", user + "tool render --seconds 0.1 --preset Nowhere --out out.wav", 1,
         {"no preset \"Nowhere\" in Velmora's Presets folder, '", "/config/Brevant/Velmora/Presets'"}, {}},
        {"a preset name that climbs out of its folder",
         user + "echo x >config/Brevant/Velmora/Outside.bvp; tool render --seconds 0.1 --preset ../Outside --out "
                "out.wav",
         1, {"no preset \"../Outside\" in Velmora's Presets folder"}, {}},
        {"the user's folders", user + "tool render --seconds 0.1 --out out.wav >/dev/null && [ -d config/Brevant/Velmora ] && "
                                       "[ ! -e home/.config/Brevant ]",
         0, {}, {}},
        {"overs counted", "tool render --seconds 0.2 --set 'Output=12 dB' --out out.flac >summary.txt", 0,
         {"warning: channel L peaks above 0 dBFS, at +", " samples over full scale, and is clipped in the file"}, {}},
        {"a silent output", "tool render --seconds 0.2 --set 'Output=-inf dB' --out out.wav >summary.txt", 0,
         {"warning: the output is silent"}, {}},
        {"a folder not there", "tool render --seconds 0.1 --out nowhere/out.wav; s=$?; [ ! -e nowhere ]; exit $s", 1,
         {"/nowhere/out.wav': there is no folder '"}, {}},
        {"a name too long", "tool render --seconds 0.1 --out $(printf 'n%.0s' $(seq 256)).wav", 1,
         {"its name is longer than the system takes"}, {"cannot replace"}},
        {"values in words",
         "tool render --seconds 0.1 --set 'Detune=1.5 semitones' --set 'Smooth Bypass=1' --set 'Slot 1 Pitch=7 "
         "semitones' --out out.wav >summary.txt",
         0, {"set       Detune = 1.50 ", "set       Smooth Bypass = On", "set       Slot 1 Pitch = 7\n"}, {}},
        {"a unit in a refusal", "tool render --seconds 0.1 --set Detune=loud --out out.wav", 2,
         {"from 0.0 cents to 12.00 steps"}, {"C E N T S"}},
        {"an output over 4 GiB",
         "(exec \"$TOOL\" render --plugin \"$PLUGIN\" --seconds 1000 --output-format 'NHK 22.2' --out /dev/null "
         ">summary.txt) & pid=$!; for i in $(seq 300); do grep -q '^output' summary.txt && break; sleep 0.1; done; "
         "kill $pid; wait $pid; grep -q '^output' summary.txt",
         0, {"1000.00 s, 24 channels, 48000 Hz, 32-bit float RF64 (WAV beyond 4 GiB), no speaker mask\n"}, {}},
        {"a name that is not UTF-8",
         "n=$(printf 'caf\\351.wav'); tool render --seconds 0.1 --out \"$n\" >summary.txt && [ -f \"$n\" ] && "
         "tool render --seconds 0.1 --in \"$n\" --out again.flac >/dev/null && [ -f again.flac ]",
         0, {}, {"wants"}},
        {"a rate no reader takes",
         "sox -n -r 48000 -c 1 -b 16 in.wav synth 0.1 sine 440 2>/dev/null && printf '\\000\\050\\153\\356' | dd of=in.wav bs=1 "
         "seek=24 conv=notrunc 2>/dev/null && tool render --in in.wav --out out.wav",
         1, {"has a sample rate of 4000000000 Hz in its header: it is damaged or not an audio file"}, {"SF_INFO"}},
        {"12-bit samples in 16-bit containers",
         "sox -n -r 48000 -c 2 -b 16 -e signed in.wav synth 0.5 sine 440 2>/dev/null && printf '\\014' | dd of=in.wav bs=1 "
         "seek=34 conv=notrunc 2>/dev/null && tool render --in in.wav --out out.wav >summary.txt",
         0, {"length    the input's 24000 samples"}, {}},
        {"a FIFO before its writer",
         // The writer comes once the tool says it waits (or gives up after 30 s).
         "sox -n -r 48000 -c 1 -b 16 in.wav synth 0.2 sine 440 2>/dev/null && mkfifo feed || exit 3; "
         "tool render --seconds 0.1 --in feed --out out.wav >/dev/null 2>said.txt & pid=$!; "
         "for i in $(seq 300); do grep -q waiting said.txt && break; sleep 0.1; done; cat in.wav >feed; "
         "wait $pid; s=$?; cat said.txt >&2; exit $s",
         0, {"waiting for a writer on '"}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        const auto run = runScript(c.script, folder);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        const auto said = run.err + folder.file("summary.txt").loadFileAsString().toStdString();
        for (const auto& text : c.said)
            EXPECT_TRUE(contains(said, text)) << c.name << ": " << text << " in " << said;
        for (const auto& text : c.unsaid)
            EXPECT_FALSE(contains(said, text)) << c.name << ": " << text << " in " << said;
        if (c.exitCode != 0)
        {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        }
    }
}
} // namespace
} // namespace render_run_tests
} // namespace bv::host

namespace bv::host
{
namespace render_run_tests
{
namespace
{
// Without DISPLAY, a render and info open no connection to an X server (neither the default
// display's socket nor its TCP port) and run no gsettings, which would write the user's dconf cache.
TEST(RenderRun, WithoutADisplayTriesNone)
{
    for (const auto* command : {"render --seconds 0.1 --out out.wav", "info"})
    {
        test::TemporaryFolder folder;
        const auto run = runScript(std::string("command -v strace >/dev/null || exit 3\n"
                                               "env -u DISPLAY strace -f -qq -e trace=connect,execve -o trace.txt "
                                               "\"$TOOL\" ") +
                                       command + " --plugin \"$PLUGIN\" >/dev/null",
                                   folder);
        ASSERT_NE(run.exitCode, 3) << "strace is missing (scripts/install-deps installs it)";
        ASSERT_EQ(run.exitCode, 0) << command << ": " << run.err;
        const auto trace = folder.file("trace.txt").loadFileAsString().toStdString();
        ASSERT_TRUE(contains(trace, "execve(")) << trace;
        EXPECT_FALSE(contains(trace, "X11-unix")) << command << ": " << trace;
        EXPECT_FALSE(contains(trace, "htons(6000)")) << command << ": " << trace;
        EXPECT_FALSE(contains(trace, "gsettings")) << command << ": " << trace;
    }
}
} // namespace
} // namespace render_run_tests
} // namespace bv::host
