#pragma once

#include <cstdint>
#include <string_view>

namespace bv::plugin::parameter
{
// One value range of a parameter's text: from this real value on (until the next segment), the
// value times factor is shown with this many decimals and this unit.
struct DisplaySegment
{
    double from = 0.0;
    double factor = 1.0;
    int64_t decimals = 0;
    std::string_view unit;
};
} // namespace bv::plugin::parameter
