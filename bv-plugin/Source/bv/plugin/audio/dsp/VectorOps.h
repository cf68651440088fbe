#pragma once

#include <complex>
#include <cstdint>

// Plain-loop vector primitives of the signal path. They stand where a vendor signal-processing
// library would, and are written so that the compiler can vectorise them without reordering sums.
namespace bv::plugin::audio::dsp
{
// Sum of a[i] * b[i] for i in [0, count), summed in parallel lanes. A count below 1 gives 0.
double dotProduct(const double* a, const double* b, std::int64_t count) noexcept;

// The part of the linear convolution of signal with kernel that needs no sample outside signal:
// out[i] = sum over j < kernelLength of kernel[j] * signal[kernelLength - 1 + i - j], for
// i in [0, outputCount). signal holds outputCount + kernelLength - 1 samples; out must not alias it.
void convolveValid(const double* signal, std::int64_t outputCount, const double* kernel, std::int64_t kernelLength,
                   double* out) noexcept;

// out[i] += weight * in[i] for i in [0, count). No product is contracted into the sum (the build
// says so), so every clone gives the same bits.
void addScaled(double* out, const double* in, double weight, std::int64_t count) noexcept;

// out[i] = values[i] rounded to the nearest float, for i in [0, count).
void roundToFloats(const double* values, std::int64_t count, float* out) noexcept;
// out[i] = values[i] as doubles (exactly), for i in [0, count).
void widenToDoubles(const float* values, std::int64_t count, double* out) noexcept;
// out[i] = real[i] + i imag[i], for i in [0, count): two real signals as one complex one.
void interleaveSignals(const float* real, const float* imag, std::int64_t count, std::complex<float>* out) noexcept;
} // namespace bv::plugin::audio::dsp
