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
