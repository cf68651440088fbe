#pragma once

#include "bv/plugin/parameter/DisplaySegment.h"

#include <string_view>
#include <vector>

namespace bv::plugin::parameter
{
// How a parameter is shown: its text segments (ascending by their "from" value) and the help text
// of the information bar, a title and a description joined by two commas.
struct ParameterDisplay
{
    std::vector<DisplaySegment> segments;
    std::string_view helpText;
};
} // namespace bv::plugin::parameter
