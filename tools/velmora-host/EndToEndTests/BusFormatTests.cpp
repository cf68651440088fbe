// The formats follow the buses a host arranges, through VST3 as a DAW hands them over: a bus pair
// that names its speakers passes the dry input through unchanged, channel by channel, whatever
// formats the instance held before; a stereo bus renders both of its channels with the settings a
// new instance has.
#include "EndToEndSupport.h"

#include "bv/host/HostedPlugin.h"
#include "bv/host/MessagePump.h"
#include "bv/plugin/wrapper/JuceProcessor.h"

#include <cmath>
#include <iomanip>
#include <iostream>

namespace bv::host
{
namespace bus_format_tests
{
namespace
{
using Set = juce::AudioChannelSet;
using Layout = juce::AudioPluginInstance::BusesLayout;
constexpr double rate = 48000.0;
constexpr int block = 512;

Layout layoutOf(const Set& input, const Set& output)
{
    Layout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

// A tone of its own on each of the first `channels` channels (the rest silent), from `first` on.
void fillTones(juce::AudioBuffer<float>& buffer, std::int64_t first, int channels)
{
    buffer.clear();
    for (int channel = 0; channel < std::min(channels, buffer.getNumChannels()); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(
                channel, i,
                static_cast<float>(0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * channel) *
                                                   static_cast<double>(first + i) / rate)));
}

struct Rendered
{
    double largestDifferenceDb = 0.0; // output against input, every channel, after the pre-roll
    std::vector<double> outputRms;    // per output channel, after the pre-roll
};

// `blocks` blocks of tones on the input channels given, through the instance on its current layout;
// what the last quarter gives.
Rendered run(juce::AudioPluginInstance& instance, int toneChannels, int blocks)
{
    instance.prepareToPlay(rate, block);
    const auto inputs = instance.getTotalNumInputChannels();
    const auto outputs = instance.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer(std::max(inputs, outputs), block);
    juce::AudioBuffer<float> input(buffer.getNumChannels(), block);
    double largest = 0.0;
    std::vector<double> energy(static_cast<std::size_t>(outputs), 0.0);
    int measured = 0;
    for (int index = 0; index < blocks; ++index)
    {
        fillTones(buffer, static_cast<std::int64_t>(index) * block, std::min(toneChannels, inputs));
        input.makeCopyOf(buffer, true);
        juce::MidiBuffer midi;
        instance.processBlock(buffer, midi);
        if (index < blocks * 3 / 4)
            continue;
        ++measured;
        for (int channel = 0; channel < outputs; ++channel)
            for (int i = 0; i < block; ++i)
            {
                const auto out = static_cast<double>(buffer.getSample(channel, i));
                const auto in = channel < inputs ? static_cast<double>(input.getSample(channel, i)) : 0.0;
                largest = std::max(largest, std::abs(out - in));
                energy[static_cast<std::size_t>(channel)] += out * out;
            }
    }
    instance.releaseResources();
    Rendered rendered;
    rendered.largestDifferenceDb = juce::Decibels::gainToDecibels(largest, -400.0);
    for (const auto sum : energy)
        rendered.outputRms.push_back(std::sqrt(sum / (static_cast<double>(measured) * block)));
    return rendered;
}

struct NamedPair
{
    const char* name;
    Set bus;
};

// Each named bus pair after the instance was set to another layout first (a mono one, a layout of
// the same width and other speakers, and a wider one): the voices silenced, the output is the
// input, channel for channel, within -120 dB.
TEST(BusFormat, ANamedBusPairPassesTheDryInputUnchangedWhateverCameBefore)
{
    const std::vector<NamedPair> pairs{
        {"LCRS", Set::createLCRS()},
        {"Quad", Set::quadraphonic()},
        {"5.0.4", plugin::wrapper::JuceProcessor::toAudioChannelSet(plugin::audio::render::RenderFormat::M5_0_4)},
        {"5.1.4", Set::create5point1point4()},
        {"7.0.2", Set::create7point0point2()},
        {"7.1.4", Set::create7point1point4()},
        {"1st Order Ambisonics", Set::ambisonic(1)},
        {"3rd Order Ambisonics", Set::ambisonic(3)},
    };
    const std::vector<std::pair<const char*, Set>> before{{"mono", Set::mono()},
                                                          {"Quad", Set::quadraphonic()},
                                                          {"LCRS", Set::createLCRS()},
                                                          {"7.1.4", Set::create7point1point4()}};
    auto hosted = HostedPlugin::load(test::velmoraBundle(), rate, block);
    auto& instance = hosted->getInstance();
    auto* voices = parameterNamed(instance, "Voices");
    ASSERT_NE(voices, nullptr);
    voices->setValueNotifyingHost(0.0f);
    std::cout << "  bus pair               after        largest difference\n";
    for (const auto& pair : pairs)
        for (const auto& [earlierName, earlier] : before)
        {
            if (earlier == pair.bus)
                continue;
            ASSERT_TRUE(instance.setBusesLayout(layoutOf(earlier, earlier))) << earlierName;
            run(instance, earlier.size(), 4);
            ASSERT_TRUE(instance.setBusesLayout(layoutOf(pair.bus, pair.bus))) << pair.name;
            // Long enough for the voices' gain and the format fade to settle.
            const auto rendered = run(instance, pair.bus.size(), 240);
            EXPECT_LT(rendered.largestDifferenceDb, -120.0) << pair.name << " after " << earlierName;
            std::cout << "  " << std::left << std::setw(22) << pair.name << " " << std::setw(12) << earlierName << " "
                      << rendered.largestDifferenceDb << " dB\n";
        }
}

// What a DAW's stereo track does with a new instance (Ardour's case): the default settings render
// each of the two input channels, not only the first. A tone on the right channel alone is heard,
// and with the voices silenced the output is the input.
TEST(BusFormat, AStereoBusWithTheDefaultSettingsRendersBothOfItsChannels)
{
    auto hosted = HostedPlugin::load(test::velmoraBundle(), rate, block);
    auto& instance = hosted->getInstance();
    ASSERT_TRUE(instance.setBusesLayout(layoutOf(Set::stereo(), Set::stereo())));

    // The right channel alone: the tones start on channel 1.
    instance.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    double rightOnly = 0.0;
    for (int index = 0; index < 200; ++index)
    {
        fillTones(buffer, static_cast<std::int64_t>(index) * block, 2);
        buffer.clear(0, 0, block);
        juce::MidiBuffer midi;
        instance.processBlock(buffer, midi);
        if (index >= 100)
            for (int channel = 0; channel < 2; ++channel)
                rightOnly = std::max(rightOnly, static_cast<double>(buffer.getMagnitude(channel, 0, block)));
    }
    instance.releaseResources();
    EXPECT_GT(juce::Decibels::gainToDecibels(rightOnly, -400.0), -20.0)
        << "a tone on the right input channel alone is not heard";

    auto* voices = parameterNamed(instance, "Voices");
    ASSERT_NE(voices, nullptr);
    voices->setValueNotifyingHost(0.0f);
    const auto dry = run(instance, 2, 240);
    EXPECT_LT(dry.largestDifferenceDb, -120.0);
    std::cout << "  stereo bus, default settings: right channel alone peaks at "
              << juce::Decibels::gainToDecibels(rightOnly, -400.0) << " dBFS; dry pass largest difference "
              << dry.largestDifferenceDb << " dB\n";
}
} // namespace
} // namespace bus_format_tests
} // namespace bv::host
