/*
 * Drives a VelmoraProcessor from the host's side: bus layouts, prepare, blocks, parameters, state
 * bytes and editor creation. The tests take its core through getPluginProcessor() where they need
 * zoom, notices, glides or effect mode. Timers report through the message loop, so tests about
 * announcements or glides run that loop before they look. ScopedHostOverride and PopulateOverride
 * replace the host or the memory call for a scope, and have to be alive before the step they are
 * meant to influence. Two tests add threads, one reading state during edits and one calling state
 * functions while audio runs.
 */
#include "bv/velmora/VelmoraProcessor.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/core/io/SettingsStore.h"
#include "bv/plugin/audio/MemoryPrefaulter.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/plugin/wrapper/ScopedHostOverride.h"
#include "bv/test/AllocationCounter.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/plugin/ParameterTable.h"
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"
#include "bv/velmora/plugin/VelmoraPreset.h"

#include "VelmoraProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using bv::plugin::Architecture;
using bv::plugin::Host;
using bv::plugin::ScopedHostOverride;
using bv::velmora::VelmoraProcessor;
using bv::velmora::audio::PluginMode;
using bv::velmora::testing::allFinite;
using bv::velmora::testing::processNoise;
using bv::velmora::testing::processSilence;
using bv::velmora::testing::setStateOf;
using bv::velmora::testing::stateOf;
using Set = juce::AudioChannelSet;
using namespace std::chrono_literals;

namespace
{
// Adds nothing to the base, whose temporary home is built before a test body starts and removed
// after it ends. Processors local to a body are therefore gone before their folder is.
class VelmoraProcessorTest : public bv::velmora::testing::ProcessorHomeTest
{
};

// Every change gesture the host hears about, in order.
class GestureRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        // Begins and ends go to separate lists, so a gesture that is opened and not closed, or
        // closed twice, makes the lists differ.
        begins.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ends.push_back(index); }

    std::vector<int> begins;
    std::vector<int> ends;
};

// A host as the framework's VST3 wrapper makes of it: a parameter change announced on the message
// thread becomes a synchronous edit on the host's side, and this host's edit waits for one of its
// own threads that reads the plug-in's state meanwhile. The wait has a time-out, so that a plug-in
// holding its state lock across the announcement fails the test rather than hanging it.
class HostReadingStateDuringEdits : public juce::AudioProcessorListener
{
public:
    // Listens from here until destruction, so this object has to be destroyed before the processor
    // it refers to.
    explicit HostReadingStateDuringEdits(juce::AudioProcessor& plugin) : processor(plugin)
    {
        processor.addListener(this);
    }
    ~HostReadingStateDuringEdits() override
    {
        // Detaching comes before the joins, so that no later announcement can add a reader that
        // nobody joins. Destroying a std::thread that is still joinable would terminate the
        // program.
        processor.removeListener(this);
        // A read that timed out finishes once the call that blocked it has returned.
        for (auto& reader : readers)
            reader.join();
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        // Announcements from other threads are left out, as just the message thread turns them
        // into synchronous edits. After one stall later edits return at once, so a failing change
        // costs one wait of two seconds and not one per parameter.
        if (!juce::MessageManager::existsAndIsCurrentThread() || stalled)
            return;
        ++edits;
        // Shared with the reader, because after a time-out this function returns while the reader
        // is still blocked and will set the flag later.
        auto read = std::make_shared<Read>();
        // The reader starts before the mutex below is taken and may finish first. That
        // notification is then lost, but the flag it set ends the wait at its first check.
        readers.emplace_back(
            [this, read]
            {
                // Read before the mutex is taken, so a blocked read holds nothing that the waiting
                // message thread needs in order to time out.
                stateOf(processor);
                const std::lock_guard<std::mutex> lock(read->mutex);
                read->done = true;
                read->finished.notify_one();
            });
        std::unique_lock<std::mutex> lock(read->mutex);
        // With a predicate, wait_for answers the predicate's last value: true when the read
        // finished, false when two seconds passed without it. The negation makes the second case a
        // stall.
        stalled = !read->finished.wait_for(lock, std::chrono::seconds(2), [&read] { return read->done; });
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // Counts the edits that were really tested. A change that announced nothing would leave it at
    // 0, and the test asks for more than that.
    int edits = 0;
    bool stalled = false;

private:
    // One per edit, so a reader that finishes late cannot end the wait of a later edit.
    struct Read
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };

