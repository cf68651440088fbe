/*
 * Designs a Kaiser-windowed half-band filter and uses its symmetric tap pairs to compute the
 * values halfway between input samples. design derives one set of weights and keeps it in double
 * and single precision: interpolate takes the doubles and weaves the results between the inputs,
 * while midpoints takes the floats and leaves the weaving to interleaveWidened, which needs no
 * design. Both sums run through addAllPairs, one or four tap pairs at a time over the whole block.
 * Until design has run there are no weights, and the midpoints come out as zeros.
 */
#include "bv/plugin/audio/dsp/HalfBandInterpolator.h"

#include "bv/core/math/VectorClones.h"
#include "bv/plugin/audio/dsp/LinearPhaseLowpass.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The kernels for both sample types; each type gets its own clones below.
template <typename T>
inline __attribute__((always_inline)) void addPairOf(T* __restrict odd, const T* __restrict earlier,
                                                     const T* __restrict later, T c, int64_t count)
{
    // __restrict promises the compiler that odd overlaps neither input, so a caller must never
    // filter in place.
    for (int64_t i = 0; i < count; ++i)
        odd[i] += c * (earlier[i] + later[i]);
}

// Four pairs to a pass keep the odd samples in registers across them.
template <typename T>
inline __attribute__((always_inline)) void addFourPairsOf(T* __restrict odd, const T* __restrict input, int64_t m,
                                                          const T* __restrict c, int64_t count)
{
    const T* __restrict e0 = input - m + 1;
    const T* __restrict l0 = input + m;
    const T c0 = c[0];
    const T c1 = c[1];
    const T c2 = c[2];
    const T c3 = c[3];
    // The earlier side steps back as the later side steps forward: with m = 5 and i = 0 the
    // products take input[-4] + input[5] through input[-7] + input[8].
    for (int64_t i = 0; i < count; ++i)
        odd[i] += c0 * (e0[i] + l0[i]) + c1 * (e0[i - 1] + l0[i + 1]) + c2 * (e0[i - 2] + l0[i + 2]) +
                  c3 * (e0[i - 3] + l0[i + 3]);
}

BV_VECTOR_CLONES
void addPair(double* odd, const double* earlier, const double* later, double c, int64_t count)
{
    addPairOf(odd, earlier, later, c, count);
}

BV_VECTOR_CLONES
void addPair(float* odd, const float* earlier, const float* later, float c, int64_t count)
{
    addPairOf(odd, earlier, later, c, count);
}

BV_VECTOR_CLONES
void addFourPairs(double* odd, const double* input, int64_t m, const double* c, int64_t count)
{
    addFourPairsOf(odd, input, m, c, count);
}

BV_VECTOR_CLONES
void addFourPairs(float* odd, const float* input, int64_t m, const float* c, int64_t count)
{
    addFourPairsOf(odd, input, m, c, count);
}

// odd[i] = sum over m of c[m - 1] (input[i - m + 1] + input[i + m]), for i < count.
template <typename T> void addAllPairs(const T* input, const std::vector<T>& c, int64_t count, T* odd)
{
    // The kernels only add to odd, so it has to start at zero; the clamp keeps a negative count
    // from putting the end before the start.
    std::fill(odd, odd + std::max<int64_t>(count, 0), T(0));
    const auto reach = static_cast<int64_t>(c.size());
    int64_t m = 1;
    // With 15 pairs, m = 1, 5 and 9 go four at a time, and 13, 14 and 15 singly below.
    for (; m + 3 <= reach; m += 4)
        addFourPairs(odd, input, m, c.data() + (m - 1), count);
    for (; m <= reach; ++m)
        addPair(odd, input - m + 1, input + m, c[static_cast<size_t>(m - 1)], count);
}

BV_VECTOR_CLONES
void interleaveRun(const double* __restrict even, const double* __restrict odd, double* __restrict output,
                   int64_t count)
{
    for (int64_t i = 0; i + 1 < count; ++i)
    {
        output[2 * i] = even[i];
        output[2 * i + 1] = odd[i];
    }
    // The last sample has no midpoint within the run, so odd[count - 1] is never read: 3 samples
    // give 5 outputs.
    if (count > 0)
        output[2 * (count - 1)] = even[count - 1];
}

