#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace bv::tools::hrir
{
// A real transform of one fixed size with its two plans and buffers. FFTW_ESTIMATE plans do not
// depend on timing, so the results are the same on every run.
class RealTransform
{
public:
    explicit RealTransform(std::size_t size);
    ~RealTransform();
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;

    // The spectrum of the signal, zero-padded (or cut) to the transform's size: bins 0 to size / 2.
    std::vector<std::complex<double>> forward(const std::vector<double>& signal);
    // The signal of bins 0 to size / 2, scaled so that inverse(forward(x)) is x.
    std::vector<double> inverse(const std::vector<std::complex<double>>& spectrum);

private:
    std::size_t size;
    double* time;
    void* frequency;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace bv::tools::hrir
