#include "BlendedResponses.h"
#include "bv/plugin/audio/render/binaural/FractionalDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace fractional_delay_tests
{
namespace
{
using bv::plugin::audio::render::FractionalDelay;

constexpr double pi = 3.14159265358979323846;

struct DelayCase
{
    double rate, hz, delay;
};

// A sine through the filter of a delay comes out as the sine at its delayed moment, from the bass up
// to 16 kHz at 44.1 kHz: the same level whatever the fraction, so a delay that moves between two
// whole samples neither dulls nor colours the sound. Delays below the filter's lookahead are read as
// the lookahead.
class FractionalDelayCases : public testing::TestWithParam<DelayCase>
{
};

TEST_P(FractionalDelayCases, ReadsTheSineAtItsDelayedMoment)
{
    const auto [rate, hz, delay] = GetParam();
    constexpr std::int64_t margin = 64, count = 1000;
    std::vector<double> sine(static_cast<std::size_t>(margin + count));
    const double omega = 2.0 * pi * hz / rate;
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = std::sin(omega * (static_cast<double>(n) - margin));
    const std::vector<double> out = hrtf_test::delayed(sine, delay);
    const double heard = std::max(delay, static_cast<double>(FractionalDelay::lookahead));
    double worst = 0.0;
    for (std::int64_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(out[static_cast<std::size_t>(margin + i)] - std::sin(omega * (i - heard))));
    // 0.05 dB of level, and the phase of a 1/2048 sample step.
    EXPECT_LE(worst, 6e-3) << hz << " Hz at " << rate << ", delay " << delay;
}

INSTANTIATE_TEST_SUITE_P(RatesFrequenciesAndDelays, FractionalDelayCases,
                         testing::Values(DelayCase{48000, 1000, 5.0}, DelayCase{48000, 16000, 5.5},
                                         DelayCase{48000, 16000, 7.25}, DelayCase{44100, 16000, 9.75},
                                         DelayCase{44100, 16000, 6.6}, DelayCase{48000, 8000, 30.3},
                                         DelayCase{96000, 16000, 20.97}, DelayCase{48000, 4000, 0.0},
                                         DelayCase{48000, 4000, 2.0}));

TEST(FractionalDelay, AWholeSampleDelayIsOneTap)
{
    const auto row = FractionalDelay::rowOf(8.0);
    EXPECT_EQ(row.whole, 8);
    EXPECT_EQ(row.phase, 0);
    const auto& taps = FractionalDelay::coefficients(row.phase);
    for (int k = 0; k < FractionalDelay::taps; ++k)
        EXPECT_EQ(taps[static_cast<std::size_t>(k)],
                  k == FractionalDelay::taps - 1 - FractionalDelay::lookahead ? 1.0 : 0.0)
            << k;
}

// A fraction's taps and its complement's have the same magnitude at every frequency, up to Nyquist:
// the binaural renderer mirrors the two ears' fractions so that the top octave droops alike in both.
TEST(FractionalDelay, AFractionAndItsComplementDroopAlike)
{
    const auto magnitude = [](int phase, double omega)
    {
        std::complex<double> sum;
        const auto& taps = FractionalDelay::coefficients(phase);
        for (int k = 0; k < FractionalDelay::taps; ++k)
            sum += taps[static_cast<std::size_t>(k)] * std::polar(1.0, -omega * k);
        return std::abs(sum);
    };
    for (const int phase : {1, 32, 100, 256, 400, 512})
        for (const double hz : {1000.0, 12000.0, 16000.0, 18000.0, 20000.0, 22050.0})
        {
            const double omega = 2.0 * pi * hz / 44100.0;
            EXPECT_NEAR(magnitude(phase, omega), magnitude(FractionalDelay::phases - phase, omega), 1e-12)
                << "phase " << phase << ", " << hz << " Hz";
        }
}
} // namespace
} // namespace fractional_delay_tests
