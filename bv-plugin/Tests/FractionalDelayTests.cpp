#include "bv/plugin/audio/render/FractionalDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using bv::plugin::audio::render::FractionalDelay;

constexpr double pi = 3.14159265358979323846;

struct DelayCase
{
    double rate, hz, from, to;
};

// A sine read at a delay that stays or glides comes out as the sine at each sample's delayed moment,
// from the bass up to 16 kHz at 44.1 kHz: the same level whatever the fraction, so a glide between
// two whole samples neither dulls nor colours the sound. Delays below the filter's lookahead are read
// as the lookahead.
class FractionalDelayCases : public testing::TestWithParam<DelayCase>
{
};

TEST_P(FractionalDelayCases, ReadsTheSineAtItsDelayedMoment)
{
    const auto [rate, hz, from, to] = GetParam();
    constexpr std::int64_t margin = 64, count = 1000;
    std::vector<double> sine(static_cast<std::size_t>(margin + count));
    const double omega = 2.0 * pi * hz / rate;
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = std::sin(omega * (static_cast<double>(n) - margin));
    std::vector<double> out(static_cast<std::size_t>(count));
    FractionalDelay::read(sine.data() + margin, count, from, to, out.data());
    double worst = 0.0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        double delay = from + (to - from) * static_cast<double>(i) / static_cast<double>(count - 1);
        delay = std::max(delay, static_cast<double>(FractionalDelay::lookahead));
        worst = std::max(worst, std::abs(out[static_cast<std::size_t>(i)] - std::sin(omega * (i - delay))));
    }
    // 0.05 dB of level, and the phase of a 1/2048 sample step.
    EXPECT_LE(worst, 6e-3) << hz << " Hz at " << rate << ", delay " << from << " to " << to;
}

INSTANTIATE_TEST_SUITE_P(RatesFrequenciesAndDelays, FractionalDelayCases,
                         testing::Values(DelayCase{48000, 1000, 5.0, 5.0}, DelayCase{48000, 16000, 5.5, 5.5},
                                         DelayCase{48000, 16000, 7.25, 7.25}, DelayCase{44100, 16000, 9.75, 9.75},
                                         DelayCase{44100, 16000, 6.0, 9.0}, DelayCase{48000, 8000, 30.3, 12.1},
                                         DelayCase{96000, 16000, 20.5, 21.5}, DelayCase{48000, 4000, 0.0, 0.0},
                                         DelayCase{48000, 4000, 2.0, 6.0}));

TEST(FractionalDelay, AWholeSampleDelayCopiesTheInput)
{
    std::vector<double> input(40);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = std::cos(0.37 * static_cast<double>(n * n));
    std::vector<double> out(20);
    FractionalDelay::read(input.data() + 20, 20, 8.0, 8.0, out.data());
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_DOUBLE_EQ(out[i], input[20 + i - 8]) << i;
}
} // namespace
