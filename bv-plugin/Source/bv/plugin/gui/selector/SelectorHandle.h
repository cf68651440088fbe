#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/View.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"

#include <gsl/pointers>

#include <chrono>

namespace bv::plugin::gui::selector
{
class SelectorHandleDelegate;

// The invisible square that receives the mouse over the XY pad's dot. It draws nothing; it turns
// presses, releases, double clicks, alt-clicks and hovering into calls on its delegate, and its drags
// go on to the parent (the pad) in the parent's coordinates.
//
// The square is the dot's diameter plus radius on each side, so the dot can be grabbed a little
// outside its edge. radius and the frame are pixels and follow the scale (setScale).
//
// Gestures: a press is one gesture until its release. A double click or an alt-click opens a gesture
// that ends 100 ms later; a press within that time takes it over and ends it at its release. A handle
// destroyed during a gesture ends it.
//
// Message thread only.
class SelectorHandle : public ::bv::gui::base::View, public virtual ::bv::gui::time::TimerDelegate
{
public:
    static constexpr float gestureEndSeconds = 0.1f;

    // radius in pixels at scale 1.
    SelectorHandle(double radius, gsl::not_null<SelectorHandleDelegate*> handleDelegate);
    ~SelectorHandle() override;

    double radius() const { return handleRadius; }
    bool isPressed() const { return pressed; }
    const ::bv::gui::time::Timer& gestureTimer() const { return gestureEndTimer; }

    // The frame less radius on each side: the dot's square, in the parent's coordinates.
    ::bv::core::ui::Rect2D innerRect() const;
    // Moves the frame so that the inner square starts at the point; the size is kept.
    void setInnerOrigin(const ::bv::core::ui::Point2D& point);
    // The inner square becomes size pixels wide and high.
    void setInnerSize(double size);

    // Ends an open gesture now: a press is forgotten, a pending end is sent at once.
    void endGesture();

    // --- BaseView
    void mouseDown(const ::bv::gui::base::ViewMouseEvent& event) override;
    void mouseDoubleClick(const ::bv::gui::base::ViewMouseEvent& event) override;
    void mouseUp(const ::bv::gui::base::ViewMouseEvent& event) override;
    void mouseEntered(const ::bv::gui::base::ViewMouseEvent& event) override;
    void mouseExited(const ::bv::gui::base::ViewMouseEvent& event) override;
    // Radius and frame (origin and size) are multiplied by the change of scale.
    void setScale(double newScale) override;

    // --- TimerDelegate
    void timerCallback(::bv::gui::time::Timer* timer) override;

private:
    // Stops a pending end (the open gesture continues) or starts a gesture at the point.
    void continueOrStartGesture(const ::bv::gui::base::ViewMouseEvent& event);
    void startGestureEndTimer();

    double handleRadius;
    bool pressed = false;
    SelectorHandleDelegate* delegate;
    std::chrono::steady_clock::time_point gestureEndDue;
    ::bv::gui::time::Timer gestureEndTimer;
};
} // namespace bv::plugin::gui::selector
