/*
 * Tests the plugin core without a product: a small processor with three parameters and two format
 * lists stands in for one, and recording classes stand in for the editor and the host. Values set
 * on a parameter reach the audio through smoothers that advance as blocks are processed, while
 * glides move the parameter itself on message-thread timer ticks, so those tests have to turn the
 * message loop. Blocks go through unchanged until prepare has been called with a usable layout.
 * Update checks run on a thread of their own against local servers, and their results come back
 * through the status and the delegate.
 */
#include "bv/plugin/audio/render/RenderFormatTables.h"
#include "bv/plugin/wrapper/BvPluginProcessor.h"

#include "bv/core/concurrency/Dispatcher.h"
#include "bv/core/concurrency/Singleton.h"
#include "bv/core/files/AppPaths.h"
#include "bv/core/io/SettingsStore.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterInfo.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/smoothing/AzimuthSmoother.h"
#include "bv/plugin/wrapper/BvPluginProcessorDelegate.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/test/AllocationCounter.h"

#include "bv/test/MessageLoop.h"
#include "bv/test/TemporaryHome.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace bv::plugin;
using namespace bv::plugin::wrapper;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;
using bv::audio::buffers::PositiveValue;
using bv::plugin::audio::render::FormatType;
using bv::plugin::audio::render::getChannelLabels;
using bv::plugin::audio::render::getHostChannelLabels;
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::audio::render::SupportedFormatMap;
using bv::plugin::parameter::ParameterDisplay;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::parameter::ParameterRange;
using namespace std::chrono_literals;

namespace
{
// These are row numbers of testTable, and the smoothers are indexed by them as well, so a row
// moved there has to be moved here.
constexpr size_t plainIndex = 0;
constexpr size_t gainIndex = 1;
constexpr size_t azimuthIndex = 2;

// The table rows point to these objects instead of holding copies, so they need static storage.
// The default of 50 in a range of 0 to 100 is 0.5 normalised, which the glide tests use as their
// starting point.
const ParameterInfo plainInfo{0, "plain", "Plain"};
const ParameterRange plainRange{ParameterKind::Plain, 0, 0.0, 100.0, 50.0, {}, {}};
const ParameterDisplay plainDisplay{{{0.0, 1.0, 0, {}}}, "Plain,,A plain value"};
const ParameterInfo gainInfo{1, "gain", "Output"};
const ParameterRange gainRange{ParameterKind::MainGain, 0, -200.0, 12.0, 0.0, {}, {}};
const ParameterDisplay gainDisplay{{{-200.0, 1.0, 1, "dB"}}, "Output,,The output gain"};
const ParameterInfo azimuthInfo{2, "azimuth", "Azimuth"};
const ParameterRange azimuthRange{ParameterKind::Azimuth, 0, -180.0, 180.0, 0.0, {}, {}};
const ParameterDisplay azimuthDisplay{{{-180.0, 1.0, 0, "deg"}}, "Azimuth,,Where the voices start"};

// A static local keeps one table at a fixed address, which the processors of all these tests
// receive as a pointer.
const BvPluginProcessor::ParameterTable& testTable()
{
    static const BvPluginProcessor::ParameterTable table{
        {&plainInfo, &plainRange, &plainDisplay, nullptr},
        {&gainInfo, &gainRange, &gainDisplay, nullptr},
        {&azimuthInfo, &azimuthRange, &azimuthDisplay, nullptr},
    };
    return table;
}

// The last entry of each list decides the default format: 5.1 with 6 channels beats first-order
// ambisonics with 4, so a new processor starts on M5_1.
const SupportedFormatMap& testFormats()
{
    static const SupportedFormatMap formats{
        {FormatType::ChannelBased, {RenderFormat::Binaural, RenderFormat::StereoVBAP, RenderFormat::M5_1}},
        {FormatType::Ambisonic, {RenderFormat::AmbisonicsFirstOrder}},
    };
    return formats;
}

// storeSettings uses the same name for the settings file, so a processor finds what a test has
// written there.
constexpr const char* processorName = "bv-core-test";

// The smallest concrete product: it fills in the hooks the base leaves open and notes the
// transport calls in order. Its version is 1.0.0, which the update tests compare their server
// answers with.
class TestProcessor : public BvPluginProcessor
{
public:
    explicit TestProcessor(std::string updateUrl = {}, Host host = Host::Other)
        : BvPluginProcessor(processorName, Architecture::VST3, host, &testFormats(), &testTable(), "1.0.0",
                            std::move(updateUrl), "velmora")
    {
        // As a product does, last.
        timersAtTheEndOfTheBase = getGlideTimer().isRunning() || getAnnouncementTimer().isRunning();
        constructionFinished();
    }

    void setState(const std::vector<uint8_t>&) override {}
    void transportStarted() override { events.push_back("started"); }
    void transportJumped(bool backwards) override { events.push_back(backwards ? "back" : "forward"); }
    void transportStopped() override { events.push_back("stopped"); }

    using BvPluginProcessor::timerCallback;

    std::vector<std::string> events;
    // Starts as true, so the timer test gets its false only if the constructor's body has really
    // looked at both timers before finishing the construction.
    bool timersAtTheEndOfTheBase = true;
};

// Stands in for the editor. Update results arrive on the check's thread while the test polls from
// its own, so they are guarded by the mutex; zoom requests are made by the test's own calls to
// setZoom and need no lock.
class RecordingEditor : public BvPluginProcessorDelegate
{
public:
    void zoomChangeRequest(double zoom) override { zooms.push_back(zoom); }
    void updateCheckResult(int status, const std::optional<std::string>& address) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        results.push_back({status, address, std::this_thread::get_id()});
    }

    struct Result
    {
        int status;
        std::optional<std::string> address;
        // Shows who made the call: a fresh result comes from the check's thread, a repeated one
        // from the caller's.
        std::thread::id thread;
    };

    // Gives out a copy, so that a test can look at the results without the lock while the check's
    // thread may still add one.
    std::vector<Result> copyResults()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return results;
    }

    std::vector<double> zooms;
    std::mutex mutex;
    std::vector<Result> results;
};

// Remembers every value the host is told about.
class HostListener : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged(int, float value) override { values.push_back(value); }
    void parameterGestureChanged(int, bool starting) override { gestures.push_back(starting); }

    std::vector<float> values;
    // True for a gesture that opens, false for one that closes; a complete gesture is therefore
    // the pair true, false.
    std::vector<bool> gestures;
};

