#include "bv/plugin/audio/MirroredRingBuffer.h"

#include "bv/plugin/audio/RingBufferRead.h"

#include <algorithm>
#include <cassert>

namespace bv::plugin::audio
{
int64_t MirroredRingBuffer::prepare(int64_t blockSize_, int64_t length_)
{
    blockSize = std::max<int64_t>(blockSize_, 0);
    length = std::max<int64_t>(length_, 0);
    capacity = blockSize + length;
    data.assign(static_cast<size_t>(2 * capacity), 0.0);
    zeros.assign(static_cast<size_t>(capacity), 0.0);
    lastWriteCount = 0;
    writePosition = 0;
    mirrorPosition = capacity;
    return capacity;
}

void MirroredRingBuffer::clear()
{
    std::fill(data.begin(), data.end(), 0.0);
    lastWriteCount = 0;
    writePosition = 0;
    mirrorPosition = capacity;
}

void MirroredRingBuffer::write(const double* samples, int64_t count)
{
    assert(count >= 0 && count <= capacity);
    count = std::clamp<int64_t>(count, 0, capacity);
    lastWriteCount = count;
    if (count == 0)
        return;

    double* first = data.data();
    const int64_t room = capacity - writePosition;
    if (count <= room)
    {
        std::copy(samples, samples + count, first + writePosition);
        std::copy(samples, samples + count, first + mirrorPosition);
        writePosition += count;
        mirrorPosition += count;
    }
    else
    {
        std::copy(samples, samples + room, first + writePosition);
        std::copy(samples, samples + room, first + mirrorPosition);
        std::copy(samples + room, samples + count, first);
        std::copy(samples + room, samples + count, first + capacity);
        writePosition += count - capacity;
        mirrorPosition += count - capacity;
    }
    // At the very end of the first copy the next write starts over at its beginning.
    if (writePosition == capacity)
    {
        writePosition = 0;
        mirrorPosition = capacity;
    }
}

SampleView MirroredRingBuffer::readPointer(int64_t offset, int64_t count) const
{
    return detail::checkedView(data, zeros, mirrorPosition - lastWriteCount + offset, count);
}
} // namespace bv::plugin::audio
