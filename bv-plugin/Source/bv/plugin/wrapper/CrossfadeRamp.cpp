#include "bv/plugin/wrapper/CrossfadeRamp.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::wrapper
{
CrossfadeRamp::CrossfadeRamp(int64_t start_, int64_t end_, Curve curve_)
{
    rebuild(start_, end_, curve_);
}

void CrossfadeRamp::rebuild(int64_t start_, int64_t end_, Curve curve_)
{
    start = std::max<int64_t>(start_, 0);
    end = std::max(end_, start);
    curve = curve_;
    position = end;
    finished = true;
    swapUnits = false;
    // assign keeps the memory when the curves fit in it.
    fadeOut.assign(static_cast<size_t>(end), 1.0);
    fadeIn.assign(static_cast<size_t>(end), 0.0);
    constexpr double pi = 3.14159265358979323846;
    const double span = static_cast<double>(end - 1 - start);
    for (int64_t i = start; i < end; ++i)
    {
        // Falls from exactly 1 at start to exactly 0 at end - 1; a one-sample fade is a plain switch.
        const double out = span > 0.0 ? (std::cos(pi * static_cast<double>(i - start) / span) + 1.0) / 2.0 : 0.0;
        fadeOut[static_cast<size_t>(i)] = out;
        fadeIn[static_cast<size_t>(i)] = 1.0 - out;
    }
}

void CrossfadeRamp::advance(int64_t count)
{
    position = std::min(position + std::max<int64_t>(count, 0), end);
    if (position == end)
        finished = true;
}
} // namespace bv::plugin::wrapper
