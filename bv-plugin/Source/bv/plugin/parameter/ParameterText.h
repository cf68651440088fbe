#pragma once

#include <string>
#include <string_view>

namespace bv::plugin::parameter
{
// A parameter value as text; the unit is kept apart so that fields can draw it on their own.
struct ParameterText
{
    std::string text;
    std::string_view unit; // empty when the value has none
};
} // namespace bv::plugin::parameter
