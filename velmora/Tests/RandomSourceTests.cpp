/*
 * Checks the random draws behind the grains: the exact number sequence for the default seed and
 * after a reseed, and the range of each draw, with a stub supplying the current settings.
 */
#include "bv/velmora/audio/RandomSource.h"

#include <gtest/gtest.h>

#include <cmath>

using bv::velmora::audio::RandomSource;
using bv::velmora::audio::RandomSourceValues;

namespace
{
// Fixed settings in the units of the interface; the draws come back in seconds and as a linear
// gain, so 500 ms is an upper limit of 0.5.
struct Values : RandomSourceValues
{
    bool basic = false;
    bool isBasicMode() const override { return basic; }
    double currentDelayMilliseconds() const override { return 500.0; }
    double currentDynamicRangeDecibels() const override { return 20.0; }
    double currentDetuneSemitones() const override { return 2.0; }
    double currentGrainSizeMilliseconds() const override { return 400.0; }
};
} // namespace

TEST(RandomSource, UniformIsTheCanonicalConversionOfTwoTwisterOutputs)
{
    // The first two outputs of mt19937 with its default seed 5489 are 3499211612 and 581869302.
    RandomSource source;
    // The second output is the high half: (3499211612 + 581869302 * 2^32) / 2^64 gives this value.
    EXPECT_DOUBLE_EQ(source.uniform(), 0.1354770042967805);
    // After a reseed the stored seed gives the same sequence again.
    source.reseed();
    const double first = source.uniform();
    const double second = source.uniform();
    source.reseed();
    EXPECT_EQ(source.uniform(), first);
    EXPECT_EQ(source.uniform(), second);
}

TEST(RandomSource, DrawsStayInTheirRanges)
{
    Values values;
    RandomSource source(&values);
    for (int i = 0; i < 2000; ++i)
    {
        // Both modes alternate on one source. The gain floor is 10^(-6 / 20), about 0.501, in
        // basic mode, and 10^(-20 / 20) = 0.1 otherwise.
        values.basic = (i % 2) == 0;
        const double delay = source.drawDelay();
        EXPECT_GE(delay, 0.0);
        EXPECT_LT(delay, values.basic ? 0.1 : 0.5);
        const double gain = source.drawGain();
        EXPECT_GT(gain, values.basic ? std::pow(10.0, -6.0 / 20.0) : 0.1);
        EXPECT_LE(gain, 1.0);
        const double detune = source.drawDetune();
        EXPECT_GT(detune, -2.0);
        EXPECT_LE(detune, 2.0);
        const double length = source.drawGrainLength();
        EXPECT_GE(length, values.basic ? 0.15 : 0.3);
        EXPECT_LT(length, values.basic ? 0.2 : 0.4);
        const auto direction = source.drawDirection();
        EXPECT_NEAR(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z, 1.0, 1e-12);
    }
}
