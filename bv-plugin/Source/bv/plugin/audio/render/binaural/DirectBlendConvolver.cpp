/*
 * Convolves short pieces of a source's input directly with blended responses. For each call
 * findKernels matches the blends to the kernels kept for that source and has form build the
 * others; convolveFound then runs each distinct kernel once over the input. convolve writes the
 * results out, copying them for repeated blends, while accumulate scales and adds them. prepare
 * sizes all storage and share supplies the responses, in that order, before anything can sound.
 */
#include "bv/plugin/audio/render/binaural/DirectBlendConvolver.h"

#include "bv/core/math/VectorClones.h"
#include "bv/plugin/audio/dsp/VectorLanes.h"
#include "bv/plugin/audio/dsp/VectorOps.h"
#include "bv/plugin/audio/render/binaural/FractionalDelay.h"
#include "bv/plugin/audio/render/binaural/ResponseBank.h"

#include <algorithm>
#include <cstring>

namespace bv::plugin::audio::render
{
namespace
{
using dsp::loadLanes;
using dsp::storeLanes;
using Lanes = double __attribute__((vector_size(32)));
constexpr std::int64_t lanes = 4;
constexpr int filterTaps = FractionalDelay::taps;

// A kernel is formed in floats, eight at a time, as the spectral way's blends are.
using FloatLanes = float __attribute__((vector_size(32)));
constexpr std::int64_t floatLanes = 8;

// out[n] = w0 a[n] + w1 b[n] + w2 c[n].
BV_VECTOR_CLONES void blendThree(float* __restrict out, const float* __restrict a, const float* __restrict b,
                                 const float* __restrict c, const float* weights, std::int64_t count) noexcept
{
    const float w0 = weights[0], w1 = weights[1], w2 = weights[2];
    for (std::int64_t n = 0; n < count; ++n)
        out[n] = w0 * a[n] + w1 * b[n] + w2 * c[n];
}

// out[n] = sum over m < filterTaps of coefficients[m] padded[n + m], for n < count rounded up to whole
// vectors: padded holds that many samples and filterTaps - 1 more.
BV_VECTOR_CLONES void filterPadded(float* __restrict out, const float* __restrict padded,
                                   const float* __restrict coefficients, std::int64_t count) noexcept
{
    // A scalar minus a zero vector spreads the scalar over all lanes with its value unchanged.
    FloatLanes taps[filterTaps];
#pragma GCC unroll 12
    for (int m = 0; m < filterTaps; ++m)
        taps[m] = coefficients[m] - FloatLanes{};
    // Steps by whole vectors, so a count of 13 writes 16 outputs; the buffers made in prepare have
    // a vector's room to spare for this.
    for (std::int64_t n = 0; n < count; n += floatLanes)
    {
        FloatLanes sum{};
#pragma GCC unroll 12
        for (int m = 0; m < filterTaps; ++m)
        {
            FloatLanes x;
            loadLanes(x, padded + n + m);
            sum += taps[m] * x;
        }
        storeLanes(out + n, sum);
    }
}

// The four floats at from, as doubles (exactly).
inline __attribute__((always_inline)) void loadWidened(Lanes& value, const float* from) noexcept
{
    using Narrow = float __attribute__((vector_size(16)));
    Narrow narrow;
    // memcpy asks for no alignment, and the address moves by one float with each lag.
    std::memcpy(&narrow, from, sizeof narrow);
    value = __builtin_convertvector(narrow, Lanes);
}

// outputs[k][i] = sum over lags from first to last - 1 of kernels[k][lag] recent[i - lag], the lags in
// ascending order: a vector of outputs sums as one output alone does, so every output has the same
// bits however many share its vector. Two vectors of outputs at a time keep 2 Kernels sums in
// registers, each input vector read once for all the kernels.
template <int Kernels>
inline __attribute__((always_inline)) void convolveWith(const float* recent, std::int64_t count,
                                                        const double* const* kernels, std::int64_t first,
                                                        std::int64_t last, double* const* outputs) noexcept
{
    // Three loops share the work: of 21 outputs, 16 go through the double vectors, 4 through the
    // single one and 1 through the scalar loop.
    std::int64_t i = 0;
    for (; i + 2 * lanes <= count; i += 2 * lanes)
    {
        Lanes low[Kernels] = {}, high[Kernels] = {};
        for (std::int64_t lag = first; lag < last; ++lag)
        {
            Lanes x0, x1;
            // Lane j holds recent[i + j - lag], so the samples before recent must be readable back
            // to the highest lag.
            loadWidened(x0, recent + i - lag);
            loadWidened(x1, recent + i + lanes - lag);
#pragma GCC unroll 4
            for (int k = 0; k < Kernels; ++k)
            {
                const double tap = kernels[k][lag];
                low[k] += tap * x0;
                high[k] += tap * x1;
            }
        }
#pragma GCC unroll 4
        for (int k = 0; k < Kernels; ++k)
        {
            storeLanes(outputs[k] + i, low[k]);
            storeLanes(outputs[k] + i + lanes, high[k]);
        }
    }
    for (; i + lanes <= count; i += lanes)
    {
        Lanes sums[Kernels] = {};
        for (std::int64_t lag = first; lag < last; ++lag)
        {
            Lanes x;
            loadWidened(x, recent + i - lag);
#pragma GCC unroll 4
            for (int k = 0; k < Kernels; ++k)
                sums[k] += kernels[k][lag] * x;
        }
#pragma GCC unroll 4
        for (int k = 0; k < Kernels; ++k)
            storeLanes(outputs[k] + i, sums[k]);
    }
    for (; i < count; ++i)
    {
        double sums[Kernels] = {};
        for (std::int64_t lag = first; lag < last; ++lag)
        {
            const double x = static_cast<double>(recent[i - lag]);
#pragma GCC unroll 4
            for (int k = 0; k < Kernels; ++k)
                sums[k] += kernels[k][lag] * x;
        }
#pragma GCC unroll 4
        for (int k = 0; k < Kernels; ++k)
            outputs[k][i] = sums[k];
    }
}

BV_VECTOR_CLONES void convolveKernels(const float* recent, std::int64_t count, const double* const* kernels,
                                      int kernelCount, std::int64_t first, std::int64_t last,
                                      double* const* outputs) noexcept
{
    // The count becomes a template argument so that the inner loops have a fixed length. It must
    // be 1 to 4: the default case reads four kernels and four outputs.
    switch (kernelCount)
    {
    case 1:
        convolveWith<1>(recent, count, kernels, first, last, outputs);
        break;
    case 2:
        convolveWith<2>(recent, count, kernels, first, last, outputs);
        break;
    case 3:
        convolveWith<3>(recent, count, kernels, first, last, outputs);
        break;
    default:
        convolveWith<4>(recent, count, kernels, first, last, outputs);
        break;
    }
}
} // namespace

void DirectBlendConvolver::prepare(std::size_t sources, std::int64_t length, const SpectrumLayout& layout)
{
    // Starting from the released state leaves the convolver empty if there is nothing to prepare;
    // with no sources, convolve then writes silence.
    release();
    if (sources == 0 || length < 1)
        return;
    sourceCount = sources;
    responseLength = length;
    capacity = length + layout.delayReach;
    // Rows are rounded up so that each starts on an alignment boundary: if 8 elements fill an
    // alignment, a capacity of 100 gives (100 + 4 + 7) / 8 * 8 = 104.
    const auto perAlignment = static_cast<std::int64_t>(dsp::AlignedBuffer<double>::elementsPerAlignment);
    // The delay filter writes whole vectors, zeros past the kernel's last tap.
    kernelStride = (capacity + lanes + perAlignment - 1) / perAlignment * perAlignment;
    kernels.assign(sourceCount * kernelsPerSource, Kernel{});
    kernelSpace.allocate(sourceCount * kernelsPerSource * static_cast<std::size_t>(kernelStride));
    // The blend with the filter's taps of zeros on either side, and a vector's more after; the kernel
    // in floats, whole vectors of them.
    blended.allocate(static_cast<std::size_t>(length + 2 * (filterTaps - 1) + floatLanes));
    formed.allocate(static_cast<std::size_t>(capacity + floatLanes));
    convolved.allocate(kernelsPerSource * static_cast<std::size_t>(layout.pieceLength));
    pieceLength = layout.pieceLength;
}

void DirectBlendConvolver::share(const ResponseSpectra* made) noexcept
{
    // The buffers are sized for the prepared response length, so spectra of another length are
    // treated as none.
    const bool usable = made != nullptr && made->getKey().responseLength == responseLength;
    spectra = usable ? made : nullptr;
    responseCount = usable ? made->getKey().responseCount : 0;
    // Without delays the row count is 0, which makes form skip the delay filter.
    firstDelayStep = usable && made->getDelays() != nullptr ? made->getFirstDelayStep() : 0;
    delayRows = usable && made->getDelays() != nullptr ? made->getDelayRows() : 0;
    // Kept kernels are named by member indices, which would stand for other responses in the new
    // spectra.
    restart();
}

void DirectBlendConvolver::restart() noexcept
{
    // Clearing the formed flags is enough: the old taps stay in kernelSpace but are not looked up,
    // and form rewrites a whole row.
    std::fill(kernels.begin(), kernels.end(), Kernel{});
}

void DirectBlendConvolver::release() noexcept
{
    sourceCount = 0;
    responseLength = capacity = kernelStride = pieceLength = 0;
    spectra = nullptr;
    responseCount = 0;
    firstDelayStep = delayRows = 0;
    // Swapping with an empty vector gives the memory back, where clear would keep it.
    std::vector<Kernel>().swap(kernels);
    kernelSpace.release();
    blended.release();
    formed.release();
    convolved.release();
}

bool DirectBlendConvolver::isAudible(const ResponseBlend& blend) const noexcept
{
    return spectra != nullptr && blend.isWithin(responseCount);
}

double* DirectBlendConvolver::kernelTaps(std::size_t sourceIndex, std::size_t slot) noexcept
{
    // Rows lie source after source, with the slots of one source next to each other.
    return kernelSpace.data() + (sourceIndex * kernelsPerSource + slot) * static_cast<std::size_t>(kernelStride);
}

void DirectBlendConvolver::form(const ResponseBlend& blend, Kernel& kernel, double* taps) noexcept
{
    // The members' weighted sum in floats; a missing member counts as the first with no weight.
    const float* members[3];
    float weights[3];
    for (std::size_t j = 0; j < 3; ++j)
    {
        const bool present = blend.members[j] >= 0;
        members[j] = spectra->getSamples(static_cast<std::size_t>(present ? blend.members[j] : blend.members[0]));
        weights[j] = present ? static_cast<float>(blend.weights[j]) : 0.0f;
    }
    // The blend is the key by which findKernels recognises this kernel in later calls.
    kernel.blend = blend;
    kernel.formed = true;
    // Written as a negation so that a delay that is not a number also takes the undelayed path.
    if (!(blend.delay > 0.0 && delayRows > 0))
    {
        kernel.firstLag = 0;
        kernel.taps = responseLength;
        blendThree(formed.data(), members[0], members[1], members[2], weights, responseLength);
        dsp::widenToDoubles(formed.data(), responseLength, taps);
        // The row may hold an earlier kernel's taps, and convolveFound can read past this kernel's
        // end when another one reaches further.
        std::fill(taps + responseLength, taps + kernelStride, 0.0);
        return;
    }
    // Fills exactly responseLength samples, so the zeros around them stay as they were and the
    // filter can run over both ends.
    blendThree(blended.data() + (filterTaps - 1), members[0], members[1], members[2], weights, responseLength);
    // The step the spectra read the delay with: its whole samples shift, its fraction's filter of
    // FractionalDelay::taps taps weighs the input whole + reach - m samples back (tap m): the kernel's
    // lag whole - lookahead + n is the sum over m of tap m times the blend's sample n + m - (taps - 1).
    constexpr std::int64_t steps = ResponseBank::delayStepsPerSample;
    // Splits into whole samples and a fraction: if a sample had 32 steps, step 325 would be 10
    // whole samples and fraction step 5, which is then scaled to the filter table's phases.
    const std::int64_t step = ResponseBank::heldDelayStep(blend.delay, firstDelayStep, delayRows);
    const auto& coefficients =
        FractionalDelay::coefficients(static_cast<int>(step % steps) * (FractionalDelay::phases / steps));
    float filter[filterTaps];
    for (int m = 0; m < filterTaps; ++m)
        filter[m] = static_cast<float>(coefficients[static_cast<std::size_t>(m)]);
    // The filter's lookahead is taken off the whole delay. The result must not be negative, as the
    // row is filled with zeros up to it.
    kernel.firstLag = step / steps - FractionalDelay::lookahead;
    // Filtering lengthens the response by filterTaps - 1: with 12 taps, 128 samples would become
    // 139. The cap keeps the kernel within its row.
    kernel.taps = std::min<std::int64_t>(responseLength + filterTaps - 1, capacity - kernel.firstLag);
    std::fill(taps, taps + kernel.firstLag, 0.0);
    filterPadded(formed.data(), blended.data(), filter, kernel.taps);
    dsp::widenToDoubles(formed.data(), kernel.taps, taps + kernel.firstLag);
    std::fill(taps + kernel.firstLag + kernel.taps, taps + kernelStride, 0.0);
}

void DirectBlendConvolver::findKernels(std::size_t sourceIndex, gsl::span<const ResponseBlend> blends,
                                       const Kernel* (&found)[kernelsPerSource],
                                       const double* (&taps)[kernelsPerSource]) noexcept
{
    Kernel* own = kernels.data() + sourceIndex * kernelsPerSource;
    bool used[kernelsPerSource] = {};
    bool missing[kernelsPerSource] = {};
    const std::size_t count = std::min(blends.size(), kernelsPerSource);
    for (std::size_t k = 0; k < kernelsPerSource; ++k)
    {
        found[k] = nullptr;
        taps[k] = nullptr;
    }
    // All kept kernels are marked as used before any is formed. With A kept in slot 0 and a call
    // for E then A, forming E at once would overwrite the A still needed.
    for (std::size_t k = 0; k < count; ++k)
    {
        if (!isAudible(blends[k]))
            continue;
        std::size_t slot = 0;
        // The formed flag is tested too, since an empty slot's default blend could equal the one
        // sought.
        while (slot < kernelsPerSource && !(own[slot].formed && own[slot].blend == blends[k]))
            ++slot;
        if (slot < kernelsPerSource)
        {
            used[slot] = true;
            found[k] = &own[slot];
            taps[k] = kernelTaps(sourceIndex, slot);
        }
        else
            missing[k] = true;
    }
    // The blends not kept take the slots this call does not use: at most kernelsPerSource differ.
    for (std::size_t k = 0; k < count; ++k)
    {
        if (!missing[k])
            continue;
        // A blend that occurs twice in the call and was not kept is formed once and shared.
        std::size_t earlier = 0;
        while (earlier < k && !(found[earlier] != nullptr && blends[earlier] == blends[k]))
            ++earlier;
        if (earlier < k)
        {
            found[k] = found[earlier];
            taps[k] = taps[earlier];
            continue;
        }
        // The search needs no bound: each of the at most four blends takes at most one slot, so
        // one is free for this blend. The kernel it replaces is one that this call does not use.
        std::size_t slot = 0;
        while (used[slot])
            ++slot;
        used[slot] = true;
        form(blends[k], own[slot], kernelTaps(sourceIndex, slot));
        found[k] = &own[slot];
        taps[k] = kernelTaps(sourceIndex, slot);
    }
}

void DirectBlendConvolver::convolveFound(const float* recent, std::int64_t count, const Kernel* const* found,
                                         const double* const* taps, std::size_t blendCount,
                                         double* const* outputs) noexcept
{
    // Each kernel once, over the lags any of them has (the others' taps there are zeros).
    const double* distinct[kernelsPerSource];
    double* into[kernelsPerSource];
    int kernelCount = 0;
    // Start values for the minimum and maximum below. Kernels of 140 taps from lags 10 and 14 run
    // together over lags 10 to 153.
    std::int64_t first = capacity, last = 0;
    for (std::size_t k = 0; k < blendCount; ++k)
    {
        // Equal blends share one Kernel, so comparing pointers finds the repeats.
        if (found[k] == nullptr || std::find(found, found + k, found[k]) != found + k)
            continue;
        distinct[kernelCount] = taps[k];
        into[kernelCount] = outputs[k];
        ++kernelCount;
        first = std::min(first, found[k]->firstLag);
        last = std::max(last, found[k]->firstLag + found[k]->taps);
    }
    if (kernelCount > 0)
        convolveKernels(recent, count, distinct, kernelCount, first, last, into);
}

void DirectBlendConvolver::convolve(const float* recent, std::int64_t count, std::size_t sourceIndex,
                                    gsl::span<const ResponseBlend> blends, double* const* outputs) noexcept
{
    const std::size_t blendCount = std::min(blends.size(), kernelsPerSource);
    // An unknown source still gets its outputs written, as silence, so the caller does not read
    // old samples.
    if (sourceIndex >= sourceCount)
    {
        for (std::size_t k = 0; k < blendCount; ++k)
            std::fill(outputs[k], outputs[k] + count, 0.0);
        return;
    }
    const Kernel* found[kernelsPerSource];
    const double* taps[kernelsPerSource];
    findKernels(sourceIndex, blends, found, taps);
    convolveFound(recent, count, found, taps, blendCount, outputs);
    for (std::size_t k = 0; k < blendCount; ++k)
    {
        // Index of the first blend with the same kernel, or k itself if there is none earlier.
        // That output is already complete, so it can be copied.
        const std::size_t earlier = static_cast<std::size_t>(std::find(found, found + k, found[k]) - found);
        if (found[k] == nullptr)
            std::fill(outputs[k], outputs[k] + count, 0.0);
        else if (earlier < k)
            std::copy(outputs[earlier], outputs[earlier] + count, outputs[k]);
    }
}

void DirectBlendConvolver::accumulate(const float* recent, std::int64_t count, std::size_t sourceIndex,
                                      gsl::span<const ResponseBlend> blends, double gain, double* const* sums) noexcept
{
    const std::size_t blendCount = std::min(blends.size(), kernelsPerSource);
    // Returns before findKernels, so a gain of 0 forms nothing and leaves the source's kept
    // kernels in place.
    if (sourceIndex >= sourceCount || gain == 0.0)
        return;
    const Kernel* found[kernelsPerSource];
    const double* taps[kernelsPerSource];
    findKernels(sourceIndex, blends, found, taps);
    // One scratch row of pieceLength samples per blend; count must not exceed that, or the rows
    // would run into each other.
    double* samples[kernelsPerSource];
    for (std::size_t k = 0; k < kernelsPerSource; ++k)
        samples[k] = convolved.data() + k * static_cast<std::size_t>(pieceLength);
    convolveFound(recent, count, found, taps, blendCount, samples);
    // Blends of one kernel (a still source's start and end) add its samples.
    for (std::size_t k = 0; k < blendCount; ++k)
        if (found[k] != nullptr)
            dsp::addScaled(sums[k], samples[std::find(found, found + k, found[k]) - found], gain, count);
}
} // namespace bv::plugin::audio::render
