#include "bv/plugin/audio/MirroredRingBuffer.h"

#include "bv/plugin/audio/RingBufferRead.h"

#include <algorithm>
#include <cassert>

namespace bv::plugin::audio
{
// Storage: [C zeros][first copy][second copy]; data index d is storage index C + d.

int64_t MirroredRingBuffer::prepare(int64_t blockSize_, int64_t length_)
{
    blockSize = std::max<int64_t>(blockSize_, 0);
    length = std::max<int64_t>(length_, 0);
    capacity = blockSize + length;
    detail::prepareStorage(storage, capacity, 0);
    clear();
    return capacity;
}

void MirroredRingBuffer::clear()
{
    written = 0;
    lastWriteCount = 0;
    writePosition = 0;
    mirrorPosition = capacity;
    detail::zeroMirrored(storage, capacity, capacity, capacity + std::min(blockSize, capacity));
}

void MirroredRingBuffer::write(const double* samples, int64_t count)
{
    assert(count >= 0 && count <= capacity);
    count = std::clamp<int64_t>(count, 0, capacity);
    lastWriteCount = count;
    if (count == 0)
        return;
    written = std::min(written + count, capacity);

    double* first = storage.data() + capacity;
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
    // Still filling: the first copy is read, and the block after its newest sample stays silent.
    if (written < capacity)
        detail::zeroMirrored(storage, capacity, capacity + writePosition,
                             capacity + std::min(writePosition + blockSize, capacity));
}

SampleView MirroredRingBuffer::readPointer(int64_t offset, int64_t count) const
{
    // While filling, the newest sample ends the written part of the first copy, whose older side
    // borders on the zeros; once full, any run of the history lies in one piece below the mirror
    // position.
    const int64_t newestEnd = written < capacity ? writePosition : mirrorPosition;
    return detail::checkedView(storage, 0, capacity, capacity + newestEnd - lastWriteCount + offset, count);
}
} // namespace bv::plugin::audio
