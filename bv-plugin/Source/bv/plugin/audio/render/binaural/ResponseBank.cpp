#include "bv/plugin/audio/render/binaural/ResponseBank.h"

#include "bv/core/math/VectorClones.h"
#include "bv/plugin/audio/dsp/VectorLanes.h"
#include "bv/plugin/audio/dsp/VectorOps.h"
#include "bv/plugin/audio/render/binaural/FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bv::plugin::audio::render
{
namespace
{
// The spectrum loops below run for every piece of every source and take most of its time. Spectra
// are held split, real parts then imaginary parts, so that the loops vectorise without shuffles.
// A blend's arithmetic is single precision: the members' spectra, the delay rows and the input
// spectra (transformed in floats, InputSpectraRing) are floats, and the blend's output spectrum is
// widened to double as it is stored or added to the sums (which stay double); a source's own output
// spectrum stays in floats for its own inverse transform, which is single precision too.
// The loops are written eight bins at a time in the compiler's vector extension (bins past the last
// whole vector one at a time): each lane does the scalar operations in the scalar order, so every
// lane rounds as the one-bin loop does, and the AVX2 clone (BV_VECTOR_CLONES) gives the baseline's
// bits (which runs each vector as two halves).
using Lanes = double __attribute__((vector_size(32)));
using FloatLanes = float __attribute__((vector_size(32)));
using FloatHalf = float __attribute__((vector_size(16)));
constexpr std::int64_t lanesPerVector = 4;
constexpr std::int64_t binsPerVector = 8;

// Every function below is inlined into its clone's loop; the lanes pass by reference, so that no
// signature depends on the vector registers the clone has.
using dsp::loadLanes;
using dsp::storeLanes;

// Eight doubles rounded to floats, or one. Element by element: GCC makes one conversion of four lanes
// of it, where it splits __builtin_convertvector in two.
inline __attribute__((always_inline)) void narrowInto(FloatLanes& value, const double* from) noexcept
{
    Lanes low, high;
    loadLanes(low, from);
    loadLanes(high, from + lanesPerVector);
    const FloatHalf a{static_cast<float>(low[0]), static_cast<float>(low[1]), static_cast<float>(low[2]),
                      static_cast<float>(low[3])};
    const FloatHalf b{static_cast<float>(high[0]), static_cast<float>(high[1]), static_cast<float>(high[2]),
                      static_cast<float>(high[3])};
    value = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

inline __attribute__((always_inline)) void narrowInto(float& value, const double* from) noexcept
{
    value = static_cast<float>(*from);
}

// Lanes 4 Half to 4 Half + 3 widened to double (exactly), element by element for the same reason.
template <int Half> inline __attribute__((always_inline)) void widenInto(Lanes& wide, const FloatLanes& value) noexcept
{
    const FloatHalf half = __builtin_shufflevector(value, value, 4 * Half, 4 * Half + 1, 4 * Half + 2, 4 * Half + 3);
    wide = Lanes{half[0], half[1], half[2], half[3]};
}

// How a pass stores its output spectra: into split outputs, added to them, or (the finished sum of
// the last partition) in floats as the library's single-precision inverse transforms take it, the
// output pointers then pointing at floats: interleaved, or two outputs a and b as the one complex
// spectrum of a + i b (RealFloatFft::inverseTwo), its bins k from the first output pointer on and its
// bins size - k from the second one (bin size) back (paired: a pair's pass, a and b its two outputs).
enum class Store
{
    split,
    add,
    interleave,
    paired
};

template <Store Mode, typename T>
inline __attribute__((always_inline)) void storeDoubles(double* out, std::int64_t k, std::int64_t stride, const T& re,
                                                        const T& im) noexcept
{
    if (Mode == Store::add)
    {
        T sumRe, sumIm;
        loadLanes(sumRe, out + k);
        loadLanes(sumIm, out + stride + k);
        storeLanes(out + k, T(sumRe + re));
        storeLanes(out + stride + k, T(sumIm + im));
    }
    else if (Mode == Store::split)
    {
        storeLanes(out + k, re);
        storeLanes(out + stride + k, im);
    }
}

// The output spectrum at bins k on: widened, or interleaved as floats.
template <Store Mode>
inline __attribute__((always_inline)) void storeBins(double* out, std::int64_t k, std::int64_t stride,
                                                     const FloatLanes& re, const FloatLanes& im) noexcept
{
    if constexpr (Mode == Store::interleave)
    {
        float* floats = reinterpret_cast<float*>(out);
        const FloatLanes low = __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
        const FloatLanes high = __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
        storeLanes(floats + 2 * k, low);
        storeLanes(floats + 2 * k + binsPerVector, high);
    }
    else
    {
        Lanes wideRe, wideIm;
        widenInto<0>(wideRe, re);
        widenInto<0>(wideIm, im);
        storeDoubles<Mode>(out, k, stride, wideRe, wideIm);
        widenInto<1>(wideRe, re);
        widenInto<1>(wideIm, im);
        storeDoubles<Mode>(out, k + lanesPerVector, stride, wideRe, wideIm);
    }
}

// A pair's bins k on as a + i b's: A[k] + i B[k] at bin k, conj(A[k]) + i conj(B[k]) at size - k. The
// last bin (Nyquist's) is its own mirror: the vectors stop short of it, and a bin stored at itself is
// stored once.
inline __attribute__((always_inline)) void storePaired(double* low, double* high, std::int64_t k, const FloatLanes& reA,
                                                       const FloatLanes& imA, const FloatLanes& reB,
                                                       const FloatLanes& imB) noexcept
{
    const FloatLanes re = reA - imB, im = imA + reB;
    const FloatLanes first = __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
    const FloatLanes second = __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
    // Bins size - k - 7 to size - k, rising: the lanes reversed.
    const FloatLanes mirrorRe = reA + imB, mirrorIm = reB - imA;
    const FloatLanes mirrorFirst = __builtin_shufflevector(mirrorRe, mirrorIm, 7, 15, 6, 14, 5, 13, 4, 12);
    const FloatLanes mirrorSecond = __builtin_shufflevector(mirrorRe, mirrorIm, 3, 11, 2, 10, 1, 9, 0, 8);
    float* direct = reinterpret_cast<float*>(low) + 2 * k;
    float* mirror = reinterpret_cast<float*>(high) - 2 * (k + binsPerVector - 1);
    storeLanes(direct, first);
    storeLanes(direct + binsPerVector, second);
    storeLanes(mirror, mirrorFirst);
    storeLanes(mirror + binsPerVector, mirrorSecond);
}

inline __attribute__((always_inline)) void storePaired(double* low, double* high, std::int64_t k, const float& reA,
                                                       const float& imA, const float& reB, const float& imB) noexcept
{
    float* direct = reinterpret_cast<float*>(low) + 2 * k;
    float* mirror = reinterpret_cast<float*>(high) - 2 * k;
    direct[0] = reA - imB;
    direct[1] = imA + reB;
    if (mirror == direct)
        return;
    mirror[0] = reA + imB;
    mirror[1] = reB - imA;
}

template <Store Mode>
inline __attribute__((always_inline)) void storeBins(double* out, std::int64_t k, std::int64_t stride, const float& re,
                                                     const float& im) noexcept
{
    if constexpr (Mode == Store::interleave)
    {
        float* floats = reinterpret_cast<float*>(out);
        floats[2 * k] = re;
        floats[2 * k + 1] = im;
    }
    else
        storeDoubles<Mode>(out, k, stride, static_cast<double>(re), static_cast<double>(im));
}

// The spectra of a pass over one partition (a) or two (a, and b = a + 1, next values further along
// the members' spectra).
struct PassSpectra
{
    const float* inputA;
    const float* inputB;
    const float* h[3];
    std::int64_t next;
    std::int64_t stride;
};

// What a pass does besides the products: Pair, the same spectra for two sets of weights (a, b), each
// spectrum read once for both, as a moving source's start and end responses of one ear mostly are;
// Two, the partitions a and b in one pass (b's product added to a's); HasPrevious, an earlier sum of
// partitions added to a's product first, ((previous + a) + b) as the partition loop adds them;
// Delayed, the sum multiplied by the blend's delay (the product of its two rows) before it is stored,
// without leaving the registers.
struct PassShape
{
    bool pair;
    bool two;
    bool hasPrevious;
    bool delayed;
    Store store;
};

// input * (w0 h0 + w1 h1 + w2 h2) at bins k on of one partition, for two sets of weights (b unused
// when Pair is false).
template <typename F, bool Pair>
inline __attribute__((always_inline)) void
partitionProducts(const float* input, const float* const* h, std::int64_t offset, const F* a, const F* b,
                  std::int64_t k, std::int64_t stride, F& reA, F& imA, F& reB, F& imB) noexcept
{
    F r0, r1, r2, i0, i1, i2, xr, xi;
    loadLanes(r0, h[0] + offset + k);
    loadLanes(r1, h[1] + offset + k);
    loadLanes(r2, h[2] + offset + k);
    loadLanes(i0, h[0] + offset + stride + k);
    loadLanes(i1, h[1] + offset + stride + k);
    loadLanes(i2, h[2] + offset + stride + k);
    loadLanes(xr, input + k);
    loadLanes(xi, input + stride + k);
    const F hrA = a[0] * r0 + a[1] * r1 + a[2] * r2, hiA = a[0] * i0 + a[1] * i1 + a[2] * i2;
    reA = xr * hrA - xi * hiA;
    imA = xr * hiA + xi * hrA;
    if (Pair)
    {
        const F hrB = b[0] * r0 + b[1] * r1 + b[2] * r2, hiB = b[0] * i0 + b[1] * i1 + b[2] * i2;
        reB = xr * hrB - xi * hiB;
        imB = xr * hiB + xi * hrB;
    }
}

// (re, im) times the split delay spectrum at bins k on, the product of its whole samples' turn and its
// fraction's filter (delay[0] and delay[1]).
template <typename F>
inline __attribute__((always_inline)) void applyDelay(const float* const* delay, std::int64_t k, std::int64_t stride,
                                                      F& re, F& im) noexcept
{
    F sr, si, fr, fi;
    loadLanes(sr, delay[0] + k);
    loadLanes(si, delay[0] + stride + k);
    loadLanes(fr, delay[1] + k);
    loadLanes(fi, delay[1] + stride + k);
    const F dr = sr * fr - si * fi;
    const F di = sr * fi + si * fr;
    const F delayedRe = re * dr - im * di;
    const F delayedIm = re * di + im * dr;
    re = delayedRe;
    im = delayedIm;
}

// Bins k to k + binsPerVector - 1 of the pass (F FloatLanes), or bin k alone (F float).
template <typename F, bool Pair, bool Two, bool HasPrevious, bool Delayed, Store Mode>
inline __attribute__((always_inline)) void
passBins(const PassSpectra& s, const F* a, const F* b, const double* previousA, const double* previousB,
         const float* const* delayA, const float* const* delayB, double* outA, double* outB, std::int64_t k) noexcept
{
    F reA, imA, reB{}, imB{};
    partitionProducts<F, Pair>(s.inputA, s.h, 0, a, b, k, s.stride, reA, imA, reB, imB);
    if (HasPrevious)
    {
        F earlierRe, earlierIm;
        narrowInto(earlierRe, previousA + k);
        narrowInto(earlierIm, previousA + s.stride + k);
        reA += earlierRe;
        imA += earlierIm;
        if (Pair)
        {
            narrowInto(earlierRe, previousB + k);
            narrowInto(earlierIm, previousB + s.stride + k);
            reB += earlierRe;
            imB += earlierIm;
        }
    }
    if (Two)
    {
        F lastReA, lastImA, lastReB{}, lastImB{};
        partitionProducts<F, Pair>(s.inputB, s.h, s.next, a, b, k, s.stride, lastReA, lastImA, lastReB, lastImB);
        reA += lastReA;
        imA += lastImA;
        if (Pair)
        {
            reB += lastReB;
            imB += lastImB;
        }
    }
    if (Delayed)
        applyDelay(delayA, k, s.stride, reA, imA);
    if constexpr (Mode == Store::paired)
    {
        if (Delayed)
            applyDelay(delayB, k, s.stride, reB, imB);
        storePaired(outA, outB, k, reA, imA, reB, imB);
        return;
    }
    storeBins<Mode>(outA, k, s.stride, reA, imA);
    if (Pair)
    {
        if (Delayed)
            applyDelay(delayB, k, s.stride, reB, imB);
        storeBins<Mode>(outB, k, s.stride, reB, imB);
    }
}

// The pass over every bin.
template <bool Pair, bool Two, bool HasPrevious, bool Delayed, Store Mode>
inline __attribute__((always_inline)) void
passOf(const PassSpectra& spectra, const double* a, const double* b, const double* previousA, const double* previousB,
       const float* const* delayA, const float* const* delayB, double* outA, double* outB, std::int64_t bins) noexcept
{
    // A copy of its own, which no store to the outputs can reach: the loop keeps it in registers.
    const PassSpectra s = spectra;
    const float narrowA[3] = {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
    const float narrowB[3] = {static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2])};
    FloatLanes wideA[3], wideB[3];
    for (int j = 0; j < 3; ++j)
    {
        wideA[j] = FloatLanes{} + narrowA[j];
        wideB[j] = FloatLanes{} + narrowB[j];
    }
    // The layout's binStride is a whole number of vectors, so the last vector of a split output may
    // take padding bins: the spectra's padding is zero, and nothing reads what is stored there.
    const std::int64_t vectorBins =
        Mode == Store::paired ? bins - 1
               : (Mode == Store::interleave
                      ? bins
                      : std::min((bins + binsPerVector - 1) / binsPerVector * binsPerVector, s.stride));
    std::int64_t k = 0;
    for (; k + binsPerVector <= vectorBins; k += binsPerVector)
        passBins<FloatLanes, Pair, Two, HasPrevious, Delayed, Mode>(s, wideA, wideB, previousA, previousB, delayA,
                                                                    delayB, outA, outB, k);
    for (; k < bins; ++k)
        passBins<float, Pair, Two, HasPrevious, Delayed, Mode>(s, narrowA, narrowB, previousA, previousB, delayA,
                                                               delayB, outA, outB, k);
}

template <bool Pair, bool Two, bool HasPrevious, bool Delayed>
inline __attribute__((always_inline)) void
passStoring(const PassSpectra& s, const double* a, const double* b, const double* previousA, const double* previousB,
            const float* const* delayA, const float* const* delayB, double* outA, double* outB, std::int64_t bins,
            Store store) noexcept
{
    if (store == Store::split)
        passOf<Pair, Two, HasPrevious, Delayed, Store::split>(s, a, b, previousA, previousB, delayA, delayB, outA, outB,
                                                              bins);
    else if (store == Store::add)
        passOf<Pair, Two, HasPrevious, Delayed, Store::add>(s, a, b, previousA, previousB, delayA, delayB, outA, outB,
                                                            bins);
    else if (store == Store::interleave)
        passOf<Pair, Two, HasPrevious, Delayed, Store::interleave>(s, a, b, previousA, previousB, delayA, delayB, outA,
                                                                   outB, bins);
    else if constexpr (Pair)
        passOf<Pair, Two, HasPrevious, Delayed, Store::paired>(s, a, b, previousA, previousB, delayA, delayB, outA,
                                                               outB, bins);
}

template <bool Pair, bool Two>
inline __attribute__((always_inline)) void
passOfPartitions(const PassSpectra& s, const double* a, const double* b, const double* previousA,
                 const double* previousB, const float* const* delayA, const float* const* delayB, double* outA,
                 double* outB, std::int64_t bins, const PassShape& shape) noexcept
{
    if (shape.hasPrevious && shape.delayed)
        passStoring<Pair, Two, true, true>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins,
                                           shape.store);
    else if (shape.hasPrevious)
        passStoring<Pair, Two, true, false>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins,
                                            shape.store);
    else if (shape.delayed)
        passStoring<Pair, Two, false, true>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins,
                                            shape.store);
    else
        passStoring<Pair, Two, false, false>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins,
                                             shape.store);
}

