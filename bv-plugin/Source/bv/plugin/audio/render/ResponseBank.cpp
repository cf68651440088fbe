#include "bv/plugin/audio/render/ResponseBank.h"

#include "bv/core/math/VectorClones.h"
#include "bv/plugin/audio/render/FractionalDelay.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio::render
{
namespace
{
// The spectrum loops below run for every piece of every source and take most of its time. Spectra
// are held split, real parts then imaginary parts, so that the loops vectorise without shuffles;
// the AVX2 clone (BV_VECTOR_CLONES) runs the same operations in the same order four bins at a time,
// so it gives the same bits as the baseline.

// Stores one bin's product: into the split sum (adding to it when accumulating), or, for the last
// partition, the finished sum interleaved as the library's inverse transform takes it.
template <bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void storeBin(const double* sum, double* out, std::int64_t b, std::int64_t stride,
                                                    double re, double im) noexcept
{
    // Accumulating in place reads the sum through out itself: a second pointer to the same array
    // would make the vectoriser's overlap check send every such call down its scalar path.
    if (Accumulate && !Interleave)
    {
        out[b] += re;
        out[stride + b] += im;
        return;
    }
    if (Accumulate)
    {
        re += sum[b];
        im += sum[stride + b];
    }
    if (Interleave)
    {
        out[2 * b] = re;
        out[2 * b + 1] = im;
    }
    else
    {
        out[b] = re;
        out[stride + b] = im;
    }
}

// One bin of input * (w0 h0 + w1 h1 + w2 h2), and the same for two sets of weights over the same three
// spectra: each spectrum is read once for both.
inline __attribute__((always_inline)) void blendedProduct(const double* input, const double* h0, const double* h1,
                                                          const double* h2, const double* w, std::int64_t b,
                                                          std::int64_t stride, double& re, double& im) noexcept
{
    const double hr = w[0] * h0[b] + w[1] * h1[b] + w[2] * h2[b];
    const double hi = w[0] * h0[stride + b] + w[1] * h1[stride + b] + w[2] * h2[stride + b];
    const double xr = input[b], xi = input[stride + b];
    re = xr * hr - xi * hi;
    im = xr * hi + xi * hr;
}

inline __attribute__((always_inline)) void blendedProducts(const double* input, const double* h0, const double* h1,
                                                           const double* h2, const double* a, const double* b,
                                                           std::int64_t k, std::int64_t stride, double& reA,
                                                           double& imA, double& reB, double& imB) noexcept
{
    const double r0 = h0[k], r1 = h1[k], r2 = h2[k];
    const double i0 = h0[stride + k], i1 = h1[stride + k], i2 = h2[stride + k];
    const double xr = input[k], xi = input[stride + k];
    const double hrA = a[0] * r0 + a[1] * r1 + a[2] * r2, hiA = a[0] * i0 + a[1] * i1 + a[2] * i2;
    const double hrB = b[0] * r0 + b[1] * r1 + b[2] * r2, hiB = b[0] * i0 + b[1] * i1 + b[2] * i2;
    reA = xr * hrA - xi * hiA;
    imA = xr * hiA + xi * hrA;
    reB = xr * hrB - xi * hiB;
    imB = xr * hiB + xi * hrB;
}

// input * (w0 h0 + w1 h1 + w2 h2), bin by bin, stored by storeBin. Each split spectrum is its real
// parts followed, at stride, by its imaginary parts.
template <bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void blendBins(const double* __restrict input, const double* __restrict h0,
                                                     const double* __restrict h1, const double* __restrict h2,
                                                     const double* weights, const double* sum, double* out,
                                                     std::int64_t bins, std::int64_t stride) noexcept
{
    const double w[3] = {weights[0], weights[1], weights[2]};
    for (std::int64_t b = 0; b < bins; ++b)
    {
        double re, im;
        blendedProduct(input, h0, h1, h2, w, b, stride, re, im);
        storeBin<Accumulate, Interleave>(sum, out, b, stride, re, im);
    }
}

// The same for two blends of the same three spectra, as a moving source's start and end responses
// of one ear mostly are: each spectrum is read once for both.
template <bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void
blendBinPairs(const double* __restrict input, const double* __restrict h0, const double* __restrict h1,
              const double* __restrict h2, const double* a, const double* b, const double* sumA, double* outA,
              const double* sumB, double* outB, std::int64_t bins, std::int64_t stride) noexcept
{
    const double wa[3] = {a[0], a[1], a[2]}, wb[3] = {b[0], b[1], b[2]};
    for (std::int64_t k = 0; k < bins; ++k)
    {
        double reA, imA, reB, imB;
        blendedProducts(input, h0, h1, h2, wa, wb, k, stride, reA, imA, reB, imB);
        storeBin<Accumulate, Interleave>(sumA, outA, k, stride, reA, imA);
        storeBin<Accumulate, Interleave>(sumB, outB, k, stride, reB, imB);
    }
}

BV_VECTOR_CLONES void multiplyBlend(const double* input, const double* h0, const double* h1, const double* h2,
                                    const double* weights, const double* sum, double* out, std::int64_t bins,
                                    std::int64_t stride, bool accumulate, bool interleave) noexcept
{
    if (accumulate && interleave)
        blendBins<true, true>(input, h0, h1, h2, weights, sum, out, bins, stride);
    else if (accumulate)
        blendBins<true, false>(input, h0, h1, h2, weights, sum, out, bins, stride);
    else if (interleave)
        blendBins<false, true>(input, h0, h1, h2, weights, sum, out, bins, stride);
    else
        blendBins<false, false>(input, h0, h1, h2, weights, sum, out, bins, stride);
}

BV_VECTOR_CLONES void multiplyBlendPair(const double* input, const double* h0, const double* h1, const double* h2,
                                        const double* a, const double* b, const double* sumA, double* outA,
                                        const double* sumB, double* outB, std::int64_t bins, std::int64_t stride,
                                        bool accumulate, bool interleave) noexcept
{
    if (accumulate && interleave)
        blendBinPairs<true, true>(input, h0, h1, h2, a, b, sumA, outA, sumB, outB, bins, stride);
    else if (accumulate)
        blendBinPairs<true, false>(input, h0, h1, h2, a, b, sumA, outA, sumB, outB, bins, stride);
    else if (interleave)
        blendBinPairs<false, true>(input, h0, h1, h2, a, b, sumA, outA, sumB, outB, bins, stride);
    else
        blendBinPairs<false, false>(input, h0, h1, h2, a, b, sumA, outA, sumB, outB, bins, stride);
}

// A blend with a delay: the last partition's product, added to the earlier partitions' (previous),
// times the delay's split spectrum, then stored by storeBin.
template <bool HasPrevious, bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void delayedBins(const double* __restrict input, const double* __restrict h0,
                                                       const double* __restrict h1, const double* __restrict h2,
                                                       const double* weights, const double* __restrict previous,
                                                       const double* __restrict delay, const double* sum, double* out,
                                                       std::int64_t bins, std::int64_t stride) noexcept
{
    const double w[3] = {weights[0], weights[1], weights[2]};
    for (std::int64_t b = 0; b < bins; ++b)
    {
        double re, im;
        blendedProduct(input, h0, h1, h2, w, b, stride, re, im);
        if (HasPrevious)
        {
            re += previous[b];
            im += previous[stride + b];
        }
        const double dr = delay[b], di = delay[stride + b];
        storeBin<Accumulate, Interleave>(sum, out, b, stride, re * dr - im * di, re * di + im * dr);
    }
}

template <bool HasPrevious, bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void
delayedBinPairs(const double* __restrict input, const double* __restrict h0, const double* __restrict h1,
                const double* __restrict h2, const double* a, const double* b, const double* __restrict previousA,
                const double* __restrict previousB, const double* __restrict delayA, const double* __restrict delayB,
                const double* sumA, double* outA, const double* sumB, double* outB, std::int64_t bins,
                std::int64_t stride) noexcept
{
    const double wa[3] = {a[0], a[1], a[2]}, wb[3] = {b[0], b[1], b[2]};
    for (std::int64_t k = 0; k < bins; ++k)
    {
        double reA, imA, reB, imB;
        blendedProducts(input, h0, h1, h2, wa, wb, k, stride, reA, imA, reB, imB);
        if (HasPrevious)
        {
            reA += previousA[k];
            imA += previousA[stride + k];
            reB += previousB[k];
            imB += previousB[stride + k];
        }
        const double drA = delayA[k], diA = delayA[stride + k];
        const double drB = delayB[k], diB = delayB[stride + k];
        storeBin<Accumulate, Interleave>(sumA, outA, k, stride, reA * drA - imA * diA, reA * diA + imA * drA);
        storeBin<Accumulate, Interleave>(sumB, outB, k, stride, reB * drB - imB * diB, reB * diB + imB * drB);
    }
}

// The two uses: a finished output, interleaved for the inverse transform, or a share of a sum.
BV_VECTOR_CLONES void multiplyDelayed(const double* input, const double* h0, const double* h1, const double* h2,
                                      const double* weights, const double* previous, const double* delay, double* out,
                                      std::int64_t bins, std::int64_t stride, bool hasPrevious,
                                      bool accumulate) noexcept
{
    if (accumulate && hasPrevious)
        delayedBins<true, true, false>(input, h0, h1, h2, weights, previous, delay, out, out, bins, stride);
    else if (accumulate)
        delayedBins<false, true, false>(input, h0, h1, h2, weights, previous, delay, out, out, bins, stride);
    else if (hasPrevious)
        delayedBins<true, false, true>(input, h0, h1, h2, weights, previous, delay, out, out, bins, stride);
    else
        delayedBins<false, false, true>(input, h0, h1, h2, weights, previous, delay, out, out, bins, stride);
}

BV_VECTOR_CLONES void multiplyDelayedPair(const double* input, const double* h0, const double* h1, const double* h2,
                                          const double* a, const double* b, const double* previousA,
                                          const double* previousB, const double* delayA, const double* delayB,
                                          double* outA, double* outB, std::int64_t bins, std::int64_t stride,
                                          bool hasPrevious, bool accumulate) noexcept
{
    if (accumulate && hasPrevious)
        delayedBinPairs<true, true, false>(input, h0, h1, h2, a, b, previousA, previousB, delayA, delayB, outA, outA,
                                           outB, outB, bins, stride);
    else if (accumulate)
        delayedBinPairs<false, true, false>(input, h0, h1, h2, a, b, previousA, previousB, delayA, delayB, outA, outA,
                                            outB, outB, bins, stride);
    else if (hasPrevious)
        delayedBinPairs<true, false, true>(input, h0, h1, h2, a, b, previousA, previousB, delayA, delayB, outA, outA,
                                           outB, outB, bins, stride);
    else
        delayedBinPairs<false, false, true>(input, h0, h1, h2, a, b, previousA, previousB, delayA, delayB, outA, outA,
                                            outB, outB, bins, stride);
}
} // namespace

void ResponseBank::prepare(const dsp::RealFft& transform, const SpectrumLayout& sizes, std::int64_t length,
                           double longestDelay)
{
    share(nullptr);
    fft = &transform;
    layout = sizes;
    responseLength = length;
    delayLimit = longestDelay > 0.0 ? longestDelay : 0.0;
    const auto bins = static_cast<std::size_t>(fft->getBinCount());
    const auto spectrum = static_cast<std::size_t>(layout.spectrumStride);
    paddedInput.allocate(static_cast<std::size_t>(fft->getSize()));
    circularOutput.allocate(static_cast<std::size_t>(fft->getSize()));
    transformed.allocate(bins);
    pairedTransformed.allocate(bins);
    productSpectrum.allocate(spectrum);
    pairedSpectrum.allocate(spectrum);
}

ResponseSpectra::Key ResponseBank::keyFor(std::size_t count) const noexcept
{
    return {fft != nullptr ? fft->getSize() : 0, layout, responseLength, count, delayLimit};
}

std::shared_ptr<const ResponseSpectra>
ResponseBank::makeSpectra(std::size_t count, const std::function<const double*(std::size_t)>& response) const
{
    if (fft == nullptr || count == 0)
        return nullptr;
    return std::make_shared<const ResponseSpectra>(*fft, keyFor(count), response);
}

void ResponseBank::fill(std::size_t count, const std::function<const double*(std::size_t)>& response)
{
    share(nullptr);
    share(makeSpectra(count, response));
}

void ResponseBank::share(std::shared_ptr<const ResponseSpectra> made)
{
    if (made != nullptr && (fft == nullptr || made->getKey() != keyFor(made->getKey().responseCount)))
        made = nullptr;
    spectra = std::move(made);
    responseCount = spectra != nullptr ? spectra->getKey().responseCount : 0;
    bank = spectra != nullptr ? spectra->getResponses() : nullptr;
    delaySpectra = spectra != nullptr ? spectra->getDelays() : nullptr;
    firstDelayStep = spectra != nullptr ? spectra->getFirstDelayStep() : 0;
    delayRows = spectra != nullptr ? spectra->getDelayRows() : 0;
}

void ResponseBank::restart() noexcept
{
    for (auto* buffer : {&paddedInput, &circularOutput, &productSpectrum, &pairedSpectrum})
        std::fill(buffer->data(), buffer->data() + buffer->size(), 0.0);
    for (auto* buffer : {&transformed, &pairedTransformed})
        std::fill(buffer->data(), buffer->data() + buffer->size(), std::complex<double>{});
}

void ResponseBank::release() noexcept
{
    fft = nullptr;
    layout = {};
    responseLength = 0;
    paddedInput.release();
    circularOutput.release();
    transformed.release();
    pairedTransformed.release();
    productSpectrum.release();
    pairedSpectrum.release();
    share(nullptr);
    delayLimit = 0.0;
}

bool ResponseBank::isAudible(const ResponseBlend& blend) const noexcept
{
    if (blend.isSilent())
        return false;
    for (const std::int64_t member : blend.members)
        if (member >= static_cast<std::int64_t>(responseCount))
            return false;
    return true;
}

ResponseBank::Term ResponseBank::termOf(const ResponseBlend& blend, double gain) const noexcept
{
    const auto perResponse = static_cast<std::size_t>(layout.partitionCount * layout.spectrumStride);
    Term term{{}, {}};
    for (std::size_t j = 0; j < 3; ++j)
    {
        const bool present = blend.members[j] >= 0;
        const auto member = static_cast<std::size_t>(present ? blend.members[j] : blend.members[0]);
        term.spectra[j] = bank + member * perResponse;
        term.weights[j] = present ? blend.weights[j] * gain : 0.0;
    }
    if (blend.delay > 0.0 && delayRows > 0)
    {
        // A delay beyond the prepared reach would wrap around; it stays at the longest.
        const std::int64_t step = delayStepOf(blend.delay);
        const std::int64_t row = std::clamp<std::int64_t>(step - firstDelayStep, 0, delayRows - 1);
        term.delay = delaySpectra + static_cast<std::size_t>(row * layout.spectrumStride);
    }
    return term;
}

void ResponseBank::inverseInto(std::complex<double>* product, std::int64_t count, double* output) noexcept
{
    fft->inverse(product, circularOutput.data());
    const double* valid = circularOutput.data() + layout.segmentReach;
    std::copy(valid, valid + count, output);
}

const double* ResponseBank::noDelay() const noexcept
{
    return delaySpectra + static_cast<std::size_t>(delayRows * layout.spectrumStride);
}

void ResponseBank::convolveTerm(const double* const* pieceSpectra, const Term& term, std::int64_t count,
                                double* output) noexcept
{
    // The partitions' products are summed split; the last one's sum goes out interleaved, times the
    // delay's spectrum when there is one.
    const std::int64_t bins = fft->getBinCount();
    double* sum = productSpectrum.data();
    auto* finished = reinterpret_cast<double*>(transformed.data());
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        const bool last = p == layout.partitionCount - 1;
        if (last && term.delay != nullptr)
            multiplyDelayed(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at,
                            term.weights, sum, term.delay, finished, bins, layout.binStride, p > 0, false);
        else
            multiplyBlend(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at,
                          term.weights, sum, last ? finished : sum, bins, layout.binStride, p > 0, last);
    }
    inverseInto(transformed.data(), count, output);
}

