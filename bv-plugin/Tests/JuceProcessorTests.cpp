/*
 * Tests the adapter that stands between a JUCE host and the plug-in's core: bus layouts, saved
 * states, transport, prepare and audio blocks. A TestAdapter owns a core, which either records
 * what reaches it or keeps its formats in a preset, and the tests act as the host through JUCE's
 * own calls. The layout and chunk rules are static functions, checked as tables without a
 * processor. The threaded tests let states, presets, blocks and layout changes overlap and then
 * compare the formats read back with those rendered. The last test follows every speaker of the
 * named formats through a block in both directions.
 */
#include "bv/plugin/wrapper/JuceProcessor.h"

#include "bv/core/io/SerializationContext.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterInfo.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/wrapper/BvPluginProcessor.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/plugin/wrapper/ProcessUnit.h"
#include "bv/test/MessageLoop.h"
#include "bv/test/SpeakerLabels.h"
#include "bv/test/TemporaryHome.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace juce_processor_tests
{

using namespace bv::plugin;
using namespace bv::plugin::wrapper;
using bv::audio::buffers::AudioBufferView;
using bv::plugin::audio::render::FormatType;
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::audio::render::SupportedFormatMap;
using bv::plugin::parameter::ParameterDisplay;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::parameter::ParameterRange;
using Set = juce::AudioChannelSet;
using namespace std::chrono_literals;

namespace
{
// These three live as long as the program because the parameter table holds their addresses.
const ParameterInfo gainInfo{0, "gain", "Output"};
const ParameterRange gainRange{ParameterKind::MainGain, 0, -200.0, 12.0, 0.0, {}, {}};
const ParameterDisplay gainDisplay{{{-200.0, 1.0, 1, "dB"}}, "Output,,The output gain"};

const BvPluginProcessor::ParameterTable& adapterTable()
{
    // Static, since the cores are given the address of the table; it is built on first use.
    static const BvPluginProcessor::ParameterTable table{{&gainInfo, &gainRange, &gainDisplay, nullptr}};
    return table;
}

// The shape of a product's offer: stereo variants, a few speaker layouts, 11.1 as a discrete set and
// ambisonics up to third order.
const SupportedFormatMap& adapterFormats()
{
    // Mono is missing on purpose: several tests need a layout whose output has no format here, and
    // a mono output is one.
    static const SupportedFormatMap formats{
        {FormatType::ChannelBased,
         {RenderFormat::XY, RenderFormat::Binaural, RenderFormat::StereoVBAP, RenderFormat::LCR, RenderFormat::Quad,
          RenderFormat::M5_1, RenderFormat::M11_1, RenderFormat::M7_1_4}},
        {FormatType::Ambisonic,
         {RenderFormat::AmbisonicsFirstOrder, RenderFormat::AmbisonicsSecondOrder, RenderFormat::AmbisonicsThirdOrder}},
    };
    return formats;
}

// Every format of the enumeration, so that each can be the effect's.
const SupportedFormatMap& everyFormat()
{
    static const SupportedFormatMap formats = []
    {
        // Both lists exist from the start, since a map that lacks either one supports no layout at
        // all. The loop then sorts each enumeration value into the list of its type.
        SupportedFormatMap map{{FormatType::ChannelBased, {}}, {FormatType::Ambisonic, {}}};
        for (int32_t value = 0; value < bv::plugin::audio::render::renderFormatCount; ++value)
        {
            const auto format = static_cast<RenderFormat>(value);
            map[bv::plugin::audio::render::getFormatType(format)].push_back(format);
        }
        return map;
    }();
    return formats;
}

// A core that records what the adapter hands it.
class RecordingCore : public BvPluginProcessor
{
public:
    RecordingCore(Architecture architecture, Host host, const SupportedFormatMap* formats = &adapterFormats())
        : BvPluginProcessor("bv-adapter-test", architecture, host, formats, &adapterTable(), "1.0.0", {}, "velmora")
    {
    }

    // Stores the bytes and does not call the base class, so no format changes and a read gives
    // back exactly what was set. The lock is there because hosts call from threads of their own.
    void setState(const std::vector<uint8_t>& state) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
        stateThreads.push_back(std::this_thread::get_id());
        stored = state;
    }
    // The reading thread goes into the same list as the setting one, so a set and a read leave two
    // entries.
    std::vector<uint8_t> getState() override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stateThreads.push_back(std::this_thread::get_id());
        return stored;
    }
    void loadDefaultPreset() override { ++defaultLoads; }
    void transportStarted() override { events.push_back("started"); }
    void transportJumped(bool backwards) override { events.push_back(backwards ? "back" : "forward"); }
    void transportStopped() override { events.push_back("stopped"); }
    // The order matters. The control register is read before anything can change it, the first
    // sample of each channel is taken before the base class works on the block, and the prepared
    // output values are written last, over whatever the base class left.
    void process(const AudioBufferView& block) override
    {
        controlRegister = _mm_getcsr();
        blockChannels.clear();
        for (size_t channel = 0; channel < block.getBuffer().getChannelCount(); ++channel)
            blockChannels.push_back(block.getBuffer().getReadPointer(channel)[0]);
        ++processCalls;
        BvPluginProcessor::process(block);
        // With no values set the loop does nothing and the base class's output stands. There must
        // be no more values than the block has channels.
        for (size_t channel = 0; channel < written.size(); ++channel)
            std::fill_n(block.getBuffer().getWritePointer(channel), block.getLength(), written[channel]);
    }

    std::mutex mutex;
    std::vector<std::vector<uint8_t>> states;
    std::vector<std::thread::id> stateThreads;
    std::vector<uint8_t> stored;
    int defaultLoads = 0;
    std::vector<std::string> events;
    unsigned int controlRegister = 0;
    std::vector<double> blockChannels;
    // What process leaves in each channel, when set.
    std::vector<double> written;
    int processCalls = 0;
};

// A core whose state is the framework's preset, applied at once, and which reads back the formats
// asked for, as a product's core does.
class PresetCore : public BvPluginProcessor
{
public:
    PresetCore()
        : BvPluginProcessor("bv-adapter-test", Architecture::VST3, Host::Other, &adapterFormats(), &adapterTable(),
                            "1.0.0", {}, "velmora")
    {
    }