// b, previousB, delayB and outB serve only a pair; each delay is its two rows; previous and the delays
// are read only where the shape asks for them.
BV_VECTOR_CLONES void multiplyPass(const PassSpectra& s, const double* a, const double* b, const double* previousA,
                                   const double* previousB, const float* const* delayA, const float* const* delayB,
                                   double* outA, double* outB, std::int64_t bins, const PassShape& shape) noexcept
{
    if (shape.pair && shape.two)
        passOfPartitions<true, true>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins, shape);
    else if (shape.pair)
        passOfPartitions<true, false>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins, shape);
    else if (shape.two)
        passOfPartitions<false, true>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins, shape);
    else
        passOfPartitions<false, false>(s, a, b, previousA, previousB, delayA, delayB, outA, outB, bins, shape);
}

// The first partition of a delayed blend's last pass: it takes the last two partitions, or the one.
std::int64_t lastPassStart(const SpectrumLayout& layout) noexcept
{
    return std::max<std::int64_t>(layout.partitionCount - 2, 0);
}

// The spectra of a pass from partition from over these members' spectra, taking two partitions
// when two is set.
PassSpectra passFrom(const SpectrumLayout& layout, const float* const* pieceSpectra, const float* const* members,
                     std::int64_t from, bool two) noexcept
{
    const std::int64_t at = from * layout.spectrumStride;
    return {pieceSpectra[from],
            pieceSpectra[two ? from + 1 : from],
            {members[0] + at, members[1] + at, members[2] + at},
            layout.spectrumStride,
            layout.binStride};
}
// The real parts of count points into a, their imaginary parts into b, widened.
BV_VECTOR_CLONES void splitPairInto(const std::complex<float>* __restrict points, std::int64_t count,
                                    double* __restrict a, double* __restrict b) noexcept
{
    const auto* values = reinterpret_cast<const float*>(points);
    for (std::int64_t i = 0; i < count; ++i)
    {
        a[i] = static_cast<double>(values[2 * i]);
        b[i] = static_cast<double>(values[2 * i + 1]);
    }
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
    floatFft.prepare(fft->getSize());
    circularOutput.allocate(static_cast<std::size_t>(fft->getSize()));
    transformed.allocate(bins);
    // A pair's spectrum reaches one bin past the transform's (bin size, which the transform does not read)
    // and a vector of bins before it.
    pairedPoints.allocate(static_cast<std::size_t>(fft->getSize()) + 8);
    pairedOutput.allocate(static_cast<std::size_t>(fft->getSize()));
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
    for (auto* buffer : {&productSpectrum, &pairedSpectrum})
        std::fill(buffer->data(), buffer->data() + buffer->size(), 0.0);
    std::fill(circularOutput.data(), circularOutput.data() + circularOutput.size(), 0.0F);
    for (auto* buffer : {&transformed, &pairedPoints, &pairedOutput})
        std::fill(buffer->data(), buffer->data() + buffer->size(), std::complex<float>{});
}