    juce::AudioProcessor& processor;
    std::vector<std::thread> readers;
};

// Does nothing itself. The lifecycle test registers it while a processor lives and looks it up
// after the processors are gone, to see whether the registry was emptied.
class MarkerService : public bv::core::concurrency::Singleton
{
};

// Linux shows one directory per thread of the process under /proc/self/task, so the number of
// entries is the number of threads, the calling one included.
int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// One input bus and one output bus, the main pair, with no side-chain.
juce::AudioProcessor::BusesLayout layoutOf(const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

// The system's populating, counted.
int populateCalls = 0;
// Still calls the real function, so the memory does become resident and the processor behaves as
// usual. The counter is shared by the tests and has to be reset before each measurement.
int countedPopulate(void* first, std::size_t bytes)
{
    ++populateCalls;
    return bv::plugin::audio::MemoryPrefaulter::populateSystem(first, bytes);
}
// Touches no memory and reports the failure as its return value, an errno code, as the call it
// replaces would.
int populateWithoutMemory(void*, std::size_t)
{
    ++populateCalls;
    return ENOMEM;
}
} // namespace

// A host trying bus layouts (as velmora-host info and a DAW's bus dialog do) sizes the effect for
// each and makes none of them resident: only its own prepare does, once for the layout it settles
// on, and again only where the history moved.
TEST_F(VelmoraProcessorTest, BusLayoutsAHostTriesMakeNothingResidentItsPrepareDoes)
{
    // Declared before the processor, and so destroyed after it: construction and destruction both
    // happen under the injected host.
    const ScopedHostOverride injected(Host::Other, Architecture::VST3);
    const bv::plugin::audio::MemoryPrefaulter::PopulateOverride counted(&countedPopulate);
    VelmoraProcessor processor;
    // Reset after construction, so that the count covers the layout trials alone.
    populateCalls = 0;
    for (const auto& [input, output] : std::vector<std::pair<Set, Set>>{
             {Set::stereo(), Set::stereo()},
             {Set::create7point1point4(), Set::create7point1point4()},
             {Set::ambisonic(3), Set::ambisonic(3)},
             {Set::discreteChannels(24), Set::discreteChannels(24)},
             {Set::create5point1(), Set::stereo()}})
    {
        const auto layout = layoutOf(input, output);
        // A refused layout is skipped, as a host would do, and the processor keeps the last one it
        // accepted.
        if (processor.checkBusesLayoutSupported(layout))
            processor.setBusesLayout(layout);
    }
    EXPECT_EQ(populateCalls, 0);
    processor.prepareToPlay(48000.0, 256);
    EXPECT_GT(populateCalls, 0);
    EXPECT_TRUE(processor.getPluginProcessor().getVelmoraFX().hasHistories());
    // Same layout, rate and block size as before: releasing and preparing again has to find the
    // history still in place and populate nothing.
    populateCalls = 0;
    processor.releaseResources();
    processor.prepareToPlay(48000.0, 256);
    EXPECT_EQ(populateCalls, 0);
    // Twelve channels each way differ from whichever layout the loop ended on, so the history has
    // to move. The count is still 0 after the layout call and rises with the prepare that follows.
    ASSERT_TRUE(processor.setBusesLayout(layoutOf(Set::create7point1point4(), Set::create7point1point4())));
    EXPECT_EQ(populateCalls, 0);
    processor.prepareToPlay(48000.0, 256);
    EXPECT_GT(populateCalls, 0);
}

// Where the system has no memory for the voices' history, the host's prepare leaves the voices off
// and the editor hears why, once; the blocks go on, finite, and the next prepare that finds the
// memory brings the voices back without a word.
TEST_F(VelmoraProcessorTest, APrepareWithoutMemoryForTheVoicesSaysSoAndTheBlocksGoOn)
{
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    // Lets start-up work end and then empties the notices, so that what is taken later comes from
    // the failing prepare.
    bv::velmora::testing::waitForGlidesAndFormats();
    core.takeNotices();
    {
        // The override ends with this block, so the second prepare further down reaches the
        // system's own populating again.
        const bv::plugin::audio::MemoryPrefaulter::PopulateOverride none(&populateWithoutMemory);
        processor.prepareToPlay(48000.0, 256);
    }
    // Taking the notices also removes them. One entry shows that the failure is reported once and
    // not per channel or voice.
    const auto notices = core.takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices.front().find("The voices are off"), std::string::npos) << notices.front();
    EXPECT_FALSE(core.getVelmoraFX().hasHistories());
    std::minstd_rand random(5);
    for (int block = 0; block < 8; ++block)
        EXPECT_TRUE(allFinite(processNoise(processor, 2, 256, random)));

    // Uses the same rate and block size as the failed call. A prepare that skipped its work
    // because these had not changed would leave the voices off.
    processor.prepareToPlay(48000.0, 256);
    EXPECT_TRUE(core.getVelmoraFX().hasHistories());
    EXPECT_TRUE(core.takeNotices().empty());
    for (int block = 0; block < 8; ++block)
        EXPECT_TRUE(allFinite(processNoise(processor, 2, 256, random)));
}

