#pragma once

#include "bv/plugin/audio/HistoryRing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace bv::plugin::audio
{
// What MirroredRingBuffer and ReverseRingBuffer share: the recent history of one input channel in one
// copy of capacity = length + block size doubles (a HistoryRing, whose runs handle the wrap). A clear
// costs nothing: what was written before it reads as zeros, as does whatever lies older than the
// capacity or newer than the last write. The two differ only in the direction they read: the
// voices' normal grains read the MirroredRingBuffer, their reverse grains the ReverseRingBuffer.
// Threads: prepare and release on the configuration thread; write, clear and reads on the audio
// thread only.
class PlainHistoryRing
{
public:
    // Sizes the history for runs reaching length samples behind the last block; returns the capacity
    // C = length + block size. Takes memory only when C changes; starts silent.
    int64_t prepare(int64_t blockSize, int64_t length_, MemoryPrefaulter* prefaulter = nullptr)
    {
        length = std::max<int64_t>(length_, 0);
        return ring.prepare(blockSize, length, prefaulter);
    }
    // The same at memory its owner keeps (see HistoryRing::prepareIn).
    int64_t prepareIn(int64_t blockSize, int64_t length_, double* memory)
    {
        length = std::max<int64_t>(length_, 0);
        return ring.prepareIn(blockSize, length, memory);
    }
    static int64_t capacityFor(int64_t blockSize, int64_t length)
    {
        return HistoryRing<double>::capacityFor(blockSize, length);
    }
    void release(MemoryPrefaulter* prefaulter = nullptr)
    {
        ring.release(prefaulter);
        length = 0;
    }
    void clear() { ring.clear(); }
    // Appends a block of at most capacity samples, the oldest first.
    void write(const double* samples, int64_t count) { ring.write(samples, count); }

    int64_t getCapacity() const { return ring.getCapacity(); }
    int64_t getLength() const { return length; }
    int64_t getBlockSize() const { return ring.getBlockSize(); }
    int64_t getLastWriteCount() const { return ring.getLastWriteCount(); }
    std::size_t getBytes() const { return ring.getBytes(); }
    MemoryPrefaulter::Span storageSpan() const { return ring.storageSpan(); }

protected:
    HistoryRing<double> ring;

private:
    int64_t length = 0;
};
} // namespace bv::plugin::audio
