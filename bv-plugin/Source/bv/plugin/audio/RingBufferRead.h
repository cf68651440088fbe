#pragma once

#include "bv/plugin/audio/SampleView.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio::detail
{
// The storage both rings share: their two copies of the history (2 C samples) and C samples that
// stay zero for good, placed against the copy that reads run through while the ring fills up, on
// the side of the samples older than its last clear. Until C samples have been written since that
// clear, a ring reads that copy, so a run reaching back past the clear meets these zeros and not
// the stale samples, and reads in place whatever its offset and length: it costs what a read of a
// full ring costs. The block just after the newest sample of that copy (as far as the copy goes) is
// kept at zero as well, so a run may also reach up to one block into the future and still read what
// a zero-filled ring holds.
//
// Sizes the storage to 3 C samples without giving memory back or taking new memory while it
// suffices. A storage of another size may have held history where the C zeros from zerosStart now
// go, so they are written; one of the same size already holds them (nothing else writes there).
inline void prepareStorage(std::vector<double>& storage, int64_t capacity, int64_t zerosStart)
{
    const auto size = static_cast<std::size_t>(3 * std::max<int64_t>(capacity, 0));
    if (storage.size() == size)
        return;
    storage.resize(size, 0.0);
    std::fill_n(storage.begin() + zerosStart, std::max<int64_t>(capacity, 0), 0.0);
}

// Zeroes storage[from, to) and its mirror image one capacity further up.
inline void zeroMirrored(std::vector<double>& storage, int64_t capacity, int64_t from, int64_t to)
{
    if (from >= to)
        return;
    std::fill(storage.begin() + from, storage.begin() + to, 0.0);
    std::fill(storage.begin() + from + capacity, storage.begin() + to + capacity, 0.0);
}

// The view of count samples at storage[start], or of zeros when that run leaves the storage. A
// caller that asks for more than the history can hold gets at most the history's capacity.
inline SampleView checkedView(const std::vector<double>& storage, int64_t zerosStart, int64_t capacity, int64_t start,
                              int64_t count)
{
    const auto size = static_cast<int64_t>(storage.size());
    const bool inside = count >= 0 && start >= 0 && start + count <= size;
    assert(inside && "ring buffer read outside its history");
    if (inside)
        return {storage.data() + start, count};
    return {storage.data() + zerosStart, std::clamp<int64_t>(count, 0, capacity)};
}
} // namespace bv::plugin::audio::detail