// No host is injected, so the processor sees Host::Other and offers its bypass. The injected
// Ableton Live and Bitwig instances in a later test have a null bypass parameter.
TEST_F(VelmoraProcessorTest, TheHostSeesTheTableParametersThenTheBypassLast)
{
    VelmoraProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto& table = bv::velmora::plugin::parameterInfoCollections();
    // 34 parameters from the table at indices 0 to 33, and the bypass at 34. The assertion ends
    // the test before a wrong size could send the indexing below out of range.
    ASSERT_EQ(parameters.size(), 35);
    for (int index = 0; index < 34; ++index)
    {
        auto* parameter = dynamic_cast<bv::plugin::parameter::Parameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr) << index;
        EXPECT_EQ(parameter->getIndex(), index);
        // Position in the host's list and in the table must agree, so inserting a row in the
        // middle shifts the indices of those after it.
        EXPECT_EQ(parameter->getParameterID().toStdString(), table[static_cast<size_t>(index)].info->id);
        // What validators ask of every parameter: a name, a default inside the range and a text.
        EXPECT_TRUE(parameter->getName(100).isNotEmpty()) << index;
        EXPECT_GE(parameter->getDefaultValue(), 0.0f);
        EXPECT_LE(parameter->getDefaultValue(), 1.0f);
        EXPECT_TRUE(parameter->getText(parameter->getDefaultValue(), 32).isNotEmpty()) << index;
    }
    auto* bypass = dynamic_cast<bv::plugin::parameter::BoolParameter*>(parameters[34]);
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getParameterID(), "internal_bypass");
    EXPECT_EQ(bypass->getName(100), "Smooth Bypass");
    EXPECT_EQ(processor.getBypassParameter(), bypass);

    EXPECT_EQ(processor.getName(), "Velmora");
    EXPECT_EQ(processor.getProgramName(0), "");
    EXPECT_TRUE(processor.hasEditor());
    // The caller owns the editor. Declared after the processor, it is destroyed first, as JUCE
    // requires of an editor that refers to its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    EXPECT_NE(editor, nullptr);
}

// The listener is added before the message loop first runs, so no timed announcement can be
// missed.
TEST_F(VelmoraProcessorTest, EveryParameterIsAnnouncedOnceAbout200msAfterCreation)
{
    VelmoraProcessor processor;
    GestureRecorder recorder;
    processor.addListener(&recorder);
    // Looks at 100 ms and again at 400 ms in all. The first check catches an announcement that
    // comes too early; the second leaves about 200 ms of slack for a slow machine.
    bv::test::runMessageLoop(100ms);
    EXPECT_TRUE(recorder.begins.empty());
    bv::test::runMessageLoop(300ms);
    processor.removeListener(&recorder);

    std::vector<int> expected(35);
    for (int index = 0; index < 35; ++index)
        expected[static_cast<size_t>(index)] = index;
    // Comparing whole lists checks order and number together: a missing index, a second round or a
    // swap each makes them differ from 0 to 34.
    EXPECT_EQ(recorder.begins, expected);
    EXPECT_EQ(recorder.ends, expected);
}

// Compares the two stages of construction: inside a complete processor both timers run, while a
// core built by itself has neither running.
TEST_F(VelmoraProcessorTest, NoTimerRunsUntilTheFrameworkProcessorHoldsTheParameters)
{
    // Copied out of the first core, which is destroyed at the end of the block, for use in
    // building the second.
    std::string name;
    {
        VelmoraProcessor processor;
        const auto& core = processor.getPluginProcessor();
        EXPECT_TRUE(core.getGlideTimer().isRunning());
        EXPECT_TRUE(core.getAnnouncementTimer().isRunning());
        name = core.getName();
    }
    // The core alone, as the framework processor holds it before it has added the parameters.
    const bv::velmora::plugin::VelmoraPluginProcessor core(name, Architecture::VST3, Host::Other,
                                                           &bv::velmora::plugin::supportedRenderFormats(),
                                                           &bv::velmora::plugin::parameterInfoCollections());
    EXPECT_FALSE(core.getGlideTimer().isRunning());
    EXPECT_FALSE(core.getAnnouncementTimer().isRunning());
}

