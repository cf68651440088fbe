/*
 * Runs audio through a copy of the input, one delay ring per output channel and a gain, and can
 * break one chosen promise to the host. The fault is fixed when an instance is built, and the
 * methods branch on it where it shows. prepareToPlay must come before processBlock, since it sizes
 * the buffers and sets the rate; after releaseResources a non-empty block comes out silent. State
 * travels as a serialised node tree: getStateInformation writes it, and setStateInformation hands
 * it to applyState, at once or through handleAsyncUpdate. Parameters and the mode carry changes
 * from there to the audio thread.
 */
#include "TestPluginProcessor.h"

#include "bv/core/io/SerializedNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace bv::testplugin
{
namespace
{
using bv::core::io::SerializedNode;

constexpr std::uint64_t presetVersion = 1;

// Where the leaking-instance fault leaves its memory, so that the writes to it stay.
char* volatile lastLeak = nullptr;

// One decimal, so -6.04 reads "-6.0 dB". The constructor's parser drops the unit again when text
// comes back.
juce::String gainText(float decibels, int)
{
    return juce::String(decibels, 1) + " dB";
}

// The shift is added before rounding, so 0.02 dB becomes 0.07 and reads "0.1 dB", where gainText
// gives "0.0 dB".
juce::String driftingGainText(float decibels, int)
{
    return juce::String(decibels + 0.05f, 1) + " dB";
}

// Whole milliseconds without a unit, because the parameter carries "ms" as its label.
juce::String delayText(float milliseconds, int)
{
    return juce::String(juce::roundToInt(milliseconds));
}

// Stores the raw bytes of the value, so the entry's size is that of Value. readValue must be
// called with a type of the same size, or it ignores the entry: a double written here cannot be
// read back as a float.
template <typename Value> void writeValue(SerializedNode& node, const char* key, Value value)
{
    node.write(&value, sizeof(value), key, 0);
}

// Leaves target unchanged when the entry is missing or has another size.
template <typename Value> void readValue(const SerializedNode& node, const char* key, Value& target)
{
    Value value{};
    // Reads into a local first, so that a short read cannot leave target half overwritten.
    if (node.read(&value, key, 0, sizeof(value)) == static_cast<std::int64_t>(sizeof(value)))
        target = value;
}
} // namespace

TestPluginProcessor::TestPluginProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // The fault member is initialised before this body runs, so it can already choose the text
    // function. The parser keeps only signs, dots and digits: "-6.0 dB" becomes -6.0.
    auto gain = std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{"gain", 1}, "Gain", juce::NormalisableRange<float>(-60.0f, 12.0f), 0.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction(fault == Fault::textDrift ? driftingGainText : gainText)
            .withValueFromStringFunction(
            [](const juce::String& text) { return text.retainCharacters("+-.0123456789").getFloatValue(); }));
    // The short-tail fault starts with an audible 50 ms delay, so that the tail of zero it reports
    // is wrong from the start.
    auto delay = std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{"delay", 1}, "Delay", juce::NormalisableRange<float>(0.0f, maximumDelayMilliseconds, 1.0f),
        fault == Fault::shortTail ? 50.0f : 0.0f, juce::AudioParameterFloatAttributes().withLabel("ms").withStringFromValueFunction(delayText));
    // The raw pointers are taken before release() empties the owners. addParameter passes
    // ownership to the processor, which keeps the parameters alive as long as these pointers are
    // used. The order of the two calls fixes the parameter indices: gain 0, delay 1.
    gainDecibels = gain.get();
    delayMilliseconds = delay.get();
    addParameter(gain.release());
    addParameter(delay.release());
    if (fault == Fault::leakingInstance)
    {
        // One mebibyte that is not freed. Filling it touches its pages, so the loss shows in the
        // memory the process really uses and not only in its address space.
        auto* lost = new char[1 << 20];
        std::fill(lost, lost + (1 << 20), 'x');
        lastLeak = lost;
    }
}

// The name must match exactly, case included; an unset variable or an unknown name gives
// Fault::none. The environment is read anew for each instance, so a change affects only those
// built later.
TestPluginProcessor::Fault TestPluginProcessor::plantedFault()
{
    static const std::pair<const char*, Fault> names[] = {
        {"late-state", Fault::lateState},
        {"audio-writes-state", Fault::audioWritesState},
        {"swapped-channels", Fault::swappedChannels},
        {"swapped-wide-channels", Fault::swappedWideChannels},
        {"flaky-layouts", Fault::flakyLayouts},
        {"allocating-process", Fault::allocatingProcess},
        {"denormal-output", Fault::denormalOutput},
        {"noise-floor", Fault::noiseFloor},
        {"short-tail", Fault::shortTail},
        {"misreported-latency", Fault::misreportedLatency},
        {"late-parameter", Fault::lateParameter},
        {"text-drift", Fault::textDrift},
        {"editor-breaks-audio", Fault::editorBreaksAudio},
        {"leaking-instance", Fault::leakingInstance}};
    const auto* chosen = std::getenv("BV_TEST_PLUGIN_FAULT");
    if (chosen != nullptr)
        for (const auto& [name, value] : names)
            if (std::strcmp(chosen, name) == 0)
                return value;
    return Fault::none;
}

