/*
 * Checks a single-precision real transform against a double-precision one of the same size,
 * forward and inverse, for one signal and for two real signals carried in one complex transform.
 * The fixture prepares both transforms for the size under test, and each parameterized test then
 * feeds them the same seeded random values. Errors are measured against the largest value of the
 * double-precision result, not value by value, because a transform spreads its rounding over the
 * whole output. A separate test covers the sizes that prepare refuses and the way back to the
 * unprepared state.
 */
#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/dsp/RealFloatFft.h"
#include "bv/plugin/audio/dsp/VectorOps.h"
#include "bv/plugin/audio/render/binaural/SpectrumLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace real_float_fft_tests
{
using bv::plugin::audio::dsp::AlignedBuffer;
using bv::plugin::audio::dsp::RealFft;
using bv::plugin::audio::dsp::RealFloatFft;

// The sizes the binaural convolver's pieces take at 44.1 to 192 kHz (192 and 864 at 64- and 512-sample
// blocks), and a small one.
// Each case has both transforms of its size.
class RealFloatFftSize : public ::testing::TestWithParam<std::int64_t>
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests may use both
    // transforms without checking them again.
    void SetUp() override
    {
        single.prepare(GetParam());
        exact.prepare(GetParam());
        ASSERT_TRUE(single.isPrepared());
    }

    RealFloatFft single;
    RealFft exact;
};

TEST_P(RealFloatFftSize, GivesTheDoubleTransformsBinsToSinglePrecision)
{
    const std::int64_t size = GetParam();
    // A real signal's spectrum is mirrored, so only 0 Hz up to Nyquist is kept: size 16 gives 9
    // bins.
    EXPECT_EQ(single.getBinCount(), size / 2 + 1);

    // Seeding with the size gives each size its own sequence, and the same one on every run, so a
    // failure can be repeated.
    std::mt19937 random(static_cast<std::uint32_t>(size));
    std::uniform_real_distribution<float> sample(-1.0F, 1.0F);
    AlignedBuffer<float> input(static_cast<std::size_t>(size));
    AlignedBuffer<double> wide(static_cast<std::size_t>(size));
    // The chained assignment rounds the sample to float first and widens that float. Both
    // transforms therefore see exactly the same numbers, and the difference measured below comes
    // from the transforms alone.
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
        // Widening a float bin to double is exact, so the subtraction adds no float rounding of
        // its own.
        worst = std::max(worst, std::abs(std::complex<double>(bins[k]) - reference[k]));
    }
    EXPECT_LT(worst, 1e-6 * largest) << size;
}

// Random bins of a real signal's spectrum (the imaginary parts at 0 Hz and Nyquist zero), and the
// signal, transformed back in double precision.
struct RealSpectrum
{
    // Holds size / 2 + 1 bins in single precision, the form the float inverse takes.
    AlignedBuffer<std::complex<float>> bins;
    AlignedBuffer<double> signal;
};

// The transform must already be prepared, since its size and bin count set the buffer lengths. The
// signal carries whatever scaling the double inverse applies, so the float inverses have to match
// that scaling too.
RealSpectrum randomSpectrum(const RealFft& exact, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> part(-1.0F, 1.0F);
    RealSpectrum made{AlignedBuffer<std::complex<float>>(static_cast<std::size_t>(exact.getBinCount())),
                      AlignedBuffer<double>(static_cast<std::size_t>(exact.getSize()))};
    AlignedBuffer<std::complex<double>> wide(made.bins.size());
    for (std::size_t k = 0; k < made.bins.size(); ++k)
    {
        // At size 16 the bins run from 0 to 8, and bins 0 and 8 get a zero imaginary part. Without
        // that the bins could not belong to a real signal.
        const bool real = k == 0 || k + 1 == made.bins.size();
        made.bins[k] = {part(random), real ? 0.0F : part(random)};
        // The double inverse starts from the bins as rounded to float, not from more precise
        // values the float inverse never gets.
        wide[k] = std::complex<double>(made.bins[k]);
    }
    exact.inverse(wide.data(), made.signal.data());
    return made;
}

