/*
 * Drives a Knob with hand-made mouse and wheel events and checks the position it reaches, the
 * order of its delegate reports and the pixels it paints. Events go straight into the knob's
 * handlers; a recording delegate logs what comes back, and tests clear that log between phases. A
 * gesture is a start and an end report around the changes: a drag ends at its release, wheel steps
 * and clicks end through a timer, which is why some tests run the message loop. The drawing tests
 * paint into an image and probe single points.
 */
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/Knob.h"
#include "bv/plugin/gui/KnobDelegate.h"
#include "bv/plugin/gui/KnobStyles.h"
#include "bv/test/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace knob_tests
{

namespace
{
using bv::gui::base::View;
using bv::gui::base::ViewMouseEvent;
using bv::plugin::gui::Knob;
using bv::plugin::gui::KnobDelegate;
using bv::plugin::gui::KnobStyle;
using Clock = std::chrono::steady_clock;

constexpr double pi = 3.141592653589793;

// Every report with the position the knob had then, and when it came.
class RecordingKnobDelegate : public KnobDelegate
{
public:
    // Position and time are stored as they were at the report, because the knob moves on and tests
    // look at the entries later.
    struct Report
    {
        std::string what;
        double position;
        Clock::time_point when;
    };

    void knobValueChanged(Knob& knob) override { record("changed", knob); }
    void knobDoubleClicked(Knob& knob) override { record("double", knob); }
    void knobAltClicked(Knob& knob) override { record("alt", knob); }
    void knobGestureStarted(Knob& knob) override { record("start", knob); }
    void knobGestureEnded(Knob& knob) override { record("end", knob); }

    // Drops positions and times, so a test can compare the order of reports with a plain list of
    // words.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& report : reports)
            result.push_back(report.what);
        return result;
    }

    // Public so that tests can clear it between phases and read single entries by index.
    std::vector<Report> reports;

private:
    void record(const char* what, Knob& knob) { reports.push_back({what, knob.position(), Clock::now()}); }
};

// A parent that counts the wheel events handed up to it.
class WheelCountingView : public View
{
public:
    // Does not call the base class, so a wheel event stops here after being counted.
    void scrollWheel(const ViewMouseEvent& event) override { wheels.push_back(event); }
    std::vector<ViewMouseEvent> wheels;
};

// Local and screen coordinates are equal here. Tests that care which pair the knob reads change
// one of them afterwards.
ViewMouseEvent at(double screenX, double screenY)
{
    ViewMouseEvent event;
    event.x = screenX;
    event.y = screenY;
    event.screenX = screenX;
    event.screenY = screenY;
    event.clickCount = 1;
    event.inside = true;
    return event;
}

ViewMouseEvent withShift(ViewMouseEvent event)
{
    event.shift = true;
    return event;
}

// The vertical step comes first because most callers need only that one.
ViewMouseEvent wheel(double deltaY, double deltaX = 0.0)
{
    ViewMouseEvent event = at(10.0, 10.0);
    event.wheelDeltaX = deltaX;
    event.wheelDeltaY = deltaY;
    return event;
}

// Works on a copy of the voice style, so the shared record stays as it is. The kind is a plain
// integer to allow values beyond the named ones, such as 7.
KnobStyle styleOfKind(std::int32_t kind)
{
    KnobStyle style = bv::plugin::gui::voiceKnobStyle();
    style.kind = kind;
    return style;
}

// The member order matters: members are destroyed in reverse, so the knob goes first and can still
// report the end of an open gesture to the delegate.
struct KnobFixture : ::testing::Test
{
    RecordingKnobDelegate delegate;
    KnobStyle style = styleOfKind(KnobStyle::clamped);
    std::unique_ptr<Knob> knob;

    // Some tests also call this by hand to get a fresh knob on the same delegate after destroying
    // the first. A new knob stands at 0.5, which several tests rely on.
    void SetUp() override
    {
        knob = std::make_unique<Knob>(&style, &delegate);
        knob->setUnscaledFrame({0.0, 0.0, 84.0, 84.0});
    }

    // A press at (100, 100), one move by (dx, dy) and the release.
    void drag(double dx, double dy, bool shift = false)
    {
        // Shift is put on the press, the move and the release alike, as if the key were held
        // throughout.
        const auto modifiers = [&](ViewMouseEvent event) { return shift ? withShift(event) : event; };
        knob->mouseDown(modifiers(at(100.0, 100.0)));
        knob->mouseDragged(modifiers(at(100.0 + dx, 100.0 + dy)));
        knob->mouseUp(modifiers(at(100.0 + dx, 100.0 + dy)));
    }
};

TEST_F(KnobFixture, DragsAreClampedOrWrappedByKind)
{
    struct Case
    {
        std::int32_t kind;
        double from;
        double dx;
        double expected;
    };
    // With 200 px for the whole range, 300 px from 0.5 aims at 2.0: clamped stops at 1.0, while
    // the unnamed kind 7 has no limit and keeps 2.0. Wrapping turns 0.5 + 0.7 = 1.2 into 0.2 and
    // 0.5 - 0.8 = -0.3 into 0.7. Exactly 1.0 stays 1.0 and does not fold to 0.0.
    const Case cases[] = {
        {KnobStyle::clamped, 0.5, 300.0, 1.0},  {KnobStyle::clamped, 0.5, -300.0, 0.0},
        {KnobStyle::wrapping, 0.5, 140.0, 0.2}, {KnobStyle::wrapping, 0.5, -160.0, 0.7},
        {KnobStyle::wrapping, 0.5, 100.0, 1.0}, {7, 0.5, 300.0, 2.0},
    };
    for (const auto& c : cases)
    {
        style = styleOfKind(c.kind);
        // A knob of its own per row, built after the style has its new kind, so no row inherits a
        // position or gesture.
        Knob sample(&style, &delegate);
        sample.setValue(c.from);
        sample.mouseDown(at(100.0, 100.0));
        sample.mouseDragged(at(100.0 + c.dx, 100.0));
        EXPECT_NEAR(sample.position(), c.expected, 1e-12) << "kind " << c.kind << ", " << c.dx << " px";
        sample.mouseUp(at(100.0 + c.dx, 100.0));
    }
}

TEST_F(KnobFixture, TwoHundredPixelsCoverTheRangeAndFourThousandWithShift)
{
    knob->setValue(0.0);
    drag(200.0, 0.0);
    EXPECT_EQ(knob->position(), 1.0);

    knob->setValue(0.0);
    // Screen y grows downwards, so -100 is a move up: 100 / 200 = 0.5.
    drag(0.0, -100.0);
    EXPECT_DOUBLE_EQ(knob->position(), 0.5) << "moving up increases the value";

    knob->setValue(0.0);
    // Shift makes the drag twenty times finer: 2000 / 4000 = 0.5. The second drag continues from
    // there and reaches 1.0.
    drag(2000.0, 0.0, true);
    EXPECT_DOUBLE_EQ(knob->position(), 0.5);
    drag(2000.0, 0.0, true);
    EXPECT_DOUBLE_EQ(knob->position(), 1.0);
}

TEST_F(KnobFixture, DiagonalDragsAddTheirComponents)
{
    knob->setValue(0.5);
    // The distance is dx - dy: right and up both count as positive, so (1, -1) gives 2 px, or
    // 0.01.
    drag(1.0, -1.0);
    EXPECT_DOUBLE_EQ(knob->position(), 0.5 + 2.0 / 200.0);

    delegate.reports.clear();
    // Here dx - dy is 0. The press and release still make a gesture, but no change is reported
    // between them.
    drag(7.0, 7.0);
    EXPECT_DOUBLE_EQ(knob->position(), 0.5 + 2.0 / 200.0);
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "end"})) << "no movement, no change";
}

