/*
 * Tests a rational-rate resampler against worked design numbers, a direct convolution and signals
 * with a known result. prepare fixes the up and down factors and the filter for a pair of rates;
 * resample then filters one block on its own, with zeros taken beyond its ends and the filter
 * centred so that the output isn't delayed. Several tests read the filter back through getBranch,
 * to check its gain or to rebuild the expected output independently. The rest cover empty,
 * unprepared and negative input and rates with no small common ratio.
 */
#include "bv/plugin/audio/render/binaural/PolyphaseResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace polyphase_resampler_tests
{

namespace
{
using bv::plugin::audio::render::besselI0;
using bv::plugin::audio::render::PolyphaseResampler;

constexpr double pi = 3.14159265358979323846;

// The expected design for a 96000 Hz input. For 44100 the common divisor is 300, giving up 147 and
// down 320. The half length is 64 * 320 / 147 = 139.3, rounded up to 140; when the rate rises it
// stays at 64. Taps are 2 * 147 * 140 + 1 = 41161, a branch holds 2 * 140 + 1 = 281, and 512
// inputs give 512 * 147 / 320 = 235.2, rounded up to 236 outputs.
struct DesignCase
{
    std::int64_t hostRate;
    std::int64_t up, down, taps, tapsPerBranch, half, outputLength;
};

class ResamplerDesign : public testing::TestWithParam<DesignCase>
{
};

TEST_P(ResamplerDesign, MatchesTheWorkedNumbersForTheSetRate)
{
    const DesignCase& expected = GetParam();
    PolyphaseResampler resampler(9.0, 64);
    resampler.prepare(96000, expected.hostRate);
    EXPECT_EQ(resampler.getUpFactor(), expected.up);
    EXPECT_EQ(resampler.getDownFactor(), expected.down);
    EXPECT_EQ(resampler.getTapCount(), expected.taps);
    EXPECT_EQ(resampler.getTapsPerBranch(), expected.tapsPerBranch);
    EXPECT_EQ(resampler.getBranchHalfLength(), expected.half);

    std::vector<double> input(512, 0.25), output;
    resampler.resample(input.data(), 512, output);
    EXPECT_EQ(static_cast<std::int64_t>(output.size()), expected.outputLength);

    // Raising the rate by up puts up - 1 zeros between input samples, so the taps must sum to up,
    // about one for each branch, for a constant to keep its level.
    double tapSum = 0.0;
    for (std::int64_t b = 0; b < expected.up; ++b)
        for (std::int64_t k = 0; k < expected.tapsPerBranch; ++k)
            tapSum += resampler.getBranch(b)[k];
    EXPECT_NEAR(tapSum, static_cast<double>(expected.up), 1e-9 * static_cast<double>(expected.up));
}

INSTANTIATE_TEST_SUITE_P(SetRateToHostRates, ResamplerDesign,
                         testing::Values(DesignCase{44100, 147, 320, 41161, 281, 140, 236},
                                         DesignCase{48000, 1, 2, 257, 257, 128, 256},
                                         DesignCase{88200, 147, 160, 20581, 141, 70, 471},
                                         DesignCase{176400, 147, 80, 18817, 129, 64, 941},
                                         DesignCase{192000, 2, 1, 257, 129, 64, 1024}));

TEST(BesselI0, UsesTheSeriesBelowAndTheAsymptoticFormFromThreePointSevenFive)
{
    EXPECT_EQ(besselI0(0.0), 1.0);
    // Just below 3.75, t = 1: one plus the sum of the coefficients.
    EXPECT_NEAR(besselI0(std::nextafter(3.75, 0.0)), 9.1189458, 1e-6);
    // At 3.75, y = 1: e^3.75 / sqrt(3.75) times the sum of the nine coefficients.
    EXPECT_NEAR(besselI0(3.75), std::exp(3.75) / std::sqrt(3.75) * 0.4152943, 1e-9);
    // The function is even, so a negative argument must give the value at 2; an implementation
    // that picked its form by the signed value would have to handle this too.
    EXPECT_NEAR(besselI0(-2.0), 2.2795853, 1e-6);
    EXPECT_NEAR(besselI0(9.0), 1093.5883545, 1e-3);
}

// y[j] = sum over n of x[n] * p[c + j M - n L], the prototype p read back from the branches.
std::vector<double> referenceResample(const PolyphaseResampler& resampler, const std::vector<double>& x,
                                      std::int64_t outputCount)
{
    const std::int64_t up = resampler.getUpFactor(), down = resampler.getDownFactor();
    const std::int64_t perBranch = resampler.getTapsPerBranch();
    const std::int64_t taps = resampler.getTapCount(), centre = (taps - 1) / 2;
    // Undoes the branch layout: tap k sits in branch k % up, stored backwards. With up 2 and 129
    // taps a branch, tap 0 is branch 0's last entry and tap 256 its first. Outside the prototype
    // the tap is zero, which lets the loops below run over the whole input without limits of their
    // own.
    auto tap = [&](std::int64_t k) -> double
    {
        if (k < 0 || k >= taps)
            return 0.0;
        return resampler.getBranch(k % up)[perBranch - 1 - k / up];
    };
    std::vector<double> y(static_cast<std::size_t>(outputCount), 0.0);
    for (std::int64_t j = 0; j < outputCount; ++j)
        for (std::int64_t n = 0; n < static_cast<std::int64_t>(x.size()); ++n)
            y[static_cast<std::size_t>(j)] += x[static_cast<std::size_t>(n)] * tap(centre + j * down - n * up);
    return y;
}

TEST(PolyphaseResampler, EveryOutputIsTheFilteredSumOfTheWholeBlock)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    for (const std::int64_t hostRate : {44100, 48000, 192000})
    {
        PolyphaseResampler resampler(9.0, 64);
        resampler.prepare(96000, hostRate);
        std::vector<double> input(300);
        for (auto& value : input)
            value = sample(random);
        std::vector<double> output;
        resampler.resample(input.data(), static_cast<std::int64_t>(input.size()), output);
        const auto expected = referenceResample(resampler, input, static_cast<std::int64_t>(output.size()));
        ASSERT_EQ(output.size(), expected.size());
        for (std::size_t j = 0; j < output.size(); ++j)
            ASSERT_NEAR(output[j], expected[j], 1e-12) << "rate " << hostRate << " output " << j;
    }
}

TEST(PolyphaseResampler, KeepsDcAndTheFrequencyOfASine)
{
    for (const std::int64_t hostRate : {44100, 48000, 192000})
    {
        PolyphaseResampler resampler(9.0, 64);
        resampler.prepare(96000, hostRate);
        const double frequency = 1000.0;
        std::vector<double> sine(4096), ones(4096, 1.0), output;
        for (std::size_t n = 0; n < sine.size(); ++n)
            sine[n] = std::sin(2.0 * pi * frequency * static_cast<double>(n) / 96000.0);

        resampler.resample(sine.data(), static_cast<std::int64_t>(sine.size()), output);
        // Away from the block's ends, where the filter sees the whole signal.
        const std::size_t margin = static_cast<std::size_t>(hostRate / 96000.0 * 400.0);
        for (std::size_t j = margin; j + margin < output.size(); ++j)
            ASSERT_NEAR(output[j],
                        std::sin(2.0 * pi * frequency * static_cast<double>(j) / static_cast<double>(hostRate)), 1e-3);

        resampler.resample(ones.data(), static_cast<std::int64_t>(ones.size()), output);
        for (std::size_t j = margin; j + margin < output.size(); ++j)
            ASSERT_NEAR(output[j], 1.0, 1e-3);
    }
}

TEST(PolyphaseResampler, CallsAreIndependentAndAnEmptyBlockGivesNothing)
{
    PolyphaseResampler resampler(9.0, 64);
    resampler.prepare(96000, 48000);
    std::vector<double> impulse(64, 0.0), first, second;
    impulse[10] = 1.0;
    resampler.resample(impulse.data(), 64, first);
    resampler.resample(impulse.data(), 64, second);
    // Equal results show that no filter tail from the first call leaks into the second.
    EXPECT_EQ(first, second);

    resampler.resample(impulse.data(), 0, first);
    EXPECT_TRUE(first.empty());
}

TEST(PolyphaseResampler, KeepsTheFilterBoundedForAnyPairOfRates)
{
    PolyphaseResampler resampler(9.0, 64);
    for (const std::int64_t hostRate : {96001, 7, 10'000'019})
    {
        resampler.prepare(96000, hostRate);
        EXPECT_LE(resampler.getUpFactor(), PolyphaseResampler::maxFactor);
        EXPECT_LE(resampler.getDownFactor(), PolyphaseResampler::maxFactor);
        // The taps number 2 * up * half + 1, and rounding half up adds less than one to 64 *
        // max(up, down) / up. That makes the count less than 2 * 64 * max(up, down) + 2 * up + 1,
        // here with both factors at their limit.
        EXPECT_LE(resampler.getTapCount(),
                  2 * PolyphaseResampler::maxFactor * 64 + 2 * PolyphaseResampler::maxFactor + 1);
        std::vector<double> input(512, 1.0), output;
        resampler.resample(input.data(), 512, output);
        // The length follows the rates themselves, whatever factors were chosen: 96001 gives
        // 512.005, so 513 outputs, and a rate of 7 still gives one.
        EXPECT_EQ(static_cast<double>(output.size()), std::ceil(static_cast<double>(hostRate) * 512.0 / 96000.0));
    }
    // A ratio that reduces to small factors is kept exactly.
    resampler.prepare(96000, 47952);
    // The common divisor of 96000 and 47952 is 48, which leaves 2000 and 999.
    EXPECT_EQ(resampler.getUpFactor(), 999);
    EXPECT_EQ(resampler.getDownFactor(), 2000);
}

TEST(PolyphaseResampler, UnpreparedOrInvalidRatesGiveAnEmptyOutput)
{
    PolyphaseResampler resampler(9.0, 64);
    // output starts with three values, so finding it empty shows that resample cleared it rather
    // than returned without touching it.
    std::vector<double> input(16, 1.0), output(3, 1.0);
    resampler.resample(input.data(), 16, output);
    EXPECT_TRUE(output.empty());
    resampler.prepare(0, 48000);
    resampler.resample(input.data(), 16, output);
    EXPECT_TRUE(output.empty());
}

TEST(PolyphaseResamplerDeathTest, ANegativeCountAborts)
{
    PolyphaseResampler resampler(9.0, 64);
    resampler.prepare(96000, 48000);
    std::vector<double> output;
    // The statement runs in a child process, which is expected to die with this message. The count
    // has to be checked before the null input is read, or the message would not appear.
    EXPECT_DEATH(resampler.resample(nullptr, -1, output), "Value must be positive");
}
} // namespace
} // namespace polyphase_resampler_tests
