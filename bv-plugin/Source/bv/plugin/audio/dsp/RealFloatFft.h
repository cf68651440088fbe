#pragma once

#include <complex>
#include <cstdint>

namespace bv::plugin::audio::dsp
{
// A real-to-complex transform pair of one fixed size over FFTW3 in single precision, for inputs whose
// spectra are kept as floats anyway and outputs worked out from float spectra: it runs eight lanes a
// vector where RealFft runs four.
//
// Threads as RealFft: prepare, release and destruction plan under FftPlanning's lock, on any thread
// that prepares audio objects; forward and inverse take no lock and allocate nothing.
//
// Arrays passed to forward and inverse must start at a 64-byte boundary (AlignedBuffer gives that).
class RealFloatFft
{
public:
    RealFloatFft() = default;
    ~RealFloatFft();

    RealFloatFft(const RealFloatFft&) = delete;
    RealFloatFft& operator=(const RealFloatFft&) = delete;

    // Plans the transforms of size points (even, at least 2). Replaces earlier plans.
    void prepare(std::int64_t size);
    void release() noexcept;

    bool isPrepared() const noexcept { return plan != nullptr; }
    std::int64_t getSize() const noexcept { return size; }
    std::int64_t getBinCount() const noexcept { return size / 2 + 1; }

    // Unscaled transforms. input holds getSize() samples, spectrum getBinCount() bins. inverse
    // overwrites its spectrum argument (the library's complex-to-real transform works in place).
    void forward(const float* input, std::complex<float>* spectrum) const noexcept;
    void inverse(std::complex<float>* spectrum, float* output) const noexcept;
    // Two real signals a and b transformed at once, one complex transform of getSize() points: input holds
    // a + i b (a in the real parts, b in the imaginary ones), spectrum receives getSize() bins of its spectrum, from
    // which A[k] = (Z[k] + conj(Z[size - k])) / 2 and B[k] = (Z[k] - conj(Z[size - k])) / 2i (splitPairSpectrum).
    // Unscaled, as forward; input is left as it was.
    void forwardTwo(const std::complex<float>* input, std::complex<float>* spectrum) const noexcept;
    // Two real signals a and b transformed back at once, one complex transform of getSize() points: spectrum holds
    // getSize() bins of a + i b's spectrum (bin k is A[k] + i B[k], and bin size - k is conj(A[k]) + i conj(B[k])),
    // output receives a + i b, a in the real parts and b in the imaginary ones. Unscaled, as inverse; spectrum is
    // left as it was. About what one inverse costs, for two.
    void inverseTwo(const std::complex<float>* spectrum, std::complex<float>* output) const noexcept;

private:
    // Destroys whichever plans exist; the caller holds FftPlanning.
    void destroyPlans() noexcept;

    std::int64_t size = 0;
    void* plan = nullptr;
    void* inversePlan = nullptr;
    void* twoPlan = nullptr;
    void* forwardTwoPlan = nullptr;
};
} // namespace bv::plugin::audio::dsp
