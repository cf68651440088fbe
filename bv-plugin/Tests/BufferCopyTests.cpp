/*
 * Checks copyTo between two buffer views: source samples land in the destination's range, matched
 * by logical channel through each buffer's own channel order. The length comes from the views, cut
 * to what the destination still holds. Samples outside the range keep the zeros they had.
 */
#include "bv/plugin/audio/render/BufferCopy.h"

#include <gtest/gtest.h>

using namespace bv::plugin::audio::render;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;

namespace
{
// Storage channel c holds 100 * c + i at sample i, so a copied value tells both its origin channel
// and its position: 203 is channel 2, sample 3.
AudioBuffer numbered(size_t channels, int64_t samples)
{
    AudioBuffer buffer(48000, channels, samples);
    for (size_t channel = 0; channel < channels; ++channel)
        for (int64_t i = 0; i < samples; ++i)
            buffer.getWritePointer(channel)[i] = 100.0 * static_cast<double>(channel) + static_cast<double>(i);
    return buffer;
}
} // namespace

TEST(BufferCopy, CopiesTheRangeThroughBothChannelOrders)
{
    auto source = numbered(3, 8);
    ASSERT_TRUE(source.setChannelOrder({2, 0, 1}));
    AudioBuffer destination(48000, 2, 6);
    ASSERT_TRUE(destination.setChannelOrder({1, 0}));

    copyTo(AudioBufferView(source, 2, 3), AudioBufferView(destination, 1), 3);

    // Logical channel 0 of the source is storage 2, and lands in logical 0 (storage 1) of the destination.
    const double expectedLogical0[] = {0, 202, 203, 204, 0, 0};
    // Logical channel 1 of the source is storage 0, so its samples 2 to 4 arrive at 1 to 3, the
    // destination view's offset being 1.
    const double expectedLogical1[] = {0, 2, 3, 4, 0, 0};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(destination.getReadPointer(0)[i], expectedLogical0[i]) << i;
        EXPECT_EQ(destination.getReadPointer(1)[i], expectedLogical1[i]) << i;
    }
}

TEST(BufferCopy, ToTheEndStopsAtTheDestinationsLastSample)
{
    auto source = numbered(1, 10);
    AudioBuffer destination(48000, 1, 4);
    // The source view offers five samples and the destination has room for two, so 5 and 6 arrive.
    copyTo(AudioBufferView(source, 5), AudioBufferView(destination, 2), 1);
    EXPECT_EQ(destination.getReadPointer(0)[1], 0.0);
    EXPECT_EQ(destination.getReadPointer(0)[2], 5.0);
    EXPECT_EQ(destination.getReadPointer(0)[3], 6.0);

    copyTo(AudioBufferView(source, 0, 0), AudioBufferView(destination), 1);
    EXPECT_EQ(destination.getReadPointer(0)[0], 0.0);
}