TEST_F(KnobFixture, ADragIsOneGestureAndShowsThePressedBodyWhileItRuns)
{
    // The gesture starts with the press itself, before any movement.
    knob->mouseDown(at(100.0, 100.0));
    EXPECT_TRUE(knob->isDragging());
    EXPECT_TRUE(knob->showsPressedImage());
    knob->mouseDragged(at(110.0, 100.0));
    knob->mouseDragged(at(120.0, 100.0));
    knob->mouseUp(at(120.0, 100.0));
    EXPECT_FALSE(knob->isDragging());
    EXPECT_FALSE(knob->showsPressedImage());
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "changed", "changed", "end"}));
    // Entry 2 is the second change: 20 px from the press at 0.5 gives 0.5 + 20 / 200 = 0.6.
    EXPECT_DOUBLE_EQ(delegate.reports[2].position, 0.6);

    delegate.reports.clear();
    knob->mouseUp(at(120.0, 100.0));
    knob->mouseDragged(at(150.0, 100.0));
    EXPECT_TRUE(delegate.reports.empty()) << "release and move without a press do nothing";
}

TEST_F(KnobFixture, CtrlClicksBelongToTheEditorUnlessShiftMakesThemFineDrags)
{
    ViewMouseEvent press = at(100.0, 100.0);
    // Both flags are set, so the result does not depend on which of the two the knob looks at.
    press.ctrl = press.command = true;
    knob->mouseDown(press);
    EXPECT_FALSE(knob->isDragging());
    EXPECT_TRUE(delegate.reports.empty());

    press.shift = true;
    // Sends no report, so the log is still empty when the fine drag starts.
    knob->setValue(0.0);
    knob->mouseDown(press);
    ViewMouseEvent moved = press;
    // Only the screen coordinate moves while x stays, so the drag distance has to come from screen
    // coordinates: 400 / 4000 = 0.1.
    moved.screenX += 400.0;
    knob->mouseDragged(moved);
    knob->mouseUp(moved);
    EXPECT_DOUBLE_EQ(knob->position(), 0.1);
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "changed", "end"}));
}

