/*
 * Turns mouse events on a draggable handle into press, click and release reports for its delegate,
 * and converts between its frame and the inner rectangle inside its radius. A normal press ends at
 * mouse up. An alt click or a double click outside a press has no release of its own to wait for,
 * so a one-shot timer ends its gesture, and a further click before then joins the same gesture.
 */
#include "bv/plugin/gui/selector/SelectorHandle.h"

#include "bv/gui/base/CursorKind.h"
#include "bv/gui/time/EarlyTick.h"
#include "bv/plugin/gui/selector/SelectorHandleDelegate.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::gui::selector
{
using ::bv::core::ui::Point2D;
using ::bv::core::ui::Rect2D;
using ::bv::gui::base::ViewMouseEvent;

SelectorHandle::SelectorHandle(double radius, gsl::not_null<SelectorHandleDelegate*> handleDelegate)
    : handleRadius(radius), delegate(handleDelegate.get()), gestureEndTimer(this)
{
    setCursor(::bv::gui::base::CursorKind::PointingHand);
    setDrawsBackground(false);
}

SelectorHandle::~SelectorHandle()
{
    // May call the delegate, so the delegate must outlive the handle.
    endGesture();
}

// --- Geometry

Rect2D SelectorHandle::innerRect() const
{
    // With radius 5, a frame at x 10 and 30 wide gives an inner x of 15 and width 20; a frame
    // narrower than the diameter gives width 0.
    const Rect2D& own = frame();
    return {own.x + handleRadius, own.y + handleRadius, std::max(own.width - 2.0 * handleRadius, 0.0),
            std::max(own.height - 2.0 * handleRadius, 0.0)};
}

void SelectorHandle::setInnerOrigin(const Point2D& point)
{
    const Rect2D& own = frame();
    setFrame({point.x - handleRadius, point.y - handleRadius, own.width, own.height});
}

void SelectorHandle::setInnerSize(double size)
{
    const Rect2D& own = frame();
    const double side = 2.0 * handleRadius + size;
    setFrame({own.x, own.y, side, side});
}

void SelectorHandle::setScale(double newScale)
{
    const double previous = scale();
    // Written as a negated comparison so that NaN is refused too.
    if (!(newScale > 0.0) || !std::isfinite(newScale) || newScale == previous)
        return;
    const double change = newScale / previous;
    // Taken before the base call, which replaces the frame. From scale 1 to 1.5, a side of 10
    // becomes 15 and a radius of 5 becomes 7.5.
    const Rect2D scaled = frame() * change;
    handleRadius *= change;
    // The handle has no unscaled frame of its own (the pad places it), so the toolkit's layout from
    // it is replaced at once by the scaled frame.
    BaseView::setScale(newScale);
    setFrame(scaled);
}

// --- Gestures

void SelectorHandle::continueOrStartGesture(const ViewMouseEvent& event)
{
    // A running timer means the last gesture is still open, so it is carried on without a second
    // press report.
    if (gestureEndTimer.isRunning())
        gestureEndTimer.stop();
    else
        delegate->selectorHandlePressed(*this, {event.x, event.y});
}

void SelectorHandle::startGestureEndTimer()
{
    gestureEndDue = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<float>(gestureEndSeconds));
    gestureEndTimer.startOnce(gestureEndSeconds);
}

void SelectorHandle::endGesture()
{
    // Read before the timer and flag are cleared; a second call then finds nothing open and
    // reports no release.
    const bool open = pressed || gestureEndTimer.isRunning();
    gestureEndTimer.stop();
    pressed = false;
    if (open)
        delegate->selectorHandleReleased(*this);
}

void SelectorHandle::timerCallback(::bv::gui::time::Timer* timer)
{
    // While waitsOnUntil returns true the gesture stays open.
    if (timer != &gestureEndTimer || ::bv::gui::time::waitsOnUntil(gestureEndTimer, gestureEndDue))
        return;
    delegate->selectorHandleReleased(*this);
}

// --- Mouse

void SelectorHandle::mouseDown(const ViewMouseEvent& event)
{
    if (pressed)
        return;
    // pressed stays false here, so the mouse up that follows is ignored and the timer sends the
    // release.
    if (event.alt)
    {
        continueOrStartGesture(event);
        delegate->selectorHandleAltClicked(*this);
        startGestureEndTimer();
        return;
    }
    pressed = true;
    continueOrStartGesture(event);
}

void SelectorHandle::mouseUp(const ViewMouseEvent&)
{
    if (!pressed)
        return;
    pressed = false;
    delegate->selectorHandleReleased(*this);
}

void SelectorHandle::mouseDoubleClick(const ViewMouseEvent& event)
{
    // Inside a press the double click belongs to the press's gesture, which its release ends.
    if (pressed)
    {
        delegate->selectorHandleDoubleClicked(*this);
        return;
    }
    // The press report must precede the double click, and the timer starts last to close the
    // gesture.
    continueOrStartGesture(event);
    delegate->selectorHandleDoubleClicked(*this);
    startGestureEndTimer();
}

void SelectorHandle::mouseEntered(const ViewMouseEvent&)
{
    delegate->selectorHandleEntered(*this);
}

void SelectorHandle::mouseExited(const ViewMouseEvent&)
{
    delegate->selectorHandleExited(*this);
}
} // namespace bv::plugin::gui::selector
