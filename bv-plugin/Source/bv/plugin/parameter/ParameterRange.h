#pragma once

#include "bv/plugin/parameter/ParameterKind.h"

#include <cstdint>
#include <vector>

namespace bv::plugin::parameter
{
// The constant range of one parameter-table row. Limits and default are real values in the
// parameter's unit. The breakpoints, when there are any, are pairs (normalised, value) of the same
// length, both ascending, strictly inside (0, minimum) .. (1, maximum).
struct ParameterRange
{
    ParameterKind kind = ParameterKind::Plain;
    // Non-zero: the parameter reports itself to the host as a meta parameter.
    int32_t meta = 0;
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    std::vector<double> normalisedBreakpoints;
    std::vector<double> valueBreakpoints;
};
} // namespace bv::plugin::parameter
