/*
 * Checks the strip of one note slot: where it puts the three controls lent to it, what it hides
 * and shows, and what it tells its delegate. The fixture owns the strip, the three knobs and a
 * delegate that writes each report down as a line of text. A test attaches the knobs to the strip
 * under a slot number, then moves, narrows, hides or clicks the strip and looks at the frames, the
 * toggles and the recorded lines. The last test compares pixels of two drawn strips instead.
 */
#include "../../bv-plugin/Tests/WidgetTestSupport.h"

#include "bv/plugin/gui/KnobStyles.h"
#include "bv/plugin/gui/combos/KnobWithTextField.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/velmora/gui/NoteSlot.h"
#include "bv/velmora/gui/NoteSlotDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bv::core::ui::Color;
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::plugin::gui::ImageToggle;
using bv::plugin::gui::combos::KnobWithTextField;
using bv::plugin::parameter::DisplaySegment;
using bv::plugin::parameter::ParameterDisplay;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::parameter::ParameterRange;
using bv::test::mouseAt;
using bv::velmora::gui::NoteSlot;
using bv::velmora::gui::NoteSlotDelegate;

// What the product editor would hear, one line per report.
struct RecordingSlotDelegate : NoteSlotDelegate
{
    void noteSlotRemoved(std::size_t slot) override { calls.push_back("removed " + std::to_string(slot)); }
    void noteSlotMuted(std::size_t slot, bool on) override
    {
        calls.push_back("muted " + std::to_string(slot) + (on ? " on" : " off"));
    }
    void noteSlotSoloed(std::size_t slot, bool on) override
    {
        calls.push_back("soloed " + std::to_string(slot) + (on ? " on" : " off"));
    }

    // Compared as a whole, so the order and the number of the reports count as much as their text.
    std::vector<std::string> calls;
};

// The knobs are given the addresses of these two records, so both are globals that outlive the
// knobs of each test.
const ParameterRange pitchRange{ParameterKind::Plain, 0, -24.0, 24.0, 0.0, {}, {}};
const ParameterDisplay pitchDisplay{{DisplaySegment{-24.0, 1.0, 0, "S T E P S"}}, "Pitch,,Slot pitch"};

// The editor's three strip controls of a slot: 43 x 46 units, a 29-unit knob over a 43-unit field.
class NoteSlotTest : public bv::test::WidgetManagersTest
{
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so its set-up spans the whole life
        // of the widgets.
        WidgetManagersTest::SetUp();
        for (auto& knob : knobs)
        {
            // All three knobs share the pitch range and display, since the tests look at their
            // place and visibility and not at their values.
            knob =
                std::make_unique<KnobWithTextField>(10u, &pitchRange, &pitchDisplay, &bv::plugin::gui::mixKnobStyle());
            knob->setCustomLayout({7.0, 0.0, 29.0, 29.0}, {0.0, 30.0, 43.0, 16.0});
            // No test expects this place, so a knob found under the strip later must have been put
            // there by the strip.
            knob->setUnscaledFrame({75.0, 80.0, 43.0, 46.0});
            knob->setHidden(true);
        }
        strip = std::make_unique<NoteSlot>(&delegate, Color(1.0, 0.0, 0.0, 1.0));
        strip->setUnscaledFrame({49.0, 282.0, 69.0, 233.0});
        strip->setHidden(true);
    }
    void TearDown() override
    {
        // The strip goes first because it was handed bare pointers to the knobs and must not be
        // left with pointers to destroyed ones.
        strip.reset();
        for (auto& knob : knobs)
            knob.reset();
        WidgetManagersTest::TearDown();
    }

    // Lends the knobs without giving them away: they stay with the fixture, which shows and checks
    // them after a detach too.
    void attach(std::size_t slot) { strip->attach(slot, knobs[0].get(), knobs[1].get(), knobs[2].get()); }

    static void click(ImageToggle& toggle)
    {
        toggle.mouseDown(mouseAt(3, 3));
        toggle.mouseUp(mouseAt(3, 3));
    }

    RecordingSlotDelegate delegate;
    std::unique_ptr<KnobWithTextField> knobs[3];
    std::unique_ptr<NoteSlot> strip;
};

