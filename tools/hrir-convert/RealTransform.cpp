/*
 * Runs FFTW's real-to-complex and complex-to-real transforms over two buffers that the constructor
 * allocates and plans once. Each call copies its argument in, executes a plan and copies the
 * result out. Both directions share the buffers, so calls on one object must not overlap.
 */
#include "RealTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace bv::tools::hrir
{
RealTransform::RealTransform(std::size_t points)
    : size(points), time(fftw_alloc_real(points)), frequency(fftw_alloc_complex(points / 2 + 1))
{
    const int n = static_cast<int>(size);
    auto* bins = static_cast<fftw_complex*>(frequency);
    forwardPlan = fftw_plan_dft_r2c_1d(n, time, bins, FFTW_ESTIMATE);
    inversePlan = fftw_plan_dft_c2r_1d(n, bins, time, FFTW_ESTIMATE);
    if (time == nullptr || frequency == nullptr || forwardPlan == nullptr || inversePlan == nullptr)
        throw std::runtime_error("cannot set up a transform of " + std::to_string(size) + " points");
}

RealTransform::~RealTransform()
{
    fftw_destroy_plan(static_cast<fftw_plan>(forwardPlan));
    fftw_destroy_plan(static_cast<fftw_plan>(inversePlan));
    fftw_free(time);
    fftw_free(frequency);
}

std::vector<std::complex<double>> RealTransform::forward(const std::vector<double>& signal)
{
    // Clears what the previous call left, since a signal shorter than size fills only the front.
    std::fill(time, time + size, 0.0);
    std::copy_n(signal.begin(), std::min(signal.size(), size), time);
    fftw_execute(static_cast<fftw_plan>(forwardPlan));
    const auto* bins = static_cast<const fftw_complex*>(frequency);
    std::vector<std::complex<double>> spectrum(size / 2 + 1);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = {bins[k][0], bins[k][1]};
    return spectrum;
}

std::vector<double> RealTransform::inverse(const std::vector<std::complex<double>>& spectrum)
{
    auto* bins = static_cast<fftw_complex*>(frequency);
    for (std::size_t k = 0; k < size / 2 + 1; ++k)
    {
        bins[k][0] = spectrum[k].real();
        bins[k][1] = spectrum[k].imag();
    }
    // A complex-to-real plan may overwrite its input, which here is the internal copy and not the
    // caller's spectrum.
    fftw_execute(static_cast<fftw_plan>(inversePlan));
    std::vector<double> signal(time, time + size);
    // FFTW does not scale: at size 8 a unit impulse returns from both transforms as 8.
    for (double& value : signal)
        value /= static_cast<double>(size);
    return signal;
}
} // namespace bv::tools::hrir
