#include "bv/plugin/audio/dsp/RealFloatFft.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"

#include <fftw3.h>

namespace bv::plugin::audio::dsp
{
RealFloatFft::~RealFloatFft()
{
    release();
}

void RealFloatFft::prepare(std::int64_t newSize)
{
    release();
    if (newSize < 2 || newSize % 2 != 0)
        return;

    // As RealFft: planned on arrays of the alignment every later array has, estimated, so that the
    // plan is cheap to make and the same in every process.
    AlignedBuffer<float> samples(static_cast<std::size_t>(newSize));
    AlignedBuffer<std::complex<float>> bins(static_cast<std::size_t>(newSize / 2 + 1));
    AlignedBuffer<std::complex<float>> points(static_cast<std::size_t>(newSize));
    AlignedBuffer<std::complex<float>> complexOutput(static_cast<std::size_t>(newSize));
    FftPlanning planning;
    // std::complex<float> is specified to have the layout of float[2], which is fftwf_complex.
    auto* spectrum = reinterpret_cast<fftwf_complex*>(bins.data());
    const int n = static_cast<int>(newSize);
    plan = fftwf_plan_dft_r2c_1d(n, samples.data(), spectrum, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(n, spectrum, samples.data(), FFTW_ESTIMATE);
    twoPlan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(points.data()),
                                reinterpret_cast<fftwf_complex*>(complexOutput.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
    forwardTwoPlan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(points.data()),
                                       reinterpret_cast<fftwf_complex*>(complexOutput.data()), FFTW_FORWARD,
                                       FFTW_ESTIMATE);
    if (plan == nullptr || inversePlan == nullptr || twoPlan == nullptr || forwardTwoPlan == nullptr)
    {
        destroyPlans();
        return;
    }
    planning.made();
    size = newSize;
}

void RealFloatFft::release() noexcept
{
    if (plan == nullptr)
        return;
    FftPlanning planning;
    destroyPlans();
    planning.destroyed();
    size = 0;
}

void RealFloatFft::destroyPlans() noexcept
{
    for (void** each : {&plan, &inversePlan, &twoPlan, &forwardTwoPlan})
    {
        if (*each != nullptr)
            fftwf_destroy_plan(static_cast<fftwf_plan>(*each));
        *each = nullptr;
    }
}

void RealFloatFft::forward(const float* input, std::complex<float>* spectrum) const noexcept
{
    // The new-array interface takes a non-const input; the real-to-complex transform does not write it.
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan), const_cast<float*>(input),
                          reinterpret_cast<fftwf_complex*>(spectrum));
}

void RealFloatFft::inverse(std::complex<float>* spectrum, float* output) const noexcept
{
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inversePlan), reinterpret_cast<fftwf_complex*>(spectrum), output);
}

void RealFloatFft::inverseTwo(const std::complex<float>* spectrum, std::complex<float>* output) const noexcept
{
    // An out-of-place complex transform leaves its input as it was.
    fftwf_execute_dft(static_cast<fftwf_plan>(twoPlan),
                      const_cast<fftwf_complex*>(reinterpret_cast<const fftwf_complex*>(spectrum)),
                      reinterpret_cast<fftwf_complex*>(output));
}

void RealFloatFft::forwardTwo(const std::complex<float>* input, std::complex<float>* spectrum) const noexcept
{
    fftwf_execute_dft(static_cast<fftwf_plan>(forwardTwoPlan),
                      const_cast<fftwf_complex*>(reinterpret_cast<const fftwf_complex*>(input)),
                      reinterpret_cast<fftwf_complex*>(spectrum));
}
} // namespace bv::plugin::audio::dsp
