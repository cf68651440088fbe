#pragma once

// Reference signals and a plain direct convolution, for the tests of the convolver and of the
// renderers and responses built on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace convolution_test
{
using Samples = std::vector<double>;

inline Samples randomSignal(std::size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    Samples signal(length);
    for (auto& value : signal)
        value = sample(random);
    return signal;
}

// Samples [start, start + count) of the linear convolution of the whole signal with h.
inline Samples directBlock(const Samples& signal, std::size_t start, std::size_t count, const Samples& h)
{
    Samples block(count, 0.0);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < h.size() && j <= start + i; ++j)
            block[i] += h[j] * signal[start + i - j];
    return block;
}

inline double largest(const Samples& samples)
{
    double peak = 0.0;
    for (const double value : samples)
        peak = std::max(peak, std::abs(value));
    return peak;
}

// Equal to rounding: within relative (1e-12 for double arithmetic) of the expected block's largest
// magnitude, or of level when that is larger (a block of a sample or two may be far below the
// stream's level).
inline void expectSamplesNear(const Samples& actual, const Samples& expected, const std::string& where,
                              double relative = 1e-12, double level = 0.0)
{
    ASSERT_EQ(actual.size(), expected.size()) << where;
    const double tolerance = relative * std::max({largest(expected), level, 1e-300});
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << where << ", sample " << i;
}

// The convolver's blends work in single precision (the bank's response spectra, and their products
// with the input spectra, are floats; see ResponseBank): an output is exact to a few float roundings
// (2^-24, 6e-8) of its level. The bound leaves room for a few more of them than the blends' sums
// of three products make (docs/performance.md has the errors measured against it).
constexpr double blendPrecision = 5e-7;

// Equal to the blends' rounding.
inline void expectBlendedSamplesNear(const Samples& actual, const Samples& expected, const std::string& where,
                                     double level = 0.0)
{
    expectSamplesNear(actual, expected, where, blendPrecision, level);
}
} // namespace convolution_test
