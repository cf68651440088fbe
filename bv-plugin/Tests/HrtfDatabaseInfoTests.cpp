/*
 * Checks the catalogue of HRTF sets, looked up by index from 0 to 4, and how a set's response
 * length scales to another sample rate.
 */
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using namespace bv::plugin::audio::render;

TEST(HrtfDatabaseInfo, CataloguesTheFiveSets)
{
    const auto& sets = hrtfDatabases();
    ASSERT_EQ(sets.size(), 5u);
    EXPECT_EQ(sets.at(0).name, "MIT");
    EXPECT_EQ(sets.at(1).responseLength, 200);
    EXPECT_EQ(sets.at(3).sampleRate, 48000);
    EXPECT_EQ(getHrtfDatabaseInfo(embeddedHrtfDatabaseId).sampleRate, 96000);
    EXPECT_EQ(getHrtfDatabaseInfo(embeddedHrtfDatabaseId).responseLength, 512);
    // With five sets the last valid id is 4, so 5 is the first that throws.
    EXPECT_THROW(getHrtfDatabaseInfo(5), std::out_of_range);
}

TEST(HrtfDatabaseInfo, ResampledLengthRoundsUp)
{
    const auto& set = getHrtfDatabaseInfo(embeddedHrtfDatabaseId);
    // The length is 512 * rate / 96000, rounded up so that no tail is cut: 44100 gives 235.2,
    // hence 236, while 48000 gives exactly 256. A rate of 0 is allowed and gives 0.
    for (const auto& [rate, length] : {std::pair<std::int64_t, std::int64_t>{96000, 512},
                                       {48000, 256},
                                       {44100, 236},
                                       {88200, 471},
                                       {192000, 1024},
                                       {22050, 118},
                                       {0, 0}})
        EXPECT_EQ(set.getResampledLength(rate), length) << rate;
}

TEST(HrtfDatabaseInfoDeathTest, ANegativeRateAborts)
{
    EXPECT_DEATH(getHrtfDatabaseInfo(4).getResampledLength(-1), "Value must be positive");
}
} // namespace
