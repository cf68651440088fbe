#pragma once

#include <string>
#include <string_view>

namespace bv::host
{
// One NAME=VALUE of the command line. NAME is a parameter's name, id or index; VALUE is a value in the
// parameter's own unit ("-6 dB", "-6", "100 ms", "On") or "normalised:X", its normalised value.
struct ParameterSetting
{
    std::string name;
    std::string value;

    // Splits at the first '='; throws a usage HostError when either side is empty.
    static ParameterSetting parse(std::string_view text);
};
} // namespace bv::host
