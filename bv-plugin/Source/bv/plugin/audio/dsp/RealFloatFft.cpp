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
    FftPlanning planning;
    // std::complex<float> is specified to have the layout of float[2], which is fftwf_complex.
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(newSize), samples.data(),
                                 reinterpret_cast<fftwf_complex*>(bins.data()), FFTW_ESTIMATE);
    if (plan == nullptr)
        return;
    planning.made();
    size = newSize;
}

void RealFloatFft::release() noexcept
{
    if (plan == nullptr)
        return;
    FftPlanning planning;
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    plan = nullptr;
    planning.destroyed();
    size = 0;
}

void RealFloatFft::forward(const float* input, std::complex<float>* spectrum) const noexcept
{
    // The new-array interface takes a non-const input; the real-to-complex transform does not write it.
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan), const_cast<float*>(input),
                          reinterpret_cast<fftwf_complex*>(spectrum));
}
} // namespace bv::plugin::audio::dsp