    void setState(const std::vector<uint8_t>& state) override
    {
        auto root = bv::core::io::SerializedNode::fromByteVector(state);
        // The child is used without a check: the adapter passes on only states that contain it, as
        // the test with unusable bytes shows.
        const auto child = root.readChild(Preset::childKey, 0);
        Preset preset;
        preset.deserialize(bv::core::io::SerializationContext(), *child);
        // Applied at once, so that a read straight after the call already finds the new formats.
        applyPreset(preset, PresetTransition::atOnce);
    }
    std::vector<uint8_t> getState() override
    {
        Preset preset;
        // Reads the formats asked for, not those rendered; the threaded tests compare the two. The
        // bypass is not written and keeps the preset's default.
        const FormatSelection formats = getAudioFx().getRequestedFormats();
        preset.inputFormat = formats.input;
        preset.outputFormat = formats.output;
        return preset.toBytes();
    }
};

class TestAdapter : public JuceProcessor
{
public:
    explicit TestAdapter(Architecture architecture = Architecture::VST3, Host host = Host::Other)
        : TestAdapter(std::make_unique<RecordingCore>(architecture, host))
    {
    }
    explicit TestAdapter(std::unique_ptr<BvPluginProcessor> created)
    {
        // Null for a core that is not a RecordingCore, so tests that bring a PresetCore must reach
        // it by another way.
        core = dynamic_cast<RecordingCore*>(created.get());
        // Kept because the unique pointer is empty after the move, while the object lives on in
        // the adapter.
        BvPluginProcessor* added = created.get();
        setProcessor(std::move(created));
        // The core gives its parameters away and JUCE's addParameter takes ownership of the raw
        // pointer, hence the release.
        for (auto& parameter : added->takeParameters())
            addParameter(parameter.release());
    }

    // Lets a test put the host's hand on a layout the rules would refuse.
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        return acceptEveryLayout || JuceProcessor::isBusesLayoutSupported(layouts);
    }

    RecordingCore* core = nullptr;
    bool acceptEveryLayout = false;
};

// A play head whose answer the test sets before each block. An empty answer stands for a host that
// gives no position.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return answer; }

    void play(int64_t samples, bool playing = true)
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setTimeInSamples(samples);
        answer = info;
    }

    juce::Optional<PositionInfo> answer;
};

// A flat node with a child "preset", the shape of every state the adapter lets through.
std::vector<uint8_t> wellFormedState(uint8_t marker)
{
    // The marker byte makes two states differ, so a test can tell which one arrived.
    auto child = std::make_unique<bv::core::io::SerializedNode>();
    child->write(&marker, 1, "marker", 0);
    bv::core::io::SerializedNode root;
    root.writeChild(std::move(child), Preset::childKey, 0);
    return root.toByteVector();
}

// Reads as a host does, through JUCE's memory block, so the adapter's own answers show up here as
// well as the core's bytes.
std::vector<uint8_t> stateOf(JuceProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(bytes, bytes + block.getSize());
}

void setState(JuceProcessor& processor, const std::vector<uint8_t>& bytes)
{
    processor.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
}

// A missing set adds no bus at all, which is not the same as a bus with an empty set.
juce::AudioProcessor::BusesLayout layoutOf(std::optional<Set> input, std::optional<Set> output)
{
    juce::AudioProcessor::BusesLayout layout;
    if (input)
        layout.inputBuses.add(*input);
    if (output)
        layout.outputBuses.add(*output);
    return layout;
}

// A home folder per test: the cores' settings and presets never touch the user's.
class JuceProcessorTest : public ::testing::Test
{
protected:
    // Fills the channels with one constant, so the first sample of a channel tells where the whole
    // channel came from.
    static void runBlock(JuceProcessor& processor, int channels, int samples, float value = 0.25f)
    {
        juce::AudioBuffer<float> buffer(channels, samples);
        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), value, samples);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }

    // Made before the test body runs and destroyed after it, so it encloses the life of every
    // processor in the body.
    bv::test::TemporaryHome home{"adapter"};
};
} // namespace

