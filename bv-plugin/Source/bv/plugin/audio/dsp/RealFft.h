#pragma once

#include <complex>
#include <cstdint>
#include <mutex>

namespace bv::plugin::audio::dsp
{
// FFTW's planners, the double and the single precision one, are not thread-safe: every plan of
// RealFft and RealFloatFft is made and destroyed while one of these is alive, which holds the
// process-wide lock and counts the plans, so that the planners are released with the library once no
// plan is left.
class FftPlanning
{
public:
    FftPlanning();
    void made() noexcept;
    void destroyed() noexcept;

private:
    std::lock_guard<std::mutex> lock;
};

// A real-to-complex transform pair of one fixed size over FFTW3 (double precision).
//
// Threads: prepare, release and destruction make or destroy plans and may run on any thread that
// prepares audio objects; they take one process-wide lock, because the FFT library's planner is not
// thread-safe. forward and inverse take no lock and allocate nothing: they execute the plans on the
// caller's arrays, so any number of audio threads may use one prepared RealFft at once. The library's
// static destruction (its unload) releases the FFT library's planner once no plan is left.
//
// Arrays passed to forward and inverse must start at a 64-byte boundary (AlignedBuffer gives that).
class RealFft
{
public:
    RealFft() = default;
    ~RealFft();

    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // Plans transforms of size points (even, at least 2). Replaces earlier plans.
    void prepare(std::int64_t size);
    void release() noexcept;

    bool isPrepared() const noexcept { return forwardPlan != nullptr; }
    std::int64_t getSize() const noexcept { return size; }
    std::int64_t getBinCount() const noexcept { return size / 2 + 1; }

    // Unscaled transforms. input holds getSize() samples, spectrum getBinCount() bins. inverse
    // overwrites its spectrum argument (the library's complex-to-real transform works in place).
    void forward(const double* input, std::complex<double>* spectrum) const noexcept;
    void inverse(std::complex<double>* spectrum, double* output) const noexcept;

    // The smallest even size of at least minimum whose only prime factors are 2, 3 and 5: sizes the
    // library transforms fastest.
    static std::int64_t goodSize(std::int64_t minimum) noexcept;

private:
    std::int64_t size = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace bv::plugin::audio::dsp
