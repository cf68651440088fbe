#pragma once

#include "bv/test/MessageLoop.h"
#include "bv/test/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bv::velmora::testing
{
// A home folder per test, so that the processors' settings, presets and default preset are the
// test's own and start from nothing.
class ProcessorHomeTest : public ::testing::Test
{
protected:
    bv::test::TemporaryHome home{"velmora"};
};

// Noise of a fixed seed on every channel, then one block through the processor; answers the block
// the processor gave back.
inline juce::AudioBuffer<float> processNoise(juce::AudioProcessor& processor, int channels, int samples,
                                             std::minstd_rand& random, float level = 0.5f)
{
    std::uniform_real_distribution<float> noise(-level, level);
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int channel = 0; channel < channels; ++channel)
        for (int sample = 0; sample < samples; ++sample)
            buffer.setSample(channel, sample, noise(random));
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    return buffer;
}

inline juce::AudioBuffer<float> processSilence(juce::AudioProcessor& processor, int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    return buffer;
}

inline bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            if (!std::isfinite(buffer.getSample(channel, sample)))
                return false;
    return true;
}

inline std::vector<uint8_t> stateOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(bytes, bytes + block.getSize());
}

inline void setStateOf(juce::AudioProcessor& processor, const std::vector<uint8_t>& bytes)
{
    processor.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
}

// Long enough for every glide (0.4 s) to end; formats, from a host state too, apply at once.
inline void waitForGlidesAndFormats()
{
    bv::test::runMessageLoop(std::chrono::milliseconds(700));
}
} // namespace bv::velmora::testing
