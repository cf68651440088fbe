#pragma once

#include "bv/plugin/audio/HistoryRing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace bv::plugin::audio
{
// The recent history of one input channel in one copy of capacity = length + block size doubles (a
// HistoryRing, whose runs handle the wrap). A clear costs nothing: what was written before it reads as
// zeros, as does whatever lies older than the capacity or newer than the last write.
//
// The voices read it in both directions, their normal grains forwards (MirroredRingBuffer) and their
// reverse grains backwards (ReverseRingBuffer). Both are views of this one ring rather than rings of
// their own: a run reads across the wrap in either direction, so a second copy stored newest-first
// would hold the same samples again, twice the memory and a second store of every sample, for no read
// it makes possible.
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

    // count samples from the one written offset samples after the first sample of the last block
    // (offset negative: earlier), in time order.
    HistoryRun forward(int64_t offset, int64_t count) const { return ring.forward(offset, count); }
    // count samples from the one written offset + 1 samples before the first sample of the last block
    // (offset negative: inside that block), backwards in time.
    HistoryRun backward(int64_t offset, int64_t count) const { return ring.backward(offset, count); }

    int64_t getCapacity() const { return ring.getCapacity(); }
    int64_t getLength() const { return length; }
    int64_t getBlockSize() const { return ring.getBlockSize(); }
    int64_t getLastWriteCount() const { return ring.getLastWriteCount(); }
    std::size_t getBytes() const { return ring.getBytes(); }
    MemoryPrefaulter::Span storageSpan() const { return ring.storageSpan(); }

private:
    HistoryRing<double> ring;
    int64_t length = 0;
};

// A view of a PlainHistoryRing in one direction (see there why the two directions share one ring).
// It holds the ring's address: the ring outlives it. Threads: as the ring's reads.
template <bool reversed> class PlainHistoryView
{
public:
    explicit PlainHistoryView(const PlainHistoryRing& ring_) : ring(&ring_) {}

    // Forwards: count samples from the one written offset samples after the first sample of the last
    // block, in time order. Reversed: count samples from the one written offset + 1 samples before it,
    // backwards in time.
    HistoryRun readPointer(int64_t offset, int64_t count) const
    {
        return reversed ? ring->backward(offset, count) : ring->forward(offset, count);
    }

    int64_t getCapacity() const { return ring->getCapacity(); }
    int64_t getLength() const { return ring->getLength(); }
    int64_t getBlockSize() const { return ring->getBlockSize(); }
    int64_t getLastWriteCount() const { return ring->getLastWriteCount(); }

private:
    const PlainHistoryRing* ring;
};
} // namespace bv::plugin::audio
