#include "bv/plugin/audio/render/FractionalDelay.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace bv::plugin::audio::render
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// The window's shape: about 60 dB down outside the pass band, flat within it as above.
constexpr double kaiserBeta = 5.0;

double besselI0(double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Row p: the taps for a fraction p / phases, the last row (a whole sample) included. Tap k weighs
// the sample k - (taps - 1) before the read position's newest, so the row dots with the input in
// memory order.
std::vector<std::array<double, FractionalDelay::taps>> makeTable()
{
    constexpr int taps = FractionalDelay::taps;
    constexpr double halfWidth = taps / 2;
    std::vector<std::array<double, taps>> table(FractionalDelay::phases + 1);
    for (int p = 0; p <= FractionalDelay::phases; ++p)
    {
        const double fraction = static_cast<double>(p) / FractionalDelay::phases;
        for (int k = 0; k < taps; ++k)
        {
            // Distance of the tap's sample from the delayed position, in samples.
            const double t = static_cast<double>(taps - 1 - k - FractionalDelay::lookahead) - fraction;
            const double u = t / halfWidth;
            const double window =
                std::abs(u) < 1.0 ? besselI0(kaiserBeta * std::sqrt(1.0 - u * u)) / besselI0(kaiserBeta) : 0.0;
            // At a whole sample the sinc is exactly 1 there and 0 at every other tap: the input comes
            // through untouched.
            const double sinc = t == 0.0 ? 1.0 : t == std::round(t) ? 0.0 : std::sin(pi * t) / (pi * t);
            table[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = window * sinc;
        }
    }
    return table;
}

const std::vector<std::array<double, FractionalDelay::taps>> table = makeTable();

using Lanes = double __attribute__((vector_size(4 * sizeof(double))));
constexpr int lanes = 4;

// The table row and whole samples of a delay, as one index: whole * phases + phase, the nearest.
inline std::uint64_t rowIndex(double delay) noexcept
{
    const double clamped = delay > FractionalDelay::lookahead ? delay : FractionalDelay::lookahead;
    return static_cast<std::uint64_t>(clamped * FractionalDelay::phases + 0.5);
}

// The taps' products summed in lanes: three groups of four, then the four lanes in order.
inline double tapSum(const double* taps, const double* oldest) noexcept
{
    static_assert(FractionalDelay::taps % lanes == 0);
    Lanes sum{};
    for (int k = 0; k < FractionalDelay::taps; k += lanes)
    {
        Lanes weights, samples;
        std::memcpy(&weights, taps + k, sizeof weights);
        std::memcpy(&samples, oldest + k, sizeof samples);
        sum += weights * samples;
    }
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

BV_VECTOR_CLONES
void readEach(const double* input, std::int64_t count, double from, double step, double* out,
              const double* rows) noexcept
{
    constexpr std::uint64_t phases = FractionalDelay::phases;
    constexpr std::uint64_t taps = FractionalDelay::taps;
    // The oldest sample a row's first tap weighs, from the output sample's position.
    constexpr std::int64_t reach = taps - 1 - FractionalDelay::lookahead;
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::uint64_t index = rowIndex(from + step * static_cast<double>(i));
        out[i] = tapSum(rows + (index % phases) * taps, input + i - static_cast<std::int64_t>(index / phases) - reach);
    }
}

// A run of samples whose delays share their whole samples and differ by at most a small fraction:
// the taps move from row a to row b in a straight line with the delay, so each sample is the run's
// first row applied to it plus its share of the difference of the rows applied to it. Two fixed
// filters, four samples at a time.
BV_VECTOR_CLONES
void readRun(const double* oldest, std::int64_t count, const double* a, const double* b, double* out) noexcept
{
    constexpr int taps = FractionalDelay::taps;
    double difference[taps];
    for (int k = 0; k < taps; ++k)
        difference[k] = b[k] - a[k];
    const double share = count > 1 ? 1.0 / static_cast<double>(count - 1) : 0.0;
    std::int64_t i = 0;
    // Eight samples at a time share each tap's two weights; every lane sums in the same order as
    // the four-sample loop below.
    for (; i + 2 * lanes <= count; i += 2 * lanes)
    {
        Lanes first{}, change{}, nextFirst{}, nextChange{};
        for (int k = 0; k < taps; ++k)
        {
            Lanes samples, nextSamples;
            std::memcpy(&samples, oldest + i + k, sizeof samples);
            std::memcpy(&nextSamples, oldest + i + lanes + k, sizeof nextSamples);
            const double weight = a[k], weightChange = difference[k];
            first += weight * samples;
            change += weightChange * samples;
            nextFirst += weight * nextSamples;
            nextChange += weightChange * nextSamples;
        }
        const auto base = static_cast<double>(i);
        const Lanes position{base, base + 1.0, base + 2.0, base + 3.0};
        const Lanes nextPosition{base + 4.0, base + 5.0, base + 6.0, base + 7.0};
        const Lanes result = first + (position * share) * change;
        const Lanes nextResult = nextFirst + (nextPosition * share) * nextChange;
        std::memcpy(out + i, &result, sizeof result);
        std::memcpy(out + i + lanes, &nextResult, sizeof nextResult);
    }
    for (; i + lanes <= count; i += lanes)
    {
        Lanes first{}, change{};
        for (int k = 0; k < taps; ++k)
        {
            Lanes samples;
            std::memcpy(&samples, oldest + i + k, sizeof samples);
            first += a[k] * samples;
            change += difference[k] * samples;
        }
        const Lanes position{static_cast<double>(i), static_cast<double>(i + 1), static_cast<double>(i + 2),
                             static_cast<double>(i + 3)};
        const Lanes result = first + (position * share) * change;
        std::memcpy(out + i, &result, sizeof result);
    }
    for (; i < count; ++i)
    {
        double first = 0.0, change = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            first += a[k] * oldest[i + k];
            change += difference[k] * oldest[i + k];
        }
        out[i] = first + (static_cast<double>(i) * share) * change;
    }
}
} // namespace