TEST(JuceProcessorChannelSets, HostSetsGiveTheirRenderFormat)
{
    struct Case
    {
        Set set;
        std::optional<RenderFormat> expected;
    };
    // Discrete sets are matched by their count alone: 12 gives 11.1, 24 gives 22.2, and 49 = (6 +
    // 1) x (6 + 1) gives sixth-order ambisonics. Five discrete channels match no format, and
    // neither does the empty set.
    const Case cases[] = {
        {Set::stereo(), RenderFormat::StereoVBAP},
        {Set::discreteChannels(12), RenderFormat::M11_1},
        {Set::discreteChannels(49), RenderFormat::AmbisonicsSixthOrder},
        {Set::mono(), RenderFormat::Mono},
        {Set::create5point1(), RenderFormat::M5_1},
        {Set::ambisonic(1), RenderFormat::AmbisonicsFirstOrder},
        {Set::ambisonic(5), RenderFormat::AmbisonicsFifthOrder},
        {Set::discreteChannels(24), RenderFormat::M22_2},
        // The order of the channel types does not matter.
        {Set::channelSetWithChannels({Set::centre, Set::right, Set::left}), RenderFormat::LCR},
        // Top-front channels without the rear ones are no layout of the plug-in.
        {Set::channelSetWithChannels({Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround,
                                      Set::rightSurround, Set::topFrontLeft, Set::topFrontRight}),
         std::nullopt},
        {Set::discreteChannels(5), std::nullopt},
        {Set(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JuceProcessor::toRenderFormat(c.set), c.expected) << c.set.getDescription();
}

TEST(JuceProcessorChannelSets, EveryFormatRoundTripsToItsRepresentative)
{
    for (int32_t value = 0; value < bv::plugin::audio::render::renderFormatCount; ++value)
    {
        const auto format = static_cast<RenderFormat>(value);
        const Set set = JuceProcessor::toAudioChannelSet(format);
        EXPECT_EQ(set.size(), bv::plugin::audio::render::getRenderFormatChannelCount(format, false)) << value;
        // Several formats share one channel set, so the way back ends on one of them: any stereo
        // variant returns as StereoVBAP, and 12.0 returns as 11.1, the format that twelve discrete
        // channels stand for.
        RenderFormat representative = format;
        if (bv::plugin::audio::render::isStereoFamily(format))
            representative = RenderFormat::StereoVBAP;
        if (format == RenderFormat::M12_0)
            representative = RenderFormat::M11_1;
        EXPECT_EQ(JuceProcessor::toRenderFormat(set), representative) << value;
    }
}

TEST(JuceProcessorLayouts, TheFirstRuleThatAppliesDecides)
{
    using A = Architecture;
    const Set stereo = Set::stereo(), mono = Set::mono(), surround = Set::create5point1(),
              discrete12 = Set::discreteChannels(12), ambi1 = Set::ambisonic(1), discrete4 = Set::discreteChannels(4);
    struct Case
    {
        const char* what;
        Host host;
        Architecture architecture;
        std::optional<Set> input;
        std::optional<Set> output;
        bool supported;
    };
    // The same pair of sets gets different answers depending on host and architecture. Stereo into
    // 5.1 passes where channel counts decide, but fails where the output must be stereo or where
    // both sides need equal counts. Equal sets pass in an unknown VST3 host even without a
    // matching format, yet one host refuses them. Twelve discrete channels fail where sets must
    // match by name and pass where counts are tried after the names.
    const Case cases[] = {
        {"same sets in an unknown VST3 host", Host::Other, A::VST3, surround, surround, true},
        // Nothing is rendered to it: the audio passes through untouched.
        {"a mono insert in an unknown VST3 host", Host::Other, A::VST3, mono, mono, true},
        {"stereo into mono, with no mono output format", Host::Other, A::VST3, stereo, mono, false},
        {"no output", Host::Other, A::VST3, stereo, std::nullopt, false},
        {"mono into stereo by channel counts", Host::Other, A::VST3, mono, stereo, true},
        {"stereo into 5.1 by channel counts", Host::DigitalPerformer, A::VST3, stereo, surround, true},
        {"no input bus", Host::Other, A::VST3, std::nullopt, stereo, false},
        {"ambisonics into stereo", Host::Other, A::VST3, ambi1, stereo, true}, // four channels: quad fits too
        {"Live: mono into stereo", Host::AbletonLive, A::VST3, mono, stereo, true},
        {"Live: stereo only out", Host::AbletonLive, A::VST3, stereo, surround, false},
        {"Bitwig: surround in", Host::BitwigStudio, A::VST3, surround, stereo, false},
        {"FL Studio: equal sets are not enough", Host::FLStudio, A::VST3, surround, surround, false},
        {"auval: stereo pair", Host::AuvalTool, A::AUv3, stereo, stereo, true},
        {"auval: mono in", Host::AuvalTool, A::AUv3, mono, stereo, false},
        {"Logic: 5.1 by counts", Host::LogicPro, A::AU, surround, surround, true},
        {"Reaper: equal counts", Host::Reaper, A::VST3, discrete4, discrete4, true},
        {"Reaper: unequal counts", Host::Reaper, A::VST3, stereo, surround, false},
        {"AU in a known host: equal counts", Host::StudioOne, A::AU, stereo, surround, false},
        {"AU in an unknown host: counts", Host::Other, A::AU, stereo, surround, true},
        {"AAX: named sets", Host::ProTools, A::AAX, stereo, surround, true},
        {"AAX: discrete sets are not named", Host::ProTools, A::AAX, discrete12, discrete12, false},
        {"Cubase: discrete sets after the named ones", Host::Cubase, A::VST3, discrete12, discrete12, true},
        {"Cubase: ambisonics feed only ambisonics", Host::Cubase, A::VST3, ambi1, stereo, false},
        {"Nuendo: ambisonics to ambisonics", Host::Nuendo, A::VST3, ambi1, Set::ambisonic(3), true},
    };
    // Host and architecture are handed in, so each row runs without building a processor.
    for (const Case& c : cases)
        EXPECT_EQ(
            JuceProcessor::isLayoutSupported(layoutOf(c.input, c.output), c.host, c.architecture, adapterFormats()),
            c.supported)
            << c.what;
}

TEST(JuceProcessorLayouts, AMapWithoutBothListsSupportsNothing)
{
    // The stereo layout would match the one list given; the missing ambisonic list alone makes the
    // answer false.
    const SupportedFormatMap channelBasedOnly{{FormatType::ChannelBased, {RenderFormat::StereoVBAP}}};
    EXPECT_FALSE(JuceProcessor::isLayoutInSupportedFormats(
        layoutOf(Set::stereo(), Set::stereo()), JuceProcessor::LayoutMatch::channelCounts, channelBasedOnly));
}

TEST(JuceProcessorState, OnlyTheFirstAaxRequestOfTheLibraryGetsThePlaceholder)
{
    // A flag of the test's own, so the library's real one stays clear for the test that needs it.
    // A request from another architecture must not use it up: it is still false after the VST3
    // call.
    std::atomic<bool> sent{false};
    EXPECT_EQ(JuceProcessor::answerStateRequest(Architecture::VST3, sent), JuceProcessor::StateAnswer::coreState);
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(JuceProcessor::answerStateRequest(Architecture::AAX, sent), JuceProcessor::StateAnswer::placeholder);
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(JuceProcessor::answerStateRequest(Architecture::AAX, sent), JuceProcessor::StateAnswer::coreState);
}

TEST(JuceProcessorState, ChunkRulesOfAaxAndAudition)
{
    using A = Architecture;
    using Action = JuceProcessor::ChunkAction;
    struct Case
    {
        Architecture architecture;
        Host host;
        int64_t requests;
        int64_t size;
        Action expected;
    };
    // An empty chunk is ignored. Under AAX exactly four bytes mean the default preset and five are
    // applied, whatever the request count; elsewhere four bytes are a chunk like any other. The
    // other special host replaces the chunk at one exact count of earlier requests, 1 under VST3
    // and 0 under AU, and applies it at the others.
    const Case cases[] = {
        {A::VST3, Host::Other, 0, 0, Action::ignore},
        {A::AAX, Host::ProTools, 3, 4, Action::loadDefaultPreset},
        {A::AAX, Host::ProTools, 3, 5, Action::applyChunk},
        {A::VST3, Host::Other, 0, 4, Action::applyChunk},
        {A::VST3, Host::AdobeAudition, 1, 100, Action::loadDefaultPreset},
        {A::VST3, Host::AdobeAudition, 0, 100, Action::applyChunk},
        {A::VST3, Host::AdobeAudition, 2, 100, Action::applyChunk},
        {A::AU, Host::AdobeAudition, 0, 100, Action::loadDefaultPreset},
        {A::AU, Host::AdobeAudition, 1, 100, Action::applyChunk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JuceProcessor::chooseChunkAction(c.architecture, c.host, c.requests, c.size), c.expected)
            << static_cast<int>(c.architecture) << " " << static_cast<int>(c.host) << " " << c.requests << " "
            << c.size;
}

TEST_F(JuceProcessorTest, AaxAnswersFourZeroBytesOnceAndLoadsTheDefaultForAFourByteChunk)
{
    // The only test of this program whose processors run as AAX: the library's flag is still clear.
    TestAdapter first(Architecture::AAX, Host::ProTools);
    // Gives the core a state of its own, so that the four zero bytes below can only be the
    // adapter's answer.
    first.core->stored = wellFormedState(7);
    EXPECT_EQ(stateOf(first), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(stateOf(first), wellFormedState(7));
    TestAdapter second(Architecture::AAX, Host::ProTools);
    second.core->stored = wellFormedState(8);
    // A new processor gets no placeholder: the flag belongs to the library and not to the
    // instance.
    EXPECT_EQ(stateOf(second), wellFormedState(8));

    // The bytes are not zero on purpose: the length of four decides, not the content. Nothing
    // reaches the core's setState, while the longer state after it does.
    setState(first, {1, 2, 3, 4});
    EXPECT_EQ(first.core->defaultLoads, 1);
    EXPECT_TRUE(first.core->states.empty());
    setState(first, wellFormedState(9));
    ASSERT_EQ(first.core->states.size(), 1u);
    EXPECT_EQ(first.core->states[0], wellFormedState(9));
}

TEST_F(JuceProcessorTest, AuditionUnderVst3ReplacesTheChunkAfterExactlyOneRequest)
{
    TestAdapter processor(Architecture::VST3, Host::AdobeAudition);
    setState(processor, wellFormedState(1)); // before any request: applied
    // The result is dropped; the call matters because it raises the number of requests from 0 to
    // 1.
    stateOf(processor);
    setState(processor, wellFormedState(2)); // after one: the default preset instead
    stateOf(processor);
    setState(processor, wellFormedState(3)); // after two: applied
    EXPECT_EQ(processor.core->states, (std::vector<std::vector<uint8_t>>{wellFormedState(1), wellFormedState(3)}));
    EXPECT_EQ(processor.core->defaultLoads, 1);
}

TEST_F(JuceProcessorTest, BytesThatCannotBeAStateNeverReachTheCore)
{
    TestAdapter processor;
    const std::vector<uint8_t> garbage{0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4, 5};
    setState(processor, garbage);
    // A tree that can be read but has no preset child is turned away like the bytes that cannot be
    // read, and so is a null pointer with a length.
    bv::core::io::SerializedNode withoutPreset;
    const uint8_t one = 1;
    withoutPreset.write(&one, 1, "other", 0);
    setState(processor, withoutPreset.toByteVector());
    processor.setStateInformation(nullptr, 12);
    EXPECT_TRUE(processor.core->states.empty());
    // A refused state leaves the core as it is; it is not replaced by the default preset either.
    EXPECT_EQ(processor.core->defaultLoads, 0);
}

// A host sets and reads states from the message thread, from a thread of its own while the message
// thread is busy elsewhere (here: waiting for that thread, never turning its loop), or from a thread
// that holds the message manager's lock: each call runs on the caller's thread and is in effect when
// it returns, and a read gives exactly the state set before it.
TEST_F(JuceProcessorTest, StatesApplyOnTheCallersThreadBeforeTheCallReturns)
{
    enum class Caller
    {
        messageThread,
        hostThread,
        hostThreadHoldingTheMessageManagerLock
    };
    for (const Caller caller :
         {Caller::messageThread, Caller::hostThread, Caller::hostThreadHoldingTheMessageManagerLock})
    {
        const int row = static_cast<int>(caller);
        TestAdapter processor;
        std::vector<std::vector<uint8_t>> readBack;
        std::atomic<bool> finished{false};
        const auto setAndRead = [&]
        {
            // Empty in the first two cases. In the third the lock is taken on the thread that
            // makes the calls and held for all three rounds, until the lambda returns.
            std::optional<juce::MessageManagerLock> lock;
            if (caller == Caller::hostThreadHoldingTheMessageManagerLock)
                lock.emplace();
            for (uint8_t round = 1; round <= 3; ++round)
            {
                // The read follows at once, so a state that took effect some time after the call
                // would show up as the one before it.
                setState(processor, wellFormedState(round));
                readBack.push_back(stateOf(processor));
            }
            finished = true;
        };
        std::thread::id callerThread = std::this_thread::get_id();
        if (caller == Caller::messageThread)
        {
            setAndRead();
        }
        else
        {
            std::thread host(setAndRead);
            // Asked for before the join: a joined thread no longer has an id.
            callerThread = host.get_id();
            // The lock is granted by the message thread's loop; the plain host thread needs no turn of it.
            if (caller == Caller::hostThreadHoldingTheMessageManagerLock)
            {
                // Without this the host thread would wait for its lock for ever, since the message
                // thread would stand in the join below. The plain host thread goes straight to
                // that join, so a call that needed the message thread would hang there.
                EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return finished.load(); }, 3s)) << row;
            }
            host.join();
        }

        // Filled by the host thread without a lock, which is fine because it is read after the
        // join.
        ASSERT_EQ(readBack.size(), 3u) << row;
        for (uint8_t round = 1; round <= 3; ++round)
            EXPECT_EQ(readBack[round - 1u], wellFormedState(round)) << row << " " << int(round);
        // Three rounds with one set and one read each make six entries.
        ASSERT_EQ(processor.core->stateThreads.size(), 6u) << row;
        for (const auto& thread : processor.core->stateThreads)
            EXPECT_EQ(thread, callerThread) << row;
    }
}

// A host restores states on one thread while its configuration thread changes the bus layout, which
// prepares the plug-in again, round after round: however the two meet, the formats the state reads
// back are the formats the plug-in renders.
TEST_F(JuceProcessorTest, AStateSetWhileTheLayoutChangesReadsBackTheFormatsItRenders)
{
    TestAdapter processor(std::make_unique<PresetCore>());
    processor.acceptEveryLayout = true;
    processor.prepareToPlay(48000.0, 256);
    // Reached through the adapter, since the core member is null for a PresetCore.
    AudioFXProcessor& effect = processor.getProcessor()->getAudioFx();
    // Formats that fit either bus, so that the formats asked for are the formats rendered.
    std::array<std::vector<uint8_t>, 2> states;
    for (size_t k = 0; k < states.size(); ++k)
    {
        Preset preset;
        // State 0 goes from XY to Quad and state 1 from StereoVBAP to LCR. Input and output both
        // differ, so a mix of the two states is recognised as neither.
        preset.inputFormat = k == 0 ? RenderFormat::XY : RenderFormat::StereoVBAP;
        preset.outputFormat = k == 0 ? RenderFormat::Quad : RenderFormat::LCR;
        states[k] = preset.toBytes();
    }
    // Output buses that name no speakers: a named one would take its own format.
    const std::array<juce::AudioProcessor::BusesLayout, 2> layouts{layoutOf(Set::stereo(), Set::discreteChannels(6)),
                                                                   layoutOf(Set::stereo(), Set::discreteChannels(8))};

    constexpr int rounds = 2000;
    // The main thread raises this to start a round and the host thread answers through statesDone.
    // Both begin at -1, so round 0 has to be started and finished like any other.
    std::atomic<int> round{-1};
    std::atomic<bool> layoutChanging{false};
    std::atomic<int> statesDone{-1};
    std::thread host(
        [&]
        {
            for (int r = 0; r < rounds; ++r)
            {
                // Spins instead of sleeping, so that the first state meets the layout change as
                // closely as possible.
                while (round.load() < r)
                {
                }
                // States one after another for as long as the layout change runs, and one at least.
                size_t k = static_cast<size_t>(r) % 2;
                do
                    setState(processor, states[k++ % 2]);
                while (layoutChanging.load());
                statesDone.store(r);
            }
        });
    int parted = 0;
    for (int r = 0; r < rounds; ++r)
    {
        // Set before the round starts, so the host thread finds it true and goes on setting states
        // until the layout change is over.
        layoutChanging.store(true);
        round.store(r);
        processor.setBusesLayout(layouts[static_cast<size_t>(r) % 2]);
        layoutChanging.store(false);
        // Once this loop ends no state is being set, so the read below and the rendered formats
        // belong to the same moment.
        while (statesDone.load() < r)
        {
        }
        Preset read;
        auto root = bv::core::io::SerializedNode::fromByteVector(stateOf(processor));
        read.deserialize(bv::core::io::SerializationContext(), *root.readChild(Preset::childKey, 0));
        const FormatSelection rendered = effect.getFormats();
        // Adds 1 if either side differs. The rounds are counted, not asserted, because leaving the
        // function before the join would destroy a running thread and end the program.
        parted += read.inputFormat != rendered.input || read.outputFormat != rendered.output ? 1 : 0;
    }
    host.join();
    EXPECT_EQ(parted, 0) << "of " << rounds << " rounds";

    // The units themselves end on those formats once the fade is over.
    for (int block = 0; block < 60; ++block)
        runBlock(processor, 8, 256);
    const FormatSelection requested = effect.getRequestedFormats();
    EXPECT_EQ(effect.getCurrentUnit().getInputFormat(), requested.input);
    EXPECT_EQ(effect.getCurrentUnit().getOutputFormat(), requested.output);
}

namespace
{
// A PresetCore that counts the blocks it is handed.
class CountingCore : public PresetCore
{
public:
    // Counted before the work is passed on, so a block counts as soon as it reaches the core.
    void process(const AudioBufferView& block) override
    {
        blocks.fetch_add(1);
        PresetCore::process(block);
    }

    std::atomic<int64_t> blocks{0};
};

// A thread that repeats its step until it is finished, and waits between two steps while it is held.
class HeldLoop
{
public:
    // The thread starts within this initialiser and reads the flags at once, so they must already
    // exist.
    explicit HeldLoop(std::function<void(size_t)> step)
        : thread(
              [this, step]
              {
                  for (size_t k = 0; !finished.load(); ++k)
                  {
                      // The step number also advances over a held pass, so the sequence skips one
                      // number at each hold.
                      if (!hold.load())
                      {
                          step(k);
                          continue;
                      }
                      // Set between two steps, so whoever sees it knows that the last step has
                      // returned.
                      held.store(true);
                      // Finishing ends the wait too; otherwise a loop finished while held could
                      // never be joined.
                      while (hold.load() && !finished.load())
                          std::this_thread::yield();
                      held.store(false);
                  }
              })
    {
    }
    // Joins even if a test leaves early: destroying a thread that can still be joined ends the
    // program.
    ~HeldLoop() { finish(); }

    // Returns once the thread waits between two steps.
    void holdAndWait()
    {
        // The request goes out before the answer is read. If held is still set from the hold
        // before, that is enough: the thread sees the new request before it takes another step.
        // Calling this after finish would wait for ever, as no thread is left to answer.
        hold.store(true);
        while (!held.load())
            std::this_thread::yield();
    }
    void release() { hold.store(false); }
    void finish()
    {
        finished.store(true);
        // May run twice, once from the test and once from the destructor; the second time there is
        // nothing to join.
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    std::atomic<bool> finished{false};
    // Declared last: members are initialised in order of declaration, and the thread uses the
    // three flags above from its first moment.
    std::thread thread;
};
} // namespace

// The host's threads at once: an audio thread renders blocks (under the framework's callback lock, as
// the wrappers take it) and automates the bypass, a host thread sets and reads states, the message
// thread applies presets and the editor's formats, and the host's configuration thread prepares or
// changes the layout between blocks (holding them back for it, as hosts do). At the end of every round the state read
// back names the formats rendered, every block reached the core once, and the bypass is the parameter's.
TEST_F(JuceProcessorTest, AStateSetWhileBlocksRunPresetsApplyAndTheBusChangesReadsBackWhatIsRendered)
{
    enum class Between
    {
        prepare,
        layout
    };
    struct Case
    {
        const char* name;
        Between between;
    };
    const Case cases[] = {{"a prepare between", Between::prepare}, {"a layout change between", Between::layout}};
    // Output buses that name no speakers: a named one would take its own format.
    const std::array<juce::AudioProcessor::BusesLayout, 2> layouts{layoutOf(Set::stereo(), Set::discreteChannels(6)),
                                                                   layoutOf(Set::stereo(), Set::discreteChannels(8))};
    // Formats that fit either bus, so that the formats asked for are the formats rendered.
    const std::array<RenderFormat, 2> inputs{RenderFormat::XY, RenderFormat::StereoVBAP};
    const std::array<RenderFormat, 2> outputs{RenderFormat::Quad, RenderFormat::LCR};
    std::array<Preset, 2> presets;
    std::array<std::vector<uint8_t>, 2> states;
    for (size_t k = 0; k < presets.size(); ++k)
    {
        presets[k].inputFormat = inputs[k];
        // The outputs are crossed, so preset 0 goes from XY to LCR and preset 1 from StereoVBAP to
        // Quad. Preset 1 also carries the bypass, which makes presets and audio thread compete for
        // it.
        presets[k].outputFormat = outputs[1 - k];
        presets[k].bypass = k == 1;
        states[k] = presets[k].toBytes();
    }
    // Short enough for the sanitiser runs on two cores (0.5 to 2 minutes under ThreadSanitizer); the
    // host and message threads go through many states and presets in each round.
    constexpr int rounds = 32;
    constexpr int blockSize = 64;

    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        auto created = std::make_unique<CountingCore>();
        // Taken before the move; the adapter owns the core afterwards and keeps it alive for the
        // whole case.
        CountingCore& core = *created;
        TestAdapter processor(std::move(created));
        processor.acceptEveryLayout = true;
        processor.setBusesLayout(layouts[0]);
        processor.prepareToPlay(48000.0, blockSize);
        AudioFXProcessor& effect = core.getAudioFx();
        auto& bypass = static_cast<juce::AudioProcessorParameter&>(*core.getSmoothBypass());
        // A block as wide as the bus is now (the callback lock held).
        const auto runBusBlock = [&processor, blockSize]
        {
            runBlock(processor, std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                     blockSize);
        };

        std::atomic<bool> finished{false};
        // Raised under the callback lock together with the block itself, so whoever holds the lock
        // sees this count and the core's agree.
        std::atomic<int64_t> blocksGiven{0};
        std::thread audio(
            [&]
            {
                for (int64_t block = 0; !finished.load(); ++block)
                {
                    {
                        // The inner braces end the lock before the yield; with the lock kept, the
                        // main thread could hardly get in to change the layout.
                        const juce::ScopedLock held(processor.getCallbackLock());
                        // The bypass is written on every fifth block and alternates: on at block
                        // 0, off at 5, on at 10.
                        if (block % 5 == 0)
                            bypass.setValue((block / 5) % 2 == 0 ? 1.0f : 0.0f);
                        runBusBlock();
                        blocksGiven.fetch_add(1);
                    }
                    // A host's audio thread waits for its next period between blocks.
                    std::this_thread::yield();
                }
            });
        HeldLoop host(
            [&](size_t k)
            {
                // Sets the two states in turn and reads after each, so reads overlap the other
                // threads' changes as well.
                setState(processor, states[k % 2]);
                (void)stateOf(processor);
            });
        HeldLoop message(
            [&](size_t k)
            {
                // The three calls change at different paces, every 2nd, every and every 3rd step,
                // so presets and formats meet in changing combinations that repeat after 12 steps.
                core.applyPreset(presets[(k / 2) % 2], BvPluginProcessor::PresetTransition::atOnce);
                effect.setOutputFormat(outputs[k % 2], true);
                effect.setInputFormat(inputs[(k / 3) % 2], true);
            });

        int parted = 0;
        int miscounted = 0;
        int bypassLost = 0;
        for (int r = 0; r < rounds; ++r)
        {
            const auto k = static_cast<size_t>(r) % 2;
            // Held to the end of the round, which keeps the audio thread out during the change and
            // the checks. JUCE's lock is re-entrant, so a call below that takes it again on this
            // thread does not block.
            const juce::ScopedLock held(processor.getCallbackLock());
            if (each.between == Between::prepare)
                processor.prepareToPlay(48000.0, blockSize * (1 + static_cast<int>(k)));
            else
                processor.setBusesLayout(layouts[(k + 1) % 2]);
            // Rounds 3, 7 and so on up to 31 are checked, eight in all; the others just keep the
            // threads colliding.
            if (r % 4 != 3)
                continue;

            // The states, the presets and the blocks held back: what is read back must be what is
            // rendered.
            host.holdAndWait();
            message.holdAndWait();
            // Runs on this thread while the audio thread is shut out, so it has to be added to the
            // given blocks by hand.
            runBusBlock();
            blocksGiven.fetch_add(1);
            Preset read;
            auto root = bv::core::io::SerializedNode::fromByteVector(stateOf(processor));
            read.deserialize(bv::core::io::SerializationContext(), *root.readChild(Preset::childKey, 0));
            const FormatSelection rendered = effect.getFormats();
            parted += read.inputFormat != rendered.input || read.outputFormat != rendered.output ? 1 : 0;
            // The two counts agree if no block was dropped or passed on twice during the changes.
            miscounted += blocksGiven.load() != core.blocks.load() ? 1 : 0;
            // The parameter counts as on from 0.5 upwards. Presets and the audio thread both write
            // the bypass, and whoever came last, the formats must agree with the parameter.
            bypassLost += rendered.bypass != (bypass.getValue() >= 0.5f) ? 1 : 0;
            // The loops may run again before the lock is given back; the comparisons are done by
            // then.
            host.release();
            message.release();
        }
        // The threads are all ended before the expectations, so the values below no longer move
        // and the blocks after them need no lock.
        host.finish();
        message.finish();
        finished.store(true);
        audio.join();
        EXPECT_EQ(parted, 0) << "of " << rounds / 4 << " checks";
        EXPECT_EQ(miscounted, 0);
        EXPECT_EQ(bypassLost, 0);

        // The units themselves end on those formats and that bypass once the fade is over.
        for (int block = 0; block < 200; ++block)
            runBusBlock();
        const FormatSelection requested = effect.getRequestedFormats();
        EXPECT_EQ(effect.getCurrentUnit().getInputFormat(), requested.input);
        EXPECT_EQ(effect.getCurrentUnit().getOutputFormat(), requested.output);
        EXPECT_EQ(effect.getCurrentUnit().isBypassed(), bypass.getValue() >= 0.5f);
    }
}

TEST_F(JuceProcessorTest, LiveAndBitwigSeeNoBypassParameter)
{
    for (const Host host : {Host::AbletonLive, Host::BitwigStudio})
    {
        TestAdapter processor(Architecture::VST3, host);
        // The adapter hides the parameter from these two hosts; for the host below it hands out
        // the core's own object.
        EXPECT_EQ(processor.getBypassParameter(), nullptr);
    }
    TestAdapter processor(Architecture::VST3, Host::Cubase);
    EXPECT_EQ(processor.getBypassParameter(), processor.core->getSmoothBypass());
}

TEST_F(JuceProcessorTest, TransportAdvanceOfOneBlockGiveOrTakeOneSampleIsNoJump)
{
    TestAdapter processor;
    FakePlayHead playHead;
    // Has to come before the prepare: a play head set later is not used for the transport.
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, 512);

    const int64_t block = 512;
    struct Step
    {
        int64_t position;
        bool playing;
        std::vector<std::string> events;
    };
    // Each position is compared with the last one plus 512, not with the start. After 2536 the
    // next is expected at 3048, so 3050 is two ahead and a jump. The step before it, 2536 against
    // an expected 2537, is one behind and passes. The last step stops and reports that alone.
    const Step steps[] = {
        {1000, true, {"started"}},
        {1000 + block, true, {}},                  // exactly one block
        {1000 + 2 * block + 1, true, {}},          // one sample ahead
        {1000 + 3 * block, true, {}},              // one sample behind
        {1000 + 4 * block + 2, true, {"forward"}}, // two samples ahead
        {0, true, {"back"}},                       // a restart during play
        {block, false, {"stopped"}},
    };
    for (const Step& step : steps)
    {
        playHead.play(step.position, step.playing);
        // Cleared for each step, so that an event can be tied to the block that caused it.
        processor.core->events.clear();
        runBlock(processor, 2, static_cast<int>(block));
        EXPECT_EQ(processor.core->events, step.events) << step.position;
    }
}