// The largest difference from the reference, over the reference's largest sample.
template <typename Sample>
double relativeError(const AlignedBuffer<double>& reference, const Sample& sample)
{
    // The sample argument is a callable from index to double, so a real buffer or either half of a
    // complex one can be compared. An all-zero reference makes the quotient infinite or NaN, which
    // fails the callers' less-than checks.
    double largest = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        largest = std::max(largest, std::abs(reference[i]));
        worst = std::max(worst, std::abs(sample(i) - reference[i]));
    }
    return worst / largest;
}

TEST_P(RealFloatFftSize, GivesTheDoubleInversesSamplesToSinglePrecision)
{
    const std::int64_t size = GetParam();
    const auto n = static_cast<std::size_t>(size);

    RealSpectrum a = randomSpectrum(exact, static_cast<std::uint32_t>(size) + 1);
    // A different seed from the first spectrum's keeps the two signals apart; with equal signals,
    // swapped real and imaginary parts would go unnoticed.
    const RealSpectrum b = randomSpectrum(exact, static_cast<std::uint32_t>(size) + 2);

    // Two at once: a + i b's spectrum over every bin, the upper half mirrored.
    AlignedBuffer<std::complex<float>> both(n);
    for (std::size_t k = 0; k < a.bins.size(); ++k)
    {
        const std::complex<float> i{0.0F, 1.0F};
        both[k] = a.bins[k] + i * b.bins[k];
        // For size 16, bins 1 to 7 also fill 15 down to 9. Bin 0 is left out because its mirror
        // would be index 16, past the end, and bin 8 because it is its own mirror. Each spectrum
        // is conjugated before the multiplication by i; conjugating the sum would flip the sign of
        // the second signal.
        if (k > 0 && k < n - k)
            both[n - k] = std::conj(a.bins[k]) + i * std::conj(b.bins[k]);
    }
    AlignedBuffer<std::complex<float>> pair(n);
    // The inverse is linear and both signals are real, so the first comes back in the real parts
    // and the second in the imaginary parts.
    single.inverseTwo(both.data(), pair.data());
    EXPECT_LT(relativeError(a.signal, [&](std::size_t j) { return static_cast<double>(pair[j].real()); }), 1e-6) << size;
    EXPECT_LT(relativeError(b.signal, [&](std::size_t j) { return static_cast<double>(pair[j].imag()); }), 1e-6) << size;

    AlignedBuffer<float> samples(n);
    single.inverse(a.bins.data(), samples.data());
    EXPECT_LT(relativeError(a.signal, [&](std::size_t j) { return static_cast<double>(samples[j]); }), 1e-6) << size;
}