// Has no content: it is registered only to see whether the registry still finds it after a
// processor has gone.
class TestSingleton : public bv::core::concurrency::Singleton
{
};

class ProcessorTest : public ::testing::Test
{
protected:
    // The settings file a processor of this test reads, written before it is built.
    static void storeSettings(const bv::core::io::SettingsMap& values)
    {
        // The paths have to be initialised before instance() is asked for them in the next
        // statement.
        bv::core::files::AppPaths::initialise(processorName, BvPluginProcessor::makerName);
        bv::core::io::SettingsStore store(bv::core::io::getSettingsFile(bv::core::files::AppPaths::instance(),
                                                                        std::string(processorName) + ".settings"));
        store.values = values;
        // A failed ASSERT leaves just this function: the test is marked as failed, but its body
        // goes on after the call.
        ASSERT_TRUE(store.save());
    }

    // A sine that advances 0.01 radians per sample, scaled by 1 + c so that the channels differ:
    // with the default value, channel 0 peaks at 0.5 and channel 1 at 1.0. Sample 0 is zero in
    // each channel.
    static AudioBuffer makeBlock(size_t channels, int64_t samples, double value = 0.5)
    {
        AudioBuffer block(PositiveValue(48000), channels, PositiveValue(samples));
        for (size_t c = 0; c < channels; ++c)
            for (int64_t j = 0; j < samples; ++j)
                block.getWritePointer(c)[j] = value * (1.0 + static_cast<double>(c)) * std::sin(0.01 * double(j));
        return block;
    }

    // The fixture outlives the local variables of a test's body, so the home is still there while
    // their processors are destroyed.
    bv::test::TemporaryHome home{"core"};
};

// Looks zero samples ahead, which gives the value the smoother has now without moving it on. The
// index is not checked, so prepare must have built the smoothers first.
double smootherValue(const BvPluginProcessor& processor, size_t index)
{
    return processor.getSmoothers()[index]->getValueAfter(0);
}
} // namespace

// The rows carry nothing but a range, so the search has to manage with the kind alone. In the
// first table it passes over the Gain row at 1 and stops at 2, the earlier of two MainGain rows.
TEST(BvPluginProcessorTables, GainParameterIsTheFirstRowOfTheMainGainKind)
{
    const ParameterRange plain{ParameterKind::Plain, 0, 0.0, 1.0, 0.0, {}, {}};
    const ParameterRange gain{ParameterKind::Gain, 0, -20.0, 0.0, 0.0, {}, {}};
    const ParameterRange mainGain{ParameterKind::MainGain, 0, -20.0, 0.0, 0.0, {}, {}};
    const BvPluginProcessor::ParameterTable third{{nullptr, &plain, nullptr, nullptr},
                                                  {nullptr, &gain, nullptr, nullptr},
                                                  {nullptr, &mainGain, nullptr, nullptr},
                                                  {nullptr, &mainGain, nullptr, nullptr}};
    EXPECT_EQ(BvPluginProcessor::findGainParameterIndex(third), 2);
    const BvPluginProcessor::ParameterTable none{{nullptr, &plain, nullptr, nullptr},
                                                 {nullptr, &gain, nullptr, nullptr}};
    // No row of the MainGain kind gives -1 and not a valid index; a Gain row is no substitute.
    EXPECT_EQ(BvPluginProcessor::findGainParameterIndex(none), -1);
}

TEST(BvPluginProcessorTables, DefaultFormatIsTheWiderLastEntryWithTiesToChannelBased)
{
    struct Case
    {
        std::vector<RenderFormat> channelBased;
        std::vector<RenderFormat> ambisonic;
        RenderFormat expected;
    };
    // Channel counts are compared between the last entries of the two lists. An empty list is
    // allowed and leaves the choice to the other one, as the final two cases show.
    const Case cases[] = {
        // 12 channels against 16: the ambisonic format.
        {{RenderFormat::StereoVBAP, RenderFormat::M7_1_4},
         {RenderFormat::AmbisonicsThirdOrder},
         RenderFormat::AmbisonicsThirdOrder},
        // 12 against 9.
        {{RenderFormat::M7_1_4},
         {RenderFormat::AmbisonicsFirstOrder, RenderFormat::AmbisonicsSecondOrder},
         RenderFormat::M7_1_4},
        // 16 against 16 (9.1.6): the channel-based format.
        {{RenderFormat::M9_1_6}, {RenderFormat::AmbisonicsThirdOrder}, RenderFormat::M9_1_6},
        {{RenderFormat::M5_1}, {}, RenderFormat::M5_1},
        {{}, {RenderFormat::AmbisonicsSecondOrder}, RenderFormat::AmbisonicsSecondOrder},
    };
    for (const auto& c : cases)
    {
        const SupportedFormatMap map{{FormatType::ChannelBased, c.channelBased}, {FormatType::Ambisonic, c.ambisonic}};
        EXPECT_EQ(BvPluginProcessor::findDefaultRenderFormat(map), c.expected);
    }
    // A list may be empty but its key may not be absent: the lookup throws and does not fall back
    // to the type that is there.
    const SupportedFormatMap missingKey{{FormatType::ChannelBased, {RenderFormat::StereoVBAP}}};
    EXPECT_THROW(BvPluginProcessor::findDefaultRenderFormat(missingKey), std::out_of_range);
}

// Row numbers and parameter indices are the same for the table's parameters. The bypass has no
// row, so it is not in getParameterCount and takes an index far outside the table.
TEST_F(ProcessorTest, OneParameterPerRowPlusTheBypassAtIndex9999)
{
    TestProcessor processor;
    ASSERT_EQ(processor.getParameterCount(), 3u);
    for (size_t index = 0; index < 3; ++index)
    {
        ASSERT_NE(processor.getParameter(index), nullptr);
        EXPECT_EQ(processor.getParameter(index)->getIndex(), static_cast<int64_t>(index));
        EXPECT_FLOAT_EQ(processor.getParameter(index)->getValue(), processor.getParameter(index)->getDefaultValue());
    }
    // The parameter stores single precision, so real values are compared with a tolerance here and
    // in the tests below.
    EXPECT_NEAR(processor.getParameter(plainIndex)->getRealValue(), 50.0, 1e-4);
    EXPECT_EQ(processor.getGainParameterIndex(), 1);
    EXPECT_EQ(processor.getGainParameter(), processor.getParameter(gainIndex));

    const auto* bypass = processor.getSmoothBypass();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getIndex(), 9999);
    EXPECT_EQ(bypass->getParameterID(), "internal_bypass");
    EXPECT_EQ(bypass->getName(100), "Smooth Bypass");
    EXPECT_FALSE(bypass->get());
    EXPECT_EQ(processor.getDefaultRenderFormat(), RenderFormat::M5_1);
    // Status 3 means that no check has been made yet.
    EXPECT_EQ(processor.getUpdateStatus(), 3);
    EXPECT_DOUBLE_EQ(processor.getZoom(), 1.0);

    // The framework processor takes the objects over; the core keeps its pointers.
    const auto taken = processor.takeParameters();
    // Three table rows in their order, then the bypass as the fourth.
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].get(), processor.getParameter(0));
    EXPECT_EQ(taken[3].get(), processor.getSmoothBypass());
}

