#pragma once

#include <cstdint>

namespace bv::plugin::audio::render
{
// The sizes the parts of the partitioned convolver share: blocks are cut into pieces of P samples,
// responses into Q partitions of partitionLength taps, and every spectrum is held split, binStride
// real parts (the bins rounded up to keep every array aligned) then as many imaginary parts, so that
// the spectrum loops vectorise without shuffles.
struct SpectrumLayout
{
    std::int64_t pieceLength = 0;     // P
    std::int64_t partitionLength = 0; // taps per partition: P, or the response length when shorter
    std::int64_t partitionCount = 0;  // Q
    // Taps a blend's delay adds to a partition's filter (0 when blends carry no delay), and the input
    // samples a piece's segment holds before it: partitionLength - 1 + delayReach.
    std::int64_t delayReach = 0;
    std::int64_t segmentReach = 0;
    std::int64_t binStride = 0;
    std::int64_t spectrumStride = 0; // 2 binStride: one split spectrum
};

// From the transform library's interleaved bins to a split spectrum in single precision, as the
// blends read it (each value rounded to the nearest float), and from a split sum back: plain copies.
void splitSpectrum(const double* values, float* spectrum, std::int64_t bins, std::int64_t stride) noexcept;
void splitSpectrum(const float* values, float* spectrum, std::int64_t bins, std::int64_t stride) noexcept;
// From the size bins of a complex transform of a + i b (a and b real, interleaved as the library gives them) to
// a's and b's split spectra, size / 2 + 1 bins each: A[k] = (Z[k] + conj(Z[size - k])) / 2 and
// B[k] = (Z[k] - conj(Z[size - k])) / 2i, with Z[size] = Z[0]. size is even; parts is room for 2 size floats,
// which it overwrites.
void splitPairSpectrum(const float* values, float* parts, float* first, float* second, std::int64_t size,
                       std::int64_t stride) noexcept;
void interleaveSpectrum(const double* spectrum, double* values, std::int64_t bins, std::int64_t stride) noexcept;
} // namespace bv::plugin::audio::render
