/*
 * Backs each check with repeatable random draws, fresh plug-in instances and a record of its
 * failures, and holds the parameter and signal helpers that checks share. A context seeds its
 * generator once, at construction, and each later draw advances it, so adding or reordering draws
 * inside a check changes what follows for the same seed. Failures collect in the context while
 * messages go straight to standard output.
 */
#include "bv/conform/ConformanceRun.h"

#include <iostream>

namespace bv::conform
{
namespace
{
std::uint64_t mix(std::uint64_t seed, const std::string& name)
{
    // FNV-1a over the name, then folded with the seed.
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto character : name)
        hash = (hash ^ static_cast<unsigned char>(character)) * 1099511628211ull;
    // The multiplier is odd, so different seeds stay different for the same name; seed 0 leaves
    // the name's hash as it is.
    return hash ^ (seed * 0x9E3779B97F4A7C15ull);
}
} // namespace

// The options are held by reference and must outlive the context.
CheckContext::CheckContext(const RunOptions& options, const std::string& checkName)
    : runOptions(options), name(checkName), generator(mix(options.seed, checkName))
{
}

float CheckContext::uniform(float low, float high)
{
    return std::uniform_real_distribution<float>(low, high)(generator);
}

int CheckContext::uniformInt(int low, int high)
{
    // Both ends can be drawn, so low must not exceed high.
    return std::uniform_int_distribution<int>(low, high)(generator);
}

std::unique_ptr<host::HostedPlugin> CheckContext::load(double sampleRate, int blockSize) const
{
    return host::HostedPlugin::load(runOptions.bundle, sampleRate, blockSize);
}

// Records and returns without throwing, so a check that cannot go on must return by itself.
void CheckContext::fail(const std::string& message)
{
    failed.push_back(message);
    std::cout << "  FAIL " << name << ": " << message << std::endl;
}

void CheckContext::note(const std::string& message)
{
    std::cout << "  " << name << ": " << message << std::endl;
}

namespace support
{
void process(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name)
{
    // The match is exact, and where names repeat the first parameter wins.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

bool applySettings(juce::AudioPluginInstance& instance, const std::vector<std::pair<juce::String, float>>& settings,
                   juce::String& missing)
{
    // Settings ahead of a missing name stay applied; nothing is rolled back.
    for (const auto& [name, value] : settings)
    {
        auto* parameter = findParameter(instance, name);
        if (parameter == nullptr)
        {
            missing = name;
            return false;
        }
        parameter->setValueNotifyingHost(value);
    }
    return true;
}

std::vector<juce::AudioProcessorParameter*> plainParameters(juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    // With no bypass parameter this is null, which matches nothing, so the whole list is returned.
    const auto* bypass = instance.getBypassParameter();
    for (auto* parameter : instance.getParameters())
        if (parameter != bypass)
            parameters.push_back(parameter);
    return parameters;
}

juce::MemoryBlock state(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation(block);
    return block;
}

void fillTones(juce::AudioBuffer<float>& buffer, std::int64_t firstSample, double sampleRate, int channels)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer(channel);
        if (channel >= channels)
        {
            juce::FloatVectorOperations::clear(samples, buffer.getNumSamples());
            continue;
        }
        // Four channels span an octave: channel 0 is 220 Hz, channel 4 is 440 Hz. Phase comes from
        // the absolute sample position, so a block starting at 512 continues the one before
        // without a jump.
        const auto frequency = 220.0 * std::pow(2.0, channel / 4.0);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = static_cast<float>(
                0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * frequency *
                                static_cast<double>(firstSample + i) / sampleRate));
    }
}

std::string describe(const juce::AudioPluginInstance::BusesLayout& layout)
{
    return layout.getMainInputChannelSet().getDescription().toStdString() + " -> " +
           layout.getMainOutputChannelSet().getDescription().toStdString();
}
} // namespace support
} // namespace bv::conform
