/*
 * Checks how an AudioBuffer keeps its samples, channel order and storage through reordering,
 * resizing and moving, how an AudioBufferView clears a clipped sample range, and how PositiveValue
 * refuses negative numbers. Many of the buffer tests first stamp the samples with
 * fillWithPositions, then change the buffer and read it back through the logical channel, so a
 * wrong slot or a lost sample shows up as a wrong number. The stamp follows the storage slot, not
 * the channel, so it comes out the same whether the order is set before or after filling.
 */
#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/audio/buffers/PositiveValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace
{
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;
using bv::audio::buffers::PositiveValue;
using testing::ElementsAre;

// Sample s of storage slot c holds 1000 c + s + 1, so every sample names where it was written.
void fillWithPositions(AudioBuffer& buffer)
{
    // The + 1.0 keeps every stamp different from the 0.0 of silence. Stamps stay unique only up to
    // 1000 samples per channel: sample 1000 of slot 0 would hold 1001, the same as sample 0 of
    // slot 1.
    for (std::size_t channel = 0; channel < buffer.getChannelCount(); ++channel)
    {
        const auto slot = buffer.getChannelOrder()[channel];
        auto* samples = buffer.getWritePointer(channel);
        for (std::int64_t s = 0; s < buffer.getSampleCount(); ++s)
            samples[s] = 1000.0 * static_cast<double>(slot) + static_cast<double>(s) + 1.0;
    }
}

TEST(AudioBuffer, StartsWithZeroSamplesAndTheIdentityOrder)
{
    AudioBuffer buffer(48000, 3, 16);
    EXPECT_EQ(buffer.getChannelCount(), 3u);
    EXPECT_EQ(buffer.getSampleCount(), 16);
    EXPECT_EQ(buffer.getSampleRate(), 48000);
    EXPECT_THAT(buffer.getChannelOrder(), ElementsAre(0, 1, 2));
    for (std::size_t channel = 0; channel < 3; ++channel)
        for (std::int64_t s = 0; s < 16; ++s)
            EXPECT_EQ(buffer.getReadPointer(channel)[s], 0.0);
}

TEST(AudioBuffer, ChannelsAreReachedThroughTheChannelOrder)
{
    AudioBuffer buffer(48000, 3, 4);
    fillWithPositions(buffer);
    // Entry i names the slot that channel i reads, so channel 0 now reads slot 2 and finds 2001.
    // The samples themselves stay where they were written.
    ASSERT_TRUE(buffer.setChannelOrder({2, 0, 1}));
    EXPECT_EQ(buffer.getReadPointer(0)[0], 2001.0);
    EXPECT_EQ(buffer.getReadPointer(1)[0], 1.0);
    EXPECT_EQ(buffer.getReadPointer(2)[0], 1001.0);

    // Anything but a permutation of the channels is refused and changes nothing.
    EXPECT_FALSE(buffer.setChannelOrder({0, 0, 1}));
    // An index equal to the channel count, a negative index and a list that is one entry short.
    // The first two have the right length, so checking the length alone would let them through.
    EXPECT_FALSE(buffer.setChannelOrder({0, 1, 3}));
    EXPECT_FALSE(buffer.setChannelOrder({-1, 0, 1}));
    EXPECT_FALSE(buffer.setChannelOrder({0, 1}));
    EXPECT_THAT(buffer.getChannelOrder(), ElementsAre(2, 0, 1));
}

TEST(AudioBuffer, ShorterChannelsKeepTheirFirstSamplesAndTheChannelOrder)
{
    AudioBuffer buffer(48000, 2, 512);
    fillWithPositions(buffer);
    ASSERT_TRUE(buffer.setChannelOrder({1, 0}));
    buffer.resize(48000, 2, 256);

    EXPECT_EQ(buffer.getSampleCount(), 256);
    EXPECT_THAT(buffer.getChannelOrder(), ElementsAre(1, 0));
    // With the channel count unchanged the order {1, 0} survives, so channel 0 still reads slot 1:
    // its last kept sample is 1000 + 255 + 1 = 1256.
    EXPECT_EQ(buffer.getReadPointer(0)[0], 1001.0);
    EXPECT_EQ(buffer.getReadPointer(0)[255], 1256.0);
    EXPECT_EQ(buffer.getReadPointer(1)[255], 256.0);
}

TEST(AudioBuffer, ANewChannelCountResetsTheOrderAndAddsSilentChannels)
{
    AudioBuffer buffer(48000, 2, 8);
    fillWithPositions(buffer);
    ASSERT_TRUE(buffer.setChannelOrder({1, 0}));
    buffer.resize(48000, 3, 8);

    // Two entries cannot order three channels, so the identity returns. No samples move: channel 0
    // reads slot 0 again and its sample 7 is 8, where the old order would have given 1008.
    EXPECT_THAT(buffer.getChannelOrder(), ElementsAre(0, 1, 2));
    EXPECT_EQ(buffer.getReadPointer(0)[7], 8.0);
    EXPECT_EQ(buffer.getReadPointer(1)[7], 1008.0);
    for (std::int64_t s = 0; s < 8; ++s)
        EXPECT_EQ(buffer.getReadPointer(2)[s], 0.0);
}

// A channel that a smaller layout removed comes back silent when a larger one adds it again (a host
// trying bus layouts 3, 2, 3), whatever it held before, while the kept channels keep their samples.
TEST(AudioBuffer, AChannelRemovedAndAddedAgainComesBackSilent)
{
    struct Case
    {
        std::int64_t shrunkSamples;
        std::int64_t grownSamples;
    };
    // Slot 2 held stamps before it was removed, so any that survive are seen as non-zero. The
    // lengths vary because shrinking and growing the sample count must not bring them back either.
    for (const Case c : {Case{8, 8}, Case{4, 8}, Case{8, 4}, Case{8, 12}})
    {
        AudioBuffer buffer(48000, 3, 8);
        fillWithPositions(buffer);
        buffer.resize(48000, 2, c.shrunkSamples);
        buffer.resize(48000, 3, c.grownSamples);

        // Only samples present at both sizes survive: {4, 8} keeps 1 to 4 and reads zeros from
        // sample 4 on. This holds while shrunkSamples is at most the initial 8.
        const auto kept = std::min<std::int64_t>(c.shrunkSamples, c.grownSamples);
        for (std::int64_t s = 0; s < c.grownSamples; ++s)
        {
            EXPECT_EQ(buffer.getReadPointer(0)[s], s < kept ? static_cast<double>(s) + 1.0 : 0.0) << s;
            EXPECT_EQ(buffer.getReadPointer(2)[s], 0.0) << c.shrunkSamples << " then " << c.grownSamples << ": " << s;
        }
    }
}

TEST(AudioBuffer, LongerChannelsAreExtendedWithZeros)
{
    AudioBuffer buffer(48000, 1, 4);
    fillWithPositions(buffer);
    buffer.resize(48000, 1, 6);
    const auto* samples = buffer.getReadPointer(0);
    EXPECT_THAT(std::vector<double>(samples, samples + 6), ElementsAre(1.0, 2.0, 3.0, 4.0, 0.0, 0.0));
}

TEST(AudioBuffer, AnUnchangedShapeOnlyStoresTheRate)
{
    AudioBuffer buffer(44100, 2, 64);
    fillWithPositions(buffer);
    ASSERT_TRUE(buffer.setChannelOrder({1, 0}));
    const auto* storage = buffer.getReadPointer(0);
    buffer.resize(96000, 2, 64);

    EXPECT_EQ(buffer.getSampleRate(), 96000);
    // The same address shows that nothing was reallocated. Channel 0 is slot 1 here, hence 1064
    // for its last sample.
    EXPECT_EQ(buffer.getReadPointer(0), storage);
    EXPECT_THAT(buffer.getChannelOrder(), ElementsAre(1, 0));
    EXPECT_EQ(buffer.getReadPointer(0)[63], 1064.0);
}

TEST(AudioBuffer, ResizingWithinTheLargestSizeKeepsTheStorage)
{
    // The audio thread resizes every block; smaller blocks must not reallocate.
    AudioBuffer buffer(48000, 2, 512);
    const auto* first = buffer.getReadPointer(0);
    const auto* second = buffer.getReadPointer(1);
    buffer.resize(48000, 2, 100);
    buffer.resize(48000, 2, 512);
    EXPECT_EQ(buffer.getReadPointer(0), first);
    EXPECT_EQ(buffer.getReadPointer(1), second);
}

TEST(AudioBuffer, MoveAssignmentEmptiesTheSource)
{
    AudioBuffer source(44100, 2, 32);
    fillWithPositions(source);
    ASSERT_TRUE(source.setChannelOrder({1, 0}));
    // The target differs from the source in rate, channel count and length, so each value checked
    // below must have come from the source.
    AudioBuffer target(48000, 1, 1);
    target = std::move(source);

    EXPECT_EQ(target.getChannelCount(), 2u);
    EXPECT_EQ(target.getSampleCount(), 32);
    EXPECT_EQ(target.getSampleRate(), 44100);
    EXPECT_THAT(target.getChannelOrder(), ElementsAre(1, 0));
    EXPECT_EQ(target.getReadPointer(0)[0], 1001.0);

    EXPECT_EQ(source.getChannelCount(), 0u);
    EXPECT_EQ(source.getSampleCount(), 0);
    // The emptied source loses its channels, samples and order but keeps its rate.
    EXPECT_EQ(source.getSampleRate(), 44100);
    EXPECT_TRUE(source.getChannelOrder().empty());
}

struct ViewCase
{
    std::int64_t start;
    std::int64_t length;
    // Half-open range of the samples expected to be zero. Only its size matters when it is empty,
    // so those cases use 0, 0.
    std::int64_t firstCleared;
    std::int64_t endCleared;
};

TEST(AudioBufferView, ClearsItsRangeInEveryChannelAndNothingElse)
{
    // The end is worked out before the start is cut: start -5 with length 10 ends at 5, so samples
    // 0 to 4 are cleared, not ten of them. A negative length such as -2 gives an empty range.
    const std::vector<ViewCase> cases{
        {10, AudioBufferView::toEnd, 10, 64},
        {10, 0, 0, 0},
        {0, AudioBufferView::toEnd, 0, 64},
        {5, 3, 5, 8},
        // Ranges beyond the channels are cut to them.
        {60, 10, 60, 64},
        {64, 5, 0, 0},
        {70, AudioBufferView::toEnd, 0, 0},
        {-5, 10, 0, 5},
        {3, -2, 0, 0},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << expected.start << " length " << expected.length);
        AudioBuffer buffer(48000, 3, 64);
        fillWithPositions(buffer);
        ASSERT_TRUE(buffer.setChannelOrder({2, 0, 1}));
        AudioBufferView view(buffer, expected.start, expected.length);
        EXPECT_EQ(view.getRange().size(), expected.endCleared - expected.firstCleared);
        view.clear();

        for (std::size_t channel = 0; channel < 3; ++channel)
        {
            const auto slot = buffer.getChannelOrder()[channel];
            for (std::int64_t s = 0; s < 64; ++s)
            {
                const bool cleared = s >= expected.firstCleared && s < expected.endCleared;
                const double original = 1000.0 * static_cast<double>(slot) + static_cast<double>(s) + 1.0;
                ASSERT_EQ(buffer.getReadPointer(channel)[s], cleared ? 0.0 : original)
                    << "channel " << channel << " sample " << s;
            }
        }
    }
}

TEST(PositiveValue, ANegativeValueIsReportedAndRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_THROW(PositiveValue(-1), std::invalid_argument);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Value must be positive\n");

    AudioBuffer buffer(48000, 2, 8);
    // GoogleTest allows one stderr capture at a time, so the first had to be collected before this
    // one starts. The text collected here is dropped.
    testing::internal::CaptureStderr();
    EXPECT_THROW(AudioBuffer(48000, 2, -512), std::invalid_argument);
    EXPECT_THROW(buffer.resize(-1, 2, 8), std::invalid_argument);
    testing::internal::GetCapturedStderr();
    // The negative rate is refused before resize stores anything, so the buffer keeps its old
    // rate.
    EXPECT_EQ(buffer.getSampleRate(), 48000);
}

TEST(PositiveValue, ZeroAndPositiveValuesPass)
{
    EXPECT_EQ(PositiveValue(0).get(), 0);
    EXPECT_EQ(PositiveValue(48000).get(), 48000);
    EXPECT_EQ(PositiveValue::trusted(512).get(), 512);
#ifdef NDEBUG
    // Without assertions a value that should never be negative is at least never used as a size.
    EXPECT_EQ(PositiveValue::trusted(-3).get(), 0);
#endif
}
} // namespace