// A control is centred in the width of the strip: (69 - 43) / 2 = 13 units from its left edge, so
// 49 + 13 = 62. The first one starts 21 units below the top, 282 + 21 = 303, and the next ones 57
// units further down each.
TEST_F(NoteSlotTest, TheControlsStandUnderTheStripWhereverItGoes)
{
    attach(3);
    EXPECT_EQ(strip->index(), 3u);
    const Point2D atFirstPlace[] = {{62.0, 303.0}, {62.0, 360.0}, {62.0, 417.0}};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(knobs[i]->unscaledFrame(), (Rect2D{atFirstPlace[i].x, atFirstPlace[i].y, 43.0, 46.0})) << i;

    // Narrow and moved to the first place of the narrow row: centred in 51 units.
    strip->setWide(false);
    // Narrow, the strip is 69 - 18 = 51 units wide and the margin is (51 - 43) / 2 = 4, so the
    // controls move to 214 + 4 = 218. Their heights do not change.
    strip->setUnscaledOrigin({214.0, 282.0});
    const double narrowY[] = {303.0, 360.0, 417.0};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(knobs[i]->unscaledFrame().origin(), (Point2D{218.0, narrowY[i]})) << i;

    // Resizing alone leaves them; placing again at the same origin puts back a control moved away.
    strip->setWide(true);
    // The first knob still has the narrow margin. Only setUnscaledOrigin places the controls, so
    // whoever changes the width has to set the origin afterwards, even to the same point; then the
    // margin is 13 again and x is 214 + 13 = 227.
    EXPECT_EQ(knobs[0]->unscaledFrame().origin(), (Point2D{218.0, 303.0}));
    knobs[1]->setUnscaledOrigin({0.0, 0.0});
    strip->setUnscaledOrigin({214.0, 282.0});
    EXPECT_EQ(knobs[1]->unscaledFrame().origin(), (Point2D{227.0, 360.0}));
}

TEST_F(NoteSlotTest, NarrowingTakesEighteenUnitsOnceAndSwapsTheToggles)
{
    strip->setScale(2.0);
    strip->setWide(false);
    EXPECT_EQ(strip->unscaledFrame(), (Rect2D{49.0, 282.0, 51.0, 233.0}));
    // The unscaled frame stays the reference, and the frame in pixels follows from it by the
    // scale: every number is doubled here.
    EXPECT_EQ(strip->frame(), (Rect2D{98.0, 564.0, 102.0, 466.0}));
    // The remove button keeps its distance to the right edge: it starts 13 units before it, at 51
    // - 13 = 38 when narrow and at 69 - 13 = 56 when wide.
    EXPECT_EQ(strip->removeImageButton().unscaledFrame(), (Rect2D{38.0, 0.0, 12.0, 11.0}));
    EXPECT_EQ(strip->removeImageButton().frame(), (Rect2D{76.0, 0.0, 24.0, 22.0}));
    EXPECT_TRUE(strip->muteToggleWide().isHidden());
    EXPECT_TRUE(strip->soloToggleWide().isHidden());
    EXPECT_FALSE(strip->muteToggleNarrow().isHidden());
    EXPECT_FALSE(strip->soloToggleNarrow().isHidden());

    // Asking for the width the strip already has changes nothing. If each call took off 18 units,
    // the strip would be 33 wide now.
    strip->setWide(false);
    EXPECT_EQ(strip->unscaledFrame().width, 51.0);
    EXPECT_EQ(strip->removeImageButton().unscaledFrame().origin(), (Point2D{38.0, 0.0}));

    strip->setWide(true);
    EXPECT_EQ(strip->unscaledFrame().width, 69.0);
    EXPECT_EQ(strip->removeImageButton().unscaledFrame().origin(), (Point2D{56.0, 0.0}));
    EXPECT_FALSE(strip->muteToggleWide().isHidden());
    EXPECT_TRUE(strip->muteToggleNarrow().isHidden());
}

TEST_F(NoteSlotTest, OnlyAnAttachedStripShowsAndItsControlsFollowIt)
{
    // Without controls the strip refuses to show, and attaching is what brings it up; no call of
    // setHidden(false) is needed after it.
    strip->setHidden(false);
    EXPECT_TRUE(strip->isHidden());
    EXPECT_FALSE(strip->isAttached());

    attach(0);
    EXPECT_TRUE(strip->isAttached());
    EXPECT_FALSE(strip->isHidden());
    for (const auto& knob : knobs)
        EXPECT_FALSE(knob->isHidden());

    strip->setHidden(true);
    for (const auto& knob : knobs)
        EXPECT_TRUE(knob->isHidden());
    strip->setHidden(false);
    for (const auto& knob : knobs)
        EXPECT_FALSE(knob->isHidden());

    // Detaching hides the strip and the controls it gives back, and forgets its pointers to them,
    // so a later setHidden(false) has no effect.
    strip->detach();
    EXPECT_FALSE(strip->isAttached());
    EXPECT_TRUE(strip->isHidden());
    for (const auto& knob : knobs)
        EXPECT_TRUE(knob->isHidden());
    EXPECT_EQ(strip->pitchControl(), nullptr);
    strip->setHidden(false);
    EXPECT_TRUE(strip->isHidden());
}

