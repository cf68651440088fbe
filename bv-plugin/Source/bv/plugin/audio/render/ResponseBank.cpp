#include "bv/plugin/audio/render/ResponseBank.h"

#include "bv/core/math/VectorClones.h"
#include "bv/plugin/audio/render/FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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

// The delayed blends' last pass, written four bins at a time in the compiler's vector extension
// (bins past the last whole vector, which the layout's padding leaves none of, one at a time): each
// lane does the scalar operations in the scalar order, so every lane rounds as the one-bin loop does
// (the baseline clone runs each as two halves). One pass takes the
// last two partitions (a, and b = a + 1 at next along the members' spectra): b's product is added
// to a's, which is added to the earlier partitions' sum (previous) first, ((previous + a) + b) as the
// partition loop adds them, and the sum is multiplied by the delay's split spectrum before it is
// stored, without leaving the registers. Written out, the pair's pass reads the 12 member spectra,
// the two inputs and both delays through one index, where the vectoriser's version kept a pointer
// per array and spilled them.
using Lanes = double __attribute__((vector_size(32)));
constexpr std::int64_t lanesPerVector = 4;

// Every function below is inlined into its clone's loop; the lanes pass by reference, so that no
// signature depends on the vector registers the clone has.
template <typename T> inline __attribute__((always_inline)) void loadInto(T& value, const double* from) noexcept
{
    std::memcpy(&value, from, sizeof value);
}

template <typename T> inline __attribute__((always_inline)) void storeAt(double* to, const T& value) noexcept
{
    std::memcpy(to, &value, sizeof value);
}

// Spectra of the pass: pointers at partition a; partition b lies next values further on.
struct DelayedPassSpectra
{
    const double* inputA;
    const double* inputB;
    const double* h[3];
    std::int64_t next;
    std::int64_t stride;
    bool two;         // b is a partition of the pass too
    bool hasPrevious; // partitions before a were summed apart
};

// The first partition of a delayed blend's last pass: it takes the last two partitions, or the one.
std::int64_t lastPassStart(const SpectrumLayout& layout) noexcept
{
    return std::max<std::int64_t>(layout.partitionCount - 2, 0);
}

// That pass over the spectra of these members.
DelayedPassSpectra finalPassOf(const SpectrumLayout& layout, const double* const* pieceSpectra,
                               const double* const* members) noexcept
{
    const std::int64_t from = lastPassStart(layout);
    const std::int64_t at = from * layout.spectrumStride;
    const bool two = from + 1 < layout.partitionCount;
    return {pieceSpectra[from],
            pieceSpectra[two ? from + 1 : from],
            {members[0] + at, members[1] + at, members[2] + at},
            layout.spectrumStride,
            layout.binStride,
            two,
            from > 0};
}

// input * (w0 h0 + w1 h1 + w2 h2) at bin k of one partition, for two sets of weights (b unused when
// Pair is false).
template <typename T, bool Pair>
inline __attribute__((always_inline)) void
partitionProducts(const double* input, const double* const* h, std::int64_t offset, const T* a, const T* b,
                  std::int64_t k, std::int64_t stride, T& reA, T& imA, T& reB, T& imB) noexcept
{
    T r0, r1, r2, i0, i1, i2, xr, xi;
    loadInto(r0, h[0] + offset + k);
    loadInto(r1, h[1] + offset + k);
    loadInto(r2, h[2] + offset + k);
    loadInto(i0, h[0] + offset + stride + k);
    loadInto(i1, h[1] + offset + stride + k);
    loadInto(i2, h[2] + offset + stride + k);
    loadInto(xr, input + k);
    loadInto(xi, input + stride + k);
    const T hrA = a[0] * r0 + a[1] * r1 + a[2] * r2, hiA = a[0] * i0 + a[1] * i1 + a[2] * i2;
    reA = xr * hrA - xi * hiA;
    imA = xr * hiA + xi * hrA;
    if (Pair)
    {
        const T hrB = b[0] * r0 + b[1] * r1 + b[2] * r2, hiB = b[0] * i0 + b[1] * i1 + b[2] * i2;
        reB = xr * hrB - xi * hiB;
        imB = xr * hiB + xi * hrB;
    }
}

