#include "bv/plugin/audio/BandLimitedRings.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio
{
int BandLimitedRings::levelFor(double semitones)
{
    if (!(semitones > 0.0))
        return -1;
    for (int level = 0; level < levelCount; ++level)
        if (semitones <= levelSemitones[static_cast<size_t>(level)])
            return level;
    return levelCount - 1;
}

void BandLimitedRings::prepare(int64_t sampleRate, int64_t blockSize_, int64_t maximumDelaySamples,
                               int64_t maximumGrainSamples)
{
    blockSize = std::max<int64_t>(blockSize_, 0);
    const auto rate = static_cast<double>(std::max<int64_t>(sampleRate, 1));
    const int64_t delay = std::max<int64_t>(maximumDelaySamples, 0);
    const int64_t grain = std::max<int64_t>(maximumGrainSamples, 0);
    int64_t longestPast = 0;
    double lowerRatio = 1.0;
    for (int k = 0; k < levelCount; ++k)
    {
        Level& level = levels[static_cast<size_t>(k)];
        const double ratio = std::exp2(levelSemitones[static_cast<size_t>(k)] / 12.0);
        // A millisecond at the lowest ratio the level serves: the delay a reader hears stays below it.
        const auto filterDelay = std::max<int64_t>(static_cast<int64_t>(std::floor(lowerRatio * rate / 1000.0)), 1);
        level.lowpass.design(0.5 / ratio, filterDelay, stopbandDecibels);
        longestPast = std::max(longestPast, 2 * filterDelay);
        lowerRatio = ratio;

        // A raised forward read reaches back by its delay, its input and the reader's lookahead of
        // eight output samples; a reverse read by its delay, its length and its input.
        const auto consumed = static_cast<int64_t>(std::ceil(ratio * static_cast<double>(grain)));
        const auto lookahead = static_cast<int64_t>(std::ceil(ratio * 8.0));
        constexpr int64_t margin = 8;
        level.forward.prepare(blockSize, delay + consumed + lookahead + margin);
        level.reverse.prepare(blockSize, delay + grain + consumed + margin);
    }
    historyLength = longestPast;
    input.resize(static_cast<size_t>(historyLength + blockSize), 0.0);
    filtered.resize(static_cast<size_t>(blockSize), 0.0);
    clear();
}

void BandLimitedRings::clear()
{
    std::fill(input.begin(), input.end(), 0.0);
    for (Level& level : levels)
    {
        level.forward.clear();
        level.reverse.clear();
    }
}

void BandLimitedRings::write(const double* samples, int64_t count)
{
    // In pieces of at most a block: the rings take no more at once.
    for (int64_t done = 0; done < count && blockSize > 0;)
    {
        const int64_t n = std::min(count - done, blockSize);
        double* fresh = input.data() + historyLength;
        std::copy(samples + done, samples + done + n, fresh);
        for (Level& level : levels)
        {
            level.lowpass.filter(fresh, filtered.data(), n);
            level.forward.write(filtered.data(), n);
            level.reverse.write(filtered.data(), n);
        }
        // Keep the newest past for the next block.
        std::copy(input.begin() + n, input.begin() + n + historyLength, input.begin());
        done += n;
    }
}
} // namespace bv::plugin::audio
