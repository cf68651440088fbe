#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/dsp/RealFloatFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>

namespace real_float_fft_tests
{
using bv::plugin::audio::dsp::AlignedBuffer;
using bv::plugin::audio::dsp::RealFft;
using bv::plugin::audio::dsp::RealFloatFft;

// The sizes the binaural convolver's pieces take at 44.1 to 192 kHz, and a small one.
class RealFloatFftSize : public ::testing::TestWithParam<std::int64_t>
{
};

TEST_P(RealFloatFftSize, GivesTheDoubleTransformsBinsToSinglePrecision)
{
    const std::int64_t size = GetParam();
    RealFloatFft single;
    single.prepare(size);
    RealFft exact;
    exact.prepare(size);
    ASSERT_TRUE(single.isPrepared());
    EXPECT_EQ(single.getBinCount(), size / 2 + 1);

    std::mt19937 random(static_cast<std::uint32_t>(size));
    std::uniform_real_distribution<float> sample(-1.0F, 1.0F);
    AlignedBuffer<float> input(static_cast<std::size_t>(size));
    AlignedBuffer<double> wide(static_cast<std::size_t>(size));
    for (std::int64_t i = 0; i < size; ++i)
        wide[static_cast<std::size_t>(i)] = input[static_cast<std::size_t>(i)] = sample(random);
    AlignedBuffer<std::complex<float>> bins(static_cast<std::size_t>(single.getBinCount()));
    AlignedBuffer<std::complex<double>> reference(static_cast<std::size_t>(exact.getBinCount()));
    single.forward(input.data(), bins.data());
    exact.forward(wide.data(), reference.data());

    // A float transform's error grows with the logarithm of its size, against the largest bin.
    double largest = 0.0, worst = 0.0;
    for (std::size_t k = 0; k < reference.size(); ++k)
    {
        largest = std::max(largest, std::abs(reference[k]));
        worst = std::max(worst, std::abs(std::complex<double>(bins[k]) - reference[k]));
    }
    EXPECT_LT(worst, 1e-6 * largest) << size;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFloatFftSize, ::testing::Values<std::int64_t>(16, 240, 320, 864, 1600));

TEST(RealFloatFft, AnOddOrTooSmallSizePlansNothing)
{
    RealFloatFft fft;
    for (const std::int64_t size : {0, 1, 3, 321})
    {
        fft.prepare(size);
        EXPECT_FALSE(fft.isPrepared()) << size;
        EXPECT_EQ(fft.getSize(), 0) << size;
    }
    fft.prepare(64);
    EXPECT_TRUE(fft.isPrepared());
    fft.release();
    EXPECT_FALSE(fft.isPrepared());
}
} // namespace real_float_fft_tests
