/*
 * Converts a block between sample rates by a rational factor, without ever building the upsampled
 * signal. The rate pair is reduced to an up and a down factor, a windowed sinc is designed at the
 * upsampled rate, and its taps are dealt out to one reversed row per output phase. Each output
 * sample is then a single dot product of neighbouring input samples with one row. Resampling only
 * reads what the last prepare stored, so prepare has to come first, and an empty table marks the
 * unprepared state.
 */
#include "bv/plugin/audio/render/binaural/PolyphaseResampler.h"

#include "bv/plugin/audio/dsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <tuple>
#include <utility>

namespace bv::plugin::audio::render
{
namespace
{
constexpr double pi = 3.14159265358979323846;

[[noreturn]] void failNotPositive()
{
    std::cerr << "Value must be positive" << std::endl;
    std::abort();
}

// The last continued-fraction convergent p / q of numerator / denominator with p and q at most
// limit (and p at least 1).
std::pair<std::int64_t, std::int64_t> boundedRatio(std::int64_t numerator, std::int64_t denominator, std::int64_t limit)
{
    std::int64_t previousP = 0, previousQ = 1; // p(-2), q(-2)
    std::int64_t p = 1, q = 0;                 // p(-1), q(-1)
    std::int64_t a = numerator, b = denominator;
    // Euclid's algorithm yields the continued-fraction terms, and each candidate is tested before
    // it is stored, so p / q stays the last one within the limit. For 44101 / 44100 and limit 8192
    // the first term gives 1 / 1, the next would give 44101 / 44100, and 1 / 1 is returned.
    while (b != 0)
    {
        const std::int64_t term = a / b;
        const std::int64_t nextP = term * p + previousP;
        const std::int64_t nextQ = term * q + previousQ;
        if (nextP > limit || nextQ > limit)
            break;
        previousP = p;
        previousQ = q;
        p = nextP;
        q = nextQ;
        const std::int64_t remainder = a % b;
        a = b;
        b = remainder;
    }
    if (q == 0) // even the first convergent is out of bounds: the ratio exceeds the limit
        return {limit, 1};
    // A zero numerator would become a zero upFactor, by which the design and resample divide.
    if (p == 0) // the ratio is below 1 / limit
        return {1, limit};
    return {p, q};
}
} // namespace

double besselI0(double x) noexcept
{
    const double a = std::abs(x);
    if (a < 3.75)
    {
        // Squaring drops the sign, so negative arguments give the same result as positive ones.
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 +
               t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double y = 3.75 / a;
    const double polynomial =
        0.39894228 +
        y * (0.01328592 +
             y * (0.00225319 +
                  y * (-0.00157565 +
                       y * (0.00916281 + y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377)))))));
    return std::exp(a) / std::sqrt(a) * polynomial;
}

PolyphaseResampler::PolyphaseResampler(double kaiserBeta, std::int64_t sincHalfWidth)
    : beta(kaiserBeta), halfWidth(sincHalfWidth)
{
}

void PolyphaseResampler::prepare(std::int64_t newInputRate, std::int64_t newOutputRate)
{
    // Clearing everything first means that rejected rates leave no earlier filter behind: resample
    // then finds branches empty.
    upFactor = downFactor = 1;
    inputRate = outputRate = 0;
    tapCount = tapsPerBranch = 0;
    branches.clear();
    if (newInputRate < 1 || newOutputRate < 1 || halfWidth < 1)
        return;

    inputRate = newInputRate;
    outputRate = newOutputRate;
    const std::int64_t divisor = std::gcd(inputRate, outputRate);
    upFactor = outputRate / divisor;
    downFactor = inputRate / divisor;
    if (upFactor > maxFactor || downFactor > maxFactor)
        std::tie(upFactor, downFactor) = boundedRatio(upFactor, downFactor, maxFactor);
    designBranches();
}

