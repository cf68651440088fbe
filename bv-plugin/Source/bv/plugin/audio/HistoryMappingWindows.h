#pragma once

// HistoryMapping on Windows (HistoryRing.h has the Linux one, with the same interface).

#include "bv/plugin/audio/MemoryPrefaulter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace bv::plugin::audio
{
namespace windows
{
// Reserves and commits bytes of zeroed memory in one call (HistoryMappingWindows.cpp); null where the
// system gives none.
void* commitMemory(std::size_t bytes);
void releaseMemory(void* data);
} // namespace windows

// One block of committed memory that holds the rings of a history (or one ring), reserved and
// committed in one call, so that the system charges it at once and a page of it can only fault for
// being mapped, which a resize does itself (it writes every fresh page) and the prefaulter does again
// before the audio thread writes it. Windows cannot grow or move a block in place: a resize to
// another size takes a new block and copies what the old one held. Fresh pages read as zeros.
// Threads: the configuration thread only; the audio thread uses the memory between resizes.
class HistoryMapping
{
public:
    HistoryMapping() = default;
    ~HistoryMapping() { unmap(); }
    HistoryMapping(HistoryMapping&& other) noexcept
        : data(std::exchange(other.data, nullptr)), bytes(std::exchange(other.bytes, 0))
    {
    }
    HistoryMapping& operator=(HistoryMapping&& other) noexcept
    {
        if (this != &other)
        {
            unmap();
            data = std::exchange(other.data, nullptr);
            bytes = std::exchange(other.bytes, 0);
        }
        return *this;
    }
    HistoryMapping(const HistoryMapping&) = delete;
    HistoryMapping& operator=(const HistoryMapping&) = delete;

    // Makes the mapping hold at least wanted bytes (whole pages); where its pages change, first stops
    // the prefaulter, which may be reading them. What the memory held is kept, not cleared.
    // False where the system gives no memory: the mapping is then empty.
    bool resize(std::size_t wanted, MemoryPrefaulter* prefaulter)
    {
        wanted = pageUp(wanted);
        if (wanted == bytes)
            return wanted == 0 || data != nullptr;
        if (prefaulter != nullptr)
            prefaulter->stop();
        if (wanted == 0)
        {
            unmap();
            return true;
        }
        auto* fresh = static_cast<std::byte*>(windows::commitMemory(wanted));
        if (fresh == nullptr)
        {
            unmap();
            return false;
        }
        const std::size_t kept = data != nullptr ? std::min(bytes, wanted) : 0;
        if (kept > 0)
            std::memcpy(fresh, data, kept);
        // A zero written to each fresh page maps it now, on this thread: where the system maps a
        // page read first to a shared zero page (Wine on Linux does), a read alone would leave the
        // audio thread's first write a fault of its own. Nothing else sees the block yet.
        for (std::size_t offset = pageUp(kept); offset < wanted; offset += MemoryPrefaulter::pageBytes())
            fresh[offset] = std::byte{0};
        unmap();
        data = fresh;
        bytes = wanted;
        return true;
    }
    void release(MemoryPrefaulter* prefaulter)
    {
        if (data != nullptr && prefaulter != nullptr)
            prefaulter->stop();
        unmap();
    }

    std::byte* get() const { return data; }
    std::size_t getBytes() const { return bytes; }

    static constexpr std::size_t alignment = MemoryPrefaulter::hugePageBytes;

private:
    static std::size_t pageUp(std::size_t n)
    {
        const std::size_t page = MemoryPrefaulter::pageBytes();
        return (n + page - 1) / page * page;
    }

    void unmap()
    {
        if (data != nullptr)
            windows::releaseMemory(data);
        data = nullptr;
        bytes = 0;
    }

    std::byte* data = nullptr;
    std::size_t bytes = 0;
};
} // namespace bv::plugin::audio
