#pragma once

#include "bv/plugin/audio/SampleView.h"

#include <cassert>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio::detail
{
// The view of count samples at data[start], or of zeros when that run leaves the data. A caller
// that asks for more than the history can hold gets at most the history's capacity.
inline SampleView checkedView(const std::vector<double>& data, const std::vector<double>& zeros, int64_t start,
                              int64_t count)
{
    const auto dataSize = static_cast<int64_t>(data.size());
    const bool inside = count >= 0 && start >= 0 && start + count <= dataSize;
    assert(inside && "ring buffer read outside its history");
    if (inside)
        return {data.data() + start, count};
    const auto zeroCount = static_cast<int64_t>(zeros.size());
    return {zeros.data(), count < 0 ? 0 : (count < zeroCount ? count : zeroCount)};
}
} // namespace bv::plugin::audio::detail
