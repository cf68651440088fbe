#include "bv/plugin/audio/VoiceInputHistory.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio
{
int VoiceInputHistory::levelFor(double semitones)
{
    if (!(semitones > 0.0))
        return -1;
    for (int level = 0; level < levelCount; ++level)
        if (semitones <= levelSemitones[static_cast<size_t>(level)])
            return level;
    return levelCount - 1;
}

void VoiceInputHistory::prepare(int64_t sampleRate, int64_t blockSize_, int64_t maximumDelaySamples,
                                int64_t maximumGrainSamples, const VoiceInputHistory* sameFilters,
                                MemoryPrefaulter* prefaulter)
{
    blockSize = std::max<int64_t>(blockSize_, 0);
    const auto rate = static_cast<double>(std::max<int64_t>(sampleRate, 1));
    const int64_t delay = std::max<int64_t>(maximumDelaySamples, 0);
    const auto grain = static_cast<double>(std::max<int64_t>(maximumGrainSamples, 0));
    const bool copyFilters = sameFilters != nullptr && sameFilters != this && sameFilters->designedRate == sampleRate;
    const bool keepFilters = designedRate == sampleRate;
    if (copyFilters)
        interpolator = sameFilters->interpolator;
    else if (!keepFilters)
        interpolator.design(sampleRate);
    const int64_t reach = interpolator.getReadReach();
    // The input a midpoint needs before the block it is written with.
    const int64_t midpointPast = 2 * interpolator.getReach() - 1;
    // The plans first: a ring's reach takes its reads' lookahead.
    plainPlan = {true, true, reach};
    for (int k = 0; k < levelCount; ++k)
    {
        const double stopbandEdge = 0.5 / std::exp2(levelSemitones[static_cast<size_t>(k)] / 12.0);
        const bool oversampled = stopbandEdge > 0.2;
        // Above a quarter of the rate the reads' own interpolation would be long; below it the midpoints
        // would double the level's memory for little work saved.
        levels[static_cast<size_t>(k)].plan = {oversampled, oversampled && stopbandEdge > 0.25,
                                               oversampled ? reach : 0};
    }
    // Beyond its delay, its length, its input and the lookahead, a read reaches the interpolation's reach
    // on either side, and the rounding of its input counts (each rounded up, and the spline's first input
    // one before the first it needs).
    constexpr int64_t rounding = 2;
    // A reverse read at a ratio r reaches back by its delay, its length and its input.
    const auto reverseReachAt = [&](double ratio, const ReadPlan& plan)
    {
        return delay + static_cast<int64_t>(std::ceil((1.0 + ratio) * grain)) + plan.lookaheadInputsUpTo(ratio) +
               2 * reach + rounding;
    };
    // A forward one unraised by its delay, its lead and what it falls behind: at most 3 / 4 of its
    // length, lowered as far as the top level raises (two octaves, the voices' limit).
    const double deepestRatio = std::exp2(-levelSemitones.back() / 12.0);
    const int64_t forwardReach = delay + static_cast<int64_t>(std::ceil((1.0 - deepestRatio) * grain)) +
                                 plainPlan.lookaheadInputsUpTo(1.0) + 2 * reach + rounding;

    // Every ring in one mapping, one after another, each on a cache line of its own.
    std::array<int64_t, 2 + 2 * levelCount> lengths{};
    lengths[0] = std::max(forwardReach, reverseReachAt(1.0, plainPlan));
    lengths[1] = lengths[0];
    for (int k = 0; k < levelCount; ++k)
    {
        const double ratio = std::exp2(levelSemitones[static_cast<size_t>(k)] / 12.0);
        const ReadPlan& plan = levels[static_cast<size_t>(k)].plan;
        lengths[static_cast<size_t>(2 + 2 * k)] = reverseReachAt(ratio, plan);
        lengths[static_cast<size_t>(3 + 2 * k)] = plan.storedMidpoints ? reverseReachAt(ratio, plan) : -1;
    }
    constexpr std::size_t ringAlignment = 64;
    std::array<std::size_t, lengths.size()> offsets{};
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < lengths.size(); ++r)
    {
        offsets[r] = bytes;
        if (lengths[r] >= 0)
        {
            const std::size_t sample = r == 0 ? sizeof(double) : sizeof(float);
            bytes += static_cast<std::size_t>(HistoryRing<float>::capacityFor(blockSize, lengths[r])) * sample;
            bytes = (bytes + ringAlignment - 1) / ringAlignment * ringAlignment;
        }
    }
    // The prefaulter reads the rings where they were: it stops before any of them moves.
    if (prefaulter != nullptr && (offsets != ringOffsets || lengths != ringLengths || blockSize != ringBlockSize))
        prefaulter->stop();
    std::byte* memory = mapping.resize(bytes, prefaulter) ? mapping.get() : nullptr;
    ringOffsets = offsets;
    ringLengths = lengths;
    ringBlockSize = blockSize;
    const auto at = [memory, &offsets](std::size_t r) { return memory != nullptr ? memory + offsets[r] : nullptr; };
    plain.prepareIn(blockSize, lengths[0], reinterpret_cast<double*>(at(0)));
    plainMidpoints.prepareIn(blockSize, lengths[1], reinterpret_cast<float*>(at(1)));

    int64_t longestPast = 0;
    double lowerRatio = 1.0;
    for (int k = 0; k < levelCount; ++k)
    {
        Level& level = levels[static_cast<size_t>(k)];
        const double ratio = std::exp2(levelSemitones[static_cast<size_t>(k)] / 12.0);
        level.ring.prepareIn(blockSize, lengths[static_cast<size_t>(2 + 2 * k)],
                             reinterpret_cast<float*>(at(static_cast<size_t>(2 + 2 * k))));
        const double stopbandEdge = 0.5 / ratio;
        if (level.plan.storedMidpoints)
        {
            level.midpoints.prepareIn(blockSize, lengths[static_cast<size_t>(3 + 2 * k)],
                                      reinterpret_cast<float*>(at(static_cast<size_t>(3 + 2 * k))));
            if (level.recent.size() != static_cast<size_t>(midpointPast + blockSize))
                level.recent = std::vector<float>(static_cast<size_t>(midpointPast + blockSize));
        }
        else
        {
            level.midpoints.release();
            level.recent = {};
        }
        if (copyFilters || keepFilters)
        {
            if (copyFilters)
            {
                const Level& designed = sameFilters->levels[static_cast<size_t>(k)];
                level.lowpass = designed.lowpass;
                level.delay = designed.delay;
            }
            longestPast = std::max(longestPast, 2 * level.delay);
            continue;
        }
        // What the lowest raise of the level keeps: its whole band up to the audible top.
        const double wantedPassband = std::min(audibleHertz / rate / lowerRatio, stopbandEdge * 0.999);
        const double transition = stopbandEdge - wantedPassband;
        // 2 D + 1 taps.
        const int64_t neededDelay = dsp::kaiserLength(stopbandDecibels, transition) / 2;
        // A millisecond at the lowest ratio the level serves, less the reader's reach.
        const int64_t timelyDelay = static_cast<int64_t>(std::floor(lowerRatio * rate / 1000.0)) - reach;
        level.delay = std::max<int64_t>(std::min(neededDelay, timelyDelay), 1);
        level.lowpass.design(stopbandEdge, level.delay, stopbandDecibels);
        longestPast = std::max(longestPast, 2 * level.delay);
        lowerRatio = ratio;
    }
    designedRate = sampleRate;
    historyLength = std::max(longestPast, midpointPast);
    // Exactly the sizes needed, so that a smaller prepare gives the rest back.
    if (input.size() != static_cast<size_t>(historyLength + blockSize))
        input = std::vector<float>(static_cast<size_t>(historyLength + blockSize));
    if (filtered.size() != static_cast<size_t>(blockSize))
        filtered = std::vector<float>(static_cast<size_t>(blockSize));
    if (newMidpoints.size() != static_cast<size_t>(blockSize))
        newMidpoints = std::vector<float>(static_cast<size_t>(blockSize));
    clear();
}