TEST_F(NoteSlotTest, AttachingClearsTheMarksLeftFromTheLastSlot)
{
    attach(1);
    strip->setMuted(true);
    strip->setSoloed(true);
    strip->detach();
    attach(2);
    EXPECT_FALSE(strip->muteToggleWide().state());
    EXPECT_FALSE(strip->muteToggleNarrow().state());
    EXPECT_FALSE(strip->soloToggleWide().state());
    EXPECT_FALSE(strip->soloToggleNarrow().state());
    // Setting the marks from outside is not reported, nor is clearing them; only clicks are. An
    // owner can therefore answer a report with setMuted without starting a loop.
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(NoteSlotTest, EachButtonReportsItsSlotAndTheOwnerSetsBothToggles)
{
    attach(5);
    strip->setWide(false);

    click(strip->muteToggleNarrow());
    click(strip->soloToggleNarrow());
    // A click changes the toggle that was hit and reports it, but leaves its twin of the other
    // width alone. The owner's setMuted brings both in line.
    EXPECT_FALSE(strip->muteToggleWide().state());
    EXPECT_FALSE(strip->soloToggleWide().state());
    strip->setMuted(true);
    EXPECT_TRUE(strip->muteToggleWide().state());
    EXPECT_TRUE(strip->muteToggleNarrow().state());
    click(strip->muteToggleNarrow());

    strip->setWide(true);
    // The narrow solo toggle was clicked on, but setSoloed was never called, so the wide one is
    // still off and this click reports on a second time.
    click(strip->soloToggleWide());
    strip->removeImageButton().mouseDown(mouseAt(3, 3));
    strip->removeImageButton().mouseUp(mouseAt(3, 3));

    const std::vector<std::string> expected{"muted 5 on", "soloed 5 on", "muted 5 off", "soloed 5 on", "removed 5"};
    EXPECT_EQ(delegate.calls, expected);
}

// The colour bar is what a red strip draws over the same strip with a clear colour.
TEST_F(NoteSlotTest, TheColourBarSitsBelowTheTogglesWithRoundedCorners)
{
    // Declared before the strip that points to it, so it is destroyed after it.
    RecordingSlotDelegate otherDelegate;
    NoteSlot clear(&otherDelegate, Color(0.0, 0.0, 0.0, 0.0));
    clear.setUnscaledFrame({49.0, 282.0, 69.0, 233.0});
    attach(0);
    strip->setScale(2.0);
    clear.setScale(2.0);
    const auto red = bv::test::snapshotOf(*strip);
    const auto background = bv::test::snapshotOf(clear);
    // 69 x 233 units at a scale of 2. The pixel positions below hold only for this size.
    ASSERT_EQ(red.getWidth(), 138);
    ASSERT_EQ(red.getHeight(), 466);

    // How much of the pixel the bar covers, from the red channel: 0 outside, 1 inside.
    const auto coverage = [&](int x, int y)
    {
        const double under = background.getPixelAt(x, y).getRed();
        const double over = red.getPixelAt(x, y).getRed();
        // Solves over = under + c * (255 - under) for c: with 55 under and 155 over, c is 100 /
        // 200 = 0.5. A background already at full red leaves nothing to measure and would divide
        // by zero, so it counts as 0.
        return under >= 255.0 ? 0.0 : (over - under) / (255.0 - under);
    };

    // The bar fills (18, 442, 102, 4) pixels.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{20, 442}, {60, 442}, {60, 445}, {117, 445}, {19, 443}})
        EXPECT_NEAR(coverage(x, y), 1.0, 0.02) << x << ", " << y;
    // The columns run from 18 to 119 and the rows from 442 to 445, so the first four points lie
    // one pixel outside each edge.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{17, 443}, {120, 443}, {60, 441}, {60, 446}, {60, 200}})
        EXPECT_NEAR(coverage(x, y), 0.0, 0.02) << x << ", " << y;
    // A corner of radius 2 covers about a third of the corner pixel (a radius of 1 would take 0.79).
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{18, 442}, {119, 442}, {18, 445}, {119, 445}})
    {
        // Wide limits around a third, since the exact share depends on how edges are smoothed;
        // both a square corner and a radius of 1 still fall outside them.
        EXPECT_GT(coverage(x, y), 0.15) << x << ", " << y;
        EXPECT_LT(coverage(x, y), 0.6) << x << ", " << y;
    }
}
} // namespace