// Delays (re, im) by the split delay spectrum at bin k, the product of its whole samples' turn and its
// fraction's filter, and adds it to the split out (Accumulate), or stores it interleaved as the
// library's inverse transform takes it.
template <typename T, bool Accumulate>
inline __attribute__((always_inline)) void storeDelayed(const double* shift, const double* fraction, double* out,
                                                        std::int64_t k, std::int64_t stride, const T& re,
                                                        const T& im) noexcept
{
    T sr, si, fr, fi;
    loadInto(sr, shift + k);
    loadInto(si, shift + stride + k);
    loadInto(fr, fraction + k);
    loadInto(fi, fraction + stride + k);
    const T dr = sr * fr - si * fi;
    const T di = sr * fi + si * fr;
    T outRe = re * dr - im * di;
    T outIm = re * di + im * dr;
    if (Accumulate)
    {
        T sumRe, sumIm;
        loadInto(sumRe, out + k);
        loadInto(sumIm, out + stride + k);
        outRe = sumRe + outRe;
        outIm = sumIm + outIm;
        storeAt(out + k, outRe);
        storeAt(out + stride + k, outIm);
    }
    else if constexpr (std::is_same_v<T, Lanes>)
    {
        using LaneIndices = long long __attribute__((vector_size(32)));
        const Lanes low = __builtin_shuffle(outRe, outIm, LaneIndices{0, 4, 1, 5});
        const Lanes high = __builtin_shuffle(outRe, outIm, LaneIndices{2, 6, 3, 7});
        storeAt(out + 2 * k, low);
        storeAt(out + 2 * k + lanesPerVector, high);
    }
    else
    {
        out[2 * k] = outRe;
        out[2 * k + 1] = outIm;
    }
}

template <typename T, bool Pair, bool Two, bool HasPrevious, bool Accumulate>
inline __attribute__((always_inline)) void delayedBin(const DelayedPassSpectra& s, const T* a, const T* b,
                                                      const double* previousA, const double* previousB,
                                                      const double* const* delayA, const double* const* delayB,
                                                      double* outA, double* outB, std::int64_t k) noexcept
{
    T reA, imA, reB{}, imB{};
    partitionProducts<T, Pair>(s.inputA, s.h, 0, a, b, k, s.stride, reA, imA, reB, imB);
    if (HasPrevious)
    {
        T earlierRe, earlierIm;
        loadInto(earlierRe, previousA + k);
        loadInto(earlierIm, previousA + s.stride + k);
        reA += earlierRe;
        imA += earlierIm;
        if (Pair)
        {
            loadInto(earlierRe, previousB + k);
            loadInto(earlierIm, previousB + s.stride + k);
            reB += earlierRe;
            imB += earlierIm;
        }
    }
    if (Two)
    {
        T lastReA, lastImA, lastReB{}, lastImB{};
        partitionProducts<T, Pair>(s.inputB, s.h, s.next, a, b, k, s.stride, lastReA, lastImA, lastReB, lastImB);
        reA += lastReA;
        imA += lastImA;
        if (Pair)
        {
            reB += lastReB;
            imB += lastImB;
        }
    }
    storeDelayed<T, Accumulate>(delayA[0], delayA[1], outA, k, s.stride, reA, imA);
    if (Pair)
        storeDelayed<T, Accumulate>(delayB[0], delayB[1], outB, k, s.stride, reB, imB);
}

