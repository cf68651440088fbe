/*
 * Checks the render format tables against each other instead of against a copied table: labels,
 * speaker positions, channel counts and the LFE test have to agree for each format. The meter
 * slots are then compared with an order rebuilt here from the LFE flags and elevations. The last
 * test pins single values, so that a mistake shared by several tables still shows. The loops cast
 * 0 to renderFormatCount - 1 to the enum, so its values have to run without gaps from 0.
 */
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace speaker_table_tests
{

using namespace bv::plugin::audio::render;

namespace
{
constexpr double degree = M_PI / 180.0;

RenderFormat formatOf(int value)
{
    return static_cast<RenderFormat>(value);
}

// Ambisonic formats have no speaker layout: their positions come back empty, while asking for
// their labels throws.
bool hasEntry(RenderFormat format)
{
    return !isAmbisonic(format);
}
} // namespace

TEST(SpeakerTables, EveryChannelBasedFormatHasLabelsAndPositionsThatAgreeWithItsChannelCounts)
{
    for (int value = 0; value < renderFormatCount; ++value)
    {
        const auto format = formatOf(value);
        SCOPED_TRACE(getRenderFormatName(format));
        if (!hasEntry(format))
        {
            EXPECT_TRUE(getSpeakerPositions(format).empty());
            EXPECT_THROW(getChannelLabels(format), std::out_of_range);
            continue;
        }
        const auto& labels = getChannelLabels(format);
        const auto positions = getSpeakerPositions(format);
        // Labels count the LFE channels and positions do not: 5.1 has six labels but five
        // positions. Both are asserted, since the loops below index by these sizes.
        ASSERT_EQ(static_cast<int64_t>(labels.size()), getRenderFormatChannelCount(format, false));
        ASSERT_EQ(static_cast<int64_t>(positions.size()), getRenderFormatChannelCount(format, true));
        for (size_t channel = 0; channel < labels.size(); ++channel)
            EXPECT_EQ(labels[channel] == "LFE", isLfeChannel(format, static_cast<int64_t>(channel))) << channel;
        for (const auto& position : positions)
        {
            EXPECT_EQ(position.distance, 1.0);
            // The 1e-12 leaves room for rounding where degrees are converted to radians at the
            // limits of the range.
            EXPECT_LE(std::abs(position.azimuth), M_PI + 1e-12);
            EXPECT_LE(std::abs(position.elevation), M_PI / 2.0 + 1e-12);
        }
    }
    EXPECT_TRUE(getSpeakerPositions(formatOf(42)).empty());
}

TEST(SpeakerTables, MeterSlotsPutLeftCentreRightFirstThenEarLevelThenLfeThenHeight)
{
    for (int value = 0; value < renderFormatCount; ++value)
    {
        const auto format = formatOf(value);
        SCOPED_TRACE(value);
        const auto slots = getMeterSlots(format);
        ASSERT_EQ(!slots.empty(), hasFilmChannelOrder(format));
        if (slots.empty())
            continue;

        // The order the rule gives, as channel indices shown in slots 0, 1, 2, ...
        const auto positions = getSpeakerPositions(format);
        std::vector<size_t> earLevel, lfeChannels, elevated;
        // Runs behind the channel index, as LFE channels have no position. In 5.1, channel 3 is
        // the LFE, so channel 4 reads positions[3].
        size_t speaker = 0;
        const auto channelCount = static_cast<size_t>(getRenderFormatChannelCount(format, false));
        for (size_t channel = 0; channel < channelCount; ++channel)
        {
            if (isLfeChannel(format, static_cast<int64_t>(channel)))
                lfeChannels.push_back(channel);
            else if (positions[speaker++].elevation == 0.0)
                earLevel.push_back(channel);
            else
                elevated.push_back(channel);
        }
        // Needed before begin() + 3 below, which would run past the end of a shorter list.
        ASSERT_GE(earLevel.size(), 3u);
        // Channels come as left, right, centre, so 0, 2, 1 shows the centre between the other two.
        std::vector<size_t> shown{0, 2, 1};
        shown.insert(shown.end(), earLevel.begin() + 3, earLevel.end());
        shown.insert(shown.end(), lfeChannels.begin(), lfeChannels.end());
        shown.insert(shown.end(), elevated.begin(), elevated.end());

        ASSERT_EQ(slots.size(), channelCount);
        // The two lists are inverses: shown maps a slot to a channel, slots maps a channel to a
        // slot. For 7.1, shown is 0, 2, 1, 4, 5, 6, 7, 3, so slots[3] is 7 and slots[4] is 3.
        for (size_t slot = 0; slot < shown.size(); ++slot)
            EXPECT_EQ(slots[shown[slot]], slot) << "slot " << slot;
        for (size_t channel = 0; channel < channelCount; ++channel)
            EXPECT_EQ(getMeterSlot(format, channel, true), slots[channel]);
    }
}

TEST(SpeakerTables, WorkedExamples)
{
    EXPECT_EQ(getChannelLabels(RenderFormat::M5_1), (std::vector<std::string>{"L", "R", "C", "LFE", "Ls", "Rs"}));
    // The fourth speaker of 5.1 follows the LFE channel.
    EXPECT_NEAR(getSpeakerPositions(RenderFormat::M5_1)[3].azimuth, -110.0 * degree, 1e-12);

    const auto& nhk = getChannelLabels(RenderFormat::M22_2);
    EXPECT_EQ(nhk[21], "BtFR");
    EXPECT_EQ(nhk[22], "LFE");
    EXPECT_EQ(nhk[23], "LFE");
    // The two LFE channels come last in this format, so speaker and channel indices match up to
    // 21, unlike in 5.1.
    EXPECT_NEAR(getSpeakerPositions(RenderFormat::M22_2)[19].elevation, -20.0 * degree, 1e-12);

    EXPECT_EQ(getChannelLabels(RenderFormat::Mono), std::vector<std::string>{"M"});
    EXPECT_EQ(getSpeakerPositions(RenderFormat::Mono)[0].azimuth, 0.0);
    EXPECT_NEAR(getSpeakerPositions(RenderFormat::Stereo)[0].azimuth, -90.0 * degree, 1e-12);
    EXPECT_NEAR(getSpeakerPositions(RenderFormat::MS)[1].azimuth, 55.0 * degree, 1e-12);
    EXPECT_EQ(getChannelLabels(RenderFormat::M12_0)[0], "FC");
    EXPECT_NEAR(getSpeakerPositions(RenderFormat::M13_1)[3].azimuth, -100.0 * degree, 1e-12);

    // 7.1 in film order: the LFE in slot 7, Lss in slot 3.
    EXPECT_EQ(getMeterSlot(RenderFormat::M7_1, 3, true), 7u);
    EXPECT_EQ(getMeterSlot(RenderFormat::M7_1, 4, true), 3u);
    EXPECT_EQ(getMeterSlot(RenderFormat::M7_1, 4, false), 4u);
    // Formats without a film order, and channels beyond a format's count, keep their own slot.
    EXPECT_EQ(getMeterSlot(RenderFormat::M11_1, 3, true), 3u);
    EXPECT_EQ(getMeterSlot(RenderFormat::AmbisonicsFirstOrder, 2, true), 2u);
    EXPECT_EQ(getMeterSlot(RenderFormat::LCR, 5, true), 5u);
    // Right is channel 1 but stands in slot 2, because the centre takes slot 1.
    EXPECT_EQ(getMeterSlot(RenderFormat::LCR, 1, true), 2u);
}
} // namespace speaker_table_tests
