/*
 * Tests the level meter: how levels become lit segments, how colour stops become bands, how the
 * frames of bars, ticks and labels are laid out, and how mouse presses and the order menu act.
 * Levels pass through a held peak that decays by a factor of 0.8 per update, and the bars show the
 * peak held before the latest update, so many tests call setLevels twice. Thresholds are indexed
 * from the top of the bar and segment colours from the bottom. The mouse tests share a fixture
 * that lays the meter out with an open area for its menu and records what the delegate is told.
 */
#include "HelpTestSupport.h"

#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/VU.h"
#include "bv/plugin/gui/VUDelegate.h"
#include "bv/plugin/gui/VULabels.h"
#include "bv/plugin/gui/VUTicks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace v_u_tests
{

namespace
{
using bv::core::ui::Color;
using bv::core::ui::Rect2D;
using bv::plugin::gui::ItemMenu;
using bv::plugin::gui::ItemMenuItem;
using bv::plugin::gui::VU;
using bv::plugin::gui::VUDelegate;
using bv::plugin::gui::VULabels;
using bv::plugin::gui::VUTicks;
using bv::test::expectColour;
using bv::test::expectRect;

// Amplitude decibels: -20 dB is a factor of 0.1, so -6 dB gives about 0.501 and -60 dB gives
// 0.001.
double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Keeps the order choices in sequence and counts the resets, so a test can tell a repeated call
// from a single one.
class RecordingDelegate : public VUDelegate
{
public:
    void vuOrderSelected(VU&, bool film) override { orders.push_back(film); }
    void vuResetRequested(VU&) override { ++resets; }

    std::vector<bool> orders;
    int resets = 0;
};

// The colours the framework editor gives its output meter, as bytes.
struct Rgb
{
    int red;
    int green;
    int blue;
};
constexpr Rgb blue{66, 150, 186};
constexpr Rgb green{82, 204, 105};
constexpr Rgb lightGreen{152, 246, 91};
constexpr Rgb yellow{251, 226, 84};

Color colourOf(const Rgb& rgb)
{
    return Color::fromBytes(rgb.red, rgb.green, rgb.blue, 1.0);
}

// A segment takes the colour of the first stop at or above it. With 73 segments the stops fall on
// 0, 18, 36, 54 and 72, so five stops paint four bands; the two blue ones mark both ends of the
// lowest band.
void addEditorStops(VU& vu)
{
    vu.addColourStop(0.0, colourOf(blue));
    vu.addColourStop(0.25, colourOf(blue));
    vu.addColourStop(0.5, colourOf(green));
    vu.addColourStop(0.75, colourOf(lightGreen));
    vu.addColourStop(1.0, colourOf(yellow));
}

// The lit count that a level shows: the bars follow the value held before an update, so it shows
// after the next update.
std::int64_t litFor(VU& vu, double level)
{
    // Without the reset a decayed peak from an earlier call could exceed the new level and be
    // shown instead.
    vu.reset();
    vu.setLevels({level}, {0.0});
    vu.setLevels({0.0}, {0.0});
    return vu.litSegments(0);
}

// Counts just the subviews of the requested type, in the order the meter holds them, and gives
// null when there are too few.
template <typename View> View* subviewOf(VU& vu, int index)
{
    int seen = 0;
    for (auto* subview : vu.subviews())
        if (auto* view = dynamic_cast<View*>(subview))
            if (seen++ == index)
                return view;
    return nullptr;
}

TEST(VUTests, ThresholdsRunThroughTheDbAnchors)
{
    VU vu(73, 49);
    const auto& thresholds = vu.thresholds();
    ASSERT_EQ(thresholds.size(), 73u);
    struct Case
    {
        std::size_t index;
        double db;
    };
    // The scale is linear in dB between anchors: 17 steps down to -6, 18 to -18, 18 to -36 and 19
    // to -60. Index 0 would be 0 dB by that rule but lies at -0.1, so a level just under full
    // scale can still light the whole bar.
    const Case cases[] = {{0, -0.1},   {1, -6.0 / 17.0},          {17, -6.0}, {18, -6.0 - 12.0 / 18.0}, {35, -18.0},
                          {53, -36.0}, {54, -36.0 - 24.0 / 19.0}, {72, -60.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(thresholds[c.index], fromDb(c.db), 1e-12) << "threshold " << c.index;
}

TEST(VUTests, ALevelLightsTheSegmentsBelowIt)
{
    struct Case
    {
        std::int64_t segments;
        double level;
        std::int64_t lit;
    };
    // The lit count is the number of thresholds strictly below the level's magnitude, so -1.0
    // lights as much as 1.0 and 0.001 does not light the segment at -60 dB. For 0.5 on 73
    // segments, thresholds 18 to 72 lie below, which makes 55; on 37 segments it is 9 to 36, which
    // makes 28.
    const Case cases[] = {
        {73, 1.0, 73},  {73, -1.0, 73},  {73, 0.99, 73}, // above -0.1 dB
        {73, 0.5, 55},                                   // -6.02 dB: below threshold 17, above 18
        {73, 0.001, 0}, {73, 0.0005, 0}, {73, 0.0, 0},   // at or below -60 dB
        {37, 1.0, 37},  {37, 0.5, 28},                   // 37 segments: -6 dB at index 8
    };
    for (const auto& c : cases)
    {
        VU vu(c.segments, 1);
        EXPECT_EQ(litFor(vu, c.level), c.lit) << c.level << " on " << c.segments << " segments";
    }
}

TEST(VUTests, APeakFallsByTheDecayWhileTheBarsFollowOneUpdateLate)
{
    VU vu(73, 2);
    vu.setChannelCount(2);
    vu.setLevels({1.0, 0.0}, {0.0, 0.0});
    EXPECT_DOUBLE_EQ(vu.heldLevel(0), 1.0);
    // The peak is held already, but the bars still show the silence from before this update.
    EXPECT_EQ(vu.litSegments(0), 0);

    // Held 0.8, 0.64, 0.512; the bars show 1.0 (all), 0.8 (above threshold 6 at -2.12 dB), 0.64
    // (above threshold 11 at -3.88 dB).
    const double held[] = {0.8, 0.64, 0.512};
    // The count is 73 minus the index of the first threshold below the level: 73 - 6 = 67, then 73
    // - 11 = 62.
    const std::int64_t lit[] = {73, 67, 62};
    for (int update = 0; update < 3; ++update)
    {
        vu.setLevels({0.0, 0.0}, {0.0, 0.0});
        EXPECT_NEAR(vu.heldLevel(0), held[update], 1e-12) << "update " << update;
        EXPECT_EQ(vu.litSegments(0), lit[update]) << "update " << update;
    }
    // A higher peak replaces the held value at once.
    vu.setLevels({0.9, 0.0}, {0.0, 0.0});
    EXPECT_DOUBLE_EQ(vu.heldLevel(0), 0.9);
    EXPECT_EQ(vu.litSegments(1), 0);
}

TEST(VUTests, TheEditorsColourStopsPaintFourBands)
{
    VU vu(73, 49);
    addEditorStops(vu);
    struct Band
    {
        std::size_t first;
        std::size_t last;
        Rgb colour;
    };
    // The first and last segment of each band are enough to fix its borders.
    const Band bands73[] = {{0, 18, blue}, {19, 36, green}, {37, 54, lightGreen}, {55, 72, yellow}};
    for (const auto& band : bands73)
        for (const auto index : {band.first, band.last})
            expectColour(vu.segmentColour(index), colourOf(band.colour), "73 segments, " + std::to_string(index));

    // The product editor's Detune and Multipitch meters: the stops move with the count.
    vu.setSegmentCount(37);
    const Band bands37[] = {{0, 9, blue}, {10, 18, green}, {19, 27, lightGreen}, {28, 36, yellow}};
    for (const auto& band : bands37)
        for (const auto index : {band.first, band.last})
            expectColour(vu.segmentColour(index), colourOf(band.colour), "37 segments, " + std::to_string(index));

    // Going back must restore the first borders exactly, so the stops have to keep their fractions
    // and not the indices derived from them.
    vu.setSegmentCount(73);
    for (const auto& band : bands73)
        for (const auto index : {band.first, band.last})
            expectColour(vu.segmentColour(index), colourOf(band.colour), "73 again, " + std::to_string(index));
}

TEST(VUTests, WithoutStopsTheBarIsBlueAndOneStopColoursAll)
{
    VU vu(73, 1);
    expectColour(vu.segmentColour(0), {0.0, 0.0, 1.0, 1.0}, "no stop, bottom");
    expectColour(vu.segmentColour(72), {0.0, 0.0, 1.0, 1.0}, "no stop, top");
    // A single stop colours the segments above it too, although 0.6 lies well below the top.
    vu.addColourStop(0.6, colourOf(green));
    expectColour(vu.segmentColour(0), colourOf(green), "one stop, bottom");
    expectColour(vu.segmentColour(72), colourOf(green), "one stop, top");
}

TEST(VUTests, StopsAddedTopFirstKeepTheirColoursWhenTheCountChanges)
{
    VU vu(73, 1);
    // Added in descending order on purpose: the lookup needs the stops sorted by position, both
    // when they are added and when a new count moves them.
    vu.addColourStop(1.0, colourOf(yellow));
    vu.addColourStop(0.5, colourOf(blue));
    expectColour(vu.segmentColour(0), colourOf(blue), "bottom");
    expectColour(vu.segmentColour(72), colourOf(yellow), "top");
    vu.setSegmentCount(37);
    expectColour(vu.segmentColour(0), colourOf(blue), "bottom of 37");
    expectColour(vu.segmentColour(36), colourOf(yellow), "top of 37");
}

TEST(VUTests, ShortBarsStillFallFromTopToBottom)
{
    // Fewer than five segments cannot give each of the anchors 0, -6, -18, -36 and -60 dB an index
    // of its own. The thresholds must still fall strictly and stay finite, and a count of 0 is
    // raised to 1.
    for (std::int64_t segments = 0; segments < 8; ++segments)
    {
        VU vu(segments, 1);
        const auto expected = std::max<std::int64_t>(segments, 1);
        ASSERT_EQ(vu.segmentCount(), expected) << segments;
        const auto& thresholds = vu.thresholds();
        ASSERT_EQ(std::int64_t(thresholds.size()), expected);
        EXPECT_NEAR(thresholds.front(), fromDb(-0.1), 1e-12) << segments;
        for (std::size_t i = 1; i < thresholds.size(); ++i)
        {
            EXPECT_TRUE(std::isfinite(thresholds[i])) << segments << " segments, " << i;
            EXPECT_LT(thresholds[i], thresholds[i - 1]) << segments << " segments, " << i;
        }
        // A bar of one segment has just the top threshold, so there is no separate -60 dB end to
        // check.
        if (expected >= 2)
        {
            EXPECT_NEAR(thresholds.back(), 0.001, 1e-15) << segments;
        }
        // These two levels lie outside the range of the thresholds, so whatever the steps between
        // are, the bar is either full or empty.
        EXPECT_EQ(litFor(vu, 1.0), expected) << segments;
        EXPECT_EQ(litFor(vu, 0.0005), 0) << segments;
        EXPECT_TRUE(std::isfinite(vu.segmentHeight())) << segments;
    }
}

TEST(VUTests, TheChannelCountStaysWithinTheMeter)
{
    VU vu(73, 49);
    vu.setChannelCount(60);
    EXPECT_EQ(vu.channelCount(), 49);
    // A negative count becomes 0, and the bar width is then 0 instead of a division by the count.
    vu.setChannelCount(-3);
    EXPECT_EQ(vu.channelCount(), 0);
    EXPECT_EQ(vu.barWidth(), 0.0);

    // Level vectors shorter than the channel count update only the channels they hold.
    vu.setChannelCount(4);
    vu.setLevels({1.0, 1.0, 1.0, 1.0}, {0.0, 0.0, 0.0, 0.0});
    // Two levels and three clip values update two channels, the shorter of both lengths. Channel 1
    // shows 1.0 * 0.8 = 0.8, which exceeds the new 0.5; channel 3 is not touched and does not even
    // decay. Channel 2 has a clip value but no level, so its indicator stays off.
    vu.setLevels({0.5, 0.5}, {1.0, 1.0, 1.0});
    EXPECT_DOUBLE_EQ(vu.heldLevel(1), 0.8);
    EXPECT_DOUBLE_EQ(vu.heldLevel(3), 1.0);
    EXPECT_TRUE(vu.isClipped(1));
    EXPECT_FALSE(vu.isClipped(2));
}

TEST(VUTests, BarsShareTheWidthAndSegmentsTheHeight)
{
    VU vu(73, 49);
    vu.setChannelCount(2);
    // The given frame is that of the bars without margins: (33 - 1 gap) / 2 bars = 16.
    vu.setUnscaledFrame({0.0, 0.0, 33.0, 240.0});
    EXPECT_DOUBLE_EQ(vu.barWidth(), 16.0);
    // (240 - 71 gaps - clip gap 3 - clip height 2) / 73.
    EXPECT_DOUBLE_EQ(vu.segmentHeight(), 164.0 / 73.0);
    // Gaps grow with the zoom as well, so widths and heights double exactly: (66 - 2) / 2 = 32.
    vu.setScale(2.0);
    EXPECT_DOUBLE_EQ(vu.barWidth(), 32.0);
    EXPECT_DOUBLE_EQ(vu.segmentHeight(), 328.0 / 73.0);
}

TEST(VUTests, TheMeterAddsItsTickAndLabelMarginsAroundTheBars)
{
    VU vu(73, 49);
    vu.setChannelCount(6);
    // The framework editor's output meter for more than four channels.
    vu.setUnscaledFrame({683.0, 130.0, 67.0, 240.0});
    expectRect(vu.unscaledFrame(), {671.0, 130.0, 91.0, 252.0}, "meter");
    expectRect(vu.frame(), {671.0, 130.0, 91.0, 252.0}, "meter frame");

    // The left view comes before the right one among the subviews, for ticks and labels alike.
    auto* leftTicks = subviewOf<VUTicks>(vu, 0);
    auto* rightTicks = subviewOf<VUTicks>(vu, 1);
    auto* leftLabels = subviewOf<VULabels>(vu, 0);
    auto* rightLabels = subviewOf<VULabels>(vu, 1);
    // The pointers are used from here on, so a missing subview has to end the test.
    ASSERT_TRUE(leftTicks && rightTicks && leftLabels && rightLabels);
    expectRect(leftTicks->frame(), {0.0, 5.0, 11.0, 235.0}, "left ticks");
    // The right ticks end at the meter's edge, 91 - 11 = 80. Ticks cover 240 - 5 = 235, and labels
    // add 12 for the last row, which starts at the bottom tick.
    expectRect(rightTicks->frame(), {80.0, 5.0, 11.0, 235.0}, "right ticks");
    expectRect(leftLabels->frame(), {0.0, 5.0, 11.0, 247.0}, "left labels");
    EXPECT_FALSE(leftTicks->isHidden());
    EXPECT_FALSE(rightTicks->isHidden());
    EXPECT_FALSE(leftLabels->isHidden());
    EXPECT_TRUE(rightLabels->isHidden());

    // The label rows start at round(235 / 4 x i): halves away from zero (117.5 gives 118).
    const char* texts[] = {"0", "-6", "-18", "-36", "-60"};
    const double tops[] = {0.0, 59.0, 118.0, 176.0, 235.0};
    for (std::size_t i = 0; i < VULabels::labelCount; ++i)
    {
        const auto& label = leftLabels->labels()[i];
        EXPECT_EQ(label.text(), texts[i]);
        EXPECT_EQ(label.font.getSize(), 8.0);
        EXPECT_EQ(label.font.getType(), bv::gui::base::MontserratSemiBold);
        expectColour(label.color, {0.575, 0.575, 0.6, 0.5}, texts[i]);
        EXPECT_EQ(label.horizontalAlignment, 1);
        EXPECT_EQ(label.verticalAlignment, 1);
        expectRect(label.box(), {0.0, tops[i], 11.0, 12.0}, texts[i]);
    }

    vu.setScale(2.0);
    expectRect(vu.frame(), {1342.0, 260.0, 182.0, 504.0}, "meter at zoom 2");
    expectRect(rightTicks->frame(), {160.0, 10.0, 22.0, 470.0}, "right ticks at zoom 2");
    for (std::size_t i = 0; i < VULabels::labelCount; ++i)
    {
        const auto& label = leftLabels->labels()[i];
        EXPECT_EQ(label.font.getSize(), 16.0) << texts[i];
        // The zoom applies to the rounded positions. The middle row therefore starts at 2 * 118 =
        // 236, where rounding after the zoom would give 235.
        expectRect(label.box(), {0.0, 2.0 * tops[i], 22.0, 24.0}, std::string(texts[i]) + " at zoom 2");
    }
}

TEST(VUTests, TicksMarkTheTopTheQuartersAndTheBottom)
{
    VUTicks ticks;
    ticks.setUnscaledFrame({0.0, 0.0, 11.0, 235.0});
    // The view is drawn at its own size, so image rows equal view coordinates.
    const auto image = bv::test::snapshotOf(ticks);
    // Lines of one pixel at 0.5 (covering rows 0 and 1 by half), 59, 118 (117.5 rounded away from
    // zero), 176 and 234.
    for (const int row : {59, 118, 176, 234})
        EXPECT_GT(bv::test::levelAt(image, 5, row), 40) << "row " << row;
    // The neighbours of each line must be empty, which shows that the lines sit on whole pixels
    // and are not smeared over two rows.
    for (const int row : {58, 60, 117, 119, 175, 177, 233, 100})
        EXPECT_EQ(bv::test::levelAt(image, 5, row), 0) << "row " << row;
    // Summed over both rows, because neither half-covered row has to be strong by itself.
    EXPECT_GT(bv::test::levelAt(image, 5, 0) + bv::test::levelAt(image, 5, 1), 20);
}

TEST(VUTests, TheMeterDrawsLitUnlitAndClippedSegments)
{
    VU vu(73, 2);
    addEditorStops(vu);
    vu.setChannelCount(2);
    // Two bars of 16 pixels from x = 12 (the left margin) and x = 29.
    vu.setUnscaledFrame({12.0, 0.0, 33.0, 240.0});
    // The first update stores the peak and the second brings it to the bars. Clipping is passed
    // both times and just for the first channel, so the second bar serves as the unlit comparison.
    vu.setLevels({1.0, 0.0}, {1.0, 0.0});
    vu.setLevels({0.0, 0.0}, {1.0, 0.0});
    const auto image = bv::test::snapshotOf(vu);

    // Allows two steps per channel for rounding in the drawing.
    const auto expectPixel = [&image](int x, int y, const Rgb& rgb, const char* what)
    {
        const auto pixel = image.getPixelAt(x, y);
        EXPECT_NEAR(pixel.getRed(), rgb.red, 2) << what;
        EXPECT_NEAR(pixel.getGreen(), rgb.green, 2) << what;
        EXPECT_NEAR(pixel.getBlue(), rgb.blue, 2) << what;
    };
    // The bottom segment lies at 237.75 to 240, the top one at 4 to 6.25, the clip indicator at 0 to 2.
    expectPixel(20, 239, blue, "bottom segment");
    expectPixel(20, 5, yellow, "top segment");
    expectPixel(20, 1, {250, 97, 86}, "clip indicator");
    expectPixel(36, 239, {13, 13, 13}, "unlit segment");
    expectPixel(36, 1, {13, 13, 13}, "clip indicator not clipped");
}

// The meter, its menu and a recording delegate, laid out so that list positions and the widened
// frame can be worked out by hand.
class VUMouseTest : public bv::test::WidgetManagersTest
{
protected:
    void SetUp() override
    {
        WidgetManagersTest::SetUp();
        // The ids matter to the meter: 0 resets, 1 asks for the film order and 2 for the buffer
        // order.
        menu.addItem("Reset", 0, true, false);
        menu.addItem("Film order", 1);
        menu.addItem("Buffer order", 2);
        addEditorStops(vu);
        vu.setChannelCount(6);
        vu.enableOrderMenu();
        vu.setDelegate(&delegate);
        vu.setOrderMenu(&menu);
        // As the framework editor lays out its output meter.
        vu.setUnscaledFrame({683.0, 130.0, 67.0, 240.0});
        // The room for the list, 117 wide, reaches from the bars' left edge to the right edge of
        // an 800 wide editor.
        vu.setMenuAreaWidth(800.0 - 683.0);
        vu.setMenuAreaHeight(240.0);
    }

    // A right press on the meter (meter coordinates); true when the order menu is open after it.
    bool rightClickAt(double x, double y)
    {
        auto right = bv::test::mouseAt(x, y);
        right.button = 1;
        vu.rightMouseDown(right);
        return vu.isOrderMenuOpen();
    }

    // Looks for this meter's own entry with its exact mask, so listeners of other views do not
    // count.
    bool listensGlobally()
    {
        const auto& listeners = mouse->globalListeners();
        return std::any_of(listeners.begin(), listeners.end(),
                           [this](const auto& listener) { return listener->view == &vu && listener->mask == 65; });
    }

    // Declared before the meter and therefore destroyed after it, since the meter keeps a pointer
    // to it.
    RecordingDelegate delegate;
    VU vu{73, 49};
    ItemMenu menu{18.0};
};

TEST_F(VUMouseTest, AClickClearsEveryClipIndicatorAtOnce)
{
    vu.setLevels({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {1.0, 0.0, 1.0, 0.0, 0.0, 1.0});
    EXPECT_TRUE(vu.isClipped(0));
    EXPECT_TRUE(vu.isClipped(5));
    // A press over one bar clears all channels, and the owner hears of it once and not per
    // channel.
    vu.mouseDown(bv::test::mouseAt(20.0, 100.0));
    for (std::size_t c = 0; c < 6; ++c)
        EXPECT_FALSE(vu.isClipped(c)) << c;
    EXPECT_EQ(delegate.resets, 1);
}

TEST_F(VUMouseTest, ResettingTwiceTellsTheOwnerOnce)
{
    vu.setLevels({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    vu.reset();
    // The meter is already at rest, so this call changes nothing and tells nobody.
    vu.reset();
    EXPECT_EQ(delegate.resets, 1);
    EXPECT_TRUE(vu.isAtRest());
    EXPECT_EQ(vu.heldLevel(0), 0.0);
    EXPECT_FALSE(vu.isClipped(0));
    // Once the pending repaint is done, no flag may remain, so a meter at rest causes no further
    // drawing.
    vu.repaintIfNeeded();
    EXPECT_FALSE(vu.needsRepaintFlag());

    // Any new level ends the rest, even without clipping, so the next reset is reported again.
    vu.setLevels({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    vu.reset();
    EXPECT_EQ(delegate.resets, 2);
}

TEST_F(VUMouseTest, TheOrderMenuResetsOrAsksForAnOrder)
{
    struct Case
    {
        std::uint64_t id;
        int resets;
        std::vector<bool> orders;
    };
    // Resetting sends no order, and choosing an order resets nothing; true stands for film and
    // false for buffer.
    const Case cases[] = {{0, 1, {}}, {1, 0, {true}}, {2, 0, {false}}};
    for (const auto& c : cases)
    {
        // Assigned in place, so the pointer held by the meter stays valid while the records start
        // empty for each case.
        delegate = RecordingDelegate();
        vu.setLevels({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
        ASSERT_TRUE(rightClickAt(30.0, 40.0));

        ItemMenuItem item;
        item.id = c.id;
        // Calls the meter's menu callback directly, as a selection in the menu would.
        vu.itemMenuItemSelected(menu, item);
        EXPECT_EQ(delegate.resets, c.resets) << c.id;
        EXPECT_EQ(delegate.orders, c.orders) << c.id;
        // The clip indicator goes out just for the reset entry; the order entries leave it lit.
        EXPECT_EQ(vu.isClipped(0), c.id != 0) << c.id;
        EXPECT_FALSE(vu.isOrderMenuOpen()) << c.id;
        EXPECT_FALSE(listensGlobally()) << c.id;
        expectRect(vu.frame(), vu.closedFrame(), "closed after " + std::to_string(c.id));
    }
}

TEST_F(VUMouseTest, ARightClickOpensTheMenuInsideItsArea)
{
    // Copied before the click, because opening the menu widens the meter's frame.
    const Rect2D closed = vu.frame();
    ASSERT_TRUE(rightClickAt(80.0, 30.0));
    EXPECT_TRUE(listensGlobally());

    // Near the right edge the list moves left so that it ends at the area's edge.
    const auto& list = vu.menuRect();
    EXPECT_GE(list.width, 50.0);
    // Starting at 80, a list at least 50 wide would reach 130 or more and pass the area's edge at
    // 117.
    EXPECT_DOUBLE_EQ(list.x + list.width, 117.0);
    EXPECT_DOUBLE_EQ(list.y, 30.0);
    EXPECT_DOUBLE_EQ(list.height, 3 * 18.0);
    expectRect(menu.unscaledFrame(), list, "menu");
    // The meter grows so that the list lies within its frame, by the list's width plus the click
    // position. A list 50 wide would give 130 against the closed 91; the position and height stay
    // the same.
    expectRect(vu.frame(), {closed.x, closed.y, std::max(list.width + 80.0, closed.width), closed.height},
               "meter with the menu");

    // A press on the list is the menu's; a press elsewhere closes it and clears nothing.
    vu.setLevels({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    vu.mouseDown(bv::test::mouseAt(list.x + 5.0, list.y + 5.0));
    EXPECT_TRUE(vu.isOrderMenuOpen());
    auto elsewhere = bv::test::mouseAt(-200.0, 50.0, false);
    // Marks the press as one delivered by the global listener, which is how the meter learns of
    // presses outside its frame.
    elsewhere.fromGlobalListener = true;
    vu.mouseDown(elsewhere);
    EXPECT_FALSE(vu.isOrderMenuOpen());
    EXPECT_FALSE(listensGlobally());
    expectRect(vu.frame(), closed, "closed");
    // The same press on a closed meter's bars would reset it; here it is used up by closing the
    // menu.
    EXPECT_TRUE(vu.isClipped(0));
    EXPECT_EQ(delegate.resets, 0);
}

TEST_F(VUMouseTest, ARightClickOutsideTheMeterClosesTheMenu)
{
    ASSERT_TRUE(rightClickAt(10.0, 10.0));
    // Just left of the meter, so this right press may close the open menu but must not open it
    // again.
    auto outside = bv::test::mouseAt(-5.0, 10.0, false);
    outside.button = 1;
    outside.fromGlobalListener = true;
    vu.rightMouseDown(outside);
    EXPECT_FALSE(vu.isOrderMenuOpen());
    EXPECT_FALSE(listensGlobally());
}

TEST_F(VUMouseTest, AMenuTheOwnerDismissedLeavesNoListenerBehind)
{
    const Rect2D closed = vu.frame();
    ASSERT_TRUE(rightClickAt(10.0, 10.0));
    // The owner rebuilds the menu while it is open.
    menu.clear();
    EXPECT_FALSE(vu.isOrderMenuOpen());
    auto elsewhere = bv::test::mouseAt(-200.0, 50.0, false);
    elsewhere.fromGlobalListener = true;
    vu.mouseDown(elsewhere);
    EXPECT_FALSE(listensGlobally());
    expectRect(vu.frame(), closed, "closed");
    EXPECT_EQ(delegate.resets, 0);
}

TEST_F(VUMouseTest, ZoomingClosesTheMenu)
{
    ASSERT_TRUE(rightClickAt(10.0, 10.0));
    vu.setScale(2.0);
    EXPECT_FALSE(vu.isOrderMenuOpen());
    EXPECT_FALSE(listensGlobally());
    // This is the closed frame doubled, with nothing left of the width added for the list.
    expectRect(vu.frame(), {1342.0, 260.0, 182.0, 504.0}, "meter at zoom 2");
}
} // namespace
} // namespace v_u_tests
