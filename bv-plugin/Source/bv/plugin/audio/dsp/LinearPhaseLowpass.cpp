#include "bv/plugin/audio/dsp/LinearPhaseLowpass.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Kaiser's estimate: a filter of N + 1 taps reaches stopbandDecibels over a transition of this over N.
double kaiserSpan(double stopbandDecibels, double width)
{
    return (std::max(stopbandDecibels, 21.0) - 7.95) / (14.36 * width);
}

// output[j] += the four symmetric pairs' products for j < count; pairs[p] = (earlier, later) and
// tap[p]. Four pairs to a pass keep the output in registers across them.
BV_VECTOR_CLONES
void addFourTapPairs(float* __restrict output, const float* __restrict e0, const float* __restrict l0,
                     const float* __restrict e1, const float* __restrict l1, const float* __restrict e2,
                     const float* __restrict l2, const float* __restrict e3, const float* __restrict l3,
                     const float* __restrict tap, int64_t count)
{
    const float t0 = tap[0];
    const float t1 = tap[1];
    const float t2 = tap[2];
    const float t3 = tap[3];
    for (int64_t j = 0; j < count; ++j)
        output[j] += t0 * (e0[j] + l0[j]) + t1 * (e1[j] + l1[j]) + t2 * (e2[j] + l2[j]) + t3 * (e3[j] + l3[j]);
}

BV_VECTOR_CLONES
void addTapPair(float* __restrict output, const float* __restrict earlier, const float* __restrict later, float tap,
                int64_t count)
{
    for (int64_t j = 0; j < count; ++j)
        output[j] += tap * (earlier[j] + later[j]);
}

BV_VECTOR_CLONES
void setCentreTap(float* __restrict output, const float* __restrict centre, float tap, int64_t count)
{
    for (int64_t j = 0; j < count; ++j)
        output[j] = tap * centre[j];
}
} // namespace

double kaiserBeta(double stopbandDecibels)
{
    const double a = std::max(stopbandDecibels, 21.0);
    return a > 50.0 ? 0.1102 * (a - 8.7) : 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
}

int64_t kaiserLength(double stopbandDecibels, double transition)
{
    return static_cast<int64_t>(std::ceil(kaiserSpan(stopbandDecibels, transition))) + 1;
}

double kaiserTransitionWidth(double stopbandDecibels, int64_t length)
{
    return kaiserSpan(stopbandDecibels, static_cast<double>(std::max<int64_t>(length - 1, 1)));
}

double kaiserWindow(double beta, double r)
{
    return std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / std::cyl_bessel_i(0.0, beta);
}

void LinearPhaseLowpass::design(double stopbandEdge, int64_t delaySamples, double stopbandDecibels)
{
    // Kaiser's estimates can fall a few decibels short of the attenuation asked for, the more so the
    // shorter the filter: the window is shaped for more until the whole stopband, measured, is as far
    // down as asked.
    for (double extra = 2.0; extra <= 12.0; extra += 1.0)
    {
        designFor(stopbandEdge, delaySamples, stopbandDecibels + extra);
        // Half a decibel for the peaks between the grid points.
        if (measureStopbandDecibels(stopbandEdge) >= stopbandDecibels + 0.5)
            return;
    }
}

double LinearPhaseLowpass::measureStopbandDecibels(double stopbandEdge) const
{
    // The response of the symmetric taps is taps[D] + 2 sum taps[D - k] cos(2 pi f k), summed by the
    // cosines' recurrence, on a grid of eight points per sidelobe from the edge to Nyquist.
    const auto points = static_cast<int64_t>(std::ceil((0.5 - stopbandEdge) * static_cast<double>(16 * delay))) + 2;
    double loudest = 0.0;
    for (int64_t p = 0; p <= points; ++p)
    {
        const double f = stopbandEdge + (0.5 - stopbandEdge) * static_cast<double>(p) / static_cast<double>(points);
        const double twoCos = 2.0 * std::cos(2.0 * pi * f);
        double previous = 1.0;
        double current = twoCos / 2.0;
        double sum = static_cast<double>(taps[static_cast<size_t>(delay)]);
        for (int64_t k = 1; k <= delay; ++k)
        {
            sum += 2.0 * static_cast<double>(taps[static_cast<size_t>(delay - k)]) * current;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        loudest = std::max(loudest, std::abs(sum));
    }
    return -20.0 * std::log10(loudest + 1e-300);
}

void LinearPhaseLowpass::designFor(double stopbandEdge, int64_t delaySamples, double designed)
{
    delay = std::max<int64_t>(delaySamples, 1);
    const auto length = 2 * delay + 1;
    // The cut-off half a transition below the stopband edge.
    const double beta = kaiserBeta(designed);
    const double transition = kaiserTransitionWidth(designed, length);
    const double cutoff = std::clamp(stopbandEdge - transition / 2.0, 1e-6, 0.5);
    passbandEdge = std::max(stopbandEdge - transition, 0.0);

    // The taps of one side and the centre, exactly symmetric, so that each pair shares one product.
    const auto tapAt = [&](int64_t n)
    {
        const double t = static_cast<double>(n - delay);
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * t) / (pi * t);
        return sinc * kaiserWindow(beta, t / static_cast<double>(delay));
    };
    double sum = tapAt(delay);
    for (int64_t n = 0; n < delay; ++n)
        sum += 2.0 * tapAt(n);
    // Unity gain at DC.
    taps.resize(static_cast<size_t>(length));
    for (int64_t n = 0; n < delay; ++n)
    {
        const auto tap = static_cast<float>(tapAt(n) / sum);
        taps[static_cast<size_t>(n)] = tap;
        taps[static_cast<size_t>(length - 1 - n)] = tap;
    }
    taps[static_cast<size_t>(delay)] = static_cast<float>(tapAt(delay) / sum);
}

void LinearPhaseLowpass::filter(const float* input, float* output, int64_t count) const
{
    if (count <= 0 || taps.empty())
        return;
    // Taps outer, samples inner: each pass is one vector loop over the block.
    setCentreTap(output, input - delay, taps[static_cast<size_t>(delay)], count);
    const int64_t last = 2 * delay;
    int64_t i = 0;
    for (; i + 4 <= delay; i += 4)
        addFourTapPairs(output, input - i, input - (last - i), input - (i + 1), input - (last - i - 1), input - (i + 2),
                        input - (last - i - 2), input - (i + 3), input - (last - i - 3), taps.data() + i, count);
    for (; i < delay; ++i)
        addTapPair(output, input - i, input - (last - i), taps[static_cast<size_t>(i)], count);
}
} // namespace bv::plugin::audio::dsp