TEST_F(ProcessorTest, InstanceCountOverTwoCoresClearsTheRegistryWithTheLast)
{
    using bv::core::concurrency::Singleton;
    // Counted relative to what was there before, since a processor alive elsewhere in the test
    // program would raise the absolute number.
    const int64_t before = BvPluginProcessor::getInstanceCount();
    auto first = std::make_unique<TestProcessor>();
    // Registered while the first processor lives, and still to be found once that one is gone:
    // only the end of the last processor empties the registry.
    Singleton::registerInstance<TestSingleton>();
    auto second = std::make_unique<TestProcessor>();
    EXPECT_EQ(BvPluginProcessor::getInstanceCount(), before + 2);

    first.reset();
    EXPECT_EQ(BvPluginProcessor::getInstanceCount(), before + 1);
    EXPECT_NE(Singleton::get<TestSingleton>(), nullptr);

    second.reset();
    EXPECT_EQ(BvPluginProcessor::getInstanceCount(), before);
    // With another processor still alive, the second one here was not the last, and the registry
    // rightly keeps its entry.
    if (before == 0)
    {
        EXPECT_EQ(Singleton::get<TestSingleton>(), nullptr);
    }
}

TEST_F(ProcessorTest, BlocksBeforePrepareOrWhenNotReadyPassUnchanged)
{
    TestProcessor processor;
    AudioBuffer block = makeBlock(2, 256);
    const AudioBuffer original = block;
    // Captures the block by reference, so each call compares its present content with the
    // original. The comparison is exact: a pass at unity gain with rounding would count as a
    // change.
    const auto unchanged = [&]
    {
        for (size_t c = 0; c < 2; ++c)
            for (int64_t j = 0; j < 256; ++j)
                if (block.getReadPointer(c)[j] != original.getReadPointer(c)[j])
                    return false;
        return true;
    };

    processor.process(AudioBufferView(block));
    EXPECT_TRUE(unchanged()) << "not prepared";

    // Two inputs and one output: prepare accepts the call, but the processor reports itself as not
    // ready and lets blocks through as they are.
    processor.prepare(48000, 256, 2, 1, std::nullopt);
    EXPECT_TRUE(processor.isNotReady());
    processor.process(AudioBufferView(block));
    EXPECT_TRUE(unchanged()) << "one output";

    processor.prepare(48000, 256, 2, 2, std::nullopt);
    EXPECT_FALSE(processor.isNotReady());
    // The processor is ready now, so what leaves the block alone is the empty view.
    processor.process(AudioBufferView(block, 0, 0));
    EXPECT_TRUE(unchanged()) << "no samples";
}

// A host may send more than it announced. The long block of 1000 samples must come out like
// separate calls of 256, 256, 256 and 232 samples, sample for sample.
TEST_F(ProcessorTest, BlockLongerThanPreparedIsProcessedInPreparedPieces)
{
    constexpr int64_t prepared = 256;
    constexpr int64_t total = 1000;
    TestProcessor inPieces;
    TestProcessor inHostBlocks;
    inPieces.prepare(48000, prepared, 2, 2, std::nullopt);
    inHostBlocks.prepare(48000, prepared, 2, 2, std::nullopt);
    // A glide of the gain during the block shows that the smoothers advance piece by piece.
    inPieces.setParameterNormalised(gainIndex, 0.3);
    inHostBlocks.setParameterNormalised(gainIndex, 0.3);

    AudioBuffer longBlock = makeBlock(2, total);
    AudioBuffer reference = longBlock;
    inPieces.process(AudioBufferView(longBlock));
    for (int64_t start = 0; start < total; start += prepared)
        inHostBlocks.process(AudioBufferView(reference, start, std::min(prepared, total - start)));

    double tailEnergy = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (int64_t j = 0; j < total; ++j)
        {
            ASSERT_DOUBLE_EQ(longBlock.getReadPointer(c)[j], reference.getReadPointer(c)[j]) << c << " " << j;
            // Samples from 768 on belong to the last, shorter piece. Their sum shows that it
            // carries signal; without it, two silent tails would also count as equal.
            if (j >= 3 * prepared)
                tailEnergy += std::abs(longBlock.getReadPointer(c)[j]);
        }
    EXPECT_GT(tailEnergy, 1.0);
    // Equal outputs could still hide a smoother that has gone too far after its last use, so its
    // position is compared too.
    EXPECT_EQ(smootherValue(inPieces, gainIndex), smootherValue(inHostBlocks, gainIndex));
}

// The bypass value acts from 0.5 upwards, and the state is read by process, so each change is
// followed by a block before it is checked.
TEST_F(ProcessorTest, BypassAtHalfBypassesAndProcessingEndsOneSecondLater)
{
    TestProcessor processor;
    processor.prepare(48000, 256, 2, 2, std::nullopt);
    AudioBuffer block = makeBlock(2, 256);
    auto* bypass = processor.getSmoothBypass();

    bypass->setValueAndTellHost(0.4999f);
    processor.process(AudioBufferView(block));
    EXPECT_FALSE(processor.getAudioFx().isBypassed());
    EXPECT_TRUE(processor.isProcessing());

    bypass->setValueAndTellHost(0.5f);
    processor.process(AudioBufferView(block));
    EXPECT_TRUE(processor.getAudioFx().isBypassed());
    EXPECT_TRUE(processor.isProcessing());

    // The second is measured by the clock and not in samples: a single block follows the sleep,
    // and that one already finds the time elapsed. The extra 50 ms keep the test off the edge.
    std::this_thread::sleep_for(1050ms);
    processor.process(AudioBufferView(block));
    EXPECT_FALSE(processor.isProcessing());

    bypass->setValueAndTellHost(0.0f);
    processor.process(AudioBufferView(block));
    EXPECT_FALSE(processor.getAudioFx().isBypassed());
    EXPECT_TRUE(processor.isProcessing());
}