TEST_F(JuceProcessorTest, ABlockWithoutAPlayPositionSkipsTheTransport)
{
    TestAdapter processor;
    FakePlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, 256);
    playHead.play(0);
    runBlock(processor, 2, 256);
    ASSERT_EQ(processor.core->events, std::vector<std::string>{"started"});

    processor.core->events.clear();
    // First no answer at all, then one that says playing but carries no time. Neither may look
    // like a stop or a jump, and the known position stays at 0 instead of running on with the
    // blocks.
    playHead.answer = {};
    for (int i = 0; i < 3; ++i)
        runBlock(processor, 2, 256);
    juce::AudioPlayHead::PositionInfo withoutTime;
    withoutTime.setIsPlaying(true);
    playHead.answer = withoutTime;
    runBlock(processor, 2, 256);
    EXPECT_TRUE(processor.core->events.empty());
    EXPECT_EQ(processor.core->getTransportPosition(), 0);
}

TEST_F(JuceProcessorTest, WithoutAPlayHeadAtPrepareTheTransportHooksNeverRun)
{
    TestAdapter processor;
    processor.prepareToPlay(48000.0, 256);
    FakePlayHead playHead;
    // Set after the prepare on purpose. The start and the leap to 100000 would otherwise be
    // reported.
    processor.setPlayHead(&playHead);
    playHead.play(0);
    runBlock(processor, 2, 256);
    playHead.play(100000);
    runBlock(processor, 2, 256);
    EXPECT_TRUE(processor.core->events.empty());
}

