#pragma once

#include "bv/plugin/audio/HistoryRun.h"
#include "bv/plugin/audio/MemoryPrefaulter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#ifdef _WIN32
#include "bv/plugin/audio/HistoryMappingWindows.h"
#else
#include <sys/mman.h>
#endif

namespace bv::plugin::audio
{
#ifndef _WIN32
// One anonymous mapping that holds the rings of a history (or one ring), starting on a 2 MiB boundary
// so that where the system gives huge pages all of it but its last part can take them. A resize keeps
// the mapping where it can: shrunk or grown in place, or else moved whole (mremap) to another 2 MiB
// boundary, so that the pages it had stay resident and the rings stay side by side, one range for the
// prefaulter to populate. Fresh pages are zero pages: a resize writes nothing.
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
    // the prefaulter, which may be reading them. What the memory held is left as it was, not cleared.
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
        if (data != nullptr)
        {
            // In place: a shrink always, a growth where the addresses after it are free.
            void* kept = mremap(data, bytes, wanted, 0);
            if (kept == MAP_FAILED)
                kept = moveToAlignedPlace(wanted);
            if (kept != MAP_FAILED)
            {
                data = static_cast<std::byte*>(kept);
                bytes = wanted;
                return true;
            }
            unmap();
        }
        void* fresh = alignedReservation(wanted, PROT_READ | PROT_WRITE);
        if (fresh == MAP_FAILED)
            return false;
        data = static_cast<std::byte*>(fresh);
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

    // A mapping of size bytes at a 2 MiB boundary: a larger one, its ends given back.
    static void* alignedReservation(std::size_t size, int protection)
    {
        const std::size_t reserved = size + alignment;
        void* mapped = mmap(nullptr, reserved, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED)
            return MAP_FAILED;
        const auto first = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (first + alignment - 1) / alignment * alignment;
        if (aligned > first)
            munmap(mapped, aligned - first);
        const std::uintptr_t tail = aligned + size;
        if (first + reserved > tail)
            munmap(reinterpret_cast<void*>(tail), first + reserved - tail);
        return reinterpret_cast<void*>(aligned);
    }

    // Moves the mapping, its pages with it, to a free place at a 2 MiB boundary and makes it size bytes.
    void* moveToAlignedPlace(std::size_t size) const
    {
        void* place = alignedReservation(size, PROT_NONE);
        if (place == MAP_FAILED)
            return MAP_FAILED;
        void* moved = mremap(data, bytes, size, MREMAP_MAYMOVE | MREMAP_FIXED, place);
        if (moved == MAP_FAILED)
            munmap(place, size);
        return moved;
    }

    void unmap()
    {
        if (data != nullptr)
            munmap(data, bytes);
        data = nullptr;
        bytes = 0;
    }

    std::byte* data = nullptr;
    std::size_t bytes = 0;
};
#endif

