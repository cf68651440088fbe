#pragma once

#include <array>
#include <cstdint>

namespace bv::plugin::audio::render
{
// A band-limited delay by any number of samples from lookahead up: a Kaiser-windowed sinc of `taps`
// taps, tabulated at `phases` fractions of a sample (the nearest is taken). Its magnitude stays
// within 0.03 dB of flat up to 16 kHz at 44.1 kHz and above, whatever the fraction, so a delay that
// glides does not colour the sound as it passes from one sample to the next.
//
// The filter reads lookahead samples past the delayed position, so delays below lookahead are read
// as lookahead. A delay that glides is read in runs (longestRunChange) of two fixed filters each,
// four samples at a time.
//
// Threads: the table is built once, as the library loads; read reads it from any thread.
class FractionalDelay
{
public:
    static constexpr int taps = 12;
    static constexpr int lookahead = taps / 2 - 1;
    static constexpr int phases = 1024;
    // Over a run of samples whose delay changes by at most this, the taps follow the delay in a
    // straight line between the rows at the run's ends (within 2e-4 of the exact rows).
    static constexpr double longestRunChange = 1.0 / 32.0;

    // out[i] = input delayed by a delay running in a straight line from `from` (at i = 0) to `to` (at
    // i = count - 1), in samples: the band-limited value at input position i - delay. input points at
    // the chunk's first sample; the samples from input - (longest delay + taps) to input + count - 1
    // must be readable.
    static void read(const double* input, std::int64_t count, double from, double to, double* out) noexcept;

    // The taps for a delay of whole + phase / phases samples, first tap for the oldest sample: tap k
    // weighs the input whole + taps - 1 - lookahead - k samples back.
    static const std::array<double, taps>& coefficients(int phase) noexcept;

    // The row a delay is read with: its whole samples and the nearest phase (delays below lookahead
    // count as lookahead).
    struct Row
    {
        std::int64_t whole;
        int phase;
    };
    static Row rowOf(double delay) noexcept;
};
} // namespace bv::plugin::audio::render
