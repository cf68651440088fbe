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
    detail::fitStorage(data, 2 * capacity);
    detail::fitStorage(zeros, capacity);
    detail::fitStorage(scratch, capacity);
    clear();
    return capacity;
}

void MirroredRingBuffer::clear()
{
    written = 0;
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
    written = std::min(written + count, capacity);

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
    const int64_t start = mirrorPosition - lastWriteCount + offset;
    if (written >= capacity)
        return detail::checkedView(data, zeros, start, count);
    // Position q was written since the clear when it is among the last `written` positions before
    // the write position: its age, (writePosition - q) modulo the capacity, lies in 1..written, and
    // the age falls by one along the run.
    const int64_t firstAge = ((writePosition - start) % capacity + capacity) % capacity;
    const int64_t firstIndex = firstAge == 0 ? capacity - 1 : firstAge - 1;
    return detail::writtenView(data, zeros, scratch, capacity, start, count, firstIndex, -1, written);
}
} // namespace bv::plugin::audio