namespace velmora_processor_tests
{
// A settings file or default preset that is no file to read: the instance is made at once, with the
// defaults, and the notice for the editor says why.
struct UnreadableFile
{
    // Names the case in failure messages, and is also compared in the test to find the one case
    // that needs a valid file to start from.
    const char* what;
    // Puts the unreadable thing at the given path. The path has to be free, except for the changed
    // byte, which edits a good file already there.
    std::function<void(const std::string&)> make;
    const char* noticeSays;
};

std::vector<UnreadableFile> unreadableFiles()
{
    // Opening a named pipe for reading normally blocks until someone opens it for writing, so code
    // that opened the path before checking its type would hang here.
    return {
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "is not a regular file"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "is not a regular file"},
        {"a huge sparse file",
         [](const std::string& path)
         {
             {
                 // The stream is a temporary and closes at the end of this statement, so its text
                 // is on file before the size changes.
                 std::ofstream(path, std::ios::binary) << "Velmora";
             }
             // 512 shifted left by 20 is 536,870,912 bytes. Where the file system supports holes
             // the added part takes hardly any disk space, yet reading the file whole would be
             // slow and costly.
             std::filesystem::resize_file(path, std::uintmax_t(512) << 20);
         },
         "is larger than"},
        {"a file with one byte changed",
         [](const std::string& path)
         {
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             file.seekg(-6, std::ios::end);
             // Flipping the lowest bit changes the byte whatever it was: 0x41 becomes 0x40, and
             // 0x40 becomes 0x41. The file keeps its length, so its size gives nothing away.
             const char byte = static_cast<char>(file.get() ^ 1);
             // Reading moved the position on by one, and a file stream needs a seek between a read
             // and a write.
             file.seekp(-6, std::ios::end);
             file.put(byte);
         },
         "checksum"},
    };
}
} // namespace velmora_processor_tests

// Writes one good pair of files, then spoils one at a time in four ways, eight rounds in all, with
// a new processor for each.
TEST_F(VelmoraProcessorTest, ASettingsFileOrDefaultPresetThatCannotBeReadGivesTheDefaultsAndSaysWhy)
{
    std::string settingsFile;
    std::string presetFile;
    {
        VelmoraProcessor first;
        // 1.5 differs from the default of 1.0, so the zoom later tells whether the settings file
        // was read.
        first.getPluginProcessor().setZoom(1.5);
        ASSERT_TRUE(first.getPluginProcessor().saveDefaultZoom());
        settingsFile = first.getPluginProcessor().getSettings().getFilePath();
        presetFile = bv::plugin::wrapper::getDefaultPresetFile();
    }
    const auto keep = [](const std::string& path) { return path + ".kept"; };
    // copy_file throws when its source is absent, so the first instance must have left both files
    // on disk.
    std::filesystem::copy_file(settingsFile, keep(settingsFile));
    std::filesystem::copy_file(presetFile, keep(presetFile));

    for (const bool settings : {true, false})
        for (const auto& c : velmora_processor_tests::unreadableFiles())
        {
            SCOPED_TRACE(std::string(c.what) + (settings ? " as the settings file" : " as the default preset"));
            const std::string& path = settings ? settingsFile : presetFile;
            // copy_file refuses an existing target by default, so the old file goes first.
            std::filesystem::remove(path);
            std::filesystem::copy_file(keep(path), path);
            // The changed byte needs the good copy that was just put back. For the others it is
            // removed again, since mkfifo fails on a path that exists.
            if (std::string_view(c.what) != "a file with one byte changed")
                std::filesystem::remove(path);
            c.make(path);

            VelmoraProcessor processor;
            auto& core = processor.getPluginProcessor();
            // A bad settings file costs the zoom, giving 1.0. With a bad default preset the
            // settings are still read, giving 1.5.
            EXPECT_EQ(core.getZoom(), settings ? 1.0 : 1.5);
            EXPECT_TRUE(core.matchesPreset(bv::velmora::plugin::VelmoraPreset::makeDefault()));
            const auto notices = core.takeNotices();
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].find(path), std::string::npos) << notices[0];
            EXPECT_NE(notices[0].find(c.noticeSays), std::string::npos) << notices[0];
            EXPECT_TRUE(core.takeNotices().empty());

            // A damaged or oversized settings file is kept beside; the others stay where they are.
            const bool keptBeside = settings && std::filesystem::is_regular_file(path + ".damaged");
            // For the settings file, the oversized and the changed one are expected under the
            // .damaged name, the pipe and the folder not. For the default preset that name is
            // expected in none of the four cases.
            EXPECT_EQ(keptBeside, settings && std::string_view(c.noticeSays) != "is not a regular file");
            std::filesystem::remove(path + ".damaged");
            // Handles a folder as well as a file, and does not mind a path that is already gone
            // because the file was moved aside.
            std::filesystem::remove_all(path);
            std::filesystem::copy_file(keep(path), path);
        }
}