TEST_F(JuceProcessorTest, PrepareTakesWholeSamplesPerSecond)
{
    TestAdapter processor;
    processor.prepareToPlay(44100.9, 300);
    // The fraction is dropped, not rounded: rounding 44100.9 would give 44101.
    EXPECT_EQ(processor.core->getAudioFx().getSampleRate(), 44100);
    EXPECT_EQ(processor.core->getAudioFx().getPreparedBlockSize(), 300);
    EXPECT_EQ(processor.core->getNumInputs(), 2);
    EXPECT_EQ(processor.core->getNumOutputs(), 2);
}

// Whatever rate and block size a host announces, nothing throws into it and its audio comes back as
// it went in until a usable prepare follows.
TEST_F(JuceProcessorTest, UnusableRatesAndBlockSizesPrepareNothingAndThrowNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The rates cover a negative one, values that are no finite number, 0.5, which leaves no whole
    // sample per second, and two that are too high, of which 1.0e7 would still fit an int. The
    // sizes are negative, zero and the largest int.
    const std::pair<double, int> cases[] = {
        {-48000.0, 256}, {nan, 256},     {infinity, 256},
        {0.5, 256},      {1.0e300, 256}, {1.0e7, 256},
        {48000.0, -256}, {48000.0, 0},   {48000.0, std::numeric_limits<int>::max()},
    };
    for (const auto& [rate, size] : cases)
    {
        TestAdapter processor;
        // Made ready first, so the unusable prepare has to take that readiness back and cannot
        // pass by doing nothing.
        processor.prepareToPlay(48000.0, 256);
        ASSERT_FALSE(processor.core->isNotReady());

        EXPECT_NO_THROW(processor.prepareToPlay(rate, size)) << rate << " " << size;
        EXPECT_TRUE(processor.core->isNotReady()) << rate << " " << size;
        juce::AudioBuffer<float> buffer(2, 256);
        // The value changes from sample to sample and between the channels, so a shift, a swap or
        // silence would be seen.
        for (int channel = 0; channel < 2; ++channel)
            for (int sample = 0; sample < 256; ++sample)
                buffer.setSample(channel, sample, 0.001f * static_cast<float>(sample - channel));
        const juce::AudioBuffer<float> before(buffer);
        juce::MidiBuffer midi;
        EXPECT_NO_THROW(processor.processBlock(buffer, midi)) << rate << " " << size;
        for (int channel = 0; channel < 2; ++channel)
            for (int sample = 0; sample < 256; ++sample)
                ASSERT_EQ(buffer.getSample(channel, sample), before.getSample(channel, sample)) << rate << " " << size;

        // The same processor recovers with the next usable prepare, here at another rate and size.
        processor.prepareToPlay(44100.0, 128);
        EXPECT_FALSE(processor.core->isNotReady()) << rate << " " << size;
        EXPECT_EQ(processor.core->getAudioFx().getPreparedBlockSize(), 128);
    }
}

