#include "bv/plugin/audio/MirroredRingBuffer.h"
#include "bv/plugin/audio/ReverseRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <vector>

using bv::plugin::audio::MirroredRingBuffer;
using bv::plugin::audio::ReverseRingBuffer;

namespace
{
// Writes blocks of the running sample numbers 1, 2, 3... so every sample tells when it was written.
template <typename Ring> double writeCounting(Ring& ring, int64_t blockSize, int blocks, double next = 1.0)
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

template <typename Ring> void expectCopiesEqual(const Ring& ring)
{
    const auto data = ring.getData();
    const int64_t capacity = ring.getCapacity();
    ASSERT_EQ(data.size, 2 * capacity);
    for (int64_t i = 0; i < capacity; ++i)
        ASSERT_EQ(data[i], data[i + capacity]) << "index " << i;
}
} // namespace

TEST(MirroredRingBuffer, WrappedWritesKeepBothCopiesAndTheNewestHistoryContiguous)
{
    MirroredRingBuffer ring;
    EXPECT_EQ(ring.prepare(64, 200), 264);
    // Blocks of 64 and 37 do not divide the capacity, so writes cross the end of the first copy.
    double next = 1.0;
    for (int round = 0; round < 7; ++round)
    {
        next = writeCounting(ring, round % 2 == 0 ? 64 : 37, 1, next);
        expectCopiesEqual(ring);
        EXPECT_GE(ring.getWritePosition(), 0);
        EXPECT_LT(ring.getWritePosition(), ring.getCapacity());
    }
    const double newest = next - 1.0;
    const int64_t last = ring.getLastWriteCount();
    // The whole capacity ending with the newest sample reads as one run, oldest first.
    const int64_t history = ring.getCapacity();
    const auto view = ring.readPointer(last - history, history);
    ASSERT_EQ(view.size, history);
    for (int64_t i = 0; i < history; ++i)
        ASSERT_EQ(view[i], newest - static_cast<double>(history - 1 - i));
}

TEST(MirroredRingBuffer, ClearReadsZerosAndOutOfRangeReadsAreZeros)
{
    MirroredRingBuffer ring;
    ring.prepare(16, 32);
    writeCounting(ring, 16, 5);
    ring.clear();
    const auto cleared = ring.readPointer(-32, 48);
    for (int64_t i = 0; i < cleared.size; ++i)
        ASSERT_EQ(cleared[i], 0.0);
#ifdef NDEBUG
    writeCounting(ring, 16, 1);
    const auto outside = ring.readPointer(1000, 8);
    ASSERT_EQ(outside.size, 8);
    for (int64_t i = 0; i < outside.size; ++i)
        EXPECT_EQ(outside[i], 0.0);
#endif
}

TEST(ReverseRingBuffer, ReadsBackwardsInTimeAcrossTheWrap)
{
    ReverseRingBuffer ring;
    EXPECT_EQ(ring.prepare(64, 200), 528);
    double next = 1.0;
    for (int round = 0; round < 9; ++round)
    {
        next = writeCounting(ring, round % 2 == 0 ? 64 : 23, 1, next);
        expectCopiesEqual(ring);
        EXPECT_GT(ring.getWritePosition(), -1);
        EXPECT_LE(ring.getWritePosition(), ring.getCapacity());
    }
    const double firstOfLastBlock = next - static_cast<double>(ring.getLastWriteCount());
    // Offset -1 starts at the first sample of the last block; larger offsets go further back.
    const auto view = ring.readPointer(-1, 150);
    ASSERT_EQ(view.size, 150);
    for (int64_t i = 0; i < 150; ++i)
        ASSERT_EQ(view[i], firstOfLastBlock - static_cast<double>(i));
    // Negative offsets reach into the last block itself: its newest sample first.
    const auto newest = ring.readPointer(-ring.getLastWriteCount(), 1);
    EXPECT_EQ(newest[0], next - 1.0);
}

namespace
{
// A cleared ring keeps its stale samples in memory: every read, wherever it starts and however far
// back it reaches, must see what a freshly prepared ring fed the same blocks sees.
template <typename Ring> void expectClearedRingReadsLikeAFreshOne(int64_t blockSize, int64_t length, bool reverse)
{
    Ring cleared, fresh;
    cleared.prepare(blockSize, length);
    fresh.prepare(blockSize, length);
    writeCounting(cleared, blockSize, 9, 5000.0);
    cleared.clear();
    const int64_t capacity = fresh.getCapacity();
    double next = 1.0;
    for (int block = 0; block < 12; ++block)
    {
        writeCounting(cleared, blockSize, 1, next);
        next = writeCounting(fresh, blockSize, 1, next);
        const int64_t last = fresh.getLastWriteCount();
        for (const int64_t count : {int64_t{1}, int64_t{7}, blockSize, capacity / 2})
        {
            const int64_t first = reverse ? -last : last - capacity;
            const int64_t end = reverse ? capacity - last - count : last - count;
            for (int64_t offset = first; offset <= end; ++offset)
            {
                const auto expected = fresh.readPointer(offset, count);
                const auto actual = cleared.readPointer(offset, count);
                ASSERT_EQ(actual.size, expected.size);
                for (int64_t i = 0; i < expected.size; ++i)
                    ASSERT_EQ(actual[i], expected[i])
                        << "after block " << block << ", offset " << offset << ", count " << count << ", i " << i;
            }
        }
    }
}
} // namespace