TEST_F(KnobFixture, SetValueNeverReportsAndHoldsTheKind)
{
    knob->setValue(0.25);
    knob->setValue(0.25);
    // Covers three cases in a row: a new value, the same value again, and one beyond the range,
    // which the clamped kind holds at 1.0.
    knob->setValue(3.0);
    EXPECT_EQ(knob->position(), 1.0);
    EXPECT_TRUE(delegate.reports.empty());
}

TEST_F(KnobFixture, WheelNotchesFiftyMillisecondsApartAreOneGesture)
{
    WheelCountingView container;
    // The knob stays owned by the fixture. The container is local and dies first, so the knob is
    // detached again at the end of the test.
    container.addSubview(knob.get());

    std::vector<Clock::time_point> notches;
    for (int i = 0; i < 3; ++i)
    {
        // The pause is shorter than the 100 ms after which a wheel gesture ends, so each notch
        // must restart the timer for the three to stay together.
        if (i > 0)
            bv::test::runMessageLoop(std::chrono::milliseconds(50));
        // Taken before the event is sent, so the delay measured from it cannot come out shorter
        // than the real one.
        notches.push_back(Clock::now());
        knob->scrollWheel(wheel(0.5));
    }
    // The end report comes from a timer and arrives only while the message loop runs. The short
    // extra run afterwards gives a surplus report the chance to show up.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return delegate.reports.size() == 5; }));
    bv::test::runMessageLoop(std::chrono::milliseconds(30));

    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "changed", "changed", "changed", "end"}));
    // A vertical delta of 0.5 moves the knob by 0.05, so three notches from the initial 0.5 reach
    // 0.65.
    EXPECT_NEAR(delegate.reports[3].position, 0.5 + 3 * 0.05, 1e-12);
    const auto endDelay =
        std::chrono::duration_cast<std::chrono::milliseconds>(delegate.reports[4].when - notches.back());
    EXPECT_GE(endDelay.count(), 100);
    EXPECT_EQ(container.wheels.size(), 3u) << "every wheel event also reaches the parent";
    container.removeSubview(knob.get());
}

TEST_F(KnobFixture, WheelStepsAndTheirExceptions)
{
    WheelCountingView container;
    container.addSubview(knob.get());

    // With shift a delta of 1.0 moves by 0.005, where a plain one would move by 0.1.
    knob->scrollWheel(withShift(wheel(1.0)));
    EXPECT_DOUBLE_EQ(knob->position(), 0.5 + 1.0 / 200.0);

    delegate.reports.clear();
    // The vertical part is zero, so the knob does not move, and no second start appears because
    // the gesture of the step before is still open.
    knob->scrollWheel(wheel(0.0, 0.7));
    EXPECT_TRUE(delegate.reports.empty()) << "a horizontal step prolongs the open gesture";
    EXPECT_TRUE(knob->gestureTimer().isRunning());

    // Closes the wheel gesture by hand so that the press below opens its own. The log is cleared
    // after it, or the end report would stand before the expected start.
    knob->endGesture();
    delegate.reports.clear();
    knob->mouseDown(at(100.0, 100.0));
    knob->scrollWheel(wheel(1.0));
    EXPECT_DOUBLE_EQ(knob->position(), 0.5 + 1.0 / 200.0) << "no wheel steps during a drag";
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start"}));
    // The parent got all three events, including the horizontal one and the one ignored during the
    // drag.
    EXPECT_EQ(container.wheels.size(), 3u);
    knob->mouseUp(at(100.0, 100.0));
    container.removeSubview(knob.get());
}

