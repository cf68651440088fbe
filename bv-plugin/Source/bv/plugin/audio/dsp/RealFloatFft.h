#pragma once

#include <complex>
#include <cstdint>

namespace bv::plugin::audio::dsp
{
// A forward real-to-complex transform of one fixed size over FFTW3 in single precision, for inputs
// whose spectra are kept as floats anyway: it runs eight lanes a vector where RealFft runs four.
//
// Threads as RealFft: prepare, release and destruction plan under FftPlanning's lock, on any thread
// that prepares audio objects; forward takes no lock and allocates nothing.
//
// Arrays passed to forward must start at a 64-byte boundary (AlignedBuffer gives that).
class RealFloatFft
{
public:
    RealFloatFft() = default;
    ~RealFloatFft();

    RealFloatFft(const RealFloatFft&) = delete;
    RealFloatFft& operator=(const RealFloatFft&) = delete;

    // Plans the transform of size points (even, at least 2). Replaces an earlier plan.
    void prepare(std::int64_t size);
    void release() noexcept;

    bool isPrepared() const noexcept { return plan != nullptr; }
    std::int64_t getSize() const noexcept { return size; }
    std::int64_t getBinCount() const noexcept { return size / 2 + 1; }

    // Unscaled. input holds getSize() samples, spectrum getBinCount() bins.
    void forward(const float* input, std::complex<float>* spectrum) const noexcept;

private:
    std::int64_t size = 0;
    void* plan = nullptr;
};
} // namespace bv::plugin::audio::dsp