// The third rate shows the rounding: 22051 * 0.2 is 4410.2, which gives 4411 samples. The two
// usual rates divide evenly and would not tell rounding up from rounding down.
TEST_F(ProcessorTest, SmoothingRampLastsCeilOfRateTimesTwoTenths)
{
    struct Case
    {
        int64_t rate;
        int64_t rampLength;
    };
    for (const Case c : {Case{44100, 8820}, Case{48000, 9600}, Case{22051, 4411}})
    {
        TestProcessor processor;
        processor.prepare(c.rate, 441, 2, 2, std::nullopt);
        ASSERT_EQ(processor.getSmoothers().size(), 3u);
        EXPECT_EQ(processor.getSmoothers()[plainIndex]->getRampLength(), c.rampLength);
        // The azimuth needs its own smoother type because it is an angle that wraps; the plain
        // parameter must not get one.
        EXPECT_NE(dynamic_cast<const smoothing::AzimuthSmoother*>(processor.getSmoothers()[azimuthIndex].get()),
                  nullptr);
        EXPECT_EQ(dynamic_cast<const smoothing::AzimuthSmoother*>(processor.getSmoothers()[plainIndex].get()), nullptr);
        // After prepare the smoother stands on the parameter's value already, so playback does not
        // begin with a glide.
        EXPECT_DOUBLE_EQ(smootherValue(processor, plainIndex), processor.getParameter(plainIndex)->getRealValue());
    }

    // The new value arrives after exactly 8820 samples at 44.1 kHz, and not one sample earlier.
    TestProcessor processor;
    processor.prepare(44100, 441, 2, 2, std::nullopt);
    processor.setParameterNormalised(plainIndex, 1.0);
    AudioBuffer block = makeBlock(2, 441);
    // 19 blocks of 441 are 8379 samples. The shortened block of 440 brings them to 8819, one short
    // of the ramp, and the single sample after it to 8820.
    for (int i = 0; i < 19; ++i)
        processor.process(AudioBufferView(block));
    processor.process(AudioBufferView(block, 0, 440));
    EXPECT_LT(smootherValue(processor, plainIndex), 100.0);
    processor.process(AudioBufferView(block, 0, 1));
    EXPECT_DOUBLE_EQ(smootherValue(processor, plainIndex), 100.0);
}

// From 170 to -170 degrees the short way is 20 degrees across the back. Plain interpolation of the
// numbers would run through 0, which is the front.
TEST_F(ProcessorTest, AzimuthGlidesThroughTheBackNotThroughTheFront)
{
    TestProcessor processor;
    // Set before prepare, so that the smoother starts at this angle and does not glide to it. The
    // parameter works in degrees, the smoother in radians.
    processor.setParameterNormalised(azimuthIndex, processor.getParameter(azimuthIndex)->toNormalised(170.0));
    processor.prepare(48000, 480, 2, 2, std::nullopt);
    EXPECT_NEAR(smootherValue(processor, azimuthIndex), 170.0 * M_PI / 180.0, 1e-5);

    processor.setParameterNormalised(azimuthIndex, processor.getParameter(azimuthIndex)->toNormalised(-170.0));
    AudioBuffer block = makeBlock(2, 480);
    // Ten blocks of 480 are 4800 of the 9600 samples, so the voice is then exactly behind the
    // listener, and ten more complete the way.
    for (int i = 0; i < 10; ++i) // half the ramp
    {
        processor.process(AudioBufferView(block));
        // The magnitude is taken because the sign turns over at the back; on the way round it must
        // not fall below the 170 degrees at either end, less a small tolerance.
        EXPECT_GT(std::abs(smootherValue(processor, azimuthIndex)), 169.9 * M_PI / 180.0);
    }
    EXPECT_NEAR(std::abs(smootherValue(processor, azimuthIndex)), M_PI, 1e-4);
    for (int i = 0; i < 10; ++i)
        processor.process(AudioBufferView(block));
    EXPECT_NEAR(smootherValue(processor, azimuthIndex), -170.0 * M_PI / 180.0, 1e-5);
}

TEST_F(ProcessorTest, SteadyBlocksAndBypassTogglesNeitherAllocateNorLock)
{
    TestProcessor processor;
    processor.prepare(48000, 256, 2, 2, std::nullopt);
    AudioBuffer block = makeBlock(2, 256);
    // Blocks before the counter exists, so that work done just once at the start is not counted
    // against the steady state.
    for (int i = 0; i < 8; ++i)
        processor.process(AudioBufferView(block));

    bv::test::AllocationCounter allocations;
    for (int i = 0; i < 400; ++i)
    {
        // Toggles every 50 blocks, eight times in all, beginning with on. JUCE declares setValue
        // public in the base class, and unlike setValueAndTellHost it does not notify listeners.
        if (i % 50 == 0)
            static_cast<juce::AudioProcessorParameter*>(processor.getSmoothBypass())
                ->setValue((i / 50) % 2 == 0 ? 1.0f : 0.0f);
        // A new gain every 30 blocks is one every 7680 samples, sooner than the 9600 of a ramp, so
        // the gain is still gliding whenever the next target arrives.
        if (i % 30 == 0)
            processor.getParameter(gainIndex)->setValue(static_cast<float>(0.2 + 0.001 * i));
        processor.process(AudioBufferView(block));
    }
    EXPECT_EQ(allocations.count(), 0u);
}