TEST_F(KnobFixture, DoubleAndAltClicksAreTimedGesturesThatADragTakesOver)
{
    knob->mouseDoubleClick(at(100.0, 100.0));
    EXPECT_TRUE(knob->gestureTimer().isRunning());
    ViewMouseEvent alt = at(100.0, 100.0);
    alt.alt = true;
    knob->mouseDown(alt);
    EXPECT_FALSE(knob->isDragging()) << "an alt-click is no drag";
    // The alt-click falls into the gesture opened by the double click, so there is no second
    // start.
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "double", "alt"}));

    // A press while the gesture is pending takes it over and ends it at its release.
    knob->mouseDown(at(100.0, 100.0));
    EXPECT_FALSE(knob->gestureTimer().isRunning());
    knob->mouseUp(at(100.0, 100.0));
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "double", "alt", "end"}));
    // Longer than the 100 ms of the timer: had the press left it armed, a second end would make
    // five reports.
    bv::test::runMessageLoop(std::chrono::milliseconds(150));
    EXPECT_EQ(delegate.reports.size(), 4u);
}

TEST_F(KnobFixture, ADoubleClickDuringADragStaysInTheDragsGesture)
{
    knob->mouseDown(at(100.0, 100.0));
    knob->mouseDoubleClick(at(100.0, 100.0));
    knob->mouseUp(at(100.0, 100.0));
    // The double click neither opens a gesture nor starts the timer, because the drag already
    // holds one open; the release ends it.
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "double", "end"}));
    EXPECT_FALSE(knob->gestureTimer().isRunning());
}

TEST_F(KnobFixture, AKnobDestroyedDuringAGestureEndsIt)
{
    knob->mouseDown(at(100.0, 100.0));
    knob.reset();
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "end"}));

    delegate.reports.clear();
    // Builds a new knob at 0.5, so the wheel step has room to move and reports a change.
    SetUp();
    knob->scrollWheel(wheel(1.0));
    knob.reset();
    EXPECT_EQ(delegate.names(), (std::vector<std::string>{"start", "changed", "end"}));
    // The destructor has already ended the gesture. Waiting past the timer's delay shows that it
    // does not fire again for the destroyed knob.
    bv::test::runMessageLoop(std::chrono::milliseconds(150));
    EXPECT_EQ(delegate.reports.size(), 3u);

    delegate.reports.clear();
    SetUp();
    knob.reset();
    EXPECT_TRUE(delegate.reports.empty()) << "no gesture, nothing to end";
}

TEST_F(KnobFixture, TheSweepPlacesThePointer)
{
    // 0.72 of a turn, centred on the top: 129.6 degrees either side.
    const double travel = 129.6 * pi / 180.0;
    EXPECT_NEAR(knob->startAngle(), -travel, 1e-12);
    EXPECT_NEAR(knob->endAngle(), travel, 1e-12);

    // Measures the angle from where the apex really lies, clockwise from the top: the arguments of
    // atan2 are x and then upward y, so straight up is 0 and the right side is positive.
    const auto apexAngle = [&]
    {
        // The drawing spans the width less one pixel: 84 gives a centre of 41.5, and 168 at zoom 2
        // gives 83.5.
        const double centre = (knob->frame().width - 1.0) / 2.0;
        const auto apex = knob->pointerApex();
        return std::atan2(apex.x - centre, centre - apex.y);
    };
    for (const double scale : {1.0, 2.0})
    {
        knob->setScale(scale);
        knob->setValue(0.0);
        EXPECT_NEAR(apexAngle(), -travel, 1e-5) << "zoom " << scale;
        knob->setValue(1.0);
        EXPECT_NEAR(apexAngle(), travel, 1e-5) << "zoom " << scale;
        knob->setValue(0.5);
        EXPECT_NEAR(apexAngle(), 0.0, 1e-5) << "zoom " << scale;
        // Straight up, pointerTop units below the top edge.
        EXPECT_NEAR(knob->pointerApex().y, style.pointerTop * scale, 1e-4) << "zoom " << scale;
    }
}