void ResponseBank::release() noexcept
{
    fft = nullptr;
    layout = {};
    responseLength = 0;
    floatFft.release();
    circularOutput.release();
    transformed.release();
    pairedPoints.release();
    pairedOutput.release();
    productSpectrum.release();
    pairedSpectrum.release();
    share(nullptr);
    delayLimit = 0.0;
}

bool ResponseBank::isAudible(const ResponseBlend& blend) const noexcept
{
    return blend.isWithin(responseCount);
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
        const std::int64_t stepped = heldDelayStep(blend.delay, firstDelayStep, delayRows);
        term.delay =
            delaySpectra->getBlendDelayShift(stepped / delayStepsPerSample - firstDelayStep / delayStepsPerSample);
        term.delayFraction = delaySpectra->getBlendDelayFraction(stepped % delayStepsPerSample);
    }
    return term;
}

double* ResponseBank::pairedStart() noexcept
{
    return reinterpret_cast<double*>(pairedPoints.data());
}

double* ResponseBank::pairedEnd() noexcept
{
    return reinterpret_cast<double*>(pairedPoints.data() + fft->getSize());
}

void ResponseBank::inverseInto(std::complex<float>* product, std::int64_t count, double* output) noexcept
{
    floatFft.inverse(product, circularOutput.data());
    dsp::widenToDoubles(circularOutput.data() + layout.segmentReach, count, output);
}

