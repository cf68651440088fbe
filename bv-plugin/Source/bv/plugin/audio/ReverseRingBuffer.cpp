#include "bv/plugin/audio/ReverseRingBuffer.h"

#include "bv/plugin/audio/RingBufferRead.h"

#include <algorithm>
#include <cassert>

namespace bv::plugin::audio
{
// Storage: [first copy][second copy][C zeros]; data index d is storage index d.

int64_t ReverseRingBuffer::prepare(int64_t blockSize_, int64_t length_)
{
    blockSize = std::max<int64_t>(blockSize_, 0);
    length = std::max<int64_t>(length_, 0);
    capacity = blockSize + length;
    detail::prepareStorage(storage, capacity, 2 * capacity);
    clear();
    return 2 * capacity;
}

void ReverseRingBuffer::clear()
{
    written = 0;
    lastWriteCount = 0;
    writePosition = capacity;
    mirrorPosition = 2 * capacity;
    detail::zeroMirrored(storage, capacity, capacity - std::min(blockSize, capacity), capacity);
}

void ReverseRingBuffer::write(const double* samples, int64_t count)
{
    assert(count >= 0 && count <= capacity);
    count = std::clamp<int64_t>(count, 0, capacity);
    lastWriteCount = count;
    if (count == 0)
        return;
    written = std::min(written + count, capacity);

    double* first = storage.data();
    const int64_t below = writePosition;
    const int64_t firstPart = std::min(count, below);
    // Newest-first downwards: s[k] lands at position - 1 - k in both copies.
    for (int64_t k = 0; k < firstPart; ++k)
    {
        first[writePosition - 1 - k] = samples[k];
        first[mirrorPosition - 1 - k] = samples[k];
    }
    if (count <= below)
    {
        writePosition -= count;
        mirrorPosition -= count;
    }
    else
    {
        for (int64_t k = firstPart; k < count; ++k)
        {
            const int64_t down = k - firstPart;
            first[2 * capacity - 1 - down] = samples[k];
            first[capacity - 1 - down] = samples[k];
        }
        writePosition -= count - capacity;
        mirrorPosition -= count - capacity;
    }
    // Still filling: the second copy is read, and the block below its newest sample stays silent.
    if (written < capacity)
        detail::zeroMirrored(storage, capacity, std::max<int64_t>(writePosition - blockSize, 0), writePosition);
}

SampleView ReverseRingBuffer::readPointer(int64_t offset, int64_t count) const
{
    // While filling, the newest sample starts the written part of the second copy, whose older side
    // borders on the zeros; once full, any run of the history lies in one piece from the write
    // position up.
    const int64_t newest = written < capacity ? mirrorPosition : writePosition;
    return detail::checkedView(storage, 2 * capacity, capacity, newest + lastWriteCount + offset, count);
}
} // namespace bv::plugin::audio