// Playing on is judged against the previous position plus the prepared block of 512. 2025 is one
// more than 1512 + 512 and 2536 one less than 2025 + 512, and both pass; 3050 is two more than
// 2536 + 512 and counts as a jump forward. Once stopped, a moved position reports nothing.
TEST_F(ProcessorTest, TransportHooksFollowPlayAndJumps)
{
    TestProcessor processor;
    processor.prepare(48000, 512, 2, 2, std::nullopt);
    struct Step
    {
        bool playing;
        int64_t position;
        const char* event;
    };
    const Step steps[] = {
        {true, 1000, "started"}, {true, 1512, nullptr}, {true, 2025, nullptr}, {true, 2536, nullptr},
        {true, 3050, "forward"}, {true, 0, "back"},     {false, 0, "stopped"}, {false, 512, nullptr},
    };
    size_t expectedEvents = 0;
    for (const Step& step : steps)
    {
        processor.updateTransport(step.playing, step.position, false);
        if (step.event != nullptr)
        {
            ++expectedEvents;
            // An ASSERT, because back() on an empty vector is undefined.
            ASSERT_EQ(processor.events.size(), expectedEvents) << step.position;
            EXPECT_EQ(processor.events.back(), step.event);
        }
        // Checked for the silent steps as well, so an event too many is caught at the step that
        // sent it.
        EXPECT_EQ(processor.events.size(), expectedEvents) << step.position;
    }
}

TEST_F(ProcessorTest, NoTimerRunsBeforeTheMostDerivedConstructorHasFinished)
{
    TestProcessor processor;
    EXPECT_FALSE(processor.timersAtTheEndOfTheBase);
    EXPECT_TRUE(processor.getGlideTimer().isRunning());
    EXPECT_TRUE(processor.getGlideTimer().isRepeating());
    EXPECT_EQ(processor.getGlideTimer().getIntervalMs(), 20);
    // The announcement is the product's to start, after this.
    EXPECT_FALSE(processor.getAnnouncementTimer().isRunning());
}

// The target 100.0 is in the parameter's own units and the duration in seconds. A glide runs only
// while the message loop turns, and every value it sets goes to the host.
TEST_F(ProcessorTest, GlideOnTwentyMillisecondTicksEndsOnItsTargetAndTellsTheHostEachStep)
{
    TestProcessor processor;
    auto* parameter = processor.getParameter(plainIndex);
    HostListener host;
    parameter->addListener(&host);

    // A second on 20 ms ticks: fifty steps, of which a busy machine may skip many (a late tick
    // takes the value of its moment) and still leave five.
    processor.rampParameter(plainIndex, 100.0, 1.0);
    ASSERT_TRUE(processor.isRamping(plainIndex));
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !processor.isRamping(plainIndex); }, 5s));

    ASSERT_GE(host.values.size(), 5u);
    // Exactly 1.0f and not merely close: the last step sets the target itself and not the result
    // of an interpolation.
    EXPECT_EQ(host.values.back(), 1.0f);
    EXPECT_EQ(parameter->getValue(), 1.0f);
    for (size_t i = 0; i < host.values.size(); ++i)
    {
        // The glide starts from 0.5, so even the first value told to the host is already past the
        // start.
        EXPECT_GT(host.values[i], 0.5f);
        if (i > 0)
        {
            EXPECT_GE(host.values[i], host.values[i - 1]);
        }
    }
    // Every step's value reached the parameter's store, so the audio thread sees it.
    EXPECT_EQ(parameter->getNormalisedValue(), 1.0);
    // A glide reports values without opening a gesture, so to the host it does not look like a
    // hand on the control.
    EXPECT_TRUE(host.gestures.empty());
    // The listener is declared after the processor and so destroyed before it; it has to be
    // detached by then.
    parameter->removeListener(&host);
}

// A value that comes from outside wins over the glide. The glide finds out on one of its own
// ticks, which is why the test waits for isRamping to turn false and does not expect it at once.
TEST_F(ProcessorTest, AGlideGivesWayToAValueSetWhileItRuns)
{
    TestProcessor processor;
    auto* parameter = processor.getParameter(plainIndex);
    processor.rampParameterNormalised(plainIndex, 0.9, 0.4);
    // Above 0.55 the glide from 0.5 to 0.9 has certainly begun, but is not yet at its end.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return parameter->getValue() > 0.55f; }, 2s));
    // The host (automation, a control surface) moves the parameter in the middle of the glide.
    parameter->setValueAndTellHost(0.1f);
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !processor.isRamping(plainIndex); }, 2s));
    // Time for about five more ticks of 20 ms, any of which would overwrite 0.1 if the glide were
    // still alive.
    bv::test::runMessageLoop(100ms);
    EXPECT_EQ(parameter->getValue(), 0.1f);
}

TEST_F(ProcessorTest, LateTickSetsTheTargetAtOnce)
{
    TestProcessor processor;
    auto* parameter = processor.getParameter(plainIndex);
    HostListener host;
    parameter->addListener(&host);

    processor.rampParameterNormalised(plainIndex, 0.9, 0.4);
    // The sleeping thread is the one that serves the timer, so no tick comes through during the
    // 600 ms. The first one after it finds the 400 ms of the glide over and must go straight to
    // 0.9, without a value in between.
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !host.values.empty(); }, 2s));
    EXPECT_EQ(host.values.front(), 0.9f);
    EXPECT_FALSE(processor.isRamping(plainIndex));
    parameter->removeListener(&host);
}

// An open and a close with no value change between them make the host take notice of each
// parameter.
TEST_F(ProcessorTest, AnnouncementOpensAndClosesOneGesturePerParameter)
{
    TestProcessor processor;
    HostListener gain;
    HostListener bypass;
    processor.getParameter(gainIndex)->addListener(&gain);
    processor.getSmoothBypass()->addListener(&bypass);
    processor.startAnnouncementTimer();
    // The wait is for the bypass alone; the gain must have closed its gesture by then too.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return bypass.gestures.size() == 2; }, 2s));
    EXPECT_EQ(gain.gestures, (std::vector<bool>{true, false}));
    EXPECT_EQ(bypass.gestures, (std::vector<bool>{true, false}));
    processor.getParameter(gainIndex)->removeListener(&gain);
    processor.getSmoothBypass()->removeListener(&bypass);
}

