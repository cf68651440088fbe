#pragma once

#include <array>
#include <cstdint>

namespace bv::plugin::audio::render
{
// A band-limited delay by any number of samples from lookahead up: a Kaiser-windowed sinc of `taps`
// taps, tabulated at `phases` fractions of a sample (the nearest is taken). Its magnitude stays
// within 0.03 dB of flat up to 16 kHz at 44.1 kHz and above, whatever the fraction, so a source whose
// delay moves from one fraction to the next is not coloured on the way.
//
// The filter reads lookahead samples past the delayed position, so delays below lookahead are read
// as lookahead. The binaural renderer delays each ear's input through it in time, the delay gliding
// sample by sample; the partitioned convolver can apply it on the spectrum of a delayed blend.
//
// Threads: the table is built once, as the library loads, and read from any thread.
class FractionalDelay
{
public:
    static constexpr int taps = 12;
    static constexpr int lookahead = taps / 2 - 1;
    static constexpr int phases = 1024;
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
    static Row rowOf(double delay) noexcept
    {
        // The row and whole samples as one index, whole * phases + phase, the nearest.
        const double clamped = delay > lookahead ? delay : lookahead;
        const auto index = static_cast<std::uint64_t>(clamped * phases + 0.5);
        return {static_cast<std::int64_t>(index / phases), static_cast<int>(index % phases)};
    }
    // Every row's taps side by side in single precision, rows 0 to phases: row p's at
    // floatRows() + p * taps.
    static const float* floatRows() noexcept;
};
} // namespace bv::plugin::audio::render
