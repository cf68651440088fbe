#include "bv/plugin/audio/MirroredRingBuffer.h"
#include "bv/plugin/audio/ReverseRingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <type_traits>
#include <vector>

namespace ring_buffer_tests
{
using bv::plugin::audio::HistoryRun;
using bv::plugin::audio::MirroredRingBuffer;
using bv::plugin::audio::PlainHistoryRing;
using bv::plugin::audio::ReverseRingBuffer;

namespace
{
// Writes blocks of the running sample numbers 1, 2, 3... so every sample tells when it was written.
double writeCounting(PlainHistoryRing& ring, int64_t blockSize, int blocks, double next = 1.0)
{
    std::vector<double> block(static_cast<size_t>(blockSize));
    for (int b = 0; b < blocks; ++b)
    {
        std::iota(block.begin(), block.end(), next);
        next += static_cast<double>(blockSize);
        ring.write(block.data(), blockSize);
    }
    return next;
}

std::vector<double> samplesOf(const HistoryRun& run)
{
    std::vector<double> samples(static_cast<size_t>(run.size));
    run.gather(0, run.size, samples.data());
    return samples;
}
} // namespace

TEST(MirroredRingBuffer, TheNewestCapacityReadsAsOneRunOldestFirstAcrossTheWrap)
{
    PlainHistoryRing ring;
    const MirroredRingBuffer forwards(ring);
    EXPECT_EQ(ring.prepare(64, 200), 264);
    EXPECT_EQ(forwards.getLength(), 200);
    EXPECT_EQ(forwards.getBlockSize(), 64);
    // Blocks of 64 and 37 do not divide the capacity, so writes cross the end of the storage.
    double next = 1.0;
    for (int round = 0; round < 7; ++round)
    {
        next = writeCounting(ring, round % 2 == 0 ? 64 : 37, 1, next);
        const int64_t last = forwards.getLastWriteCount();
        const int64_t history = forwards.getCapacity();
        const auto run = samplesOf(forwards.readPointer(last - history, history));
        for (int64_t i = 0; i < history; ++i)
        {
            const double expected = next - static_cast<double>(history - i);
            ASSERT_EQ(run[static_cast<size_t>(i)], expected > 0.0 ? expected : 0.0) << "round " << round << ", " << i;
        }
    }
}

TEST(ReverseRingBuffer, ReadsBackwardsInTimeAcrossTheWrap)
{
    PlainHistoryRing ring;
    const ReverseRingBuffer backwards(ring);
    EXPECT_EQ(ring.prepare(64, 200), 264);
    double next = 1.0;
    for (int round = 0; round < 9; ++round)
        next = writeCounting(ring, round % 2 == 0 ? 64 : 23, 1, next);
    const double firstOfLastBlock = next - static_cast<double>(ring.getLastWriteCount());
    // Offset 0 starts at the sample before the first of the last block; larger offsets go further back.
    const auto run = samplesOf(backwards.readPointer(0, 150));
    for (int64_t i = 0; i < 150; ++i)
        ASSERT_EQ(run[static_cast<size_t>(i)], firstOfLastBlock - 1.0 - static_cast<double>(i));
    // Negative offsets reach into the last block itself: its newest sample first.
    EXPECT_EQ(samplesOf(backwards.readPointer(-ring.getLastWriteCount(), 1))[0], next - 1.0);
    EXPECT_EQ(samplesOf(backwards.readPointer(-1, 1))[0], firstOfLastBlock);
}

TEST(RingBuffers, BothDirectionsReadTheOneStore)
{
    // The two views of one ring: whatever the forward view reads at a time, the reverse view reads
    // there too, and the history holds one copy of the samples.
    PlainHistoryRing ring;
    const MirroredRingBuffer forwards(ring);
    const ReverseRingBuffer backwards(ring);
    const int64_t capacity = ring.prepare(32, 100);
    EXPECT_EQ(ring.getBytes(), static_cast<std::size_t>(capacity) * sizeof(double));
    writeCounting(ring, 32, 7);
    writeCounting(ring, 19, 1, 7.0 * 32.0 + 1.0);
    const int64_t last = ring.getLastWriteCount();
    const auto forwardRun = samplesOf(forwards.readPointer(last - capacity, capacity));
    const auto reverseRun = samplesOf(backwards.readPointer(-last, capacity));
    for (int64_t i = 0; i < capacity; ++i)
        ASSERT_EQ(reverseRun[static_cast<size_t>(i)], forwardRun[static_cast<size_t>(capacity - 1 - i)]) << i;
}

namespace
{
// How a ring came to its last clear: with stale samples from before it everywhere in memory.
enum class Past
{
    Cleared,        // written full, then cleared (a transport jump)
    PreparedAgain,  // written full, then prepared again at the same size (a host probing its layouts)
    PreparedGrown,  // written full at a smaller size, then prepared larger (a new block size or rate)
    PreparedShrunk, // written full at a larger size, then prepared smaller
    Fresh           // prepared once, never written
};

// The sample a ring filled with zeros at its clear holds at time t (0: the first sample written
// since), when the blocks since held the running numbers 1, 2, 3...: zero before the clear, older
// than the capacity and after the newest sample.
double zeroFilled(int64_t t, int64_t written, int64_t capacity)
{
    return t >= 0 && t < written && t >= written - capacity ? static_cast<double>(t + 1) : 0.0;
}

// Every read a voice can make, and more: a run of any length up to the capacity starting anywhere in
// the history and reaching a block past the newest sample. Each must give exactly the samples of a
// ring that was filled with zeros at its clear, whatever was in its memory before.
template <typename Ring> void expectEveryReadOfAZeroFilledRing(Past past, int64_t blockSize, int64_t length)
{
    constexpr bool reverse = std::is_same_v<Ring, ReverseRingBuffer>;
    PlainHistoryRing ring;
    const Ring view(ring);
    if (past != Past::Fresh)
    {
        const int64_t before = past == Past::PreparedGrown    ? length / 2
                               : past == Past::PreparedShrunk ? 3 * length
                                                              : length;
        ring.prepare(blockSize, before);
        writeCounting(ring, blockSize, static_cast<int>(3 * ring.getCapacity() / blockSize), 5000.0);
    }
    if (past == Past::Cleared)
        ring.clear();
    else
        ring.prepare(blockSize, length);
    const int64_t capacity = ring.getCapacity();

    int64_t written = 0;
    // Blocks of the full and of shorter lengths, so the newest sample falls at every alignment.
    for (const int64_t count : {blockSize, blockSize - 5, int64_t{1}, blockSize, blockSize - 11, blockSize, blockSize,
                                blockSize - 3, blockSize, blockSize, blockSize, blockSize - 7, blockSize, blockSize})
    {
        writeCounting(ring, count, 1, static_cast<double>(written + 1));
        written += count;
        const int64_t last = ring.getLastWriteCount();
        ASSERT_EQ(last, count);
        const int64_t firstOfBlock = written - last;
        for (int64_t runLength = 1; runLength <= capacity; runLength += runLength < 9 ? 1 : 7)
        {
            const int64_t first = reverse ? -last - blockSize : last - capacity - blockSize;
            const int64_t end = reverse ? capacity - last + blockSize - runLength : last + blockSize - runLength;
            for (int64_t offset = first; offset <= end; ++offset)
            {
                const auto run = samplesOf(view.readPointer(offset, runLength));
                for (int64_t i = 0; i < runLength; ++i)
                {
                    const int64_t t = reverse ? firstOfBlock - offset - 1 - i : firstOfBlock + offset + i;
                    const double expected = zeroFilled(t, written, capacity);
                    if (run[static_cast<size_t>(i)] != expected)
                        FAIL() << "past " << static_cast<int>(past) << ", " << written << " samples written, offset "
                               << offset << ", length " << runLength << ", sample " << i << ": "
                               << run[static_cast<size_t>(i)] << " instead of " << expected;
                }
            }
        }
    }
}
} // namespace

TEST(RingBuffers, EveryReadAcrossTheClearGivesTheSamplesOfAZeroFilledRing)
{
    for (const Past past : {Past::Cleared, Past::PreparedAgain, Past::PreparedGrown, Past::PreparedShrunk, Past::Fresh})
    {
        expectEveryReadOfAZeroFilledRing<MirroredRingBuffer>(past, 16, 40);
        expectEveryReadOfAZeroFilledRing<MirroredRingBuffer>(past, 23, 61);
        expectEveryReadOfAZeroFilledRing<ReverseRingBuffer>(past, 16, 80);
        expectEveryReadOfAZeroFilledRing<ReverseRingBuffer>(past, 23, 122);
    }
}
} // namespace ring_buffer_tests
