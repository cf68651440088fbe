#pragma once

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/render/binaural/SpectrumLayout.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio::render
{
// The sums of the partitioned convolver's rounds: many sources whose outputs end in one sum add
// their output spectra, piece by piece, to slotCount sums, and the round's end turns each sum into
// samples with one inverse transform per piece. N sources then cost one inverse transform per sum
// and piece instead of N. Sources whose piece is convolved in time (DirectBlendConvolver) add samples
// instead, which the round's end adds to the transformed ones: a piece that only they reached costs
// no transform.
//
// Threads: prepare, restart and release run while the convolver is prepared; the rest on the audio
// thread, never at the same time, without allocating.
class SumRounds
{
public:
    static constexpr std::size_t slotCount = 4;

    // fft must stay prepared (and alive) while the sums are used; pieces: the most a round holds.
    void prepare(const dsp::RealFft& fft, const SpectrumLayout& layout, std::int64_t pieces);
    void restart() noexcept;
    void release() noexcept;

    // The round's sample count; 0 when no round is open.
    std::int64_t length() const noexcept { return roundLength; }
    // Opens a round of count samples, its sums silent, when none is open.
    void open(std::int64_t count) noexcept;
    // The split sum of slot for piece (the piece that starts at piece * P), which sources add their
    // output spectra to once they have marked the piece transformed.
    double* sum(std::int64_t piece, std::size_t slot) noexcept;
    void markTransformed(std::int64_t piece) noexcept { spectral[static_cast<std::size_t>(piece)] = 1; }
    // Marks slot as reached by a source of the round.
    void reach(std::size_t slot) noexcept { reached[slot] = true; }
    // The samples of slot from the piece's first on, which sources convolved in time add to: take adds
    // them to what the slot's spectra give. The first call for a piece in a round marks the piece's
    // samples silent in every slot.
    double* samples(std::int64_t piece, std::size_t slot) noexcept;
    // Writes each slot's round-length samples into outputs[slot] (zeros for a slot nothing reached),
    // ends the round and returns its length: 0, writing nothing, when none is open.
    std::int64_t take(double* const* outputs) noexcept;
    void discard() noexcept { roundLength = 0; }

private:
    const dsp::RealFft* fft = nullptr;
    SpectrumLayout layout;
    // Per piece of the prepared block, slotCount split spectra.
    dsp::AlignedBuffer<double> sums;
    dsp::AlignedBuffer<std::complex<double>> transformed; // the library's interleaved bins
    dsp::AlignedBuffer<double> circularOutput;
    // Per slot the round's samples of the pieces convolved in time.
    dsp::AlignedBuffer<double> timeSums;
    std::int64_t timeStride = 0;
    std::int64_t roundLength = 0;
    std::array<bool, slotCount> reached{};
    // Per piece of the round: whether a source added its spectrum, and whether one added samples.
    std::vector<char> spectral;
    std::vector<char> timed;
};
} // namespace bv::plugin::audio::render
