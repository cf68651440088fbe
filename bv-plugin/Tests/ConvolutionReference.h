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

// Equal to rounding: within 1e-12 of the expected block's largest magnitude.
inline void expectSamplesNear(const Samples& actual, const Samples& expected, const std::string& where)
{
    ASSERT_EQ(actual.size(), expected.size()) << where;
    const double tolerance = 1e-12 * std::max(largest(expected), 1e-300);
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << where << ", sample " << i;
}
} // namespace convolution_test
