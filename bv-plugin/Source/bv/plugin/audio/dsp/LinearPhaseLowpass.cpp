#include "bv/plugin/audio/dsp/LinearPhaseLowpass.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <cmath>


namespace bv::plugin::audio::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The modified Bessel function of the first kind, order 0, by its power series (converges for the
// window's arguments, at most about 10, in a few dozen terms).
double besselI0(double x)
{
    const double quarterSquare = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k)
    {
        term *= quarterSquare / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
    }
    return sum;
}

// output[j] += tap * (input[j - i] + input[j - mirror]) for j < count: one symmetric pair of taps.
BV_VECTOR_CLONES
void addTapPair(double* __restrict output, const double* __restrict earlier, const double* __restrict later, double tap,
                int64_t count)
{
    for (int64_t j = 0; j < count; ++j)
        output[j] += tap * (earlier[j] + later[j]);
}

BV_VECTOR_CLONES
void setCentreTap(double* __restrict output, const double* __restrict centre, double tap, int64_t count)
{
    for (int64_t j = 0; j < count; ++j)
        output[j] = tap * centre[j];
}
} // namespace

void LinearPhaseLowpass::design(double stopbandEdge, int64_t delaySamples, double stopbandDecibels)
{
    delay = std::max<int64_t>(delaySamples, 1);
    const auto length = 2 * delay + 1;
    // Kaiser's estimates: the window's shape for the attenuation, and the transition width that the
    // length buys, which puts the cut-off half a transition below the stopband edge.
    const double attenuation = std::max(stopbandDecibels, 21.0);
    const double beta = attenuation > 50.0
                            ? 0.1102 * (attenuation - 8.7)
                            : 0.5842 * std::pow(attenuation - 21.0, 0.4) + 0.07886 * (attenuation - 21.0);
    const double transition = (attenuation - 7.95) / (14.36 * static_cast<double>(length - 1));
    const double cutoff = std::clamp(stopbandEdge - transition / 2.0, 1e-6, 0.5);

    taps.assign(static_cast<size_t>(length), 0.0);
    const double windowScale = besselI0(beta);
    double sum = 0.0;
    for (int64_t n = 0; n < length; ++n)
    {
        const double t = static_cast<double>(n - delay);
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * t) / (pi * t);
        const double r = t / static_cast<double>(delay);
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / windowScale;
        taps[static_cast<size_t>(n)] = sinc * window;
        sum += taps[static_cast<size_t>(n)];
    }
    // Unity gain at DC, and exact symmetry, so that each pair shares one product.
    for (int64_t n = 0; n < delay; ++n)
    {
        const double pair = (taps[static_cast<size_t>(n)] + taps[static_cast<size_t>(length - 1 - n)]) / (2.0 * sum);
        taps[static_cast<size_t>(n)] = pair;
        taps[static_cast<size_t>(length - 1 - n)] = pair;
    }
    taps[static_cast<size_t>(delay)] /= sum;
}

void LinearPhaseLowpass::filter(const double* input, double* output, int64_t count) const
{
    if (count <= 0 || taps.empty())
        return;
    // Taps outer, samples inner: each pass is one vector loop over the block.
    setCentreTap(output, input - delay, taps[static_cast<size_t>(delay)], count);
    for (int64_t i = 0; i < delay; ++i)
        addTapPair(output, input - i, input - (2 * delay - i), taps[static_cast<size_t>(i)], count);
}
} // namespace bv::plugin::audio::dsp
