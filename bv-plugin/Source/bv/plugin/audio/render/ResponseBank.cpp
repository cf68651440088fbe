#include "bv/plugin/audio/render/ResponseBank.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>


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

// input * (w0 h0 + w1 h1 + w2 h2), bin by bin, stored by storeBin. Each split spectrum is its real
// parts followed, at stride, by its imaginary parts.
template <bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void blendBins(const double* __restrict input, const double* __restrict h0,
                                                     const double* __restrict h1, const double* __restrict h2,
                                                     const double* weights, const double* sum, double* out,
                                                     std::int64_t bins, std::int64_t stride) noexcept
{
    const double w0 = weights[0], w1 = weights[1], w2 = weights[2];
    for (std::int64_t b = 0; b < bins; ++b)
    {
        const double re = w0 * h0[b] + w1 * h1[b] + w2 * h2[b];
        const double im = w0 * h0[stride + b] + w1 * h1[stride + b] + w2 * h2[stride + b];
        const double xr = input[b], xi = input[stride + b];
        storeBin<Accumulate, Interleave>(sum, out, b, stride, xr * re - xi * im, xr * im + xi * re);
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
    const double a0 = a[0], a1 = a[1], a2 = a[2], b0 = b[0], b1 = b[1], b2 = b[2];
    for (std::int64_t k = 0; k < bins; ++k)
    {
        const double r0 = h0[k], r1 = h1[k], r2 = h2[k];
        const double i0 = h0[stride + k], i1 = h1[stride + k], i2 = h2[stride + k];
        const double xr = input[k], xi = input[stride + k];
        const double reA = a0 * r0 + a1 * r1 + a2 * r2, imA = a0 * i0 + a1 * i1 + a2 * i2;
        const double reB = b0 * r0 + b1 * r1 + b2 * r2, imB = b0 * i0 + b1 * i1 + b2 * i2;
        storeBin<Accumulate, Interleave>(sumA, outA, k, stride, xr * reA - xi * imA, xr * imA + xi * reA);
        storeBin<Accumulate, Interleave>(sumB, outB, k, stride, xr * reB - xi * imB, xr * imB + xi * reB);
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

} // namespace

void ResponseBank::prepare(const dsp::RealFft& transform, const SpectrumLayout& sizes, std::int64_t length)
{
    fft = &transform;
    layout = sizes;
    responseLength = length;
    const auto bins = static_cast<std::size_t>(fft->getBinCount());
    const auto spectrum = static_cast<std::size_t>(layout.spectrumStride);
    paddedInput.allocate(static_cast<std::size_t>(fft->getSize()));
    circularOutput.allocate(static_cast<std::size_t>(fft->getSize()));
    transformed.allocate(bins);
    pairedTransformed.allocate(bins);
    productSpectrum.allocate(spectrum);
    pairedSpectrum.allocate(spectrum);
}

void ResponseBank::fill(std::size_t count, const std::function<const double*(std::size_t)>& response)
{
    bank.release();
    responseCount = 0;
    if (fft == nullptr || count == 0)
        return;
    const auto perResponse = static_cast<std::size_t>(layout.partitionCount * layout.spectrumStride);
    bank.allocate(count * perResponse);
    for (std::size_t i = 0; i < count; ++i)
        transformResponse(response(i), bank.data() + i * perResponse);
    responseCount = count;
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
    bank.release();
    responseCount = 0;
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
        term.spectra[j] = bank.data() + member * perResponse;
        term.weights[j] = present ? blend.weights[j] * gain : 0.0;
    }
    return term;
}

void ResponseBank::transformResponse(const double* response, double* spectra) noexcept
{
    // The inverse transform is unscaled; the response carries its 1 / N.
    const double scale = 1.0 / static_cast<double>(fft->getSize());
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t from = p * layout.partitionLength;
        const std::int64_t taps = std::min(layout.partitionLength, responseLength - from);
        for (std::int64_t i = 0; i < taps; ++i)
            paddedInput[static_cast<std::size_t>(i)] = response[from + i] * scale;
        std::fill(paddedInput.data() + taps, paddedInput.data() + fft->getSize(), 0.0);
        fft->forward(paddedInput.data(), transformed.data());
        splitSpectrum(reinterpret_cast<const double*>(transformed.data()), spectra + p * layout.spectrumStride,
                      fft->getBinCount(), layout.binStride);
    }
}

void ResponseBank::inverseInto(std::complex<double>* product, std::int64_t count, double* output) noexcept
{
    fft->inverse(product, circularOutput.data());
    const double* valid = circularOutput.data() + layout.partitionLength - 1;
    std::copy(valid, valid + count, output);
}

void ResponseBank::convolveTerm(const double* const* pieceSpectra, const Term& term, std::int64_t count,
                                double* output) noexcept
{
    // The partitions' products are summed split; the last one's sum goes out interleaved.
    const std::int64_t bins = fft->getBinCount();
    double* sum = productSpectrum.data();
    auto* finished = reinterpret_cast<double*>(transformed.data());
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        const bool last = p == layout.partitionCount - 1;
        multiplyBlend(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at, term.weights,
                      sum, last ? finished : sum, bins, layout.binStride, p > 0, last);
    }
    inverseInto(transformed.data(), count, output);
}

void ResponseBank::accumulateTerm(const double* const* pieceSpectra, const Term& term, double* sum) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        multiplyBlend(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at, term.weights,
                      sum, sum, bins, layout.binStride, true, false);
    }
}

void ResponseBank::accumulatePair(const double* const* pieceSpectra, const Term& a, const Term& b, double* sumA,
                                  double* sumB) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        multiplyBlendPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                          b.weights, sumA, sumA, sumB, sumB, bins, layout.binStride, true, false);
    }
}

void ResponseBank::convolvePair(const double* const* pieceSpectra, const Term& a, const Term& b, std::int64_t count,
                                double* outputA, double* outputB) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    double* sumA = productSpectrum.data();
    double* sumB = pairedSpectrum.data();
    auto* finishedA = reinterpret_cast<double*>(transformed.data());
    auto* finishedB = reinterpret_cast<double*>(pairedTransformed.data());
    for (std::int64_t p = 0; p < layout.partitionCount; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        const bool last = p == layout.partitionCount - 1;
        multiplyBlendPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                          b.weights, sumA, last ? finishedA : sumA, sumB, last ? finishedB : sumB, bins,
                          layout.binStride, p > 0, last);
    }
    inverseInto(transformed.data(), count, outputA);
    inverseInto(pairedTransformed.data(), count, outputB);
}

} // namespace bv::plugin::audio::render