// Both ways change the name, the bypass and the formats before applyPreset returns. They differ in
// the gain: atOnce sets it, glide starts a ramp that needs the message loop.
TEST_F(ProcessorTest, APresetFromTheHostAppliesAtOnceAndOneFromTheEditorGlides)
{
    TestProcessor processor;
    Preset preset;
    preset.name = "Warm.bvp";
    preset.bypass = true;
    preset.gain = -6.0;
    preset.inputFormat = RenderFormat::StereoVBAP;
    preset.outputFormat = RenderFormat::Binaural;

    // Everything before the call returns, with no message loop turning.
    processor.applyPreset(preset, BvPluginProcessor::PresetTransition::atOnce);
    EXPECT_TRUE(processor.getSmoothBypass()->get());
    EXPECT_FALSE(processor.isRamping(gainIndex));
    // The settled value is kept in double precision and can be compared exactly, while the
    // parameter itself gives -6 only to single precision.
    EXPECT_DOUBLE_EQ(processor.getSettledValue(gainIndex), -6.0);
    EXPECT_NEAR(processor.getGainParameter()->getRealValue(), -6.0, 1e-4);
    EXPECT_EQ(processor.getAudioFx().getInputFormat(), RenderFormat::StereoVBAP);
    EXPECT_EQ(processor.getAudioFx().getOutputFormat(), RenderFormat::Binaural);
    EXPECT_EQ(processor.getCurrentPresetName(), "Warm.bvp");
    EXPECT_TRUE(processor.matchesPreset(preset));

    preset.name = "Bright.bvp";
    preset.gain = -1.5;
    preset.outputFormat = RenderFormat::StereoVBAP;
    processor.applyPreset(preset, BvPluginProcessor::PresetTransition::glide);
    EXPECT_EQ(processor.getCurrentPresetName(), "Bright.bvp");
    EXPECT_EQ(processor.getAudioFx().getOutputFormat(), RenderFormat::StereoVBAP);
    EXPECT_TRUE(processor.isRamping(gainIndex));
    // Right after the call the gain still stands at the old preset's -6 dB, while the settled
    // value already names the target of -1.5 dB.
    EXPECT_NEAR(processor.getGainParameter()->getRealValue(), -6.0, 1e-4);
    EXPECT_DOUBLE_EQ(processor.getSettledValue(gainIndex), -1.5);
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !processor.isRamping(gainIndex); }, 2s));
    EXPECT_DOUBLE_EQ(processor.getSettledValue(gainIndex), -1.5);
    EXPECT_NEAR(processor.getGainParameter()->getRealValue(), -1.5, 1e-4);
}

TEST_F(ProcessorTest, AValueSetAtOnceEndsAGlideOfItsParameter)
{
    TestProcessor processor;
    processor.rampParameter(gainIndex, -12.0, 0.4);
    ASSERT_TRUE(processor.isRamping(gainIndex));
    processor.setParameterValue(gainIndex, -2.0);
    // No message loop has turned since the call, so setParameterValue ends the glide itself; a
    // value set through the host is noticed on a later tick instead.
    EXPECT_FALSE(processor.isRamping(gainIndex));
    // Longer than the 0.4 s of the cancelled glide, so a tick left over from it would have had
    // time to move the gain towards -12.
    bv::test::runMessageLoop(600ms);
    EXPECT_NEAR(processor.getGainParameter()->getRealValue(), -2.0, 1e-4);
    EXPECT_DOUBLE_EQ(processor.getSettledValue(gainIndex), -2.0);
}

TEST_F(ProcessorTest, PresetMatchesWithinAHundredthOfADecibel)
{
    EXPECT_TRUE(BvPluginProcessor::isNear(0.004, 0.0, 0.01));
    // The tolerance itself is outside: the difference has to be smaller than it.
    EXPECT_FALSE(BvPluginProcessor::isNear(0.01, 0.0, 0.01));

    TestProcessor processor;
    Preset preset; // 0 dB, no bypass, mono in, stereo out
    // Brings the processor to the formats of a default preset, so that the gain alone decides the
    // cases below.
    processor.getAudioFx().setFormats({RenderFormat::Mono, RenderFormat::StereoVBAP, false});

    // The parameter holds its value in single precision, a few millionths of a decibel off.
    struct Case
    {
        double gainDb;
        bool matches;
    };
    // The limit is approached with 0.0101 and not 0.01, as the rounding of the parameter could put
    // the latter on either side.
    for (const Case c : {Case{0.004, true}, Case{-0.004, true}, Case{0.0101, false}, Case{-0.02, false}})
    {
        processor.setParameterNormalised(gainIndex, processor.getGainParameter()->toNormalised(c.gainDb));
        // Makes sure the rounding is far smaller than the 0.0001 dB by which the closest case
        // misses the limit.
        ASSERT_NEAR(processor.getGainParameter()->getRealValue(), c.gainDb, 1e-5);
        EXPECT_EQ(processor.matchesPreset(preset), c.matches) << c.gainDb;
    }

    processor.resetParameter(gainIndex);
    preset.gain = 0.0;
    EXPECT_TRUE(processor.matchesPreset(preset));
    preset.bypass = true;
    EXPECT_FALSE(processor.matchesPreset(preset));
    // Put back before the format changes, so that each mismatch has a single cause.
    preset.bypass = false;
    preset.outputFormat = RenderFormat::Binaural;
    EXPECT_FALSE(processor.matchesPreset(preset));
}

TEST_F(ProcessorTest, ZoomAndMeterOrderFromTheSettings)
{
    using bv::core::io::SettingsValue;
    struct Case
    {
        SettingsValue zoom;
        double expected;
    };
    // A number is taken from a double or from a string that is a number to its last character;
    // leading spaces are allowed, a decimal comma or a trailing letter is not. Integers and
    // booleans are not converted. A value out of range is not clamped but replaced by 1.0, as 10.0
    // and 0.1 show, while 0.25 is accepted.
    const Case cases[] = {
        {SettingsValue(1.5), 1.5},
        {SettingsValue(std::string("1.5")), 1.5},
        {SettingsValue(std::string("  2")), 2.0},
        {SettingsValue(std::string("1.5x")), 1.0},
        {SettingsValue(std::string("1,5")), 1.0},
        {SettingsValue(std::string("")), 1.0},
        {SettingsValue(std::string("nan")), 1.0},
        {SettingsValue(int64_t{2}), 1.0},
        {SettingsValue(true), 1.0},
        {SettingsValue(10.0), 1.0},
        {SettingsValue(0.1), 1.0},
        {SettingsValue(0.25), 0.25},
    };
    for (const auto& c : cases)
    {
        storeSettings({{"default_zoom", c.zoom}});
        TestProcessor processor;
        EXPECT_DOUBLE_EQ(processor.getZoom(), c.expected) << c.zoom.index();
    }

    struct OrderCase
    {
        std::optional<SettingsValue> order;
        int expected;
    };
    // Order 1 needs the boolean true or the string "1". Anything else, such as the word "true" or
    // an integer 1, gives 0, as does a missing entry.
    const OrderCase orders[] = {
        {SettingsValue(true), 1},
        {SettingsValue(false), 0},
        {SettingsValue(std::string("1")), 1},
        {SettingsValue(std::string("true")), 0},
        {SettingsValue(int64_t{1}), 0},
        {std::nullopt, 0},
    };
    for (const auto& c : orders)
    {
        bv::core::io::SettingsMap values;
        // Without a value the key itself is left out, which is a different case from a key with a
        // wrong value.
        if (c.order)
            values.emplace("vu_order", *c.order);
        storeSettings(values);
        TestProcessor processor;
        EXPECT_EQ(processor.getAudioFx().getMeterOrder(), c.expected);
    }
}