TEST_F(JuceProcessorTest, ABlockThatDoesNotFitTheWorkBufferComesBackUntouched)
{
    TestAdapter processor;
    processor.prepareToPlay(48000.0, 128);
    // Prepared for 128 samples and a stereo bus: the first block is one sample too long, the
    // second has one channel too many.
    for (const auto& [channels, samples] : {std::pair{2, 129}, std::pair{3, 64}})
    {
        juce::AudioBuffer<float> buffer(channels, samples);
        for (int channel = 0; channel < channels; ++channel)
            for (int sample = 0; sample < samples; ++sample)
                buffer.setSample(channel, sample, 0.001f * static_cast<float>(sample + channel));
        const juce::AudioBuffer<float> before(buffer);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
        for (int channel = 0; channel < channels; ++channel)
            for (int sample = 0; sample < samples; ++sample)
                ASSERT_EQ(buffer.getSample(channel, sample), before.getSample(channel, sample));
    }
    // The core is not called at all, so such a block is not split into smaller ones either.
    EXPECT_EQ(processor.core->processCalls, 0);
}

TEST_F(JuceProcessorTest, BlocksRunWithDenormalsFlushedAndGiveTheStateBack)
{
    TestAdapter processor;
    processor.prepareToPlay(48000.0, 64);
    const unsigned int before = _mm_getcsr();
    runBlock(processor, 2, 64);
    // In the x86 control register 0x8000 flushes tiny results to zero and 0x0040 treats tiny
    // operands as zero. Both must be set while the core runs.
    EXPECT_EQ(processor.core->controlRegister & 0x8040u, 0x8040u);
    // The register belongs to the host's thread, so its other settings must survive the block.
    EXPECT_EQ(_mm_getcsr(), before);
}

