#pragma once

#include <cstdint>
#include <string_view>

namespace bv::plugin::wrapper
{
// The identity of one parameter-table row. The index is the parameter's position in the
// processor's parameter vector and its host index; the id is the framework parameter's identifier.
struct ParameterInfo
{
    int64_t index = 0;
    std::string_view id;
    std::string_view name;
};
} // namespace bv::plugin::wrapper
