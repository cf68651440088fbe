#pragma once

#include "bv/plugin/audio/SampleView.h"

#include <cassert>
#include <cstddef>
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

// Sizes a ring's storage without giving memory back or taking new memory while it suffices: a
// storage that holds enough keeps its allocation (and its stale samples, which the ring's
// written count hides).
inline void fitStorage(std::vector<double>& samples, int64_t size)
{
    samples.resize(static_cast<std::size_t>(size < 0 ? 0 : size), 0.0);
}

// A run of the data in which only the samples the ring wrote since its last clear count: the others
// read as zeros. Along the run each logical position has an index in 0..capacity - 1 that moves by
// `step` (+1 or -1, modulo the capacity) from `firstIndex`; a position was written when its index is
// below `written`.
// Whether the whole run was written is decided from its ends alone, so a read costs no more than in
// a full ring; only a run that holds an unwritten sample is copied to scratch.
inline SampleView writtenView(const std::vector<double>& data, const std::vector<double>& zeros,
                              std::vector<double>& scratch, int64_t capacity, int64_t start, int64_t count,
                              int64_t firstIndex, int64_t step, int64_t written)
{
    const bool inside = count >= 0 && start >= 0 && start + count <= static_cast<int64_t>(data.size());
    const SampleView view = checkedView(data, zeros, start, count);
    if (!inside || capacity <= 0 || view.size == 0 || view.size > static_cast<int64_t>(scratch.size()))
        return view;
    const int64_t lastIndex = firstIndex + step * (view.size - 1);
    const bool whole = step > 0 ? lastIndex < written : (firstIndex < written && lastIndex >= 0);
    if (whole)
        return view;
    int64_t index = firstIndex;
    for (int64_t i = 0; i < view.size; ++i)
    {
        scratch[static_cast<std::size_t>(i)] = index < written ? view.data[i] : 0.0;
        index += step;
        if (index == capacity)
            index = 0;
        else if (index < 0)
            index = capacity - 1;
    }
    return {scratch.data(), view.size};
}
} // namespace bv::plugin::audio::detail
