/*
 * Keeps running sums per channel as blocks of audio arrive and turns them into peak, RMS and
 * counts on request. levels() leaves the sums as they are, so a reading can be taken midway and
 * add() called again after it.
 */
#include "bv/host/ChannelLevels.h"

#include <cmath>
#include <cstdio>

namespace bv::host
{
ChannelLevels::ChannelLevels(int channels) : sums(static_cast<std::size_t>(std::max(0, channels))) {}

void ChannelLevels::add(const juce::AudioBuffer<float>& block, int start, int count)
{
    // Channels beyond the count given at construction are ignored, and a narrower block leaves the
    // remaining sums untouched.
    for (int channel = 0; channel < block.getNumChannels() && channel < static_cast<int>(sums.size()); ++channel)
    {
        auto& sum = sums[static_cast<std::size_t>(channel)];
        const auto* data = block.getReadPointer(channel, start);
        for (int i = 0; i < count; ++i)
        {
            const auto sample = static_cast<double>(data[i]);
            // A single NaN or infinity added to sumOfSquares would stay in it for good.
            if (!std::isfinite(sample))
            {
                ++sum.nonFinite;
                continue;
            }
            sum.peak = std::max(sum.peak, std::abs(sample));
            sum.overs += std::abs(sample) > 1.0 ? 1 : 0;
            sum.sumOfSquares += sample * sample;
            ++sum.finite;
        }
    }
}

std::vector<ChannelLevel> ChannelLevels::levels() const
{
    std::vector<ChannelLevel> result;
    // Samples 0.5 and -0.5 give squares of 0.5 over two finite samples, so an RMS of 0.5.
    for (const auto& sum : sums)
        result.push_back({sum.peak,
                          sum.finite > 0 ? std::sqrt(sum.sumOfSquares / static_cast<double>(sum.finite)) : 0.0,
                          sum.nonFinite, sum.overs});
    return result;
}

std::vector<ChannelLevel> ChannelLevels::measure(const juce::AudioBuffer<float>& samples)
{
    ChannelLevels levels(samples.getNumChannels());
    levels.add(samples, 0, samples.getNumSamples());
    return levels.levels();
}

std::string ChannelLevels::decibelText(double amplitude)
{
    // Negated so that NaN also gives "-inf".
    if (!(amplitude > 0.0))
        return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 20.0 * std::log10(amplitude));
    return text;
}
} // namespace bv::host
