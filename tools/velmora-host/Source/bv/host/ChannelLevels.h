#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bv::host
{
// Peak and RMS level of one channel, as linear amplitudes, how many of its samples were not finite
// (left out of both levels), and how many lie beyond full scale (a magnitude above 1).
struct ChannelLevel
{
    double peak = 0.0;
    double rms = 0.0;
    std::int64_t nonFiniteSamples = 0;
    std::int64_t overs = 0;
};

// Levels gathered block by block. One thread.
class ChannelLevels
{
public:
    explicit ChannelLevels(int channels);

    void add(const juce::AudioBuffer<float>& block, int start, int count);
    std::vector<ChannelLevel> levels() const;

    static std::vector<ChannelLevel> measure(const juce::AudioBuffer<float>& samples);

    // "-6.02" for 0.5, "-inf" for 0.
    static std::string decibelText(double amplitude);

private:
    struct Sums
    {
        double peak = 0.0;
        double sumOfSquares = 0.0;
        std::int64_t finite = 0;
        std::int64_t nonFinite = 0;
        std::int64_t overs = 0;
    };
    std::vector<Sums> sums;
};
} // namespace bv::host