TEST_F(VelmoraProcessorTest, HostAndFormatComeFromTheFrameworkUnlessInjected)
{
    {
        VelmoraProcessor plain;
        EXPECT_EQ(plain.getPluginProcessor().getHost(), Host::Other);
        EXPECT_EQ(plain.getPluginProcessor().getArchitecture(), Architecture::Unknown);
    }
    {
        // A static setting that JUCE reads while a processor is constructed. It is put back right
        // after, or the next processors built here would count as VST3 too.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        VelmoraProcessor vst3;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_EQ(vst3.getPluginProcessor().getArchitecture(), Architecture::VST3);
    }
    for (const Host host : {Host::AbletonLive, Host::BitwigStudio})
    {
        const ScopedHostOverride injected(host, Architecture::VST3);
        VelmoraProcessor processor;
        EXPECT_EQ(processor.getPluginProcessor().getHost(), host);
        EXPECT_EQ(processor.getBypassParameter(), nullptr);
    }
}

// The saved state carries Multipitch while the defaults give Basic, so the mode alone tells
// whether a state was taken or replaced by the default preset.
TEST_F(VelmoraProcessorTest, AuditionAndAaxStateRulesWithTheHostInjected)
{
    std::vector<uint8_t> multipitchState;
    {
        VelmoraProcessor source;
        source.getPluginProcessor().getVelmoraFX().setPluginMode(PluginMode::Multipitch);
        multipitchState = stateOf(source);
    }
    {
        const ScopedHostOverride injected(Host::AdobeAudition, Architecture::VST3);
        VelmoraProcessor audition;
        auto& effect = audition.getPluginProcessor().getVelmoraFX();
        stateOf(audition);
        setStateOf(audition, multipitchState); // after exactly one request: the default preset instead
        EXPECT_EQ(effect.getPluginMode(), PluginMode::Basic);
        // This is the second request, so the rule for exactly one no longer applies and the same
        // bytes are now taken.
        stateOf(audition);
        setStateOf(audition, multipitchState);
        EXPECT_EQ(effect.getPluginMode(), PluginMode::Multipitch);
    }
    {
        // The only AAX processors of this program: the library's first AAX request is theirs.
        const ScopedHostOverride injected(Host::ProTools, Architecture::AAX);
        VelmoraProcessor aax;
        // The first request is answered with four zero bytes, the second with a real state, which
        // is longer.
        EXPECT_EQ(stateOf(aax), std::vector<uint8_t>(4, 0));
        EXPECT_GT(stateOf(aax).size(), 4u);
        auto& effect = aax.getPluginProcessor().getVelmoraFX();
        setStateOf(aax, multipitchState);
        EXPECT_EQ(effect.getPluginMode(), PluginMode::Multipitch);
        // The four zero bytes handed back mean the default preset. The mode was Multipitch just
        // before, so Basic shows that the call took effect.
        setStateOf(aax, {0, 0, 0, 0});
        EXPECT_EQ(effect.getPluginMode(), PluginMode::Basic);
    }
}

