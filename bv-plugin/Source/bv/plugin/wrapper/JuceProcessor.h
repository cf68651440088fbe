#pragma once

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/wrapper/Architecture.h"
#include "bv/plugin/wrapper/Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace bv::plugin::wrapper
{
class BvPluginProcessor;

// The object the host sees: the framework's audio processor, translating its calls for the
// processor core it owns. It negotiates bus layouts, converts between the framework's channel sets
// and render formats, prepares the core, runs each block in double precision with denormals flushed,
// turns the host's transport into start, jump and stop events, and answers the host's state requests
// with the rules some hosts need.
//
// Threads:
// - audio thread: processBlock, under the framework's callback lock, which prepareToPlay also takes
//   to resize the work buffer and to replace the buses' channel orders.
// - configuration thread (never during a block): prepareToPlay, numChannelsChanged,
//   isBusesLayoutSupported. The core's prepare and channelLayoutChanged take its state lock, and
//   the effect's format changes its configuration mutex, so a state set meanwhile on another thread
//   lands wholly before or after each of them.
// - any thread but the audio thread: getStateInformation and setStateInformation. Both run on the
//   calling thread through the core's state entries, which take its state lock once, so a state is
//   read or applied whole whatever the message thread does meanwhile, and is in effect when the
//   call returns (no message-loop turn). No lock is held while the host hears of the parameters.
// - message thread: construction, destruction, the editor.
class JuceProcessor : public juce::AudioProcessor
{
public:
    using RenderFormat = audio::render::RenderFormat;
    using SupportedFormatMap = audio::render::SupportedFormatMap;

    // How isLayoutInSupportedFormats compares a bus with the supported formats.
    enum class LayoutMatch : int
    {
        namedSets = 0,             // the formats' channel sets that are not discrete, by equality
        namedThenDiscreteSets = 1, // those, then the discrete ones
        channelCounts = 2          // every format by its channel count
    };

    // What a host's state request gets.
    enum class StateAnswer
    {
        placeholder, // four zero bytes (the first request under AAX in the library's lifetime)
        coreState
    };

    // What a state chunk from the host does.
    enum class ChunkAction
    {
        ignore,
        loadDefaultPreset, // at once, instead of the chunk
        applyChunk
    };

    JuceProcessor();
    ~JuceProcessor() override;

    JuceProcessor(const JuceProcessor&) = delete;
    JuceProcessor& operator=(const JuceProcessor&) = delete;

    const juce::String getName() const override;
    // Prepares the core and makes resident what its first blocks write.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void numChannelsChanged() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    // The buses of every plug-in format: a stereo input "Input" and a stereo output "Output", both
    // enabled.
    virtual BusesProperties createBusesProperties() const;

    // Only the 42 render formats are converted.
    static juce::AudioChannelSet toAudioChannelSet(RenderFormat format);
    // The speakers of a format in its own channel order (the order of its speaker table and of the
    // renderers' channels). A channel set keeps its channels in the framework's type order instead,
    // and a host hands its bus over in that order. Empty for the formats that travel as discrete or
    // ambisonic channels, which keep their order.
    static std::vector<juce::AudioChannelSet::ChannelType> channelTypesOf(RenderFormat format);
    // For each channel of a bus of this set, the format's channel it carries: matched by speaker when
    // the set holds exactly the format's speakers, else by index (discrete and ambisonic channels,
    // and a bus that merely carries the format's channels).
    static std::vector<int> formatChannelsOfBus(RenderFormat format, const juce::AudioChannelSet& bus);
    // The format a host's bus names by its speakers, among those of the same width: a named set of
    // three channels or more (discrete, mono and stereo sets name none).
    static std::optional<RenderFormat> namedBusFormat(const juce::AudioChannelSet& channelSet);
    // The format whose channel set holds exactly these channel types: the stereo set gives the plain
    // speaker pair, twelve discrete channels 11.1; any other set gives nothing.
    static std::optional<RenderFormat> toRenderFormat(const juce::AudioChannelSet& channelSet);

    bool isLayoutInSupportedFormats(const BusesLayout& layouts, LayoutMatch mode) const;
    static bool isLayoutInSupportedFormats(const BusesLayout& layouts, LayoutMatch mode,
                                           const SupportedFormatMap& supportedFormats);
    // The layout rules of the hosts and formats, in their order; the first that applies decides.
    static bool isLayoutSupported(const BusesLayout& layouts, Host host, Architecture architecture,
                                  const SupportedFormatMap& supportedFormats);
    // Cubase, Nuendo and Pro Tools: the host's bus layouts become the effect's preferred formats.
    bool usesHostBusLayouts() const;
    // The transport step of a block: the play head's position goes to the core, which raises its
    // start, jump and stop hooks. A block without a sample position is skipped, so that a play head
    // that cannot tell where it is never looks like a jump.
    void updateTransport();

    // The host rules of the state chunk as pure decisions. The flag is the library's "placeholder
    // sent" flag, set by the exchange that answers the first AAX request.
    static StateAnswer answerStateRequest(Architecture architecture, std::atomic<bool>& placeholderSent);
    static ChunkAction chooseChunkAction(Architecture architecture, Host host, int64_t stateRequestCount,
                                         int64_t sizeInBytes);
    // Whether the bytes can be a state at all (the flat form of a node); anything else is dropped
    // before it reaches the core.
    static bool isWellFormedState(const void* data, size_t sizeInBytes);

    BvPluginProcessor* getProcessor() const { return processor.get(); }
    int64_t getStateRequestCount() const { return stateRequestCount.load(); }

protected:
    // Set once by the product's constructor; a core it replaces is deleted.
    void setProcessor(std::unique_ptr<BvPluginProcessor> core);
    static BusesProperties makeBusesProperties();

private:
    // Sizes the work buffer and the core for the stream and the current buses, taking no more memory
    // than the core's prepare does: what a bus layout the host tries costs.
    void prepareCore(double sampleRate, int maximumExpectedSamplesPerBlock);
    int64_t mainChannelCount(bool isInput) const;
    std::optional<RenderFormat> hostBusFormat(bool isInput) const;
    juce::AudioChannelSet busLayout(bool isInput) const;

    // How the bus channels of a block meet the effect's channels (sized with the work buffer).
    struct BusOrder
    {
        std::optional<RenderFormat> named; // the format whose speakers the bus names
        std::vector<int> formatChannelOf;  // for each bus channel, that format's channel
        int channels = 0;
    };
    static BusOrder busOrderOf(const juce::AudioChannelSet& channelSet);
    void copyIn(const juce::AudioBuffer<float>& buffer, int samples);
    void copyOut(juce::AudioBuffer<float>& buffer, int samples) const;

    std::unique_ptr<BvPluginProcessor> processor;
    ::bv::audio::buffers::AudioBuffer work;
    BusOrder inputOrder;
    BusOrder outputOrder;
    bool hasPlayHead = false;
    juce::AudioPlayHead::PositionInfo position;
    std::atomic<int64_t> stateRequestCount{0};
};
} // namespace bv::plugin::wrapper
