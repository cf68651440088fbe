/*
 * Drives an XY pad directly, with no window or mouse manager, and checks where its dot lies, what
 * values it holds, what it reports and what it paints. Presses go to the pad's handle in the
 * handle's coordinates; drags go either through the handle or straight to the pad in the pad's
 * coordinates, and count only between a press on the handle and its release. The pad answers
 * through a delegate that records its calls in order. A double or alt click ends on a timer, so
 * those tests run the message loop before they look for the end.
 */
#include "WidgetTestSupport.h"

#include "bv/plugin/gui/selector/SelectorHandle.h"
#include "bv/plugin/gui/selector/XYPad.h"
#include "bv/plugin/gui/selector/XYPadDelegate.h"
#include "bv/test/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::gui::base::ViewMouseEvent;
using bv::plugin::gui::selector::XYPad;
using bv::plugin::gui::selector::XYPadDelegate;
using bv::test::mouseAt;
using Clock = std::chrono::steady_clock;

// Keeps the callbacks of different kinds in one list, so that a test can compare their order and
// not just their number.
class RecordingPadDelegate : public XYPadDelegate
{
public:
    struct Report
    {
        std::string what;
        double x;
        double y;
        // Taken from a steady clock, so that a change of the system time cannot distort a measured
        // delay.
        Clock::time_point when;
    };

    // Stores the values passed in, whereas the other callbacks read them from the pad at the
    // moment of the call.
    void xyValuesChanged(XYPad&, double x, double y) override { reports.push_back({"changed", x, y, Clock::now()}); }
    void doubleClicked(XYPad& pad) override { record("double", pad); }
    void altClicked(XYPad& pad) override { record("alt", pad); }
    void dragStarted(XYPad& pad) override { record("start", pad); }
    void dragEnded(XYPad& pad) override { record("end", pad); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& report : reports)
            result.push_back(report.what);
        return result;
    }

    std::vector<Report> reports;

private:
    void record(const char* what, XYPad& pad) { reports.push_back({what, pad.x(), pad.y(), Clock::now()}); }
};

ViewMouseEvent withAlt(ViewMouseEvent event)
{
    event.alt = true;
    return event;
}

// A 200-pixel pad: values 0 and 1 lie 8 pixels inside its edges.
struct XYPadTest : ::testing::Test
{
    RecordingPadDelegate delegate;
    // Declared after the delegate and so destroyed before it: a pad destroyed during a gesture
    // still reports the end to its delegate.
    XYPad pad{&delegate};

    void SetUp() override { pad.setUnscaledFrame({0.0, 0.0, 200.0, 200.0}); }

    // The handle's own coordinates of a point of the pad.
    Point2D inHandle(const Point2D& padPoint) const { return padPoint - pad.handle().frame().origin(); }
};

// A value v lies at 8 + 184v across, and y runs upwards: y = 0.25 gives 192 - 46 = 146. Converting
// the centre back must return the values that were set.
TEST_F(XYPadTest, ValuesPlaceTheDotWithinTheFourPercentMargin)
{
    struct Case
    {
        double x;
        double y;
        Point2D centre;
    };
    const Case cases[] = {
        {1.0, 0.0, {192.0, 192.0}},
        {0.0, 1.0, {8.0, 8.0}},
        {0.5, 0.25, {100.0, 146.0}},
    };
    for (const auto& c : cases)
    {
        pad.setX(c.x);
        pad.setY(c.y);
        EXPECT_EQ(pad.dotCentre(), c.centre) << c.x << ", " << c.y;
        // The 22-pixel handle is centred on the dot.
        EXPECT_EQ(pad.handle().frame(), (Rect2D{c.centre.x - 11.0, c.centre.y - 11.0, 22.0, 22.0}));
        const auto back = pad.pointToValues(c.centre);
        EXPECT_DOUBLE_EQ(back.x, c.x);
        EXPECT_DOUBLE_EQ(back.y, c.y);
    }
    EXPECT_TRUE(delegate.reports.empty()) << "setting values reports nothing";
}

