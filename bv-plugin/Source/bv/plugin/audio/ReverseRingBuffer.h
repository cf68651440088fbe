#pragma once

#include "bv/plugin/audio/SampleView.h"

#include <cstdint>
#include <vector>

namespace bv::plugin::audio
{
// The recent history of one input channel stored newest-first, twice back to back: reading
// forwards through a run goes backwards in time (reverse grains). Every read is a view in place:
// after a clear the samples older than it read as zeros at no extra cost (RingBufferRead.h).
// Threads: prepare on the configuration thread; write, clear and reads on the audio thread only.
class ReverseRingBuffer
{
public:
    // Sizes the history to length + block size samples; returns the size of the data (twice that).
    // Takes memory only when the history grows beyond any prepared before; it starts silent.
    int64_t prepare(int64_t blockSize, int64_t length);
    // Silences the history in constant time: what was written before reads as zeros.
    void clear();
    // Appends a block of at most capacity samples, the oldest first.
    void write(const double* samples, int64_t count);
    // count samples starting offset + 1 samples before the first sample of the last block,
    // running backwards in time. A run within the last capacity samples reads what a ring filled
    // with zeros at its last clear would hold, and so does, while the ring fills, a run reaching up to
    // one block past the newest sample (within capacity samples of the clear). A run outside the
    // storage reads as zeros.
    SampleView readPointer(int64_t offset, int64_t count) const;

    int64_t getCapacity() const { return capacity; }
    int64_t getLength() const { return length; }
    int64_t getBlockSize() const { return blockSize; }
    int64_t getLastWriteCount() const { return lastWriteCount; }
    int64_t getWritePosition() const { return writePosition; }
    int64_t getMirrorPosition() const { return mirrorPosition; }
    // The two copies, 2 C samples.
    SampleView getData() const { return {storage.data(), 2 * capacity}; }

private:
    int64_t length = 0;
    int64_t blockSize = 0;
    int64_t lastWriteCount = 0;
    int64_t writePosition = 0;
    int64_t mirrorPosition = 0;
    int64_t capacity = 0;
    // The two copies (the data), then C zeros; its allocation is that of the largest history
    // prepared so far.
    std::vector<double> storage;
    // Samples written since the last clear (at most capacity): until it reaches the capacity, reads
    // run through the second copy, with the zeros after it.
    int64_t written = 0;
};
} // namespace bv::plugin::audio