TEST_F(VelmoraProcessorTest, AnyBlockSizeUpToThePreparedOneIsProcessedAndALargerOneSurvives)
{
    VelmoraProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    std::minstd_rand random(7);
    // Mixes the smallest sizes, odd ones and both sides of the limit. Going from 512 straight back
    // to 1 checks that nothing depends on the size of the block before.
    for (const int samples : {1, 2, 3, 17, 64, 511, 512, 1, 300})
    {
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer(2, samples);
        for (int channel = 0; channel < 2; ++channel)
            for (int sample = 0; sample < samples; ++sample)
                buffer.setSample(channel, sample, noise(random));
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
        EXPECT_TRUE(allFinite(buffer)) << samples;
    }
    juce::AudioBuffer<float> large(2, 2048);
    large.clear();
    // Sample 2000 lies far beyond the 512 samples prepared for, and must come back as exactly 0.5,
    // neither dropped nor altered.
    large.setSample(1, 2000, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock(large, midi);
    EXPECT_EQ(large.getSample(1, 2000), 0.5f);
    EXPECT_TRUE(allFinite(large));
}

TEST_F(VelmoraProcessorTest, SilenceInGivesExactSilenceOutOnceTheVoicesEnd)
{
    VelmoraProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    std::minstd_rand random(3);
    // 40 blocks of 512 are 20,480 samples, about 0.43 s at 48 kHz, to give the voices something to
    // play on.
    for (int block = 0; block < 40; ++block)
        processNoise(processor, 2, 512, random);

    // The longest grain and delay of the defaults end well within three seconds.
    bool subnormal = false;
    bool tail = false;
    juce::AudioBuffer<float> last;
    // 300 blocks are 153,600 samples, or 3.2 s, a little more than the three seconds allowed for.
    for (int block = 0; block < 300; ++block)
    {
        last = processSilence(processor, 2, 512);
        // Looks for sound in the first ten blocks, about 0.1 s. Without this, a processor whose
        // voices never started would pass the silence check below.
        tail = tail || (block < 10 && last.getMagnitude(0, 512) > 0.0f);
        // Checked through the whole decay, since a fading signal passes towards zero and subnormal
        // values can make processing much slower on many CPUs.
        for (int channel = 0; channel < 2; ++channel)
            for (int sample = 0; sample < 512; ++sample)
                subnormal = subnormal || std::fpclassify(last.getSample(channel, sample)) == FP_SUBNORMAL;
    }
    EXPECT_TRUE(tail) << "the voices go on after the input stops";
    EXPECT_FALSE(subnormal);
    for (int channel = 0; channel < 2; ++channel)
        for (int sample = 0; sample < 512; ++sample)
            ASSERT_EQ(last.getSample(channel, sample), 0.0f) << channel << " " << sample;
}

TEST_F(VelmoraProcessorTest, EveryLayoutThePluginAcceptsReallyWorks)
{
    const ScopedHostOverride injected(Host::Other, Architecture::VST3);
    // One processor goes through the whole list, so each layout is also a change from the one
    // before it.
    VelmoraProcessor processor;
    const std::vector<std::pair<Set, Set>> layouts{
        {Set::stereo(), Set::stereo()},
        {Set::mono(), Set::stereo()},
        {Set::mono(), Set::mono()},
        {Set::stereo(), Set::create5point1()},
        {Set::create5point1(), Set::create5point1()},
        {Set::create7point1point4(), Set::create7point1point4()},
        {Set::ambisonic(1), Set::ambisonic(1)},
        {Set::ambisonic(3), Set::ambisonic(3)},
        {Set::stereo(), Set::ambisonic(2)},
        {Set::discreteChannels(12), Set::discreteChannels(12)},
        {Set::discreteChannels(24), Set::discreteChannels(24)},
        {Set::discreteChannels(3), Set::discreteChannels(5)},
    };
    std::minstd_rand random(11);
    int accepted = 0;
    for (const auto& [input, output] : layouts)
    {
        const auto layout = layoutOf(input, output);
        if (!processor.checkBusesLayoutSupported(layout))
            continue;
        ++accepted;
        ASSERT_TRUE(processor.setBusesLayout(layout)) << input.getDescription() << " -> " << output.getDescription();
        processor.prepareToPlay(48000.0, 256);
        auto& core = processor.getPluginProcessor();
        // Mono output takes a branch of its own: the core reports not ready, and the block must
        // come back sample for sample.
        if (output.size() < 2)
        {
            // Nothing is rendered to a mono output: the audio passes through untouched.
            EXPECT_TRUE(core.isNotReady());
            juce::AudioBuffer<float> buffer(1, 256);
            // A saw-tooth from 0 to 0.098 that restarts after 50 samples. Neighbouring samples
            // differ, so a gain or a delay of one sample would show.
            for (int sample = 0; sample < 256; ++sample)
                buffer.setSample(0, sample, 0.002f * static_cast<float>(sample % 50));
            const juce::AudioBuffer<float> before(buffer);
            juce::MidiBuffer midi;
            processor.processBlock(buffer, midi);
            for (int sample = 0; sample < 256; ++sample)
                ASSERT_EQ(buffer.getSample(0, sample), before.getSample(0, sample)) << sample;
            processor.releaseResources();
            continue;
        }
        EXPECT_FALSE(core.isNotReady()) << output.getDescription();
        EXPECT_EQ(core.getNumOutputs(), output.size());
        // JUCE passes input and output in one buffer, which needs the larger of the two counts:
        // stereo into 5.1 takes 6 channels, 3 into 5 takes 5.
        const int channels = std::max(input.size(), output.size());
        for (int block = 0; block < 8; ++block)
            processNoise(processor, channels, 256, random);
        // Follows eight noisy blocks, so a NaN or infinity that had got into the voices' history
        // could still come out here.
        const auto silence = processSilence(processor, channels, 256);
        EXPECT_TRUE(allFinite(silence)) << output.getDescription();
        processor.releaseResources();
    }
    // Of the twelve layouts at most two may be refused, which keeps the skip above from quietly
    // emptying the test. Mono to mono is then asked for by name, so that its branch is known to
    // have run.
    EXPECT_GE(accepted, 10);
    EXPECT_TRUE(processor.checkBusesLayoutSupported(layoutOf(Set::mono(), Set::mono())));
}

// Every way the plug-in tells the host of a change on the message thread, with the host reading the
// state on another thread during each edit: the read gets through, the change completes.
TEST_F(VelmoraProcessorTest, AHostReadingTheStateDuringItsEditsIsNeverKeptWaiting)
{
    using bv::velmora::plugin::ParameterId;
    using bv::velmora::plugin::VelmoraPluginProcessor;
    using bv::velmora::plugin::VelmoraPreset;
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    const auto indexOf = [](ParameterId id) { return static_cast<size_t>(bv::velmora::plugin::toIndex(id)); };
    // Glides advance while the message loop runs, so this runs it until no parameter is ramping
    // any more and answers whether that came about.
    const auto untilGlidesEnd = [&core]
    {
        return bv::test::runMessageLoopUntil(
            [&core]
            {
                for (size_t index = 0; index < core.getParameterCount(); ++index)
                    if (core.isRamping(index))
                        return false;
                return true;
            });
    };
    VelmoraPreset other = VelmoraPreset::makeDefault();
    other.gain = -4.0;
    other.detune = 0.4;
    other.delay = 0.3;
    other.bypass = true;
    bv::plugin::wrapper::Preset framework;
    framework.gain = -2.5;

    struct Caller
    {
        std::string name;
        std::function<void()> change;
    };
    // The order matters, as each entry starts from what the one before left: the host state moves
    // to the other preset, the default preset moves back, and the third entry can then glide there
    // again.
    const Caller callers[] = {
        {"a host state", [&] { setStateOf(processor, other.toBytes()); }},
        {"the default preset", [&] { core.loadDefaultPreset(); }},
        {"an editor preset and its glides",
         [&]
         {
             core.applyPreset(other, VelmoraPluginProcessor::PresetTransition::glide);
             // Waiting inside the change keeps the host listening during the glide, so
             // announcements made along the way are tested too. A failed ASSERT leaves this
             // lambda, not the test.
             ASSERT_TRUE(untilGlidesEnd());
         }},
        {"the framework's preset",
         [&] { core.applyPreset(framework, VelmoraPluginProcessor::PresetTransition::atOnce); }},
        {"a value at once", [&] { core.setParameterNormalised(indexOf(ParameterId::voices_gain), 0.3); }},
        {"a real value at once", [&] { core.setParameterValue(indexOf(ParameterId::detune), 0.2); }},
        {"a random glide",
         [&]
         {
             core.rampParameterNormalised(indexOf(ParameterId::voice_speed), 0.7, 0.1);
             ASSERT_TRUE(untilGlidesEnd());
         }},
        {"a slot activated", [&] { core.activateSlot(5); }},
    };
    for (const Caller& caller : callers)
    {
        // A new host for each caller starts with no edits and no stall, and joins its readers
        // before the next change begins.
        HostReadingStateDuringEdits host(processor);
        caller.change();
        EXPECT_GT(host.edits, 0) << caller.name;
        EXPECT_FALSE(host.stalled) << caller.name;
    }
}

TEST_F(VelmoraProcessorTest, LifecyclesLeaveNoThreadTimerOrRegistryEntryBehind)
{
    // One cycle first: the framework starts its own timer thread once per process.
    {
        VelmoraProcessor warmUp;
        warmUp.prepareToPlay(48000.0, 256);
    }
    bv::test::runMessageLoop(50ms);
    // The baseline is taken after the warm-up, so the framework's lasting thread is in it and does
    // not count as a leak.
    const int threadsBefore = threadCount();

    std::minstd_rand random(5);
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        VelmoraProcessor processor;
        // Registered again in each cycle while its processor is alive, so an entry that outlived
        // the last processor would be found by the lookup at the end.
        ASSERT_TRUE(bv::core::concurrency::Singleton::registerInstance<MarkerService>());
        processor.prepareToPlay(44100.0, 128);
        processNoise(processor, 2, 128, random);
        processor.releaseResources();
    }
    // The description step of some formats: built and deleted at once, before any real instance.
    for (int cycle = 0; cycle < 3; ++cycle)
        VelmoraProcessor described;

    // Each processor above was local to its loop body, so by now the count has to be back at zero.
    EXPECT_EQ(bv::plugin::wrapper::BvPluginProcessor::getInstanceCount(), 0);
    EXPECT_EQ(bv::core::concurrency::Singleton::get<MarkerService>(), nullptr);
    // Any timer left running would now call into a deleted processor.
    bv::test::runMessageLoop(400ms);
    // The 400 ms just run are longer than the roughly 200 ms before the announcement, so a timer
    // left by one of the brief instances would have had time to fire.
    EXPECT_EQ(threadCount(), threadsBefore);
}

