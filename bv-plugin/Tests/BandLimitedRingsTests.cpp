#include "bv/plugin/audio/BandLimitedRings.h"
#include "bv/test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using bv::plugin::audio::BandLimitedRings;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int64_t blockSize = 128;

struct Copies
{
    BandLimitedRings rings;
    int64_t written = 0;

    explicit Copies(int64_t rate) { rings.prepare(rate, blockSize, rate / 10, rate / 5); }

    template <typename Signal> void play(int64_t samples, Signal signal)
    {
        std::vector<double> block(blockSize);
        for (int64_t done = 0; done < samples; done += blockSize)
        {
            for (int64_t j = 0; j < blockSize; ++j)
                block[static_cast<size_t>(j)] = signal(written + j);
            rings.write(block.data(), blockSize);
            written += blockSize;
        }
    }

    // The newest count samples of a level, oldest first.
    std::vector<double> newest(int level, int64_t count) const
    {
        const auto view = rings.forward(level).readPointer(blockSize - count, count);
        return {view.data, view.data + view.size};
    }
};

// The amplitude of a sine of frequency f (cycles per sample) in x, by correlation (x holds whole
// periods to a good approximation over many thousand samples).
double amplitudeAt(const std::vector<double>& x, double f)
{
    double c = 0.0;
    double s = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        c += x[i] * std::cos(2.0 * pi * f * static_cast<double>(i));
        s += x[i] * std::sin(2.0 * pi * f * static_cast<double>(i));
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(x.size());
}
} // namespace

// What a read at the level's top ratio would fold (everything above Nyquist / ratio) is 70 dB down; a
// tone well inside the band passes unchanged. Table over the rates and levels.
TEST(BandLimitedRings, EachLevelStopsWhatItsRatioWouldFoldAndPassesItsBand)
{
    for (const int64_t rate : {44100, 48000, 96000})
        for (int level = 0; level < BandLimitedRings::levelCount; ++level)
        {
            const double ratio = std::exp2(BandLimitedRings::levelSemitones[static_cast<size_t>(level)] / 12.0);
            const double edge = 0.5 / ratio;
            struct Tone
            {
                double frequency;
                double lowestGain;
                double highestGain;
            };
            // The passband to 60 % of the edge, the edge itself, and the top of the band.
            for (const Tone tone : {Tone{0.6 * edge, 0.999, 1.001}, Tone{edge, 0.0, 3.2e-4}, Tone{0.49, 0.0, 3.2e-4}})
            {
                Copies copies(rate);
                copies.play(16384,
                            [&](int64_t t) { return std::sin(2.0 * pi * tone.frequency * static_cast<double>(t)); });
                const double gain = amplitudeAt(copies.newest(level, 8192), tone.frequency);
                EXPECT_GE(gain, tone.lowestGain) << rate << " Hz, level " << level << ", " << tone.frequency;
                EXPECT_LE(gain, tone.highestGain) << rate << " Hz, level " << level << ", " << tone.frequency;
            }
        }
}

// A level's copy runs late by its filter's delay, which a grain raised beyond the level below hears
// divided by its ratio: never more than a millisecond.
TEST(BandLimitedRings, ARaisedReadHearsTheCopyAtMostAMillisecondLate)
{
    for (const int64_t rate : {44100, 48000, 96000})
    {
        Copies copies(rate);
        copies.play(16 * blockSize, [](int64_t t) { return t == 0 ? 1.0 : 0.0; });
        double lowestRatio = 1.0;
        for (int level = 0; level < BandLimitedRings::levelCount; ++level)
        {
            const auto response = copies.newest(level, copies.written);
            const auto peak = std::max_element(response.begin(), response.end()) - response.begin();
            // Linear phase: symmetric about its peak.
            for (int64_t i = 1; i < peak; ++i)
                ASSERT_NEAR(response[static_cast<size_t>(peak - i)], response[static_cast<size_t>(peak + i)], 1e-15);
            EXPECT_LE(static_cast<double>(peak) / lowestRatio, 0.001 * static_cast<double>(rate))
                << rate << " Hz, level " << level;
            lowestRatio = std::exp2(BandLimitedRings::levelSemitones[static_cast<size_t>(level)] / 12.0);
        }
    }
}

// Like the plain rings: after a clear, everything before the new input reads as zeros, forwards and
// backwards, and the reverse copy holds the forward copy's samples newest first.
TEST(BandLimitedRings, AClearedCopyReadsZerosBeforeItsNewInputInBothDirections)
{
    Copies copies(48000);
    const auto noise = [](int64_t t)
    { return static_cast<double>((static_cast<uint64_t>(t) * 2654435761u) % 2001u) / 1000.0 - 1.0; };
    copies.play(48000, noise);
    copies.rings.clear();
    copies.play(2 * blockSize, noise);
    constexpr int64_t span = 4 * blockSize;
    for (int level = 0; level < BandLimitedRings::levelCount; ++level)
    {
        const auto forward = copies.newest(level, span);
        const auto backward = copies.rings.reverse(level).readPointer(-blockSize, span);
        ASSERT_EQ(backward.size, span);
        for (int64_t i = 0; i < span; ++i)
        {
            if (i < span - 2 * blockSize)
            {
                ASSERT_EQ(forward[static_cast<size_t>(i)], 0.0) << level << ", " << i;
            }
            ASSERT_EQ(backward[span - 1 - i], forward[static_cast<size_t>(i)]) << level << ", " << i;
        }
        EXPECT_NE(forward.back(), 0.0);
    }
}

TEST(BandLimitedRings, APrepareThatDoesNotGrowTakesNoMemory)
{
    BandLimitedRings rings;
    rings.prepare(96000, 512, 96000, 96000);
    bv::test::AllocationCounter allocations;
    rings.prepare(48000, 256, 48000, 48000);
    rings.prepare(96000, 512, 96000, 96000);
    EXPECT_EQ(allocations.count(), 0u);
}