// The pass over every bin: added to split outputs (Accumulate), or stored interleaved into outputs
// of the bins alone.
template <bool Pair, bool Two, bool HasPrevious, bool Accumulate>
inline __attribute__((always_inline)) void
delayedBins(const DelayedPassSpectra& spectra, const double* a, const double* b, const double* previousA,
            const double* previousB, const double* const* delayA, const double* const* delayB, double* outA,
            double* outB, std::int64_t bins) noexcept
{
    // A copy of its own, which no store to the outputs can reach: the loop keeps it in registers.
    const DelayedPassSpectra s = spectra;
    const Lanes wideA[3] = {Lanes{a[0], a[0], a[0], a[0]}, Lanes{a[1], a[1], a[1], a[1]},
                            Lanes{a[2], a[2], a[2], a[2]}};
    const Lanes wideB[3] = {Lanes{b[0], b[0], b[0], b[0]}, Lanes{b[1], b[1], b[1], b[1]},
                            Lanes{b[2], b[2], b[2], b[2]}};
    // The layout's binStride is a whole number of vectors, so the last vector of a split sum may take
    // padding bins: they hold no bin of the spectrum, and nothing reads what is stored there.
    const std::int64_t vectorBins =
        Accumulate ? std::min((bins + lanesPerVector - 1) / lanesPerVector * lanesPerVector, s.stride) : bins;
    std::int64_t k = 0;
    for (; k + lanesPerVector <= vectorBins; k += lanesPerVector)
        delayedBin<Lanes, Pair, Two, HasPrevious, Accumulate>(s, wideA, wideB, previousA, previousB, delayA, delayB,
                                                              outA, outB, k);
    for (; k < bins; ++k)
        delayedBin<double, Pair, Two, HasPrevious, Accumulate>(s, a, b, previousA, previousB, delayA, delayB, outA,
                                                               outB, k);
}

template <bool Pair, bool Two>
inline __attribute__((always_inline)) void
delayedPassOf(const DelayedPassSpectra& s, const double* a, const double* b, const double* previousA,
              const double* previousB, const double* const* delayA, const double* const* delayB, double* outA,
              double* outB, std::int64_t bins, bool accumulate) noexcept
{
    if (s.hasPrevious && accumulate)
        delayedBins<Pair, Two, true, true>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins);
    else if (s.hasPrevious)
        delayedBins<Pair, Two, true, false>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins);
    else if (accumulate)
        delayedBins<Pair, Two, false, true>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins);
    else
        delayedBins<Pair, Two, false, false>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins);
}

// b, previousB, delayB and outB serve only a pair; each delay is its two rows.
BV_VECTOR_CLONES void multiplyDelayed(const DelayedPassSpectra& s, const double* a, const double* b,
                                      const double* previousA, const double* previousB, const double* const* delayA,
                                      const double* const* delayB, double* outA, double* outB, std::int64_t bins,
                                      bool pair, bool accumulate) noexcept
{
    if (pair && s.two)
        delayedPassOf<true, true>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins, accumulate);
    else if (pair)
        delayedPassOf<true, false>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins, accumulate);
    else if (s.two)
        delayedPassOf<false, true>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins, accumulate);
    else
        delayedPassOf<false, false>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins, accumulate);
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
    delaySpectra = spectra != nullptr && spectra->getDelays() != nullptr ? spectra.get() : nullptr;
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
        const std::int64_t stepped = firstDelayStep + row;
        term.delay = delaySpectra->getDelayShift(stepped / delayStepsPerSample - firstDelayStep / delayStepsPerSample);
        term.delayFraction = delaySpectra->getDelayFraction(stepped % delayStepsPerSample);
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
    return delaySpectra->getDelayShift(delaySpectra->getShiftRows());
}

void ResponseBank::delayedPass(const double* const* pieceSpectra, const Term& a, const Term* b, double* ownA,
                               double* ownB, double* sumA, double* sumB) noexcept
{
    // When one of a pair has a delay, the other is read through the spectrum of no delay.
    const double* const delayA[2] = {a.delay != nullptr ? a.delay : noDelay(),
                                     a.delay != nullptr ? a.delayFraction : noDelay()};
    const bool bDelayed = b != nullptr && b->delay != nullptr;
    const double* const delayB[2] = {bDelayed ? b->delay : noDelay(), bDelayed ? b->delayFraction : noDelay()};
    const bool pair = b != nullptr;
    const bool accumulate = sumA != nullptr;
    const std::int64_t bins = fft->getBinCount();
    double* finishedA = reinterpret_cast<double*>(transformed.data());
    double* finishedB = reinterpret_cast<double*>(pairedTransformed.data());
    multiplyDelayed(finalPassOf(layout, pieceSpectra, a.spectra), a.weights, pair ? b->weights : a.weights, ownA, ownB,
                    delayA, delayB, accumulate ? sumA : finishedA, accumulate ? sumB : finishedB, bins, pair,
                    accumulate);
}

