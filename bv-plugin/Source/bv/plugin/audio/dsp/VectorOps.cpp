/*
 * Sums, convolves, scales, converts and interleaves arrays of samples for the signal path. The dot
 * product and the convolution accumulate in explicit two-double packs, which fixes the order of
 * their additions in the source and so their rounding. The remaining functions handle each element
 * on its own, so their loops can run at whatever vector width a clone has without changing a
 * result. No state is kept between calls.
 */
#include "bv/plugin/audio/dsp/VectorOps.h"

#include "bv/core/math/VectorClones.h"

#include <cstring>

namespace bv::plugin::audio::dsp
{
namespace
{
// Two doubles in one vector register (the x86-64 baseline's width), through the compiler's generic
// vector extension: plain code that needs no particular instruction set.
typedef double Pack __attribute__((vector_size(2 * sizeof(double))));
constexpr std::int64_t packSize = 2;

// The copy lets values start at any double. Reading through a Pack pointer would demand 16-byte
// alignment, which convolveValid loses at every other tap as its window moves by one double.
inline Pack load(const double* values) noexcept
{
    Pack pack;
    std::memcpy(&pack, values, sizeof pack);
    return pack;
}

inline void store(double* values, Pack pack) noexcept
{
    std::memcpy(values, &pack, sizeof pack);
}

inline double sumOf(Pack pack) noexcept
{
    return pack[0] + pack[1];
}
} // namespace

double dotProduct(const double* a, const double* b, std::int64_t count) noexcept
{
    // Four independent accumulators let additions overlap instead of each waiting for the last.
    // With count 11, one pass takes elements 0 to 7 and the scalar loop adds 8, 9 and 10.
    Pack lanes0{}, lanes1{}, lanes2{}, lanes3{};
    std::int64_t i = 0;
    for (; i + 4 * packSize <= count; i += 4 * packSize)
    {
        lanes0 += load(a + i) * load(b + i);
        lanes1 += load(a + i + packSize) * load(b + i + packSize);
        lanes2 += load(a + i + 2 * packSize) * load(b + i + 2 * packSize);
        lanes3 += load(a + i + 3 * packSize) * load(b + i + 3 * packSize);
    }
    // This grouping is part of the result: adding the lanes in another order can change the last
    // bits.
    double sum = sumOf((lanes0 + lanes1) + (lanes2 + lanes3));
    for (; i < count; ++i)
        sum += a[i] * b[i];
    return sum;
}

void convolveValid(const double* signal, std::int64_t outputCount, const double* kernel, std::int64_t kernelLength,
                   double* out) noexcept
{
    // Eight outputs at a time stay in registers for the whole kernel: one load and one multiply-add
    // per two products, with no store until the end.
    const double* newest = signal + (kernelLength - 1); // newest[i - j] is signal[kernelLength - 1 + i - j]
    std::int64_t i = 0;
    for (; i + 4 * packSize <= outputCount; i += 4 * packSize)
    {
        Pack outputs0{}, outputs1{}, outputs2{}, outputs3{};
        for (std::int64_t j = 0; j < kernelLength; ++j)
        {
            const double tap = kernel[j];
            // Each further tap moves the window one sample into the past. With kernelLength 3,
            // output 0 reads signal[2], signal[1] and signal[0].
            const double* window = newest + i - j;
            outputs0 += tap * load(window);
            outputs1 += tap * load(window + packSize);
            outputs2 += tap * load(window + 2 * packSize);
            outputs3 += tap * load(window + 3 * packSize);
        }
        store(out + i, outputs0);
        store(out + i + packSize, outputs1);
        store(out + i + 2 * packSize, outputs2);
        store(out + i + 3 * packSize, outputs3);
    }
    // The last outputCount % 8 outputs add their taps in the same order as a lane above does.
    for (; i < outputCount; ++i)
    {
        double sum = 0.0;
        for (std::int64_t j = 0; j < kernelLength; ++j)
            sum += kernel[j] * newest[i - j];
        out[i] = sum;
    }
}

// The restrict qualifiers are a promise by the caller: out and in must not overlap.
BV_VECTOR_CLONES void addScaled(double* __restrict out, const double* __restrict in, double weight,
                                std::int64_t count) noexcept
{
    for (std::int64_t i = 0; i < count; ++i)
        out[i] += weight * in[i];
}

BV_VECTOR_CLONES void roundToFloats(const double* __restrict values, std::int64_t count, float* __restrict out) noexcept
{
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(values[i]);
}

BV_VECTOR_CLONES void interleaveSignals(const float* __restrict real, const float* __restrict imag, std::int64_t count,
                                        std::complex<float>* __restrict out) noexcept
{
    // std::complex<float> has the layout of float[2].
    auto* values = reinterpret_cast<float*>(out);
    for (std::int64_t i = 0; i < count; ++i)
    {
        values[2 * i] = real[i];
        values[2 * i + 1] = imag[i];
    }
}

BV_VECTOR_CLONES void widenToDoubles(const float* __restrict values, std::int64_t count, double* __restrict out) noexcept
{
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = static_cast<double>(values[i]);
}
} // namespace bv::plugin::audio::dsp
