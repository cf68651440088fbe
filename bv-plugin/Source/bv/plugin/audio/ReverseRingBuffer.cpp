#include "bv/plugin/audio/ReverseRingBuffer.h"

#include "bv/plugin/audio/RingBufferRead.h"

#include <algorithm>
#include <cassert>

namespace bv::plugin::audio
{
int64_t ReverseRingBuffer::prepare(int64_t blockSize_, int64_t length_)
{
    blockSize = std::max<int64_t>(blockSize_, 0);
    length = std::max<int64_t>(length_, 0);
    capacity = blockSize + length;
    detail::fitStorage(data, 2 * capacity);
    detail::fitStorage(zeros, capacity);
    detail::fitStorage(scratch, capacity);
    clear();
    return 2 * capacity;
}

void ReverseRingBuffer::clear()
{
    written = 0;
    lastWriteCount = 0;
    writePosition = capacity;
    mirrorPosition = 2 * capacity;
}

void ReverseRingBuffer::write(const double* samples, int64_t count)
{
    assert(count >= 0 && count <= capacity);
    count = std::clamp<int64_t>(count, 0, capacity);
    lastWriteCount = count;
    if (count == 0)
        return;
    written = std::min(written + count, capacity);

    double* first = data.data();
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
}

SampleView ReverseRingBuffer::readPointer(int64_t offset, int64_t count) const
{
    const int64_t start = writePosition + lastWriteCount + offset;
    if (written >= capacity)
        return detail::checkedView(data, zeros, start, count);
    // Newest first from the write position: position q was written since the clear when it lies
    // fewer than `written` positions after it, and that distance grows by one along the run.
    const int64_t firstDistance = ((start - writePosition) % capacity + capacity) % capacity;
    return detail::writtenView(data, zeros, scratch, capacity, start, count, firstDistance, 1, written);
}
} // namespace bv::plugin::audio