const float* ResponseBank::noDelay() const noexcept
{
    return delaySpectra->getBlendDelayShift(delaySpectra->getShiftRows());
}

void ResponseBank::blendPartition(const float* const* pieceSpectra, std::int64_t p, const Term& a, const Term* b,
                                  double* sumA, double* sumB, bool add, double* finishedA, double* finishedB) noexcept
{
    const bool last = finishedA != nullptr;
    const Store finish = b != nullptr ? Store::paired : Store::interleave;
    const PassShape shape{b != nullptr, false, last && add, false, last ? finish : (add ? Store::add : Store::split)};
    multiplyPass(passFrom(layout, pieceSpectra, a.spectra, p, false), a.weights, b != nullptr ? b->weights : a.weights,
                 sumA, sumB, nullptr, nullptr, last ? finishedA : sumA, last ? finishedB : sumB, fft->getBinCount(),
                 shape);
}

void ResponseBank::delayedPass(const float* const* pieceSpectra, const Term& a, const Term* b, double* ownA,
                               double* ownB, double* sumA, double* sumB) noexcept
{
    // When one of a pair has a delay, the other is read through the spectrum of no delay.
    const float* const delayA[2] = {a.delay != nullptr ? a.delay : noDelay(),
                                    a.delay != nullptr ? a.delayFraction : noDelay()};
    const bool bDelayed = b != nullptr && b->delay != nullptr;
    const float* const delayB[2] = {bDelayed ? b->delay : noDelay(), bDelayed ? b->delayFraction : noDelay()};
    const bool accumulate = sumA != nullptr;
    const std::int64_t from = lastPassStart(layout);
    const bool two = from + 1 < layout.partitionCount;
    const Store finish = b != nullptr ? Store::paired : Store::interleave;
    const PassShape shape{b != nullptr, two, from > 0, true, accumulate ? Store::add : finish};
    double* finishedA = b != nullptr ? pairedStart() : reinterpret_cast<double*>(transformed.data());
    double* finishedB = b != nullptr ? pairedEnd() : nullptr;
    multiplyPass(passFrom(layout, pieceSpectra, a.spectra, from, two), a.weights, b != nullptr ? b->weights : a.weights,
                 ownA, ownB, delayA, delayB, accumulate ? sumA : finishedA, accumulate ? sumB : finishedB,
                 fft->getBinCount(), shape);
}