void PolyphaseResampler::designBranches()
{
    // The wider spacing puts the cutoff at half the lower of the two rates.
    const std::int64_t spacing = std::max(upFactor, downFactor); // taps between zero crossings of the sinc
    std::int64_t order = 2 * spacing * halfWidth;
    // With order / 2 equal to m * upFactor, a row has 2m + 1 slots and the centre tap sits in the
    // middle one, where resample aligns it with centreInput. For 48000 to 44100 Hz (147 / 160) and
    // halfWidth 16, order / 2 grows from 2560 to 2646 = 18 * 147, giving 37 slots.
    if ((order / 2) % upFactor != 0)
        order += 2 * (upFactor - (order / 2) % upFactor); // puts the centre tap on branch 0
    tapCount = order + 1;

    std::vector<double> prototype(static_cast<std::size_t>(tapCount));
    const double windowScale = 1.0 / besselI0(beta);
    const double centre = static_cast<double>(tapCount - 1) / 2.0;
    for (std::int64_t i = 0; i < tapCount; ++i)
    {
        const double x = 2.0 * static_cast<double>(i) / static_cast<double>(order) - 1.0;
        // The clamp keeps rounding at the window's ends from giving a negative square root.
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - x * x))) * windowScale;
        const double u = (static_cast<double>(i) - centre) / static_cast<double>(spacing);
        prototype[static_cast<std::size_t>(i)] = u == 0.0 ? window : window * std::sin(pi * u) / (pi * u);
    }

    double sum = 0.0;
    for (const double tap : prototype)
        sum += tap;
    // An output uses only every upFactor-th tap, so each row sums to about 1.
    const double scale = static_cast<double>(upFactor) / sum; // taps sum to L: unit gain at 0 Hz

    tapsPerBranch = static_cast<std::int64_t>(std::ceil(static_cast<double>(tapCount) / static_cast<double>(upFactor)));
    // Rows other than branch 0 have one tap fewer when upFactor exceeds 1; their slot 0 keeps this
    // zero.
    branches.assign(static_cast<std::size_t>(upFactor * tapsPerBranch), 0.0);
    for (std::int64_t k = 0; k < tapCount; ++k)
    {
        const std::int64_t branch = k % upFactor;
        // Reversed storage lets the dot product walk input and taps both forwards.
        const std::int64_t position = tapsPerBranch - 1 - k / upFactor;
        branches[static_cast<std::size_t>(branch * tapsPerBranch + position)] =
            prototype[static_cast<std::size_t>(k)] * scale;
    }
}

void PolyphaseResampler::resample(const double* input, std::int64_t count, std::vector<double>& output) const
{
    // A count of zero passes and gives an empty output.
    if (count < 0)
        failNotPositive();
    if (branches.empty())
    {
        output.clear();
        return;
    }

    const double exactLength =
        std::ceil(static_cast<double>(outputRate) * static_cast<double>(count) / static_cast<double>(inputRate));
    if (exactLength < 0.0)
        failNotPositive();
    const auto outputCount = static_cast<std::int64_t>(exactLength);
    output.resize(static_cast<std::size_t>(outputCount));

    const std::int64_t half = getBranchHalfLength();
    for (std::int64_t j = 0; j < outputCount; ++j)
    {
        // Output j lies at j * downFactor on the upsampled grid: the quotient by upFactor is the
        // input sample at or before it, the remainder the row. With 147 / 160, output 1 is at 160,
        // so input 1 and row 13.
        const std::int64_t position = j * downFactor;
        const std::int64_t centreInput = position / upFactor;
        const double* branch = getBranch(position % upFactor);
        // Fewer neighbours at the block's ends; with a bounded (approximated) ratio the last outputs
        // may even fall past the block, where the signal is zero.
        const std::int64_t first = std::max<std::int64_t>(0, centreInput - half);
        const std::int64_t last = std::min(count - 1, centreInput + half);
        output[static_cast<std::size_t>(j)] =
            last < first ? 0.0
                         : dsp::dotProduct(input + first, branch + (half - (centreInput - first)), last - first + 1);
    }
}
} // namespace bv::plugin::audio::render