// The recent history of one signal in a single copy of capacity samples, of doubles or floats. A
// clear costs nothing: it only moves the time before which reads give zeros. The storage is a
// HistoryMapping, of its own (prepare) or its owner's, shared with other rings (prepareIn), so a
// prepare zero-fills nothing: fresh pages are zero pages, and a resized mapping keeps samples no read
// reaches. The system makes a page resident at its first write: left to the audio thread, its first
// pass through a fresh history would take one page fault per 4 KiB written, so the owner hands the
// storage to a MemoryPrefaulter.
// Threads: prepare, prepareIn and release on the configuration thread; write, clear and reads on the
// audio thread only.
template <typename T> class HistoryRing
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    // The capacity a ring for reads of length samples behind blocks of blockSize takes.
    static int64_t capacityFor(int64_t blockSize, int64_t length)
    {
        return std::max<int64_t>(blockSize, 0) + std::max<int64_t>(length, 0);
    }

    // Sizes the history to length + block size samples in a mapping of its own; returns that capacity.
    // Takes new memory only when the capacity changes, and then first stops the prefaulter, which may be
    // reading the pages; starts silent.
    int64_t prepare(int64_t blockSize_, int64_t length, MemoryPrefaulter* prefaulter = nullptr)
    {
        const int64_t wanted = capacityFor(blockSize_, length);
        if (wanted != capacity || storage != reinterpret_cast<T*>(own.get()))
        {
            if (prefaulter != nullptr)
                prefaulter->stop();
            const bool mapped = own.resize(static_cast<std::size_t>(wanted) * sizeof(T), prefaulter);
            return prepareIn(blockSize_, length, mapped ? reinterpret_cast<T*>(own.get()) : nullptr);
        }
        return prepareIn(blockSize_, length, storage);
    }
    // Sizes the history to length + block size samples at memory, which holds at least capacityFor
    // samples, stays mapped until the next prepare or release and is owned by the caller, who stops a
    // prefaulter before that memory changes (none: no storage, capacity 0). Returns the capacity; starts
    // silent.
    int64_t prepareIn(int64_t blockSize_, int64_t length, T* memory)
    {
        blockSize = std::max<int64_t>(blockSize_, 0);
        storage = memory;
        capacity = memory != nullptr ? capacityFor(blockSize, length) : 0;
        if (memory != reinterpret_cast<T*>(own.get()))
            own.release(nullptr);
        end = 0;
        lastWriteCount = 0;
        clear();
        return capacity;
    }
    void release(MemoryPrefaulter* prefaulter = nullptr)
    {
        own.release(prefaulter);
        storage = nullptr;
        capacity = 0;
        end = 0;
        lastWriteCount = 0;
        clearedAt = 0;
    }
    // What was written before reads as zeros from now on.
    void clear()
    {
        clearedAt = end;
        lastWriteCount = 0;
    }
    // Appends a block of at most capacity samples, the oldest first.
    template <typename U> void write(const U* samples, int64_t count)
    {
        assert(count >= 0 && count <= capacity);
        count = std::clamp<int64_t>(count, 0, capacity);
        lastWriteCount = count;
        int64_t index = capacity > 0 ? end % capacity : 0;
        for (int64_t done = 0; done < count;)
        {
            const int64_t piece = std::min(count - done, capacity - index);
            T* target = storage + index;
            for (int64_t k = 0; k < piece; ++k)
                target[k] = static_cast<T>(samples[done + k]);
            done += piece;
            index = 0;
        }
        end += count;
    }

    // count samples from offset samples after the first sample of the last block written (offset
    // negative: earlier), forwards in time.
    HistoryRun forward(int64_t offset, int64_t count) const { return run(end - lastWriteCount + offset, count, false); }
    // count samples from offset + 1 samples before the first sample of the last block, backwards in time.
    HistoryRun backward(int64_t offset, int64_t count) const
    {
        return run(end - lastWriteCount - 1 - offset, count, true);
    }

    // Makes this history the run's midpoints (see HistoryRun), its time t holding the midpoint after
    // time t - reach - 1 of the run's history: the midpoint after sample k of the run (in the run's
    // order; backwards, the one before it in time) sits reach + 1 samples later.
    void attachAsMidpoints(HistoryRun& r, int64_t reach) const
    {
        static_assert(std::is_same_v<T, float>);
        if (storage == nullptr)
            return;
        const RingPlacement& samples = r.holdsFloats() ? r.floats.at : r.doubles.at;
        r.midpoints.storage = storage;
        r.midpoints.at = {std::max<int64_t>(capacity, 1), (samples.backwards ? samples.first - 1 : samples.first) + reach + 1,
                          clearedAt, end, samples.backwards};
    }

    // The mapping, written from its start on, one sample at a time; empty when nothing is mapped.
    MemoryPrefaulter::Span storageSpan() const { return {storage, getBytes(), sizeof(T)}; }

    int64_t getCapacity() const { return capacity; }
    int64_t getBlockSize() const { return blockSize; }
    int64_t getLastWriteCount() const { return lastWriteCount; }
    std::size_t getBytes() const { return static_cast<std::size_t>(capacity) * sizeof(T); }

private:
    HistoryRun run(int64_t first, int64_t count, bool backwards) const
    {
        HistoryRun r;
        const RingPlacement at{std::max<int64_t>(capacity, 1), first, clearedAt, end, backwards};
        if constexpr (std::is_same_v<T, float>)
            r.floats = {storage, at};
        else
            r.doubles = {storage, at};
        r.size = std::max<int64_t>(count, 0);
        return r;
    }

    // At own's memory or the owner's.
    T* storage = nullptr;
    HistoryMapping own;
    int64_t capacity = 0;
    int64_t blockSize = 0;
    // Samples written since the prepare: the time of the next sample.
    int64_t end = 0;
    int64_t lastWriteCount = 0;
    int64_t clearedAt = 0;
};
} // namespace bv::plugin::audio