void ResponseBank::convolveTerm(const float* const* pieceSpectra, const Term& term, std::int64_t count,
                                double* output) noexcept
{
    // The partitions' products are summed split; the last one's sum goes out interleaved, times the
    // delay's spectrum when there is one (the last two partitions in one pass).
    const bool delayed = term.delay != nullptr;
    double* sum = productSpectrum.data();
    auto* finished = reinterpret_cast<double*>(transformed.data());
    const std::int64_t apart = delayed ? lastPassStart(layout) : layout.partitionCount;
    for (std::int64_t p = 0; p < apart; ++p)
        blendPartition(pieceSpectra, p, term, nullptr, sum, nullptr, p > 0,
                       p == layout.partitionCount - 1 ? finished : nullptr, nullptr);
    if (delayed)
        delayedPass(pieceSpectra, term, nullptr, sum, sum, nullptr, nullptr);
    inverseInto(transformed.data(), count, output);
}

void ResponseBank::accumulateTerm(const float* const* pieceSpectra, const Term& term, double* sum) noexcept
{
    // A delayed term sums its partitions apart and adds them, delayed, to the sum with the last two.
    const bool delayed = term.delay != nullptr;
    double* own = productSpectrum.data();
    const std::int64_t apart = delayed ? lastPassStart(layout) : layout.partitionCount;
    for (std::int64_t p = 0; p < apart; ++p)
        blendPartition(pieceSpectra, p, term, nullptr, delayed ? own : sum, nullptr, !delayed || p > 0, nullptr,
                       nullptr);
    if (delayed)
        delayedPass(pieceSpectra, term, nullptr, own, own, sum, sum);
}

