#include "TestPluginProcessor.h"

#include "bv/core/io/SerializedNode.h"

#include <cmath>
#include <memory>

namespace bv::testplugin
{
namespace
{
using bv::core::io::SerializedNode;

constexpr std::uint64_t presetVersion = 1;

juce::String gainText(float decibels, int)
{
    return juce::String(decibels, 1) + " dB";
}

juce::String delayText(float milliseconds, int)
{
    return juce::String(juce::roundToInt(milliseconds));
}

template <typename Value> void writeValue(SerializedNode& node, const char* key, Value value)
{
    node.write(&value, sizeof(value), key, 0);
}

// Leaves target unchanged when the entry is missing or has another size.
template <typename Value> void readValue(const SerializedNode& node, const char* key, Value& target)
{
    Value value{};
    if (node.read(&value, key, 0, sizeof(value)) == static_cast<std::int64_t>(sizeof(value)))
        target = value;
}
} // namespace

TestPluginProcessor::TestPluginProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    auto gain = std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{"gain", 1}, "Gain", juce::NormalisableRange<float>(-60.0f, 12.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction(gainText).withValueFromStringFunction(
            [](const juce::String& text) { return text.retainCharacters("+-.0123456789").getFloatValue(); }));
    auto delay = std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{"delay", 1}, "Delay", juce::NormalisableRange<float>(0.0f, maximumDelayMilliseconds, 1.0f),
        0.0f, juce::AudioParameterFloatAttributes().withLabel("ms").withStringFromValueFunction(delayText));
    gainDecibels = gain.get();
    delayMilliseconds = delay.get();
    addParameter(gain.release());
    addParameter(delay.release());
}

bool TestPluginProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto inputs = layout.getMainInputChannels();
    const auto outputs = layout.getMainOutputChannels();
    return inputs >= 1 && inputs <= maximumChannels && outputs >= 1 && outputs <= maximumChannels;
}

void TestPluginProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    preparedRate = sampleRate;
    inputCopy.setSize(juce::jmax(1, getTotalNumInputChannels()), juce::jmax(1, maximumBlockSize));
    const auto delayLength = static_cast<int>(std::ceil(sampleRate * maximumDelayMilliseconds / 1000.0)) + 1;
    delayLines.setSize(juce::jmax(1, getTotalNumOutputChannels()), delayLength);
    delayLines.clear();
    delayWritePosition = 0;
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
    if (inputs < 1 || samples > inputCopy.getNumSamples() || inputs > inputCopy.getNumChannels() ||
        outputs > delayLines.getNumChannels())
    {
        buffer.clear();
        return;
    }

    if (pluginMode.load() == channelMarkerMode)
    {
        for (int channel = 0; channel < outputs; ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), static_cast<float>(channel + 1) / 64.0f,
                                              samples);
        return;
    }

    for (int channel = 0; channel < inputs; ++channel)
        inputCopy.copyFrom(channel, 0, buffer, channel, 0, samples);

    const auto gain = juce::Decibels::decibelsToGain(gainDecibels->get(), -1000.0f);
    const auto length = delayLines.getNumSamples();
    const auto delaySamples =
        juce::jlimit(0, length - 1, juce::roundToInt(delayMilliseconds->get() * preparedRate / 1000.0));

    for (int channel = 0; channel < outputs; ++channel)
    {
        const auto* source = inputCopy.getReadPointer(channel % inputs);
        auto* ring = delayLines.getWritePointer(channel);
        auto* destination = buffer.getWritePointer(channel);
        auto write = delayWritePosition;
        for (int i = 0; i < samples; ++i)
        {
            ring[write] = source[i];
            auto read = write - delaySamples;
            if (read < 0)
                read += length;
            destination[i] = gain * ring[read];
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
    if (data == nullptr || sizeInBytes < 1)
        return;
    const auto root = SerializedNode::parse(data, static_cast<std::size_t>(sizeInBytes));
    const auto preset = root.readChild("preset", 0);
    if (root.hasError() || preset == nullptr || preset->hasError())
        return;

    auto gain = static_cast<double>(gainDecibels->get());
    auto delaySeconds = static_cast<double>(delayMilliseconds->get()) / 1000.0;
    readValue(*preset, "gain", gain);
    readValue(*preset, "delay", delaySeconds);
    auto mode = pluginMode.load();
    readValue(*preset, "plugin_mode", mode);
    pluginMode = mode;
    readValue(*preset, "input_format", inputFormat);
    readValue(*preset, "output_format", outputFormat);
    if (std::isfinite(gain))
        *gainDecibels = static_cast<float>(gain);
    if (std::isfinite(delaySeconds))
        *delayMilliseconds = static_cast<float>(delaySeconds * 1000.0);
}
} // namespace bv::testplugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new bv::testplugin::TestPluginProcessor();
}