// The knob as its component paints it, on black.
juce::Image snapshotOf(Knob& knob)
{
    // Painting goes straight into an image, so the knob needs no window. The component has the
    // scaled size, and the image takes it over.
    auto* component = knob.pimpl();
    juce::Image image(juce::Image::RGB, component->getWidth(), component->getHeight(), true);
    juce::Graphics graphics(image);
    component->paintEntireComponent(graphics, true);
    return image;
}

// The palette's blue (pointer, value arc) against the greys of body and track.
bool isBlue(juce::Colour colour)
{
    // The margin over red is what separates the colours: (70, 147, 224) passes with 224 against
    // 150, while a grey such as (60, 60, 60) has no margin. The green highlight (154, 248, 91)
    // fails as well.
    return colour.getBlue() > 150 && colour.getBlue() > colour.getRed() + 80;
}

// Looks at the 3 by 3 pixels around the point, as the calculated position is rounded to whole
// pixels and edges are smoothed.
bool blueNear(const juce::Image& image, double x, double y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isBlue(image.getPixelAt(int(std::lround(x)) + dx, int(std::lround(y)) + dy)))
                return true;
    return false;
}

TEST(KnobDrawing, TheFiveStylesPointAtTheirPositionsAtEveryZoom)
{
    RecordingKnobDelegate delegate;
    struct Case
    {
        const char* name;
        const KnobStyle& style;
        double size;
    };
    const Case cases[] = {
        {"output", bv::plugin::gui::outputKnobStyle(), 80.0},
        {"mix", bv::plugin::gui::mixKnobStyle(), 40.0},
        {"detune", bv::plugin::gui::detuneKnobStyle(), 150.0},
        {"voice count", bv::plugin::gui::voiceCountKnobStyle(), 50.0},
        {"voice", bv::plugin::gui::voiceKnobStyle(), 40.0},
    };
    for (const auto& c : cases)
        for (const double zoom : {1.0, 2.0})
            for (const double position : {0.0, 0.5, 1.0})
            {
                // Declared inside the loops, so it is destroyed before the delegate it reports to.
                Knob knob(&c.style, &delegate);
                knob.setUnscaledFrame({0.0, 0.0, c.size, c.size});
                knob.setScale(zoom);
                knob.setValue(position);
                const auto image = snapshotOf(knob);

                // The pointer's centroid: pointerTop below the top at angle 0, turned by the angle.
                const double sweep = c.style.sweep;
                // The sweep is centred on the top: for 0.72 and position 0 this is 0.14 - 0.5 =
                // -0.36 of a turn, or -129.6 degrees; position 0.5 gives 0.
                const double angle = (sweep * position + (1.0 - sweep) / 2.0 - 0.5) * 2.0 * pi;
                const double centre = (c.size * zoom - 1.0) / 2.0;
                const double side = c.style.pointerSize * zoom;
                // The pointer is an equilateral triangle with its apex outwards, so its height is
                // side * sqrt(0.75) and the centroid lies two thirds of that below the apex. For
                // the output style at zoom 1 that is 39.5 - 13.5 - 2.31 = 23.69 px from the
                // centre.
                const double distance = centre - zoom * c.style.pointerTop - side * std::sqrt(0.75) * 2.0 / 3.0;
                const auto where = [&](double a)
                { return std::make_pair(centre + distance * std::sin(a), centre - distance * std::cos(a)); };
                const auto [x, y] = where(angle);
                EXPECT_TRUE(blueNear(image, x, y)) << c.name << " at " << position << ", zoom " << zoom;
                // Blue at the right place alone would not prove that the pointer turned, so the
                // mirrored place must be free of it. At 0.5 both places are the same point.
                if (position != 0.5)
                {
                    const auto [mirrorX, mirrorY] = where(-angle);
                    EXPECT_FALSE(blueNear(image, mirrorX, mirrorY))
                        << c.name << " at " << position << ", zoom " << zoom;
                }
            }
}