void ResponseBank::convolveTerm(const double* const* pieceSpectra, const Term& term, std::int64_t count,
                                double* output) noexcept
{
    // The partitions' products are summed split; the last one's sum goes out interleaved, times the
    // delay's spectrum when there is one (the last two partitions in one pass).
    const std::int64_t bins = fft->getBinCount();
    const bool delayed = term.delay != nullptr;
    double* sum = productSpectrum.data();
    auto* finished = reinterpret_cast<double*>(transformed.data());
    const std::int64_t apart = delayed ? lastPassStart(layout) : layout.partitionCount;
    for (std::int64_t p = 0; p < apart; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        const bool last = p == layout.partitionCount - 1;
        multiplyBlend(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at, term.weights,
                      sum, last ? finished : sum, bins, layout.binStride, p > 0, last);
    }
    if (delayed)
        delayedPass(pieceSpectra, term, nullptr, sum, sum, nullptr, nullptr);
    inverseInto(transformed.data(), count, output);
}

void ResponseBank::accumulateTerm(const double* const* pieceSpectra, const Term& term, double* sum) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    // A delayed term sums its partitions apart and adds them, delayed, to the sum with the last two.
    const bool delayed = term.delay != nullptr;
    double* own = productSpectrum.data();
    const std::int64_t apart = delayed ? lastPassStart(layout) : layout.partitionCount;
    for (std::int64_t p = 0; p < apart; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        if (delayed)
            multiplyBlend(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at,
                          term.weights, own, own, bins, layout.binStride, p > 0, false);
        else
            multiplyBlend(pieceSpectra[p], term.spectra[0] + at, term.spectra[1] + at, term.spectra[2] + at,
                          term.weights, sum, sum, bins, layout.binStride, true, false);
    }
    if (delayed)
        delayedPass(pieceSpectra, term, nullptr, own, own, sum, sum);
}

void ResponseBank::accumulatePair(const double* const* pieceSpectra, const Term& a, const Term& b, double* sumA,
                                  double* sumB) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    const bool delayed = a.delay != nullptr || b.delay != nullptr;
    double* ownA = productSpectrum.data();
    double* ownB = pairedSpectrum.data();
    const std::int64_t apart = delayed ? lastPassStart(layout) : layout.partitionCount;
    for (std::int64_t p = 0; p < apart; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        if (delayed)
            multiplyBlendPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                              b.weights, ownA, ownA, ownB, ownB, bins, layout.binStride, p > 0, false);
        else
            multiplyBlendPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                              b.weights, sumA, sumA, sumB, sumB, bins, layout.binStride, true, false);
    }
    if (delayed)
        delayedPass(pieceSpectra, a, &b, ownA, ownB, sumA, sumB);
}

void ResponseBank::convolvePair(const double* const* pieceSpectra, const Term& a, const Term& b, std::int64_t count,
                                double* outputA, double* outputB) noexcept
{
    const std::int64_t bins = fft->getBinCount();
    const bool delayed = a.delay != nullptr || b.delay != nullptr;
    double* sumA = productSpectrum.data();
    double* sumB = pairedSpectrum.data();
    auto* finishedA = reinterpret_cast<double*>(transformed.data());
    auto* finishedB = reinterpret_cast<double*>(pairedTransformed.data());
    const std::int64_t apart = delayed ? lastPassStart(layout) : layout.partitionCount;
    for (std::int64_t p = 0; p < apart; ++p)
    {
        const std::int64_t at = p * layout.spectrumStride;
        const bool last = p == layout.partitionCount - 1;
        multiplyBlendPair(pieceSpectra[p], a.spectra[0] + at, a.spectra[1] + at, a.spectra[2] + at, a.weights,
                          b.weights, sumA, last ? finishedA : sumA, sumB, last ? finishedB : sumB, bins,
                          layout.binStride, p > 0, last);
    }
    if (delayed)
        delayedPass(pieceSpectra, a, &b, sumA, sumB, nullptr, nullptr);
    inverseInto(transformed.data(), count, outputA);
    inverseInto(pairedTransformed.data(), count, outputB);
}

} // namespace bv::plugin::audio::render
