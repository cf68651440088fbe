#include "bv/plugin/audio/render/FractionalDelay.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <cmath>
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
            const double sinc = t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t);
            table[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = window * sinc;
        }
    }
    return table;
}

const std::vector<std::array<double, FractionalDelay::taps>> table = makeTable();

BV_VECTOR_CLONES
void readRamp(const double* input, std::int64_t count, double from, double step, double* out,
              const std::array<double, FractionalDelay::taps>* rows) noexcept
{
    for (std::int64_t i = 0; i < count; ++i)
    {
        const double delay =
            std::max(from + step * static_cast<double>(i), static_cast<double>(FractionalDelay::lookahead));
        const double whole = std::floor(delay);
        const auto phase = static_cast<int>(std::lround((delay - whole) * FractionalDelay::phases));
        const double* taps = rows[phase].data();
        // The newest sample the filter reads lies lookahead samples past the delayed position.
        const double* newest = input + i - static_cast<std::int64_t>(whole) + FractionalDelay::lookahead;
        const double* oldest = newest - (FractionalDelay::taps - 1);
        double sum = 0.0;
        for (int k = 0; k < FractionalDelay::taps; ++k)
            sum += taps[k] * oldest[k];
        out[i] = sum;
    }
}
} // namespace

const std::array<double, FractionalDelay::taps>& FractionalDelay::coefficients(int phase) noexcept
{
    return table[static_cast<std::size_t>(std::clamp(phase, 0, phases))];
}

void FractionalDelay::read(const double* input, std::int64_t count, double from, double to, double* out) noexcept
{
    if (count <= 0)
        return;
    const double step = count > 1 ? (to - from) / static_cast<double>(count - 1) : 0.0;
    readRamp(input, count, count > 1 ? from : to, step, out, table.data());
}
} // namespace bv::plugin::audio::render