void VoiceInputHistory::release(MemoryPrefaulter* prefaulter)
{
    plain.release();
    plainMidpoints.release();
    for (Level& level : levels)
    {
        level.ring.release();
        level.midpoints.release();
        level.recent = {};
    }
    mapping.release(prefaulter);
    ringOffsets = {};
    ringLengths = {};
    ringBlockSize = -1;
    input = {};
    filtered = {};
    newMidpoints = {};
    for (Level& level : levels)
        level.lowpass = {};
    designedRate = 0;
    historyLength = 0;
    blockSize = 0;
}

void VoiceInputHistory::clear()
{
    // The midpoints after a clear see zeros before it, as those of a zero-filled history would.
    std::fill(input.begin(), input.end(), 0.0f);
    plain.clear();
    plainMidpoints.clear();
    for (Level& level : levels)
    {
        level.ring.clear();
        level.midpoints.clear();
        std::fill(level.recent.begin(), level.recent.end(), 0.0f);
    }
}

void VoiceInputHistory::write(const double* samples, int64_t count)
{
    // In pieces of at most a block: the rings take no more at once.
    for (int64_t done = 0; done < count && blockSize > 0;)
    {
        const int64_t n = std::min(count - done, blockSize);
        plain.write(samples + done, n);
        float* fresh = input.data() + historyLength;
        std::transform(samples + done, samples + done + n, fresh, [](double x) { return static_cast<float>(x); });
        const int64_t midpointPast = 2 * interpolator.getReach() - 1;
        writeMidpoints(fresh - midpointPast, n, plainMidpoints);
        for (Level& level : levels)
        {
            if (!level.plan.storedMidpoints)
            {
                level.lowpass.filter(fresh, filtered.data(), n);
                level.ring.write(filtered.data(), n);
                continue;
            }
            float* newest = level.recent.data() + midpointPast;
            level.lowpass.filter(fresh, newest, n);
            level.ring.write(newest, n);
            writeMidpoints(level.recent.data(), n, level.midpoints);
            std::copy(level.recent.begin() + n, level.recent.begin() + n + midpointPast, level.recent.begin());
        }
        // Keep the newest past for the next block.
        std::copy(input.begin() + n, input.begin() + n + historyLength, input.begin());
        done += n;
    }
}

void VoiceInputHistory::writeMidpoints(const float* recent, int64_t n, HistoryRing<float>& ring)
{
    // The block's n midpoints are those after the n samples that end H samples before its end: each
    // needs H samples on its either side.
    interpolator.midpoints(recent + interpolator.getReach() - 1, n, newMidpoints.data());
    ring.write(newMidpoints.data(), n);
}

std::size_t VoiceInputHistory::getBytes() const
{
    std::size_t bytes = plain.getBytes() + plainMidpoints.getBytes() +
                        (input.size() + filtered.size() + newMidpoints.size()) * sizeof(float);
    for (const Level& level : levels)
        bytes += level.ring.getBytes() + level.midpoints.getBytes() + level.recent.size() * sizeof(float);
    return bytes;
}

void VoiceInputHistory::appendRingStorage(std::vector<MemoryPrefaulter::Span>& spans) const
{
    const auto append = [&spans](MemoryPrefaulter::Span span)
    {
        if (span.bytes > 0)
            spans.push_back(span);
    };
    append(plain.storageSpan());
    append(plainMidpoints.storageSpan());
    for (const Level& level : levels)
    {
        append(level.ring.storageSpan());
        append(level.midpoints.storageSpan());
    }
}
} // namespace bv::plugin::audio
