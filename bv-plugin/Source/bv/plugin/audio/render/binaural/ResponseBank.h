#pragma once

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/dsp/RealFloatFft.h"
#include "bv/plugin/audio/render/binaural/FractionalDelay.h"
#include "bv/plugin/audio/render/binaural/ResponseBlend.h"
#include "bv/plugin/audio/render/binaural/ResponseSpectra.h"
#include "bv/plugin/audio/render/binaural/SpectrumLayout.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace bv::plugin::audio::render
{
// The response side of the partitioned convolver: the partition spectra of a set of responses,
// computed once (ResponseSpectra, which banks of one layout may share), and the products of a
// piece's input spectra with blends of them (weighted sums of up to three), so that blending happens
// on the spectra and no response is transformed while rendering.
// A blend's output spectrum is the sum over partitions p of input spectrum p times the weighted sum
// of the members' spectra p.
//
// The spectrum loops take most of the convolver's time. They hold spectra split (SpectrumLayout),
// and a blend's arithmetic is single precision: the members' spectra and the delay rows are floats
// (ResponseSpectra), so are the input spectra (InputSpectraRing transforms in floats), and the output
// spectrum is widened to double as it is added to the sums (which, and their inverse transforms, stay
// double); a source's own output is transformed back in floats and widened as it is written. The AVX2
// clone (BV_VECTOR_CLONES) runs the same operations in the same order eight bins at a time, so it
// gives the same bits as the baseline.
//
// Threads: prepare, fill, share, restart and release run while the convolver is prepared; the rest
// on the audio thread, never at the same time, without allocating. The spectra are read-only; a bank
// never writes what another bank may share.
class ResponseBank
{
public:
    // One output's blend: the first partition's spectrum of each member, with its weight (a missing
    // member counts as the first one with no weight).
    // A delayed blend also names the split spectra whose product is its delay's: the turn of its whole
    // samples and its fraction's filter (both null without a delay).
    struct Term
    {
        const float* spectra[3];
        double weights[3];
        const float* delay = nullptr;
        const float* delayFraction = nullptr;
    };

    // Delays are taken to the nearest step of 1 / delayStepsPerSample sample (0.7 us at 44.1 kHz), each
    // step read through FractionalDelay's filter, whose spectrum is kept per step. Delays below the
    // filter's lookahead are read as the lookahead.
    static constexpr std::int64_t delayStepsPerSample = ResponseSpectra::delayStepsPerSample;
    static std::int64_t delayStepOf(double delay) noexcept
    {
        const double least = FractionalDelay::lookahead;
        return static_cast<std::int64_t>(std::floor((delay > least ? delay : least) * delayStepsPerSample + 0.5));
    }
    // The step spectra whose delay rows start at firstStep and hold rows steps read a blend of this
    // delay at: a delay beyond the prepared reach would wrap around, so it stays at the longest.
    static std::int64_t heldDelayStep(double delay, std::int64_t firstStep, std::int64_t rows) noexcept
    {
        return firstStep + std::clamp<std::int64_t>(delayStepOf(delay) - firstStep, 0, rows - 1);
    }
    // The delay a blend of this delay is given.
    static double steppedDelay(double delay) noexcept
    {
        return static_cast<double>(delayStepOf(delay)) / static_cast<double>(delayStepsPerSample);
    }

    // fft must stay prepared (and alive) while the bank is used. With a positive longestDelay the
    // responses' spectra come with those of blends' delays up to that many samples; the layout's
    // delayReach must hold them. The bank is empty until fill or share.
    void prepare(const dsp::RealFft& fft, const SpectrumLayout& layout, std::int64_t responseLength,
                 double longestDelay);
    // Replaces the responses by count of them, response(i) giving the responseLength samples of the
    // i-th. Needs a prepared bank.
    void fill(std::size_t count, const std::function<const double*(std::size_t)>& response);
    // What the spectra of count responses for this bank must have been made for, and those spectra.
    ResponseSpectra::Key keyFor(std::size_t count) const noexcept;
    std::shared_ptr<const ResponseSpectra> makeSpectra(std::size_t count,
                                                       const std::function<const double*(std::size_t)>& response) const;
    // Reads these spectra from now on, as fill would have made them; spectra made for another key
    // leave the bank empty.
    void share(std::shared_ptr<const ResponseSpectra> spectra);
    const ResponseSpectra* getSpectra() const noexcept { return spectra.get(); }
    // Zeroed scratch; the responses stay.
    void restart() noexcept;
    void release() noexcept;

    std::size_t size() const noexcept { return responseCount; }
    // Whether the blend has members, all of them in the bank.
    bool isAudible(const ResponseBlend& blend) const noexcept;
    // The blend's spectra with its weights times gain.
    Term termOf(const ResponseBlend& blend, double gain) const noexcept;

    // pieceSpectra: per partition the piece's input spectrum (InputSpectraRing::addPiece).
    // The count samples of the piece convolved with the term (two terms of the same spectra with
    // their own weights: each spectrum read once for both, and both outputs transformed back at once,
    // as a + i b: their levels are alike, so neither's rounding swamps the other).
    void convolveTerm(const float* const* pieceSpectra, const Term& term, std::int64_t count, double* output) noexcept;
    void convolvePair(const float* const* pieceSpectra, const Term& a, const Term& b, std::int64_t count,
                      double* outputA, double* outputB) noexcept;
    // Adds the term's output spectrum to a split sum.
    void accumulateTerm(const float* const* pieceSpectra, const Term& term, double* sum) noexcept;
    void accumulatePair(const float* const* pieceSpectra, const Term& a, const Term& b, double* sumA,
                        double* sumB) noexcept;

private:
    // The source's own output: the finished product's single-precision inverse transform, its valid
    // count samples widened into output.
    void inverseInto(std::complex<float>* product, std::int64_t count, double* output) noexcept;
    // Partition p's products without a delay, for a or for the pair a, b (b null for a alone): stored into
    // the split sums, or added to them (add); with finished given, the last partition's, added to the sums
    // when add is set and stored into finished as the inverse transform's input (a pair's as a + i b's).
    void blendPartition(const float* const* pieceSpectra, std::int64_t p, const Term& a, const Term* b, double* sumA,
                        double* sumB, bool add, double* finishedA, double* finishedB) noexcept;
    // A delayed blend's last pass (its last two partitions, or the one), for a or for the pair a, b (b null for a
    // alone): its partitions' products added to own (the earlier ones' sum, when there are any), times the delay (the
    // product of its two rows), added
    // to the split sum; with no sum, stored as the inverse transform's input (a pair's as a + i b's).
    void delayedPass(const float* const* pieceSpectra, const Term& a, const Term* b, double* ownA, double* ownB,
                     double* sumA, double* sumB) noexcept;
    // Where a pair's finished pass stores a + i b's spectrum (Store::paired): its first bin, and bin size.
    double* pairedStart() noexcept;
    double* pairedEnd() noexcept;
    // The row of no delay (all ones), which serves as both rows.
    const float* noDelay() const noexcept;

    const dsp::RealFft* fft = nullptr;
    SpectrumLayout layout;
    std::int64_t responseLength = 0;
    double delayLimit = 0.0;
    std::shared_ptr<const ResponseSpectra> spectra;
    // Read from the spectra as they are taken, for the audio thread's loops.
    std::size_t responseCount = 0;
    const float* bank = nullptr; // per response Q partition spectra
    // The spectra's delay rows (ResponseSpectra::getBlendDelayShift and getBlendDelayFraction).
    const ResponseSpectra* delaySpectra = nullptr;
    std::int64_t firstDelayStep = 0;
    std::int64_t delayRows = 0;

    // A source's own outputs are transformed back in single precision (the blends' own precision), at
    // the convolver's size: about half the time of the double transform at the sizes the pieces take.
    dsp::RealFloatFft floatFft;
    dsp::AlignedBuffer<float> circularOutput;
    dsp::AlignedBuffer<std::complex<float>> transformed; // the library's interleaved bins
    // A pair's two outputs a and b, transformed back together: the spectrum of a + i b (every bin of the
    // transform), and a + i b.
    dsp::AlignedBuffer<std::complex<float>> pairedPoints;
    dsp::AlignedBuffer<std::complex<float>> pairedOutput;
    dsp::AlignedBuffer<double> productSpectrum;
    dsp::AlignedBuffer<double> pairedSpectrum;
};
} // namespace bv::plugin::audio::render
