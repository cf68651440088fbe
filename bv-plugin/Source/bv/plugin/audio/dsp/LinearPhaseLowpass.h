#pragma once

#include <cstdint>
#include <vector>

namespace bv::plugin::audio::dsp
{
// Kaiser's window for a stopband attenuation in dB: its shape parameter, the taps a transition width
// (cycles per sample) needs and the transition width that a filter of length taps buys (the one
// estimate read both ways), and the window at r in [-1, 1] from the centre.
double kaiserBeta(double stopbandDecibels);
int64_t kaiserLength(double stopbandDecibels, double transition);
double kaiserTransitionWidth(double stopbandDecibels, int64_t length);
double kaiserWindow(double beta, double r);

// A linear-phase FIR lowpass (Kaiser-windowed sinc) of 2 D + 1 taps, in single precision: everything
// from the stopband edge up to Nyquist is at least stopbandDecibels down (measured when designed), the passband is flat
// to a few thousandths of a decibel, and every frequency is delayed by exactly D samples. Its transition band is about
// as narrow as that length allows, kaiserTransitionWidth below the stopband edge. Threads: design on the configuration
// thread; filter on the audio thread (it allocates nothing).
class LinearPhaseLowpass
{
public:
    // stopbandEdge in cycles per sample (below 0.5); delaySamples D >= 1.
    void design(double stopbandEdge, int64_t delaySamples, double stopbandDecibels);

    // output[j] = sum over i of taps[i] * input[j - i] for j < count, where input points at the first
    // new sample and the 2 D samples before it are readable (the caller's history).
    void filter(const float* input, float* output, int64_t count) const;

    const std::vector<float>& getTaps() const { return taps; }
    // The least attenuation from the stopband edge to Nyquist, in dB, measured on a fine grid.
    double measureStopbandDecibels(double stopbandEdge) const;
    // The passband edge the length buys (cycles per sample).
    double getPassbandEdge() const { return passbandEdge; }

private:
    void designFor(double stopbandEdge, int64_t delaySamples, double designedDecibels);

    int64_t delay = 0;
    double passbandEdge = 0.0;
    std::vector<float> taps; // symmetric: taps[i] == taps[2 D - i]
};
} // namespace bv::plugin::audio::dsp
