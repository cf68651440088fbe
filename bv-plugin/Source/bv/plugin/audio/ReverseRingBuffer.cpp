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
    data.assign(static_cast<size_t>(2 * capacity), 0.0);
    zeros.assign(static_cast<size_t>(capacity), 0.0);
    lastWriteCount = 0;
    writePosition = capacity;
    mirrorPosition = 2 * capacity;
    return 2 * capacity;
}

void ReverseRingBuffer::clear()
{
    std::fill(data.begin(), data.end(), 0.0);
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
    return detail::checkedView(data, zeros, writePosition + lastWriteCount + offset, count);
}
} // namespace bv::plugin::audio