template <typename T>
inline __attribute__((always_inline)) void interleaveWidenedOf(const T* __restrict even, const float* __restrict odd,
                                                               int64_t count, bool backwards, double* __restrict output)
{
    // Backwards, both pointers start at the newest element. To stay in order, odd[0] must then be
    // the midpoint just before even[0], not the one after it as in a forward run.
    if (backwards)
    {
        for (int64_t k = 0; k < count; ++k)
        {
            output[2 * k] = static_cast<double>(even[-k]);
            output[2 * k + 1] = static_cast<double>(odd[-k]);
        }
    }
    else
    {
        for (int64_t k = 0; k < count; ++k)
        {
            output[2 * k] = static_cast<double>(even[k]);
            output[2 * k + 1] = static_cast<double>(odd[k]);
        }
    }
}

BV_VECTOR_CLONES
void interleaveWidenedRun(const float* even, const float* odd, int64_t count, bool backwards, double* output)
{
    interleaveWidenedOf(even, odd, count, backwards, output);
}

BV_VECTOR_CLONES
void interleaveWidenedRun(const double* even, const float* odd, int64_t count, bool backwards, double* output)
{
    interleaveWidenedOf(even, odd, count, backwards, output);
}
} // namespace

namespace
{
double passbandEdgeFor(double rate)
{
    // At 44.1 kHz the first term gives 19095 Hz; from about 46.2 kHz upwards the 20 kHz cap
    // applies.
    return std::min(0.433 * rate, 20000.0);
}
} // namespace

int64_t HalfBandInterpolator::reachFor(int64_t sampleRate)
{
    const auto rate = static_cast<double>(std::max<int64_t>(sampleRate, 1));
    // At the doubled rate the band ends at the passband edge and the image begins at rate less it.
    const double transition = std::max((rate - 2.0 * passbandEdgeFor(rate)) / (2.0 * rate), 1e-3);
    // At 48 kHz the transition is 8000 / 96000 = 0.083 and the estimate 49 taps, so the integer
    // division below gives H = 51 / 4 = 12; at 96 kHz H is 4.
    const int64_t length = kaiserLength(stopbandDecibels, transition);
    // A half-band filter of 4 H - 1 taps: the centre, and H pairs of odd taps.
    return std::max<int64_t>((length + 2) / 4, 1);
}

void HalfBandInterpolator::design(int64_t sampleRate)
{
    const auto rate = static_cast<double>(std::max<int64_t>(sampleRate, 1));
    passbandEdge = passbandEdgeFor(rate);
    const int64_t reach = reachFor(sampleRate);
    const double beta = kaiserBeta(stopbandDecibels);
    coefficients.assign(static_cast<size_t>(reach), 0.0);
    double sum = 0.0;
    for (int64_t m = 1; m <= reach; ++m)
    {
        // Distance from the centre in samples of the doubled rate. Only odd distances are stored,
        // because a half-band filter's other taps are zero apart from the centre, which is why the
        // inputs pass through unchanged.
        const auto k = static_cast<double>(2 * m - 1);
        const double ideal = std::sin(pi * k / 2.0) / (pi * k);
        // The ideal taps alternate in sign: before the window, c is 0.637 for m = 1 and -0.212 for
        // m = 2. Dividing by 2 H keeps the outermost tap, at 2 H - 1, just inside the window's
        // edge.
        const double c = 2.0 * ideal * kaiserWindow(beta, k / static_cast<double>(2 * reach));
        coefficients[static_cast<size_t>(m - 1)] = c;
        sum += 2.0 * c;
    }
    // A constant interpolates to itself.
    for (double& c : coefficients)
        c /= sum;
    // Copied after the scaling, so both precisions hold the same normalised weights up to
    // rounding.
    floatCoefficients.assign(coefficients.begin(), coefficients.end());
}

void HalfBandInterpolator::interpolate(const double* input, int64_t count, double* output, double* odd) const
{
    if (count <= 0)
        return;
    // One midpoint fewer than samples, as the one after the last sample lies outside the run; a
    // single sample is just copied.
    addAllPairs(input, coefficients, count - 1, odd);
    interleaveRun(input, odd, output, count);
}

void HalfBandInterpolator::midpoints(const float* input, int64_t count, float* odd) const
{
    if (count > 0)
        addAllPairs(input, floatCoefficients, count, odd);
}

void HalfBandInterpolator::interleaveWidened(const float* even, const float* odd, int64_t count, bool backwards,
                                             double* output)
{
    interleaveWidenedRun(even, odd, count, backwards, output);
}

void HalfBandInterpolator::interleaveWidened(const double* even, const float* odd, int64_t count, bool backwards,
                                             double* output)
{
    interleaveWidenedRun(even, odd, count, backwards, output);
}
} // namespace bv::plugin::audio::dsp