TEST_F(XYPadTest, ADragBeyondTheEdgeStopsFourPercentInsideAndTheValuesStayAtTheirEnds)
{
    pad.setX(0.5);
    pad.setY(0.5);
    auto& handle = pad.handle();
    // The press is at the middle of the 22-pixel handle, so there is no grab offset and the dot
    // aims at the pointer itself.
    handle.mouseDown(mouseAt(11.0, 11.0));
    // Drags reach the pad through the handle, moved into the pad's coordinates.
    handle.mouseDragged(mouseAt(inHandle({-50.0, 300.0}).x, inHandle({-50.0, 300.0}).y));
    // The pointer at (-50, 300) is held to the nearest allowed point, which stands for the values
    // 0 and 0.
    EXPECT_EQ(pad.dotCentre(), (Point2D{8.0, 192.0}));
    // The handle has moved with the dot, to the origin (-3, 181), so the handle's coordinates have
    // to be worked out afresh for this drag.
    handle.mouseDragged(mouseAt(inHandle({500.0, -500.0}).x, inHandle({500.0, -500.0}).y));
    EXPECT_EQ(pad.dotCentre(), (Point2D{192.0, 8.0}));
    handle.mouseUp(mouseAt(0.0, 0.0));

    // An assertion that stops the test, because the lines below index into the reports.
    ASSERT_EQ(delegate.names(), (std::vector<std::string>{"start", "changed", "changed", "end"}));
    EXPECT_EQ(delegate.reports[1].x, 0.0);
    EXPECT_EQ(delegate.reports[1].y, 0.0);
    EXPECT_EQ(delegate.reports[2].x, 1.0);
    EXPECT_EQ(delegate.reports[2].y, 1.0);
    EXPECT_EQ(pad.x(), 1.0);
    EXPECT_EQ(pad.y(), 1.0);

    delegate.reports.clear();
    // The release has ended the drag, so the pad must ignore a move that reaches it directly.
    pad.mouseDragged(mouseAt(50.0, 50.0));
    EXPECT_TRUE(delegate.reports.empty()) << "only a drag that began on the handle moves it";
}

TEST_F(XYPadTest, AnOffCentreGrabKeepsItsOffsetAtEveryZoom)
{
    for (const double zoom : {1.0, 2.0})
    {
        RecordingPadDelegate reports;
        XYPad sample(&reports);
        sample.setUnscaledFrame({0.0, 0.0, 200.0, 200.0});
        sample.setScale(zoom);
        sample.setX(0.5);
        sample.setY(0.5);
        const double centre = 100.0 * zoom;
        ASSERT_EQ(sample.dotCentre(), (Point2D{centre, centre})) << "zoom " << zoom;
        EXPECT_EQ(sample.handle().frame().width, 22.0 * zoom);

        // 3 pixels from the handle's left edge and 4 above its bottom edge.
        const Point2D grabbed{3.0, 22.0 * zoom - 4.0};
        // The same point in the pad's coordinates, since the moves below are sent to the pad and
        // not to its handle.
        const Point2D pressed = sample.handle().frame().origin() + grabbed;
        sample.handle().mouseDown(mouseAt(grabbed.x, grabbed.y));
        // The offset leads from the pointer to the dot's centre: (8, -7) at zoom 1 and (19, -18)
        // at zoom 2. Adding it to later pointer positions keeps the dot from jumping under the
        // pointer.
        EXPECT_EQ(sample.grabOffset(), (Point2D{11.0 * zoom - 3.0, 4.0 - 11.0 * zoom})) << "zoom " << zoom;

        sample.mouseDragged(mouseAt(pressed.x, pressed.y));
        EXPECT_EQ(sample.dotCentre(), (Point2D{centre, centre})) << "no jump at the first move, zoom " << zoom;
        sample.mouseDragged(mouseAt(pressed.x + 40.0 * zoom, pressed.y - 20.0 * zoom));
        EXPECT_EQ(sample.dotCentre(), (Point2D{140.0 * zoom, 80.0 * zoom})) << "zoom " << zoom;
        sample.handle().mouseUp(mouseAt(0.0, 0.0));
        // Report 0 is the start and report 1 the first move, which is reported although the dot
        // stayed where it was.
        EXPECT_DOUBLE_EQ(reports.reports[1].x, 0.5);
        // The zoom cancels out of the values: 132 / 184 holds for a dot at 140 and for one at 280.
        EXPECT_DOUBLE_EQ(reports.reports[2].x, (140.0 - 8.0) / 184.0) << "zoom " << zoom;
        EXPECT_DOUBLE_EQ(reports.reports[2].y, 1.0 - (80.0 - 8.0) / 184.0) << "zoom " << zoom;
    }
}

TEST_F(XYPadTest, DoubleAndAltClicksAreGesturesThatEndAHundredMillisecondsLater)
{
    for (const bool alt : {false, true})
    {
        delegate.reports.clear();
        // Read before the click, so that the measured delay cannot come out shorter than the
        // timer's own.
        const auto clicked = Clock::now();
        // An alt click is recognised at the press. No release follows here, so the end can come
        // only from the timer.
        if (alt)
            pad.handle().mouseDown(withAlt(mouseAt(11.0, 11.0)));
        else
            pad.handle().mouseDoubleClick(mouseAt(11.0, 11.0));
        const std::string kind = alt ? "alt" : "double";
        EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", kind}));
        ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return delegate.reports.size() == 3; })) << kind;
        EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", kind, "end"}));
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(delegate.reports[2].when - clicked);
        EXPECT_GE(delay.count(), 100) << kind;
        EXPECT_FALSE(pad.isDragging());
    }
}

