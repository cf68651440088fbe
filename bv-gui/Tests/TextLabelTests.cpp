/*
 * Exercises TextLabel from the outside: repainting only on change, truncation, dragging, passing
 * mouse events on, scaling and drawing. Mouse handlers are called directly, in the order press,
 * drag, release, with positions in the label's own coordinates. Small recording classes stand at
 * the label's edges, as subclass, delegate or parent, and keep what reaches them for comparison.
 * Drawing goes into an image snapshot, which is judged by where its ink lies and how bright it is.
 */
#include "GuiSnapshot.h"

#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/controls/TextLabel.h"
#include "bv/gui/controls/TextLabelDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text_label_tests
{

namespace
{
using bv::gui::base::ViewMouseEvent;
using bv::gui::controls::TextLabel;

// Counts repaint requests before passing them on. This works only while the setters reach the
// virtual repaint().
class CountingLabel : public TextLabel
{
public:
    void repaint() override
    {
        ++repaints;
        TextLabel::repaint();
    }
    int repaints = 0;
};

ViewMouseEvent at(double x, double y, bool command = false)
{
    ViewMouseEvent event;
    event.x = x;
    event.y = y;
    event.command = command;
    return event;
}

TEST(TextLabel, StartsWithItsDefaults)
{
    const TextLabel label;
    EXPECT_TRUE(label.enabled);
    EXPECT_TRUE(label.dragEnabled);
    EXPECT_FALSE(label.wrap);
    EXPECT_FALSE(label.truncatesText);
    EXPECT_EQ(label.font().getSize(), 12.0);
    EXPECT_EQ(label.font().getType(), 6);
    EXPECT_EQ(label.color(), (bv::core::ui::Color{0.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(label.horizontalAlignment(), 0);
    EXPECT_EQ(label.verticalAlignment(), 1);
    // The cast is needed because cursor() cannot be called on a const label.
    EXPECT_EQ(const_cast<TextLabel&>(label).cursor(), bv::gui::base::CursorKind::Arrow);
}

TEST(TextLabel, EqualTextsAndColoursChangeNothing)
{
    CountingLabel label;
    // The count after this first call is the baseline, so repaints made earlier do not matter.
    label.setText("Gain");
    const int afterFirst = label.repaints;
    label.setText("Gain");
    EXPECT_EQ(label.repaints, afterFirst);
    // The new text has the same length as the old one, so comparing lengths alone would miss the
    // change.
    label.setText("Gair");
    EXPECT_EQ(label.repaints, afterFirst + 1);

    label.setColor({1.0, 0.0, 0.0, 1.0});
    // Setting the colour also derives the disabled one: same red, with the alpha halved from 1.0
    // to 0.5.
    EXPECT_EQ(label.disabledColor(), (bv::core::ui::Color{1.0, 0.0, 0.0, 0.5}));
    const int afterColour = label.repaints;
    label.setColor({1.0, 0.0, 0.0, 1.0});
    EXPECT_EQ(label.repaints, afterColour);
}

// The narrowest whole-unit width at which the text's last visible index is the given one.
double widthForVisibleIndex(const std::string& text, const bv::core::ui::Font& font, int index)
{
    // The search moves up in quarter units and stops at the first hit. If nothing below 400
    // matches, it records a failure and returns 0, so the calling test goes on.
    for (double width = 0.0; width < 400.0; width += 0.25)
        if (bv::gui::base::GraphicsContext::lastVisibleIndex(text, font, {0.0, 0.0, width, 20.0}) == index)
            return width;
    ADD_FAILURE() << "no width gives the visible index " << index;
    return 0.0;
}

struct TruncationCase
{
    const char* text;
    int visibleIndex;
    const char* shown;
};

TEST(TextLabel, ATruncatedTextShowsItsVisibleStartAndThreeDots)
{
    // When the text is cut, the characters kept number the visible index minus 2. Index 6 means
    // seven characters fit; four stay and the dots take the place of three. At index 2 or below
    // only the dots are left, and at 9, the last index, nothing is cut. The last row has six
    // characters of two bytes each: index 4 keeps two whole characters, so counting is by
    // character and not by byte.
    const std::vector<TruncationCase> cases{
        {"abcdefghij", 6, "abcd..."},
        {"abcdefghij", 8, "abcdef..."},
        {"abcdefghij", 9, "abcdefghij"},
        {"abcdefghij", 3, "a..."},
        {"abcdefghij", 2, "..."},
        {"abcdefghij", -1, "..."},
        {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9\xc3\xa8", 4, "\xc3\xa4\xc3\xb6..."},
    };
    for (const auto& truncation : cases)
    {
        TextLabel label;
        label.truncatesText = true;
        label.setText(truncation.text);
        label.setFrame({0.0, 0.0, widthForVisibleIndex(truncation.text, label.font(), truncation.visibleIndex), 20.0});
        // The expected text holds only for this index, so the case stops here if the label's own
        // font and frame give another.
        ASSERT_EQ(label.visibleIndex(), truncation.visibleIndex) << truncation.text;
        EXPECT_EQ(label.displayedText(), truncation.shown) << truncation.text << " at " << truncation.visibleIndex;
    }

    // Without truncatesText the whole text is reported, even in a frame 10 units wide.
    TextLabel untruncated;
    untruncated.setText("abcdefghij");
    untruncated.setFrame({0.0, 0.0, 10.0, 20.0});
    EXPECT_EQ(untruncated.displayedText(), "abcdefghij");
}

// Keeps one entry in each list per call, so steps and commands stay parallel.
class StepRecorder : public bv::gui::controls::TextLabelDelegate
{
public:
    void labelDragged(TextLabel* label, float step, bool command) override
    {
        EXPECT_NE(label, nullptr);
        steps.push_back(step);
        commands.push_back(command);
    }
    std::vector<float> steps;
    std::vector<bool> commands;
};

struct DragCase
{
    const char* name;
    std::vector<std::pair<double, double>> drags;
    std::vector<float> steps;
};

// Movement right and up gathers at half a step per unit, and left and down count against it. A
// step goes out once the amount is past 1, not at 1: single units gather 0.5, 1.0, 1.5, so only
// the third drag steps. The delegate gets the whole part and the rest is discarded. In the last
// case a kept 0.5 would make the second drag 2.0 instead of 1.5.
TEST(TextLabel, DragsRightAndUpStepTheValueForTheDelegate)
{
    // Each case presses at (10, 10) and drags through the points.
    const std::vector<DragCase> cases{
        {"3 units right gather 1.5: one step of 1", {{13, 10}}, {1.0f}},
        {"1 right and 1 down cancel", {{11, 11}}, {}},
        {"1 unit at a time reaches 1 only past it", {{11, 10}, {12, 10}, {13, 10}}, {1.0f}},
        {"6 units up step 3", {{10, 4}}, {3.0f}},
        {"5 units left step -2, the fraction dropped", {{5, 10}}, {-2.0f}},
        {"the amount starts again after a step", {{13, 10}, {16, 10}}, {1.0f, 1.0f}},
    };
    for (const auto& drag : cases)
    {
        SCOPED_TRACE(drag.name);
        TextLabel label;
        StepRecorder recorder;
        label.dragDelegate = &recorder;
        label.mouseDown(at(10, 10));
        EXPECT_TRUE(label.isDragging());
        for (const auto& [x, y] : drag.drags)
            label.mouseDragged(at(x, y, true));
        EXPECT_EQ(recorder.steps, drag.steps);
        for (const bool command : recorder.commands)
            EXPECT_TRUE(command);
        label.mouseUp(at(0, 0));
        EXPECT_FALSE(label.isDragging());
    }
}

TEST(TextLabel, ADisabledOrUndraggableLabelStepsNothing)
{
    // Both labels share this recorder, so the final check covers them together.
    StepRecorder recorder;
    TextLabel disabled;
    disabled.dragDelegate = &recorder;
    disabled.enabled = false;
    disabled.mouseDown(at(10, 10));
    disabled.mouseDragged(at(30, 10));
    EXPECT_FALSE(disabled.isDragging());

    TextLabel undraggable;
    undraggable.dragDelegate = &recorder;
    undraggable.mouseDown(at(10, 10));
    ASSERT_TRUE(undraggable.isDragging());
    // Dragging is switched off after the press was accepted. The next drag event must end the drag
    // without a step, although 20 units right would otherwise gather 10.
    undraggable.dragEnabled = false;
    undraggable.mouseDragged(at(30, 10));
    EXPECT_FALSE(undraggable.isDragging());
    EXPECT_TRUE(recorder.steps.empty());
}

class ParentLog : public bv::gui::base::View
{
public:
    void mouseDown(const ViewMouseEvent& e) override { log.push_back("down " + position(e)); }
    void mouseDragged(const ViewMouseEvent& e) override { log.push_back("dragged " + position(e)); }
    void mouseUp(const ViewMouseEvent& e) override { log.push_back("up " + position(e)); }
    void mouseDoubleClick(const ViewMouseEvent& e) override { log.push_back("double " + position(e)); }

    static std::string position(const ViewMouseEvent& e)
    {
        return std::to_string(int(e.x)) + "," + std::to_string(int(e.y));
    }
    std::vector<std::string> log;
};

TEST(TextLabel, WithoutADelegateThePressDragAndReleaseGoToTheParent)
{
    ParentLog parent;
    TextLabel label;
    parent.addSubview(&label);
    label.setFrame({20.0, 30.0, 50.0, 20.0});
    // The label's origin (20, 30) is added on the way to the parent, so (1, 2) arrives as (21,
    // 32).
    label.mouseDown(at(1, 2));
    label.mouseDragged(at(3, 4));
    label.mouseUp(at(5, 6));
    bool acted = false;
    // Three entries are logged before the double click. The action sees a fourth only if the
    // parent was told first.
    label.doubleClickAction = [&] { acted = parent.log.size() == 3 + 1; };
    label.mouseDoubleClick(at(7, 8));
    EXPECT_EQ(parent.log, (std::vector<std::string>{"down 21,32", "dragged 23,34", "up 25,36", "double 27,38"}));
    EXPECT_TRUE(acted) << "the action runs after the parent has the double click";

    // A label without a parent has nowhere to pass the event, but its action still runs.
    TextLabel alone;
    int runs = 0;
    alone.doubleClickAction = [&] { ++runs; };
    alone.mouseDoubleClick(at(0, 0));
    EXPECT_EQ(runs, 1);
}

TEST(TextLabel, TheFontFollowsTheScale)
{
    TextLabel label;
    label.setUnscaledFrame({0.0, 0.0, 40.0, 10.0});
    label.setScale(2.0);
    EXPECT_EQ(label.font().getSize(), 24.0);
    EXPECT_EQ(label.frame().width, 80.0);
    // Setting the same scale again must not compound: the size stays 24 and does not become 48.
    label.setScale(2.0);
    EXPECT_EQ(label.font().getSize(), 24.0);
    label.setScale(1.0);
    EXPECT_EQ(label.font().getSize(), 12.0);
}

TEST(TextLabel, DrawsItsTextAlignedInItsColourAndNothingWhenEmptyOrHidden)
{
    TextLabel label;
    label.setText("MMMM");
    label.setFont({20.0, bv::gui::base::RobotoBvMod});
    label.setColor({1.0, 1.0, 1.0, 1.0});
    label.setFrame({0.0, 0.0, 200.0, 40.0});
    const auto left = bv::test::inkBounds(bv::test::snapshot(200, 40, [&](auto& context) { label.draw(context); }));
    ASSERT_FALSE(left.isEmpty());
    EXPECT_LT(left.getRight(), 100);

    label.setHorizontalAlignment(2);
    const auto right = bv::test::inkBounds(bv::test::snapshot(200, 40, [&](auto& context) { label.draw(context); }));
    EXPECT_GT(right.getX(), 100);
    // An unchanged ink width shows that the text was moved, not cut or resized.
    EXPECT_EQ(right.getWidth(), left.getWidth());

    label.enabled = false;
    const auto dimmed = bv::test::snapshot(200, 40, [&](auto& context) { label.draw(context); });
    // Glyph edges blend into the background, so only the brightest pixel shows the full text
    // colour. White at half opacity gives about 255 / 2, or 128.
    int brightest = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            brightest = std::max(brightest, bv::test::level(dimmed, x, y));
    EXPECT_NEAR(brightest, 128, 8) << "the disabled colour is the colour at half opacity";

    label.setHidden(true);
    EXPECT_TRUE(
        bv::test::inkBounds(bv::test::snapshot(200, 40, [&](auto& context) { label.draw(context); })).isEmpty());

    // This label has text and a visible colour but is given no frame, so size alone keeps it
    // blank.
    TextLabel empty;
    empty.setText("MMMM");
    empty.setColor({1.0, 1.0, 1.0, 1.0});
    EXPECT_TRUE(bv::test::inkBounds(bv::test::snapshot(50, 50, [&](auto& context) { empty.draw(context); })).isEmpty())
        << "a 0 x 0 label draws nothing";
}
} // namespace
} // namespace text_label_tests
