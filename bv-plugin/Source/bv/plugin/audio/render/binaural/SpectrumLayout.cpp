#include "bv/plugin/audio/render/binaural/SpectrumLayout.h"

#include "bv/core/math/VectorClones.h"

namespace bv::plugin::audio::render
{
namespace
{
template <typename T>
inline __attribute__((always_inline)) void splitInto(const T* __restrict values, float* __restrict spectrum,
                                                     std::int64_t bins, std::int64_t stride) noexcept
{
    for (std::int64_t b = 0; b < bins; ++b)
    {
        spectrum[b] = static_cast<float>(values[2 * b]);
        spectrum[stride + b] = static_cast<float>(values[2 * b + 1]);
    }
}
} // namespace

BV_VECTOR_CLONES void splitSpectrum(const double* values, float* spectrum, std::int64_t bins,
                                    std::int64_t stride) noexcept
{
    splitInto(values, spectrum, bins, stride);
}

BV_VECTOR_CLONES void splitSpectrum(const float* values, float* spectrum, std::int64_t bins,
                                    std::int64_t stride) noexcept
{
    splitInto(values, spectrum, bins, stride);
}

BV_VECTOR_CLONES void splitPairSpectrum(const float* __restrict values, float* __restrict parts,
                                        float* __restrict first, float* __restrict second, std::int64_t size,
                                        std::int64_t stride) noexcept
{
    // The bins split into real and imaginary parts first: the mirrored bins then read backwards
    // along plain arrays, which vectorises, where reading interleaved pairs backwards does not.
    splitInto(values, parts, size, size);
    const float* __restrict re = parts;
    const float* __restrict im = parts + size;
    // Bins 0 and size / 2 are their own mirrors: the sums below give their real parts exactly and
    // zero imaginary parts, as a real transform does.
    first[0] = re[0];
    first[stride] = 0.0F;
    second[0] = im[0];
    second[stride] = 0.0F;
    const std::int64_t bins = size / 2 + 1;
    for (std::int64_t k = 1; k < bins; ++k)
    {
        const std::int64_t mirror = size - k;
        first[k] = 0.5F * (re[k] + re[mirror]);
        first[stride + k] = 0.5F * (im[k] - im[mirror]);
        second[k] = 0.5F * (im[k] + im[mirror]);
        second[stride + k] = 0.5F * (re[mirror] - re[k]);
    }
}

BV_VECTOR_CLONES void interleaveSpectrum(const double* __restrict spectrum, double* __restrict values,
                                         std::int64_t bins, std::int64_t stride) noexcept
{
    for (std::int64_t b = 0; b < bins; ++b)
    {
        values[2 * b] = spectrum[b];
        values[2 * b + 1] = spectrum[stride + b];
    }
}
} // namespace bv::plugin::audio::render