void ResponseBank::accumulateTerm(const double* const* pieceSpectra, const Term& term, double* sum) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    // A delayed term sums its partitions apart and adds them, delayed, to the sum with the last.
    const bool delayed = term.delay != nullptr;
    double* own = productSpectrum.data();
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        if (delayed && p == layout.partitionCount - 1)
            multiplyDelayed(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at,
                            term.weights, own, term.delay, sum, bins, layout.binStride, p > 0, true);
        else if (delayed)
            multiplyBlend(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at,
                          term.weights, own, own, bins, layout.binStride, p > 0, false);
        else
            multiplyBlend(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at,
                          term.weights, sum, sum, bins, layout.binStride, true, false);
    }
}

void ResponseBank::pairDelays(const Term& a, const Term& b, DelaySpectra& delays) const noexcept
{
    // When one of the two has a delay, the other is read through the spectrum of no delay.
    delays.a = a.delay != nullptr ? a.delay : noDelay();
    delays.b = b.delay != nullptr ? b.delay : noDelay();
}

void ResponseBank::accumulatePair(const double* const* pieceSpectra, const Term& a, const Term& b, double* sumA,
                                  double* sumB) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    const bool delayed = a.delay != nullptr || b.delay != nullptr;
    DelaySpectra delays{};
    if (delayed)
        pairDelays(a, b, delays);
    double* ownA = productSpectrum.data();
    double* ownB = pairedSpectrum.data();
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        if (delayed && p == layout.partitionCount - 1)
            multiplyDelayedPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                                b.weights, ownA, ownB, delays.a, delays.b, sumA, sumB, bins, layout.binStride, p > 0,
                                true);
        else if (delayed)
            multiplyBlendPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                              b.weights, ownA, ownA, ownB, ownB, bins, layout.binStride, p > 0, false);
        else
            multiplyBlendPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                              b.weights, sumA, sumA, sumB, sumB, bins, layout.binStride, true, false);
    }
}

void ResponseBank::convolvePair(const double* const* pieceSpectra, const Term& a, const Term& b, std::int64_t count,
                                double* outputA, double* outputB) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    const bool delayed = a.delay != nullptr || b.delay != nullptr;
    DelaySpectra delays{};
    if (delayed)
        pairDelays(a, b, delays);
    double* sumA = productSpectrum.data();
    double* sumB = pairedSpectrum.data();
    auto* finishedA = reinterpret_cast<double*>(transformed.data());
    auto* finishedB = reinterpret_cast<double*>(pairedTransformed.data());
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        const bool last = p == layout.partitionCount - 1;
        if (last && delayed)
            multiplyDelayedPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                                b.weights, sumA, sumB, delays.a, delays.b, finishedA, finishedB, bins, layout.binStride,
                                p > 0, false);
        else
            multiplyBlendPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                              b.weights, sumA, last ? finishedA : sumA, sumB, last ? finishedB : sumB, bins,
                              layout.binStride, p > 0, last);
    }
    inverseInto(transformed.data(), count, outputA);
    inverseInto(pairedTransformed.data(), count, outputB);
}

} // namespace bv::plugin::audio::render
