#pragma once

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/render/binaural/ResponseBlend.h"
#include "bv/plugin/audio/render/binaural/ResponseSpectra.h"
#include "bv/plugin/audio/render/binaural/SpectrumLayout.h"

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio::render
{
// The partitioned convolver's way for pieces much shorter than its transform: each blend is formed
// in time, the weighted sum of its members' samples (ResponseSpectra::getSamples) delayed through
// FractionalDelay's filter at the step the spectra would read it with (ResponseBank::heldDelayStep,
// clamped to the steps the spectra hold), and the piece's samples are convolved with it directly from
// the source's recent input. The outputs are the ones the spectral way gives, to rounding: a kernel is
// formed in floats from the responses' samples in floats, as the spectral way's blends are, and the
// piece is convolved with it in double.
//
// A moving source's chunk starts with the blends its previous chunk ended with: per source the
// kernels of its last call stay, named by their blends, and a call forms only the blends it does not
// find there. A kernel depends on the bank alone, so the kept ones hold across spectral pieces and
// go when the bank does.
//
// Threads: prepare, share, restart and release run while the convolver is prepared; convolve and
// accumulate on the audio thread, never at the same time, without allocating.
class DirectBlendConvolver
{
public:
    static constexpr std::size_t kernelsPerSource = 4;

    // Kernels of up to responseLength + layout.delayReach taps for sources sources, pieces of up to
    // layout.pieceLength samples.
    void prepare(std::size_t sources, std::int64_t responseLength, const SpectrumLayout& layout);
    // Reads the responses and delay steps of spectra (null: every blend is silent) and forgets the
    // kept kernels.
    void share(const ResponseSpectra* spectra) noexcept;
    void restart() noexcept;
    void release() noexcept;

    // The most input a kernel reads before a piece's first sample: responseLength + delayReach - 1.
    std::int64_t getReach() const noexcept { return capacity - 1; }

    // recent points at the piece's first sample of the source's input (in floats, as the convolver
    // keeps it), after getReach() earlier ones.
    // outputs[k][0, count) receives the piece convolved with blends[k] (zeros for a blend that is
    // silent or has a member outside the bank); at most kernelsPerSource blends.
    void convolve(const float* recent, std::int64_t count, std::size_t sourceIndex,
                  gsl::span<const ResponseBlend> blends, double* const* outputs) noexcept;
    // Adds gain times the same outputs to sums[k] for each blend that is not silent.
    void accumulate(const float* recent, std::int64_t count, std::size_t sourceIndex,
                    gsl::span<const ResponseBlend> blends, double gain, double* const* sums) noexcept;

private:
    struct Kernel
    {
        ResponseBlend blend;
        bool formed = false;
        // The lag of its first tap and its taps from there. The kernel's row holds every lag from 0,
        // zeros outside them.
        std::int64_t firstLag = 0;
        std::int64_t taps = 0;
    };

    bool isAudible(const ResponseBlend& blend) const noexcept;
    // The source's kernel for each audible blend (null for the others), formed where not kept.
    void findKernels(std::size_t sourceIndex, gsl::span<const ResponseBlend> blends,
                     const Kernel* (&found)[kernelsPerSource], const double* (&taps)[kernelsPerSource]) noexcept;
    void form(const ResponseBlend& blend, Kernel& kernel, double* taps) noexcept;
    // outputs[k] for each blend k with a kernel of its own; an output whose blend has an earlier one's
    // kernel, or none, is left as it is.
    void convolveFound(const float* recent, std::int64_t count, const Kernel* const* found, const double* const* taps,
                       std::size_t blendCount, double* const* outputs) noexcept;
    double* kernelTaps(std::size_t sourceIndex, std::size_t slot) noexcept;

    std::size_t sourceCount = 0;
    std::int64_t responseLength = 0;
    std::int64_t capacity = 0; // taps a kernel may have, rounded up to whole vectors in kernelStride
    std::int64_t kernelStride = 0;
    std::int64_t pieceLength = 0;
    const ResponseSpectra* spectra = nullptr;
    std::size_t responseCount = 0;
    std::int64_t firstDelayStep = 0;
    std::int64_t delayRows = 0;

    std::vector<Kernel> kernels;            // kernelsPerSource per source
    dsp::AlignedBuffer<double> kernelSpace; // their taps, kernelStride each
    dsp::AlignedBuffer<float> blended;      // one blend before its delay, between zeros
    dsp::AlignedBuffer<float> formed;       // one kernel's taps from its first lag, before they widen
    dsp::AlignedBuffer<double> convolved;   // a piece's samples per kernel, before the gain
};
} // namespace bv::plugin::audio::render