// The inner block destroys the first processor before the second is built, so the second can know
// the values only from what was stored.
TEST_F(ProcessorTest, ZoomAndMeterOrderAreStored)
{
    {
        TestProcessor processor;
        RecordingEditor editor;
        processor.setDelegate(&editor);
        processor.setZoom(1.5);
        processor.setZoom(12.0);
        processor.setZoom(2.0);
        // 12.0 is out of range and reaches the editor as 1.0: the delegate is told the zoom in use
        // and not the one requested.
        EXPECT_EQ(editor.zooms, (std::vector<double>{1.5, 1.0, 2.0}));
        processor.setDelegate(nullptr);
        // Without a delegate the zoom changes all the same, and this 0.5 is what saveDefaultZoom
        // stores below.
        processor.setZoom(0.5);
        EXPECT_EQ(editor.zooms.size(), 3u);

        // The current order writes nothing.
        processor.setVuOrder(0);
        EXPECT_EQ(processor.getSettings().values.count("vu_order"), 0u);
        processor.setVuOrder(1);
        EXPECT_EQ(processor.getAudioFx().getMeterOrder(), 1);
        EXPECT_TRUE(processor.saveDefaultZoom());
    }
    TestProcessor reopened;
    EXPECT_DOUBLE_EQ(reopened.getZoom(), 0.5);
    EXPECT_EQ(reopened.getAudioFx().getMeterOrder(), 1);
}

// The codes are 3 for not checked, 4 for checking, 1 for an update found, 2 for a failed check and
// 0 for no newer version. The answer offers 1.0.1 against the processor's 1.0.0, so the check ends
// at 1.
TEST_F(ProcessorTest, UpdateStatusMovesFromNotCheckedToCheckingToTheResult)
{
    bv::test::LoopbackHttpServer server(
        {200, "<velmora><version>1.0.1</version><download_url>https://127.0.0.1/get</download_url></velmora>", false,
         true});
    TestProcessor processor(server.url());
    RecordingEditor editor;
    processor.setDelegate(&editor);
    EXPECT_EQ(processor.getUpdateStatus(), 3);
    EXPECT_TRUE(processor.canCheckForUpdates());

    EXPECT_EQ(processor.checkForUpdates(), 4);
    EXPECT_FALSE(processor.canCheckForUpdates());
    // The server holds its answer until here; otherwise the check could be over before the status
    // 4 was looked at.
    server.release();
    // The status is stored on the check's thread just before that thread reports to the editor, so
    // wait for both.
    ASSERT_TRUE(bv::test::runMessageLoopUntil(
        [&] { return processor.getUpdateStatus() != 4 && !editor.copyResults().empty(); }, 10s));
    EXPECT_EQ(processor.getUpdateStatus(), 1);
    EXPECT_TRUE(processor.isUpdateAvailable());
    EXPECT_EQ(processor.getDownloadUrl(), std::optional<std::string>("https://127.0.0.1/get"));
    auto results = editor.copyResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, 1);
    EXPECT_NE(results[0].thread, std::this_thread::get_id());

    // A found update is sent again at once, without a new request, and no later result replaces it.
    EXPECT_EQ(processor.checkForUpdates(), 1);
    results = editor.copyResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].status, 1);
    EXPECT_EQ(results[1].address, std::optional<std::string>("https://127.0.0.1/get"));
    EXPECT_EQ(results[1].thread, std::this_thread::get_id());
    EXPECT_EQ(server.requestCount(), 1);

    // A failure reported afterwards must not take a found update away again, neither its status
    // nor its address.
    processor.updateCheckFinished(2, std::nullopt);
    EXPECT_EQ(processor.getUpdateStatus(), 1);
    EXPECT_EQ(processor.getDownloadUrl(), std::optional<std::string>("https://127.0.0.1/get"));
    processor.setDelegate(nullptr);
}

// The threads of this process, as the system counts them.
std::size_t runningThreadCount()
{
    // Linux keeps one directory per thread of the process there, so the number of entries is the
    // number of threads.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Code of the library must not run on any thread once the last instance is deleted, even if a
// check is in progress. The thread count is therefore taken before and after a processor with a
// check that cannot get its connection.
TEST_F(ProcessorTest, NoThreadOfAClosedInstanceIsLeftBehind)
{
    {
        // Whatever the network layer starts once per process is started before the count.
        bv::test::LoopbackHttpServer quick({404, "", false, false});
        TestProcessor warmUp(quick.url());
        warmUp.checkForUpdates();
        ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return warmUp.getUpdateStatus() != 4; }, 10s));
    }
    // A check that waits for a connection, which its own time-out ends at the latest.
    bv::test::BusyLoopbackServer server;
    // Taken after the server has started, so that its own threads are part of the base count.
    const std::size_t before = runningThreadCount();
    // The first instance starts the library's dispatcher, which its last one ends again.
    const std::size_t dispatcherWorker = bv::core::concurrency::globalDispatcher().isRunning() ? 0 : 1;
    {
        TestProcessor processor(server.url());
        EXPECT_EQ(processor.checkForUpdates(), 4);
        // One more thread for the check itself, plus the dispatcher's worker if it was not running
        // yet.
        ASSERT_TRUE(bv::test::runMessageLoopUntil(
            [&] { return runningThreadCount() == before + dispatcherWorker + 1; }, 10s));
        bv::test::runMessageLoop(300ms);
        EXPECT_EQ(processor.getUpdateStatus(), 4) << "still connecting";
    }
    // The library may be unloaded right after the host deleted the instance.
    EXPECT_EQ(runningThreadCount(), before);
}

