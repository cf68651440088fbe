#pragma once

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/dsp/RealFloatFft.h"
#include "bv/plugin/audio/render/binaural/SpectrumLayout.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio::render
{
// The input side of the partitioned convolver: per source the input since its last
// (Q - 1) partitionLength + segmentReach samples, in single precision (every piece is rounded to
// floats before its transform, so the history keeps what the transforms read), and a ring of the spectra of its recent
// pieces. Partition p of a piece convolves the input p partitions back (a partition is a whole number of pieces); in a
// regular stream that is a piece some pieces back, whose spectrum the ring still holds, so a piece costs one forward
// transform. Pieces of other lengths stay exact: what the ring does not hold is transformed from the history.
//
// Threads: prepare, restart and release run while the convolver is prepared; addPiece, addPieces and
// addSamples on the audio thread, never at the same time. They allocate nothing.
class InputSpectraRing
{
public:
    // The ring transforms in single precision at fft's size (the convolver's transform), planned here.
    void prepare(const dsp::RealFft& fft, const SpectrumLayout& layout, std::size_t sources);
    // Silent histories and no spectra, in the memory already held.
    void restart() noexcept;
    void release() noexcept;

    // Adds count samples (1 to a piece) of the source's input. Returns, per partition p, the split
    // spectrum of the piece delayed by p partitions, with the segmentReach samples before it, in single
    // precision as the blends read it (the samples rounded to floats and transformed in floats).
    // Sample is double or float.
    template <typename Sample>
    const float* const* addPiece(const Sample* input, std::int64_t count, std::size_t sourceIndex) noexcept;
    // addPiece for two sources at once (a source's two ears): the same spectra, to rounding, each pair of
    // transforms both sources need done as one complex transform (RealFloatFft::forwardTwo), which takes less
    // time than two real ones. Returns each source's per-partition spectra, first's then second's.
    template <typename Sample>
    std::array<const float* const*, 2> addPieces(const Sample* first, const Sample* second, std::int64_t count,
                                                 std::size_t firstSource, std::size_t secondSource) noexcept;
    // Adds count samples (1 to a piece) of the source's input without transforming them, for a piece
    // convolved in time (DirectBlendConvolver): returns where its first sample lies, rounded to
    // floats, after getHistoryKept() samples of the source's earlier input. A later piece transforms
    // from the history what the ring then lacks.
    template <typename Sample>
    const float* addSamples(const Sample* input, std::int64_t count, std::size_t sourceIndex) noexcept;
    // The source's input a piece finds before its first sample: (Q - 1) partitionLength + segmentReach.
    std::int64_t getHistoryKept() const noexcept { return historyKept; }

private:
    // Appends count samples to the source's history, rounded to floats; returns the source's position
    // before them.
    template <typename Sample>
    std::int64_t append(const Sample* input, std::int64_t count, std::size_t sourceIndex) noexcept;
    // Points spectra[p] at the ring's spectrum of the piece partition p reads (p from 1), or at null where the ring
    // lacks it, and returns the slot the piece's own spectrum is to take: the earliest not in use.
    std::size_t findInRing(std::size_t sourceIndex, std::int64_t start, std::int64_t count,
                           const float** spectra) noexcept;
    void keepOwn(std::size_t sourceIndex, std::size_t slot, std::int64_t start, std::int64_t count) noexcept;
    // The segment of a piece delayed by delay samples: its count samples, with the segmentReach before.
    const float* segmentOf(std::size_t sourceIndex, std::int64_t delay, std::int64_t count) noexcept;
    void transformSegment(std::size_t sourceIndex, std::int64_t delay, std::int64_t count, float* spectrum) noexcept;
    // The same segment of two sources transformed together, into each one's split spectrum.
    void transformSegments(const std::array<std::size_t, 2>& sources, std::int64_t delay, std::int64_t count,
                           const std::array<float*, 2>& spectra) noexcept;
    float* missingSpectrum(std::size_t set, std::size_t partition) noexcept;
    float* ringSpectrum(std::size_t sourceIndex, std::size_t slot) noexcept;
    float* historyOf(std::size_t sourceIndex) noexcept;

    dsp::RealFloatFft floatFft;
    SpectrumLayout layout;
    std::size_t sourceCount = 0;

    // Per source a window of historyKept samples plus the newest piece, sliding along a buffer of
    // historyCapacity samples (the window and two pieces, so that the buffers of a few hundred sources
    // stay within the caches) and moved back to its start when it reaches the end.
    // historyCapacity is a whole number of alignments, so that every source's buffer starts at one.
    std::int64_t historyKept = 0;
    std::int64_t historyCapacity = 0;
    dsp::AlignedBuffer<float> histories;
    std::vector<std::int64_t> historyEnds;
    std::vector<std::int64_t> positions; // samples each source has been given

    // Per source `slots` input spectra (Q, or more where a partition spans several pieces): the piece
    // starting at ringStarts with ringLengths samples.
    std::size_t slots = 0;
    dsp::AlignedBuffer<float> ring;
    std::vector<std::int64_t> ringStarts;
    std::vector<std::int64_t> ringLengths;

    dsp::AlignedBuffer<float> paddedInput;                     // a segment in floats, and zeros
    dsp::AlignedBuffer<std::complex<float>> transformed;       // the library's interleaved bins
    dsp::AlignedBuffer<std::complex<float>> pairedInput;       // two segments as one complex signal, and zeros
    dsp::AlignedBuffer<std::complex<float>> pairedTransformed; // its spectrum, every bin
    dsp::AlignedBuffer<float> pairedParts;                     // the spectrum's real parts, then imaginary ones
    // Two sets (for addPieces' two sources) of: the input spectra a piece does not find, and per partition the
    // piece's input.
    dsp::AlignedBuffer<float> missingSpectra;
    std::vector<const float*> pieceSpectra;
};
} // namespace bv::plugin::audio::render
