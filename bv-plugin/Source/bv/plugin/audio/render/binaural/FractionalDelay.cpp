#include "bv/plugin/audio/render/binaural/FractionalDelay.h"

#include "bv/plugin/audio/dsp/LinearPhaseLowpass.h"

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
            const double window = std::abs(u) < 1.0 ? dsp::kaiserWindow(kaiserBeta, u) : 0.0;
            // At a whole sample the sinc is exactly 1 there and 0 at every other tap: the input comes
            // through untouched.
            const double sinc = t == 0.0 ? 1.0 : t == std::round(t) ? 0.0 : std::sin(pi * t) / (pi * t);
            table[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = window * sinc;
        }
    }
    return table;
}

const std::vector<std::array<double, FractionalDelay::taps>> table = makeTable();
static_assert(sizeof(std::array<double, FractionalDelay::taps>) == FractionalDelay::taps * sizeof(double),
              "floatTable reads the rows as one array");
const std::vector<float> floatTable(table.front().data(), table.back().data() + FractionalDelay::taps);

} // namespace

const std::array<double, FractionalDelay::taps>& FractionalDelay::coefficients(int phase) noexcept
{
    return table[static_cast<std::size_t>(std::clamp(phase, 0, phases))];
}

const float* FractionalDelay::floatRows() noexcept
{
    return floatTable.data();
}

} // namespace bv::plugin::audio::render