const std::array<double, FractionalDelay::taps>& FractionalDelay::coefficients(int phase) noexcept
{
    return table[static_cast<std::size_t>(std::clamp(phase, 0, phases))];
}

FractionalDelay::Row FractionalDelay::rowOf(double delay) noexcept
{
    const std::uint64_t index = rowIndex(delay);
    return {static_cast<std::int64_t>(index / phases), static_cast<int>(index % phases)};
}

void FractionalDelay::read(const double* input, std::int64_t count, double from, double to, double* out) noexcept
{
    if (count <= 0)
        return;
    const double step = count > 1 ? (to - from) / static_cast<double>(count - 1) : 0.0;
    if (count == 1)
        from = to;
    const double* rows = table.data()->data();
    // Within the filter's lookahead every sample is read on its own (the delay stands still there).
    if (std::min(from, to) < lookahead)
    {
        readEach(input, count, from, step, out, rows);
        return;
    }
    constexpr std::int64_t reach = taps - 1 - lookahead;
    for (std::int64_t i = 0; i < count;)
    {
        const double start = from + step * static_cast<double>(i);
        const double whole = std::floor(start);
        // The run ends before the delay leaves its whole sample or moves by more than longestRun.
        std::int64_t length = count - i;
        if (step != 0.0)
        {
            const double edge = step > 0.0 ? whole + 1.0 - start : start - whole;
            const double allowed = std::min(edge, longestRunChange);
            const double samples = std::min(allowed / std::abs(step), static_cast<double>(count - i));
            length = std::max<std::int64_t>(static_cast<std::int64_t>(samples), 1);
        }
        const double end = from + step * static_cast<double>(i + length - 1);
        const auto phaseOf = [whole](double delay)
        {
            const double phase = std::round((delay - whole) * phases);
            return static_cast<std::size_t>(std::clamp(phase, 0.0, static_cast<double>(phases)));
        };
        // Rounding may carry the run's last delay just past its whole sample: the last row covers it.
        readRun(input + i - static_cast<std::int64_t>(whole) - reach, length, table[phaseOf(start)].data(),
                table[phaseOf(end)].data(), out + i);
        i += length;
    }
}
} // namespace bv::plugin::audio::render