TEST(RingBuffers, AClearedRingReadsLikeAFreshOneAtEveryOffset)
{
    expectClearedRingReadsLikeAFreshOne<MirroredRingBuffer>(16, 40, false);
    expectClearedRingReadsLikeAFreshOne<MirroredRingBuffer>(23, 61, false);
    expectClearedRingReadsLikeAFreshOne<ReverseRingBuffer>(16, 40, true);
    expectClearedRingReadsLikeAFreshOne<ReverseRingBuffer>(23, 61, true);
}

namespace
{
// How a ring came to its last clear: with stale samples from before it everywhere in memory.
enum class History
{
    Cleared,        // written full, then cleared (a transport jump)
    PreparedAgain,  // written full, then prepared again at the same size (a host probing its layouts)
    PreparedGrown,  // written full at a smaller size, then prepared larger (a new block size or rate)
    PreparedShrunk, // written full at a larger size, then prepared smaller (memory kept)
    Fresh           // prepared once, never written
};

// The sample a ring filled with zeros at its clear holds at time t (0: the first sample written
// since), when the blocks since held the running numbers 1, 2, 3...: zero before the clear and
// after the newest sample.
double zeroFilled(int64_t t, int64_t written)
{
    return t >= 0 && t < written ? static_cast<double>(t + 1) : 0.0;
}

// Every read a voice can make, and more: a run of any length up to the capacity starting anywhere in
// the history and, while the ring fills, reaching up to one block past the newest sample (within the
// first capacity samples since the clear). Each must give exactly the samples of a ring that was
// filled with zeros at its clear, whatever was in its memory before.
template <typename Ring> void expectEveryReadOfAZeroFilledRing(History history, int64_t blockSize, int64_t length)
{
    constexpr bool reverse = std::is_same_v<Ring, ReverseRingBuffer>;
    Ring ring;
    if (history != History::Fresh)
    {
        const int64_t before = history == History::PreparedGrown    ? length / 2
                               : history == History::PreparedShrunk ? 3 * length
                                                                    : length;
        ring.prepare(blockSize, before);
        writeCounting(ring, blockSize, static_cast<int>(3 * ring.getCapacity() / blockSize), 5000.0);
    }
    if (history == History::Cleared)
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
        const int64_t firstOfBlock = written - last;
        const int64_t future = std::clamp<int64_t>(capacity - written, 0, blockSize);
        for (int64_t runLength = 1; runLength <= capacity; ++runLength)
        {
            // Offsets in the ring's own terms, from the oldest sample of the history to the last
            // run that ends future samples past the newest.
            const int64_t first = reverse ? -last - future : last - capacity;
            const int64_t end = reverse ? capacity - last - runLength : last + future - runLength;
            for (int64_t offset = first; offset <= end; ++offset)
            {
                const auto view = ring.readPointer(offset, runLength);
                ASSERT_EQ(view.size, runLength);
                for (int64_t i = 0; i < runLength; ++i)
                {
                    const int64_t t = reverse ? firstOfBlock - offset - 1 - i : firstOfBlock + offset + i;
                    if (view[i] != zeroFilled(t, written))
                        FAIL() << "history " << static_cast<int>(history) << ", " << written
                               << " samples written, offset " << offset << ", length " << runLength << ", sample " << i
                               << ": " << view[i] << " instead of " << zeroFilled(t, written);
                }
            }
        }
    }
}
} // namespace

TEST(RingBuffers, EveryReadAcrossTheClearGivesTheSamplesOfAZeroFilledRing)
{
    for (const History history :
         {History::Cleared, History::PreparedAgain, History::PreparedGrown, History::PreparedShrunk, History::Fresh})
    {
        expectEveryReadOfAZeroFilledRing<MirroredRingBuffer>(history, 16, 40);
        expectEveryReadOfAZeroFilledRing<MirroredRingBuffer>(history, 23, 61);
        expectEveryReadOfAZeroFilledRing<ReverseRingBuffer>(history, 16, 80);
        expectEveryReadOfAZeroFilledRing<ReverseRingBuffer>(history, 23, 122);
    }
}
