#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace bv::test
{
// Pink noise (power falling by 3 dB per octave, within about 0.5 dB from 10 Hz to a quarter of the
// rate): uniform white noise through Paul Kellet's refined filter, peaks near 0.5. The same seed
// gives the same samples.
inline std::vector<double> pinkNoise(std::size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> noise(length);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
    for (double& sample : noise)
    {
        const double white = uniform(random);
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        sample = 0.11 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
        b6 = white * 0.115926;
    }
    return noise;
}
} // namespace bv::test
