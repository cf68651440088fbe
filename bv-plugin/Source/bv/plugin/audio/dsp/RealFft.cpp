#include "bv/plugin/audio/dsp/RealFft.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"

#include <fftw3.h>

#include <mutex>

namespace bv::plugin::audio::dsp
{
namespace
{
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The RealFfts that hold plans, under plannerMutex.
std::int64_t plansHeld = 0;

// FFTW's planners (their solvers and their tables) stay from the first plan on, after the
// last plan is gone. The library links FFTW statically, so the planners are its own: they are released
// with the library (when a host unloads the plug-in, or a program ends), unless a plan outlived the
// library's other static objects, which releasing them would leave undefined. Made with the first
// plan, so that every static object that holds a plan from then on is destroyed before it.
struct PlannerRelease
{
    // The lock it takes last is made first, so that it is destroyed after.
    PlannerRelease() { plannerMutex(); }
    ~PlannerRelease()
    {
        const std::lock_guard<std::mutex> lock(plannerMutex());
        if (plansHeld == 0)
        {
            fftw_cleanup();
            fftwf_cleanup();
        }
    }
};

// The planners' lock, with their release made before the first plan.
std::mutex& planningMutex()
{
    static const PlannerRelease plannerRelease;
    return plannerMutex();
}

fftw_complex* asFftw(std::complex<double>* values) noexcept
{
    // std::complex<double> is specified to have the layout of double[2], which is fftw_complex.
    return reinterpret_cast<fftw_complex*>(values);
}
} // namespace

FftPlanning::FftPlanning() : lock(planningMutex()) {}

void FftPlanning::made() noexcept
{
    ++plansHeld;
}

void FftPlanning::destroyed() noexcept
{
    --plansHeld;
}

RealFft::~RealFft()
{
    release();
}

void RealFft::prepare(std::int64_t newSize)
{
    release();
    if (newSize < 2 || newSize % 2 != 0)
        return;

    // Plans are made on arrays of the alignment that every later array has; FFTW_ESTIMATE leaves the
    // arrays untouched and makes planning cheap and deterministic.
    AlignedBuffer<double> samples(static_cast<std::size_t>(newSize));
    AlignedBuffer<std::complex<double>> bins(static_cast<std::size_t>(newSize / 2 + 1));
    const int points = static_cast<int>(newSize);

    FftPlanning planning;
    forwardPlan = fftw_plan_dft_r2c_1d(points, samples.data(), asFftw(bins.data()), FFTW_ESTIMATE);
    inversePlan = fftw_plan_dft_c2r_1d(points, asFftw(bins.data()), samples.data(), FFTW_ESTIMATE);
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        if (forwardPlan != nullptr)
            fftw_destroy_plan(static_cast<fftw_plan>(forwardPlan));
        if (inversePlan != nullptr)
            fftw_destroy_plan(static_cast<fftw_plan>(inversePlan));
        forwardPlan = inversePlan = nullptr;
        return;
    }
    planning.made();
    size = newSize;
}

void RealFft::release() noexcept
{
    if (forwardPlan == nullptr && inversePlan == nullptr)
        return;
    FftPlanning planning;
    if (forwardPlan != nullptr)
        fftw_destroy_plan(static_cast<fftw_plan>(forwardPlan));
    if (inversePlan != nullptr)
        fftw_destroy_plan(static_cast<fftw_plan>(inversePlan));
    forwardPlan = inversePlan = nullptr;
    planning.destroyed();
    size = 0;
}

void RealFft::forward(const double* input, std::complex<double>* spectrum) const noexcept
{
    // The new-array interface takes a non-const input; the real-to-complex transform does not write it.
    fftw_execute_dft_r2c(static_cast<fftw_plan>(forwardPlan), const_cast<double*>(input), asFftw(spectrum));
}

void RealFft::inverse(std::complex<double>* spectrum, double* output) const noexcept
{
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inversePlan), asFftw(spectrum), output);
}

std::int64_t RealFft::goodSize(std::int64_t minimum) noexcept
{
    std::int64_t candidate = minimum < 2 ? 2 : minimum + (minimum % 2);
    for (;; candidate += 2)
    {
        std::int64_t rest = candidate;
        for (const std::int64_t factor : {2, 3, 5})
            while (rest % factor == 0)
                rest /= factor;
        if (rest == 1)
            return candidate;
    }
}
} // namespace bv::plugin::audio::dsp