void ResponseBank::accumulatePair(const float* const* pieceSpectra, const Term& a, const Term& b, double* sumA,
                                  double* sumB) noexcept
{
    const bool delayed = a.delay != nullptr || b.delay != nullptr;
    double* ownA = productSpectrum.data();
    double* ownB = pairedSpectrum.data();
    const std::int64_t apart = delayed ? lastPassStart(layout) : layout.partitionCount;
    for (std::int64_t p = 0; p < apart; ++p)
        blendPartition(pieceSpectra, p, a, &b, delayed ? ownA : sumA, delayed ? ownB : sumB, !delayed || p > 0, nullptr,
                       nullptr);
    if (delayed)
        delayedPass(pieceSpectra, a, &b, ownA, ownB, sumA, sumB);
}

void ResponseBank::convolvePair(const float* const* pieceSpectra, const Term& a, const Term& b, std::int64_t count,
                                double* outputA, double* outputB) noexcept
{
    const bool delayed = a.delay != nullptr || b.delay != nullptr;
    double* sumA = productSpectrum.data();
    double* sumB = pairedSpectrum.data();
    const std::int64_t apart = delayed ? lastPassStart(layout) : layout.partitionCount;
    for (std::int64_t p = 0; p < apart; ++p)
    {
        const bool last = p == layout.partitionCount - 1;
        blendPartition(pieceSpectra, p, a, &b, sumA, sumB, p > 0, last ? pairedStart() : nullptr,
                       last ? pairedEnd() : nullptr);
    }
    if (delayed)
        delayedPass(pieceSpectra, a, &b, sumA, sumB, nullptr, nullptr);
    // Both outputs in one complex transform, a in its real parts and b in its imaginary ones.
    floatFft.inverseTwo(pairedPoints.data(), pairedOutput.data());
    splitPairInto(pairedOutput.data() + layout.segmentReach, count, outputA, outputB);
}

} // namespace bv::plugin::audio::render