TEST_F(ProcessorTest, FailedUpdateCheckCanBeRepeated)
{
    struct Case
    {
        int httpStatus;
        std::string body;
        int expected;
    };
    // An HTTP error gives 2, and a version equal to the processor's own gives 0. Neither result is
    // final, in contrast to a found update, which is repeated without asking the server.
    const Case cases[] = {
        {404, "", 2},
        {200, "<velmora><version>1.0.0</version><download_url>https://127.0.0.1/get</download_url></velmora>", 0},
    };
    for (const auto& c : cases)
    {
        bv::test::LoopbackHttpServer server({c.httpStatus, c.body, false, false});
        TestProcessor processor(server.url());
        processor.checkForUpdates();
        ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return processor.getUpdateStatus() != 4; }, 10s));
        EXPECT_EQ(processor.getUpdateStatus(), c.expected);
        // The status is back at 4 when this call returns, so the wait below cannot be satisfied by
        // the first result. The request count of 2 then proves that the server was asked again.
        processor.checkForUpdates();
        ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return processor.getUpdateStatus() != 4; }, 10s));
        EXPECT_EQ(processor.getUpdateStatus(), c.expected);
        EXPECT_EQ(server.requestCount(), 2);
    }
}

TEST_F(ProcessorTest, WithoutAnUpdateAddressTheCheckFailsWithoutARequest)
{
    TestProcessor processor("");
    processor.checkForUpdates();
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return processor.getUpdateStatus() != 4; }, 5s));
    // The same status as after an HTTP error, and no download address to offer.
    EXPECT_EQ(processor.getUpdateStatus(), 2);
    EXPECT_FALSE(processor.getDownloadUrl().has_value());
}

TEST_F(ProcessorTest, ClosingDuringAStalledCheckDoesNotWaitForTheNetwork)
{
    bv::test::LoopbackHttpServer server({200, {}, true, false});
    // Held by pointer so that the destruction can be started, and timed, at a chosen moment.
    auto processor = std::make_unique<TestProcessor>(server.url());
    RecordingEditor editor;
    processor->setDelegate(&editor);
    processor->checkForUpdates();
    // Waits until the request has reached the server, so that the processor is closed in the
    // middle of the exchange and not before it began.
    while (server.requestCount() == 0)
        std::this_thread::sleep_for(1ms);

    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    // The connection time-out alone is 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // A check cut off by the closing does not report to the editor, which might be gone by then in
    // a real host.
    EXPECT_TRUE(editor.copyResults().empty());
}

// Each channel is filled with its own number, so the content after the call names the channel it
// came from. On input, the pairs 2, 3 and 6, 7 change places.
TEST_F(ProcessorTest, LogicProReordersEightChannelBuses)
{
    TestProcessor processor({}, Host::LogicPro);
    processor.prepare(48000, 64, 8, 8, std::nullopt);
    AudioBuffer block(PositiveValue(48000), 8, PositiveValue(64));
    for (size_t c = 0; c < 8; ++c)
        std::fill(block.getWritePointer(c), block.getWritePointer(c) + 64, static_cast<double>(c));

    processor.reorderHostChannels(AudioBufferView(block), false);
    // Input channel 2 arrives in internal channel 6.
    EXPECT_EQ(block.getReadPointer(6)[10], 2.0);
    const std::vector<double> afterInput{0, 1, 6, 7, 4, 5, 2, 3};
    for (size_t c = 0; c < 8; ++c)
        EXPECT_EQ(block.getReadPointer(c)[63], afterInput[c]) << c;

    // Filled afresh because the first call has moved the channels. The output has its own mapping
    // and is not the input's in reverse: output 2 takes internal channel 4, not 6.
    for (size_t c = 0; c < 8; ++c)
        std::fill(block.getWritePointer(c), block.getWritePointer(c) + 64, static_cast<double>(c));
    processor.reorderHostChannels(AudioBufferView(block), true);
    // Internal channel 4 leaves on output channel 2.
    EXPECT_EQ(block.getReadPointer(2)[0], 4.0);
}

// NHK 22.2 reaches the host with its LFE channels where the format has them (LFE1 at 3, LFE2 at
// 9), while the buffer keeps them last; a bus carrying another format is left as it is.
TEST_F(ProcessorTest, NhkTwentyTwoTwoCrossesToTheHostInItsOwnChannelOrder)
{
    TestProcessor processor;
    processor.prepare(48000, 64, 24, 24, std::nullopt);
    AudioBuffer block(PositiveValue(48000), 24, PositiveValue(64));
    const auto fill = [&block]
    {
        for (size_t c = 0; c < 24; ++c)
            std::fill(block.getWritePointer(c), block.getWritePointer(c) + 64, static_cast<double>(c));
    };
    fill();
    processor.reorderFormatChannels(AudioBufferView(block), RenderFormat::M22_2, true);
    // Host order: FL FR FC LFE1 BL BR FLc FRc BC LFE2 SiL SiR ... BtFR, from the buffer's
    // FL FR FC BL BR FLc FRc BC SiL SiR ... BtFR LFE1 LFE2.
    const std::vector<double> hostOrder{0,  1,  2,  22, 3,  4,  5,  6,  7,  23, 8,  9,
                                        10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (size_t c = 0; c < 24; ++c)
        EXPECT_EQ(block.getReadPointer(c)[63], hostOrder[c]) << c;
    // And back: the host's input arrives in the buffer's order.
    processor.reorderFormatChannels(AudioBufferView(block), RenderFormat::M22_2, false);
    for (size_t c = 0; c < 24; ++c)
        EXPECT_EQ(block.getReadPointer(c)[0], static_cast<double>(c)) << c;

    // The buffer has the 24 channels of 22.2 here as well, so the order has to be chosen by the
    // format passed in and not by the channel count.
    for (const auto other : {RenderFormat::M9_1_6, RenderFormat::AmbisonicsFourthOrder})
    {
        fill();
        processor.reorderFormatChannels(AudioBufferView(block), other, true);
        for (size_t c = 0; c < 24; ++c)
            EXPECT_EQ(block.getReadPointer(c)[0], static_cast<double>(c)) << c;
    }
    // The labels must name the same positions the samples were moved to, 3 and 9. For a format
    // without an order of its own for the host, both label lists are equal.
    EXPECT_EQ(getHostChannelLabels(RenderFormat::M22_2)[3], "LFE1");
    EXPECT_EQ(getHostChannelLabels(RenderFormat::M22_2)[9], "LFE2");
    EXPECT_EQ(getHostChannelLabels(RenderFormat::M7_1_4), getChannelLabels(RenderFormat::M7_1_4));
}
