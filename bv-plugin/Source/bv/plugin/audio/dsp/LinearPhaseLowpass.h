#pragma once

#include <cstdint>
#include <vector>

namespace bv::plugin::audio::dsp
{
// A linear-phase FIR lowpass (Kaiser-windowed sinc) of 2 D + 1 taps: everything from the stopband
// edge up to Nyquist is at least stopbandDecibels down, the passband is flat to a few thousandths of a
// decibel, and every frequency is delayed by exactly D samples. Its transition band is as narrow as
// that length allows, about (A - 8) / (14.36 * 2 D) of the sample rate below the stopband edge.
// Threads: design on the configuration thread; filter on the audio thread (it allocates nothing).
class LinearPhaseLowpass
{
public:
    // stopbandEdge in cycles per sample (below 0.5); delaySamples D >= 1.
    void design(double stopbandEdge, int64_t delaySamples, double stopbandDecibels);

    // output[j] = sum over i of taps[i] * input[j - i] for j < count, where input points at the first
    // new sample and the 2 D samples before it are readable (the caller's history).
    void filter(const double* input, double* output, int64_t count) const;

    int64_t getDelaySamples() const { return delay; }
    const std::vector<double>& getTaps() const { return taps; }

private:
    int64_t delay = 0;
    std::vector<double> taps; // symmetric: taps[i] == taps[2 D - i]
};
} // namespace bv::plugin::audio::dsp