TEST(KnobDrawing, ThePointerTakesThePaletteColourOfItsState)
{
    RecordingKnobDelegate delegate;
    const auto& style = bv::plugin::gui::outputKnobStyle();
    struct Case
    {
        bool enabled;
        bool highlighted;
        juce::Colour inner;
    };
    // Inner fills: blue, green highlight, near-black when disabled.
    const Case cases[] = {{true, false, juce::Colour(70, 147, 224)},
                          {true, true, juce::Colour(154, 248, 91)},
                          {false, false, juce::Colour(15, 15, 17)}};
    for (const auto& c : cases)
    {
        Knob knob(&style, &delegate);
        knob.setUnscaledFrame({0.0, 0.0, 80.0, 80.0});
        // At zoom 4 the pointer's side is 16 px, so the probed pixel lies well inside the inner
        // fill and away from the outline.
        knob.setScale(4.0);
        knob.setEnabled(c.enabled);
        knob.setHighlighted(c.highlighted);
        const auto image = snapshotOf(knob);
        // At 0.5 the pointer stands straight up; its centroid lies on the vertical centre line.
        const double centre = (320.0 - 1.0) / 2.0;
        // Apex plus two thirds of the triangle's height: 54 + 9.24 = 63.24, so row 63 is probed.
        const double y = 4.0 * style.pointerTop + 4.0 * style.pointerSize * std::sqrt(0.75) * 2.0 / 3.0;
        const auto pixel = image.getPixelAt(int(std::lround(centre)), int(std::lround(y)));
        // The tolerance of 12 levels per channel leaves room for blending but still keeps the
        // three expected colours apart.
        EXPECT_NEAR(pixel.getRed(), c.inner.getRed(), 12) << c.enabled << c.highlighted;
        EXPECT_NEAR(pixel.getGreen(), c.inner.getGreen(), 12) << c.enabled << c.highlighted;
        EXPECT_NEAR(pixel.getBlue(), c.inner.getBlue(), 12) << c.enabled << c.highlighted;
    }
}

TEST(KnobDrawing, TheValueArcRunsFromTheStartToThePosition)
{
    // The output style's arcs stand out beyond its body: probe them at 3 and 9 o'clock.
    RecordingKnobDelegate delegate;
    for (const double zoom : {1.0, 2.0})
    {
        Knob knob(&bv::plugin::gui::outputKnobStyle(), &delegate);
        knob.setUnscaledFrame({0.0, 0.0, 80.0, 80.0});
        knob.setScale(zoom);
        const double centre = (80.0 * zoom - 1.0) / 2.0;
        // The middle of the stroke lies half its width of 5 inside the edge. At zoom 1 the radius
        // is 37 around the centre 39.5, so columns 2 and 76 are probed.
        const double radius = (80.0 * zoom - 1.0 - 5.0 * zoom) / 2.0;
        struct Case
        {
            double position;
            bool left;
            bool right;
        };
        // The arc starts at -129.6 degrees, and the probes lie at -90 and +90. At 0.5 it ends at
        // the top and has passed only the left one; at 1.0 it has passed both.
        for (const auto& c : {Case{0.0, false, false}, Case{0.5, true, false}, Case{1.0, true, true}})
        {
            knob.setValue(c.position);
            const auto image = snapshotOf(knob);
            EXPECT_EQ(isBlue(image.getPixelAt(int(centre - radius), int(centre))), c.left)
                << c.position << ", zoom " << zoom;
            EXPECT_EQ(isBlue(image.getPixelAt(int(centre + radius), int(centre))), c.right)
                << c.position << ", zoom " << zoom;
        }
    }
}

TEST_F(KnobFixture, TheDetuneSweepIsSixTenthsOfATurn)
{
    // Changes the style of a finished knob, so the angles must follow without building it anew:
    // 0.6 of a turn is 216 degrees, 108 or 0.6 pi on either side.
    knob->setStyle(&bv::plugin::gui::detuneKnobStyle());
    EXPECT_NEAR(knob->startAngle(), -0.6 * pi, 1e-12);
    EXPECT_NEAR(knob->endAngle(), 0.6 * pi, 1e-12);
}
} // namespace
} // namespace knob_tests