TEST_P(RealFloatFftSize, GivesTwoRealSignalsSpectraFromOneComplexTransform)
{
    const std::int64_t size = GetParam();
    const auto n = static_cast<std::size_t>(size);
    const auto bins = static_cast<std::size_t>(single.getBinCount());
    // Split spectra as the binaural convolver keeps them: a stride past the bins, the gap left as it was.
    const std::int64_t stride = single.getBinCount() + 3;
    // Real parts come first and imaginary parts start one stride later. For size 16 there are 9
    // bins and a stride of 12: reals at 0 to 8, a gap at 9 to 11, imaginary parts at 12 to 20.
    const auto spectrumLength = static_cast<std::size_t>(2 * stride);

    // Each signal's level (0: silent): alike, one ear silent (either), one ear far quieter.
    struct Levels
    {
        double first, second;
    };
    for (const Levels levels : {Levels{1.0, 1.0}, Levels{1.0, 0.0}, Levels{0.0, 0.5}, Levels{1.0, 0.01}})
    {
        std::mt19937 random(static_cast<std::uint32_t>(size) + 7);
        std::uniform_real_distribution<float> sample(-1.0F, 1.0F);
        std::array<AlignedBuffer<float>, 2> signals{AlignedBuffer<float>(n), AlignedBuffer<float>(n)};
        std::array<AlignedBuffer<double>, 2> wide{AlignedBuffer<double>(n), AlignedBuffer<double>(n)};
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t s = 0; s < 2; ++s)
            {
                const float level = static_cast<float>(s == 0 ? levels.first : levels.second);
                signals[s][i] = level * sample(random);
                // The level is applied in float before widening, so the double reference has the
                // same scaled samples.
                wide[s][i] = signals[s][i];
            }

        AlignedBuffer<std::complex<float>> both(n), transformed(n);
        bv::plugin::audio::dsp::interleaveSignals(signals[0].data(), signals[1].data(), size, both.data());
        single.forwardTwo(both.data(), transformed.data());
        // The fill value marks the gap, and a bin the split failed to write would also show up as
        // a large error.
        std::array<std::vector<float>, 2> paired{std::vector<float>(spectrumLength, -9.0F),
                                                 std::vector<float>(spectrumLength, -9.0F)};
        std::vector<float> parts(2 * n);
        // With Z the transform of a + i b, bin k of a is (Z[k] + conj(Z[n - k])) / 2 and bin k of
        // b is (Z[k] - conj(Z[n - k])) / 2i. The cast is allowed because the standard lays out a
        // complex array as alternating real and imaginary floats.
        bv::plugin::audio::render::splitPairSpectrum(reinterpret_cast<const float*>(transformed.data()),
                                                     parts.data(), paired[0].data(), paired[1].data(), size, stride);

        // Against each signal's own real transform in floats and in doubles: within float rounding of the
        // louder signal's largest bin (the two share the transform's rounding).
        std::array<AlignedBuffer<std::complex<float>>, 2> own{AlignedBuffer<std::complex<float>>(bins),
                                                              AlignedBuffer<std::complex<float>>(bins)};
        std::array<AlignedBuffer<std::complex<double>>, 2> reference{AlignedBuffer<std::complex<double>>(bins),
                                                                     AlignedBuffer<std::complex<double>>(bins)};
        double largest = 0.0;
        // The largest bin of both signals must be known before either is judged. A silent signal's
        // own largest bin is zero, and no error is less than zero.
        for (std::size_t s = 0; s < 2; ++s)
        {
            single.forward(signals[s].data(), own[s].data());
            exact.forward(wide[s].data(), reference[s].data());
            for (std::size_t k = 0; k < bins; ++k)
                largest = std::max(largest, std::abs(reference[s][k]));
        }
        for (std::size_t s = 0; s < 2; ++s)
        {
            double fromOwn = 0.0, fromExact = 0.0;
            for (std::size_t k = 0; k < bins; ++k)
            {
                const std::complex<double> bin(paired[s][k], paired[s][k + static_cast<std::size_t>(stride)]);
                fromOwn = std::max(fromOwn, std::abs(bin - std::complex<double>(own[s][k])));
                fromExact = std::max(fromExact, std::abs(bin - reference[s][k]));
            }
            EXPECT_LT(fromOwn, 1e-6 * largest)
                << size << " signal " << s << " levels " << levels.first << ", " << levels.second;
            EXPECT_LT(fromExact, 1e-6 * largest)
                << size << " signal " << s << " levels " << levels.first << ", " << levels.second;
            // 0 Hz and Nyquist are real, exactly as a real transform gives them.
            EXPECT_EQ(paired[s][static_cast<std::size_t>(stride)], 0.0F) << size;
            // For size 16 this is index 12 + 9 - 1 = 20, the imaginary part of bin 8.
            EXPECT_EQ(paired[s][static_cast<std::size_t>(stride) + bins - 1], 0.0F) << size;
            // The gap past the bins is left alone.
            for (std::size_t k = bins; k < static_cast<std::size_t>(stride); ++k)
                EXPECT_EQ(paired[s][k], -9.0F) << size;
        }
    }
}

// Every size here is even, as prepare requires, and each runs all the parameterized tests above.
INSTANTIATE_TEST_SUITE_P(Sizes, RealFloatFftSize, ::testing::Values<std::int64_t>(16, 192, 240, 320, 864, 1600));

TEST(RealFloatFft, AnOddOrTooSmallSizePlansNothing)
{
    RealFloatFft fft;
    // One object goes through all the refused sizes and then a good one, so a refusal must leave
    // it able to be prepared again.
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