double TestPluginProcessor::getTailLengthSeconds() const
{
    // Reports the longest delay the parameter allows, 0.1 s, and not the current one, so the
    // answer stays true when the delay is automated.
    return fault == Fault::shortTail ? 0.0 : maximumDelayMilliseconds / 1000.0;
}

bool TestPluginProcessor::hasEditor() const
{
    return fault == Fault::editorBreaksAudio;
}

juce::AudioProcessorEditor* TestPluginProcessor::createEditor()
{
    if (fault != Fault::editorBreaksAudio)
        return nullptr;
    // The framework's generic editor, which marks the processor's output while it is open.
    struct MarkingEditor : juce::GenericAudioProcessorEditor
    {
        MarkingEditor(TestPluginProcessor& owner) : juce::GenericAudioProcessorEditor(owner), processor(owner)
        {
            processor.editorOpen = true;
        }
        ~MarkingEditor() override { processor.editorOpen = false; }
        TestPluginProcessor& processor;
    };
    // The caller owns the editor. Deleting it clears editorOpen, and the output is normal again.
    return new MarkingEditor(*this);
}

// Input and output are judged separately, so unequal counts such as 2 in and 32 out are accepted.
// Zero channels on either side are refused, which also keeps the modulo in processBlock away from
// zero.
bool TestPluginProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto inputs = layout.getMainInputChannels();
    const auto outputs = layout.getMainOutputChannels();
    // Refused or accepted at the whim of a pseudo-random sequence.
    if (fault == Fault::flakyLayouts && outputs >= 3 && ((layoutQuestions++ * 2654435761u) >> 7) % 3 == 0)
        return false;
    // Besides 1 to 32 channels, exactly 36 and 49 are taken; 33 or 48 are not.
    const auto takes = [](int channels)
    { return (channels >= 1 && channels <= maximumChannels) || channels == 36 || channels == widestBus; };
    return takes(inputs) && takes(outputs);
}

// Allocates all that processBlock needs, so that processing itself need not. The block size given
// here is the upper limit: processBlock answers a longer block with silence.
void TestPluginProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    preparedRate = sampleRate;
    inputCopy.setSize(juce::jmax(1, getTotalNumInputChannels()), juce::jmax(1, maximumBlockSize));
    // The extra slot makes the longest delay reachable, as a ring of n samples can look back n -
    // 1. At 48000 Hz the ring has 4801 samples and the longest delay is 4800.
    const auto delayLength = static_cast<int>(std::ceil(sampleRate * maximumDelayMilliseconds / 1000.0)) + 1;
    delayLines.setSize(juce::jmax(1, getTotalNumOutputChannels()), delayLength);
    // Resizing does not promise zeros, and old samples would sound as an echo after a new
    // preparation.
    delayLines.clear();
    delayWritePosition = 0;
    // Starts the late-parameter fault from the current gain, so that its first block is not scaled
    // by a stale one.
    previousGain = juce::Decibels::decibelsToGain(gainDecibels->get(), -1000.0f);
    setLatencySamples(fault == Fault::misreportedLatency ? 64 : 0);
}

void TestPluginProcessor::releaseResources()
{
    inputCopy.setSize(0, 0);
    delayLines.setSize(0, 0);
}

void TestPluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto inputs = getTotalNumInputChannels();
    const auto outputs = getTotalNumOutputChannels();
    const auto samples = buffer.getNumSamples();
    // Covers blocks that do not fit the prepared buffers, such as one after releaseResources.
    // Going on would read or write past their ends.
    if (inputs < 1 || samples > inputCopy.getNumSamples() || inputs > inputCopy.getNumChannels() ||
        outputs > delayLines.getNumChannels())
    {
        buffer.clear();
        return;
    }

    // Marker mode leaves before the rings are written, so gain, delay and the channel-swapping
    // faults do not touch the markers. The widest bus ends at 49 / 64, still below full scale.
    if (pluginMode.load() == channelMarkerMode)
    {
        for (int channel = 0; channel < outputs; ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), static_cast<float>(channel + 1) / 64.0f,
                                              samples);
        return;
    }

    // Input and output share one buffer, so writing an output destroys the input in that channel.
    // With 2 inputs and 4 outputs, output 2 needs input 0 after output 0 has replaced it.
    for (int channel = 0; channel < inputs; ++channel)
        inputCopy.copyFrom(channel, 0, buffer, channel, 0, samples);

    if (fault == Fault::allocatingProcess)
    {
        juce::AudioBuffer<float> scratch(outputs, samples);
        scratch.clear();
    }
    // Each block takes 0.1 % off the normalised gain: 0 dB is 0.8333 in the range, becomes 0.8325
    // and so about -0.06 dB.
    if (fault == Fault::audioWritesState)
        gainDecibels->setValueNotifyingHost(gainDecibels->convertTo0to1(gainDecibels->get()) * 0.999f);

    // The low limit of -1000 dB keeps the bottom of the range audible: -60 dB gives a factor of
    // 0.001, not zero.
    auto gain = juce::Decibels::decibelsToGain(gainDecibels->get(), -1000.0f);
    if (fault == Fault::lateParameter)
        std::swap(gain, previousGain);
    const auto shift = fault == Fault::swappedChannels && inputs >= 2 ? 1 : 0;
    // (Chosen by the fault, not by comparing the value: denormals-are-zero holds in here.)
    const auto fillsSilence = fault == Fault::denormalOutput || fault == Fault::noiseFloor;
    // 1.0e-40 lies below the smallest normal float, about 1.2e-38. It is stored as a constant and
    // not computed, so flushing to zero does not remove it.
    const auto floor = fault == Fault::denormalOutput ? 1.0e-40f : 1.0e-6f;
    const auto length = delayLines.getNumSamples();
    // 50 ms at 48000 Hz gives 2400 samples. The limit keeps the read position within one turn of
    // the ring.
    const auto delaySamples =
        juce::jlimit(0, length - 1, juce::roundToInt(delayMilliseconds->get() * preparedRate / 1000.0));

    for (int channel = 0; channel < outputs; ++channel)
    {
        // With more outputs than inputs the sources repeat. The shift turns stereo 0, 1 into 1, 0.
        auto sourceChannel = (channel + shift) % inputs;
        if (fault == Fault::swappedWideChannels && inputs > 41 && (channel == 40 || channel == 41))
            sourceChannel = 81 - channel;
        const auto* source = inputCopy.getReadPointer(sourceChannel);
        auto* ring = delayLines.getWritePointer(channel);
        auto* destination = buffer.getWritePointer(channel);
        // Every channel starts from the same position and advances its own copy; the shared one
        // moves once, after all channels.
        auto write = delayWritePosition;
        for (int i = 0; i < samples; ++i)
        {
            // Writing comes before reading, so a delay of zero returns the current sample. With a
            // ring of 4801, position 10 and a delay of 48, read is -38 and wraps to 4763.
            ring[write] = source[i];
            auto read = write - delaySamples;
            if (read < 0)
                read += length;
            destination[i] = gain * ring[read];
            if (fillsSilence && destination[i] == 0.0f)
                destination[i] = floor;
            if (editorOpen.load(std::memory_order_relaxed))
                destination[i] = std::numeric_limits<float>::quiet_NaN();
            if (++write == length)
                write = 0;
        }
    }
    delayWritePosition = (delayWritePosition + samples) % length;
}

void TestPluginProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    auto preset = std::make_unique<SerializedNode>();
    preset->setVersion(presetVersion);
    writeValue(*preset, "gain", static_cast<double>(gainDecibels->get()));
    // The delay is stored in seconds, 50 ms as 0.05; applyState multiplies by 1000 again.
    writeValue(*preset, "delay", static_cast<double>(delayMilliseconds->get()) / 1000.0);
    writeValue(*preset, "plugin_mode", pluginMode.load());
    writeValue(*preset, "input_format", inputFormat);
    writeValue(*preset, "output_format", outputFormat);

    SerializedNode root;
    root.writeChild(std::move(preset), "preset", 0);
    const auto bytes = root.toByteVector();
    destination.replaceAll(bytes.data(), bytes.size());
}

void TestPluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (fault == Fault::lateState && data != nullptr && sizeInBytes > 0)
    {
        // The bytes are copied because they are used after this call returns. A second state that
        // arrives before the update runs replaces the first, and only the last is applied.
        pendingState.replaceAll(data, static_cast<std::size_t>(sizeInBytes));
        triggerAsyncUpdate();
        return;
    }
    applyState(data, sizeInBytes);
}

void TestPluginProcessor::handleAsyncUpdate()
{
    applyState(pendingState.getData(), static_cast<int>(pendingState.getSize()));
}

// An unreadable state changes nothing. A readable one may lack entries, and those keep their
// present values.
void TestPluginProcessor::applyState(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1)
        return;
    const auto root = SerializedNode::parse(data, static_cast<std::size_t>(sizeInBytes));
    const auto preset = root.readChild("preset", 0);
    if (root.hasError() || preset == nullptr || preset->hasError())
        return;

    // The current values are the defaults for missing entries, already in the units of the state.
    auto gain = static_cast<double>(gainDecibels->get());
    auto delaySeconds = static_cast<double>(delayMilliseconds->get()) / 1000.0;
    readValue(*preset, "gain", gain);
    readValue(*preset, "delay", delaySeconds);
    auto mode = pluginMode.load();
    readValue(*preset, "plugin_mode", mode);
    pluginMode = mode;
    readValue(*preset, "input_format", inputFormat);
    readValue(*preset, "output_format", outputFormat);
    // NaN and infinity are skipped, so they do not reach the parameters. Assigning to a parameter
    // also tells the host about the change.
    if (std::isfinite(gain))
        *gainDecibels = static_cast<float>(gain);
    if (std::isfinite(delaySeconds))
        *delayMilliseconds = static_cast<float>(delaySeconds * 1000.0);
}
} // namespace bv::testplugin

// The framework's plug-in wrapper calls this for each new instance and owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new bv::testplugin::TestPluginProcessor();
}
