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
// read as zeros. isWritten(logical position) tells them apart; the run goes to scratch only when it
// holds an unwritten sample, so a ring that is full reads in place.
template <typename IsWritten>
SampleView writtenView(const std::vector<double>& data, const std::vector<double>& zeros, std::vector<double>& scratch,
                       int64_t capacity, int64_t start, int64_t count, IsWritten isWritten)
{
    const bool inside = count >= 0 && start >= 0 && start + count <= static_cast<int64_t>(data.size());
    const SampleView view = checkedView(data, zeros, start, count);
    if (!inside || capacity <= 0 || view.size > static_cast<int64_t>(scratch.size()))
        return view;
    bool whole = true;
    int64_t logical = start % capacity;
    for (int64_t i = 0; i < view.size && whole; ++i)
    {
        whole = isWritten(logical);
        logical = logical + 1 == capacity ? 0 : logical + 1;
    }
    if (whole)
        return view;
    logical = start % capacity;
    for (int64_t i = 0; i < view.size; ++i)
    {
        scratch[static_cast<std::size_t>(i)] = isWritten(logical) ? view.data[i] : 0.0;
        logical = logical + 1 == capacity ? 0 : logical + 1;
    }
    return {scratch.data(), view.size};
}
} // namespace bv::plugin::audio::detail