TEST_F(JuceProcessorTest, ChannelsTheHostDidNotDeliverAreSilent)
{
    TestAdapter processor;
    processor.prepareToPlay(48000.0, 64);
    // Leaves 0.5 in both channels of the work buffer. If the second block failed to clear the
    // channel it lacks, the old 0.5 would be there instead of 0.0.
    runBlock(processor, 2, 64, 0.5f);
    ASSERT_EQ(processor.core->blockChannels, (std::vector<double>{0.5, 0.5}));
    runBlock(processor, 1, 64, 0.25f);
    EXPECT_EQ(processor.core->blockChannels, (std::vector<double>{0.25, 0.0}));
}

TEST_F(JuceProcessorTest, AMonoOutputAndBackLeavesTheProcessorReady)
{
    TestAdapter processor;
    processor.acceptEveryLayout = true;
    processor.prepareToPlay(48000.0, 128);
    ASSERT_FALSE(processor.core->isNotReady());

    ASSERT_TRUE(processor.setBusesLayout(layoutOf(Set::stereo(), Set::mono())));
    // The map has no mono format for an output, so the adapter withdraws from rendering instead of
    // keeping the stereo formats.
    EXPECT_TRUE(processor.core->isNotReady());
    // Not ready: the host's audio passes unchanged.
    juce::AudioBuffer<float> buffer(2, 128);
    buffer.clear();
    buffer.setSample(0, 5, 0.75f);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getSample(0, 5), 0.75f);

    ASSERT_TRUE(processor.setBusesLayout(layoutOf(Set::stereo(), Set::stereo())));
    // Ready again without another prepareToPlay from the host; the layout change itself is enough.
    EXPECT_FALSE(processor.core->isNotReady());
    EXPECT_TRUE(processor.core->isPrepared());
    EXPECT_EQ(processor.core->getNumOutputs(), 2);
}