TEST_F(XYPadTest, APressWithinAHundredMillisecondsOfADoubleClickContinuesItsGesture)
{
    auto& handle = pad.handle();
    handle.mouseDoubleClick(mouseAt(11.0, 11.0));
    handle.mouseDown(mouseAt(11.0, 11.0));
    // The press takes over the open gesture and stops its timer; otherwise the gesture would end
    // while the button is still down.
    EXPECT_FALSE(handle.gestureTimer().isRunning());
    handle.mouseUp(mouseAt(11.0, 11.0));
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "double", "end"}));
    // Longer than the timer's hundred milliseconds, so a second end would have shown up by now.
    bv::test::runMessageLoop(std::chrono::milliseconds(150));
    EXPECT_EQ(delegate.reports.size(), 3u) << "the timer ended nothing more";

    // A double click inside a press belongs to the press.
    delegate.reports.clear();
    handle.mouseDown(mouseAt(11.0, 11.0));
    handle.mouseDoubleClick(mouseAt(11.0, 11.0));
    handle.mouseUp(mouseAt(11.0, 11.0));
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "double", "end"}));
    EXPECT_FALSE(handle.gestureTimer().isRunning());
}

// The inner scope destroys the pad with the button still down. Without the closing report an owner
// would be left with an open gesture.
TEST_F(XYPadTest, APadDestroyedDuringAGestureEndsIt)
{
    {
        XYPad sample(&delegate);
        sample.handle().mouseDown(mouseAt(11.0, 11.0));
    }
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "end"}));
}

TEST_F(XYPadTest, TheFrameStaysAtScaleOneAfterLayoutUntilTheScaleChanges)
{
    pad.setScale(2.0);
    pad.setUnscaledFrame({10.0, 20.0, 200.0, 200.0});
    // Layout sets the frame to the unscaled one even though the scale is already 2.
    EXPECT_EQ(pad.frame(), (Rect2D{10.0, 20.0, 200.0, 200.0}));
    // The scale is unchanged, so the frame is not recomputed; only a different scale multiplies
    // it, as 3 turns (10, 20) into (30, 60).
    pad.setScale(2.0);
    EXPECT_EQ(pad.frame(), (Rect2D{10.0, 20.0, 200.0, 200.0}));
    pad.setScale(3.0);
    EXPECT_EQ(pad.frame(), (Rect2D{30.0, 60.0, 600.0, 600.0}));
    EXPECT_EQ(pad.handle().frame().width, 66.0);
}

TEST_F(XYPadTest, TheDotIsWhiteOnTheCrossOfBlueAndOrangeLines)
{
    pad.setX(0.375);
    pad.setY(0.625);
    // The centre: 8 + 0.375 x 184 on both axes, off the background's quarter grid.
    const int c = 77;
    auto image = bv::test::snapshotOf(pad);
    EXPECT_EQ(bv::test::levelAt(image, c, c), 255);
    // Each line straddles two pixel rows or columns; its colour is what it adds to the background there.
    const auto added = [&](int x, int y, int dx, int dy, auto channel)
    {
        // The step (dx, dy) points across the line; summing two neighbouring pixels catches the
        // whole line however it is split between them.
        const int line = channel(image.getPixelAt(x, y)) + channel(image.getPixelAt(x - dx, y - dy));
        // The same sum taken six and seven pixels to the side, where the line no longer reaches.
        const int ground =
            channel(image.getPixelAt(x + 6 * dx, y + 6 * dy)) + channel(image.getPixelAt(x + 7 * dx, y + 7 * dy));
        return line - ground;
    };
    const auto red = [](juce::Colour colour) { return int(colour.getRed()); };
    const auto blue = [](juce::Colour colour) { return int(colour.getBlue()); };
    // The x line is vertical, so it is sampled in row 150, well below the dot, and crossed
    // horizontally.
    EXPECT_GT(added(c, 150, 1, 0, blue), added(c, 150, 1, 0, red) + 60) << "the x line is blue";
    EXPECT_GT(added(150, c, 0, 1, red), added(150, c, 0, 1, blue) + 40) << "the y line is orange";

    pad.setEnabled(false);
    // The earlier picture does not follow the pad, so the disabled state needs a new one.
    image = bv::test::snapshotOf(pad);
    EXPECT_LT(bv::test::levelAt(image, c, c), 200) << "a disabled pad dims its dot";
    pad.handle().mouseDown(mouseAt(11.0, 11.0));
    pad.mouseDragged(mouseAt(100.0, 100.0));
    pad.handle().mouseUp(mouseAt(11.0, 11.0));
    EXPECT_EQ(pad.x(), 0.375) << "and ignores drags";
}

TEST_F(XYPadTest, HoveringTheHandleGrowsTheDot)
{
    pad.setX(0.5);
    pad.setY(0.5);
    // The pixel (103, 104) lies 5.7 pixels from the centre: outside the 10-pixel dot, inside the 12-pixel one.
    const int before = bv::test::levelAt(bv::test::snapshotOf(pad), 103, 104);
    // The pointer enters the handle, yet it is the pad that becomes hovered and paints the larger
    // dot.
    pad.handle().mouseEntered(mouseAt(11.0, 11.0));
    EXPECT_TRUE(pad.isHovered());
    EXPECT_GT(bv::test::levelAt(bv::test::snapshotOf(pad), 103, 104), before + 100);
    pad.handle().mouseExited(mouseAt(40.0, 40.0));
    EXPECT_FALSE(pad.isHovered());
}
} // namespace