// A host's state calls come from its own thread while its audio thread processes: each state set
// is the one read back, and the audio stays finite (run under ThreadSanitizer with the `threads` tests).
TEST_F(VelmoraProcessorTest, StateCallsOnAnotherThreadWhileAudioRuns)
{
    VelmoraProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    const auto first = stateOf(processor);
    auto& parameters = processor.getParameters();
    // Moves every third parameter, by turns to 0.25 and 0.75: index 0 gives 0.25, index 3 gives
    // 0.75, index 6 gives 0.25 again.
    for (int index = 0; index < parameters.size(); index += 3)
        parameters[index]->setValueNotifyingHost(0.25f + 0.5f * static_cast<float>(index % 2));
    const auto second = stateOf(processor);
    // The rounds below alternate between these two states. If they were equal, a state call that
    // did nothing would pass.
    ASSERT_NE(first, second);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            std::minstd_rand random(3);
            while (running.load())
            {
                if (!allFinite(processNoise(processor, 2, 256, random)))
                    finite = false;
                ++blocks;
            }
        });
    // A plain string is enough: the host thread alone uses it while running, and the main thread
    // reads it after the join.
    std::string failure;
    std::thread host(
        [&]
        {
            for (int round = 0; round < 40 && failure.empty(); ++round)
            {
                const auto& chosen = round % 2 == 0 ? first : second;
                setStateOf(processor, chosen);
                // The first block to finish may have begun before the state was set; the second
                // began after it. With 10 seen, waiting for 12 guarantees one whole block on the
                // new state before it is read back.
                const auto seen = blocks.load();
                while (blocks.load() < seen + 2)
                    std::this_thread::yield();
                // Compares raw bytes, so saving has to give the same bytes for the same settings.
                if (stateOf(processor) != chosen)
                    failure = "round " + std::to_string(round) + ": the state read back is not the one set";
            }
        });
    // The host thread is joined while audio still runs, because it waits for blocks to be counted.
    // Stopping the audio first could leave it spinning for good.
    host.join();
    running = false;
    audio.join();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(finite.load());
}

TEST_F(VelmoraProcessorTest, BlocksAllocateNothingOncePrepared)
{
    VelmoraProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    std::minstd_rand random(9);
    // Four blocks first, so that work done once at the start of playing falls outside the count.
    for (int block = 0; block < 4; ++block)
        processNoise(processor, 2, 256, random);

    // The helper makes a new buffer on each call, which would be counted. This test therefore
    // makes its buffer once, before the counter exists, and fills it in place.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Counting starts at construction, so this has to stay below the set-up and directly before
    // the loop.
    const bv::test::AllocationCounter allocations;
    for (int block = 0; block < 16; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int sample = 0; sample < 256; ++sample)
                buffer.setSample(channel, sample, noise(random));
        processor.processBlock(buffer, midi);
    }
    EXPECT_EQ(allocations.count(), 0u);
}