TEST_F(JuceProcessorTest, ANewLayoutBringsTheFormatsDownBeforeItPicksItsOwn)
{
    TestAdapter processor;
    processor.acceptEveryLayout = true;
    // No prepare comes before this: the formats follow the layout by themselves.
    ASSERT_TRUE(processor.setBusesLayout(layoutOf(Set::create5point1(), Set::create5point1())));
    EXPECT_EQ(processor.core->getNumOutputs(), 6);
    EXPECT_EQ(processor.core->getAudioFx().getOutputFormat(), RenderFormat::M5_1);
    // From six channels down to one in and two out. The 5.1 formats no longer fit, so they must
    // give way before the new ones are chosen. The input becomes Mono although the map does not
    // list it.
    ASSERT_TRUE(processor.setBusesLayout(layoutOf(Set::mono(), Set::stereo())));
    EXPECT_EQ(processor.core->getAudioFx().getInputFormat(), RenderFormat::Mono);
    EXPECT_EQ(processor.core->getAudioFx().getOutputFormat(), RenderFormat::StereoVBAP);
}
} // namespace juce_processor_tests

namespace juce_processor_tests
{
namespace
{
using bv::test::speakerOfLabel;

// A value that names a speaker, so that where it arrives shows where it was sent.
float markerOf(Set::ChannelType type)
{
    // JUCE's channel types are distinct integers, so distinct speakers get distinct values.
    return 0.01f * static_cast<float>(type);
}
} // namespace

// A host hands a bus over in its channel set's order, which is the framework's speaker-type order;
// the effect's channels follow each format's speaker table. Every named format, in and out: the
// core must see its channel c carry the speaker of label c, and the host must get each speaker's
// channel back on that speaker.
TEST_F(JuceProcessorTest, EveryNamedBusMeetsTheEffectSpeakerBySpeaker)
{
    for (int32_t value = 0; value < bv::plugin::audio::render::renderFormatCount; ++value)
    {
        const auto format = static_cast<RenderFormat>(value);
        const Set bus = JuceProcessor::toAudioChannelSet(format);
        // Mono, stereo, discrete and ambisonic sets are left out: the test is about an order of
        // three or more named speakers.
        if (bus.size() < 3 || bus.isDiscreteLayout() || bv::plugin::audio::render::isAmbisonic(format))
            continue;
        const auto& labels = bv::plugin::audio::render::getChannelLabels(format);
        ASSERT_EQ(static_cast<int>(labels.size()), bus.size()) << value;

        // Uses the map of all formats, since the smaller one lacks many that are visited here.
        TestAdapter processor(std::make_unique<RecordingCore>(Architecture::VST3, Host::Other, &everyFormat()));
        processor.acceptEveryLayout = true;
        ASSERT_TRUE(processor.setBusesLayout(layoutOf(bus, bus))) << value;
        processor.prepareToPlay(48000.0, 64);
        // The formats are the user's among those of the bus's width: here the ones the bus names.
        processor.core->getAudioFx().setInputFormat(format, false);
        processor.core->getAudioFx().setOutputFormat(format, false);
        // Asserted because the labels are taken from this format; with another one in force the
        // comparisons below would mean nothing.
        ASSERT_EQ(processor.core->getAudioFx().getInputFormat(), format) << value;
        ASSERT_EQ(processor.core->getAudioFx().getOutputFormat(), format) << value;

        // Listed in the order of the speaker table, which is the effect's channel order. The added
        // 0.5 tells an output from the input value of the same speaker, so a channel that came
        // back unprocessed is noticed.
        std::vector<double> sent;
        for (const auto& label : labels)
            sent.push_back(static_cast<double>(markerOf(speakerOfLabel(label))) + 0.5);
        processor.core->written = sent;

        juce::AudioBuffer<float> buffer(bus.size(), 64);
        // Filled in the order of the bus, the way a host delivers it.
        for (int channel = 0; channel < bus.size(); ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), markerOf(bus.getTypeOfChannel(channel)),
                                              64);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);

        ASSERT_EQ(processor.core->blockChannels.size(), labels.size()) << value;
        for (size_t channel = 0; channel < labels.size(); ++channel)
        {
            // The core sees doubles made from float samples, so the comparison goes back to float.
            EXPECT_FLOAT_EQ(static_cast<float>(processor.core->blockChannels[channel]),
                            markerOf(speakerOfLabel(labels[channel])))
                << bv::plugin::audio::render::getRenderFormatName(format) << " input channel " << channel << " "
                << labels[channel];
            // JUCE returns -1 for a speaker that the set does not contain, hence the check before
            // it is used as a channel number.
            const int onBus = bus.getChannelIndexForType(speakerOfLabel(labels[channel]));
            ASSERT_GE(onBus, 0) << labels[channel];
            EXPECT_FLOAT_EQ(buffer.getSample(onBus, 0), static_cast<float>(sent[channel]))
                << bv::plugin::audio::render::getRenderFormatName(format) << " output " << labels[channel];
        }
    }
}
} // namespace juce_processor_tests
