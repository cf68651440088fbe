#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/selector/SelectorHandle.h"
#include "bv/plugin/gui/selector/SelectorHandleDelegate.h"

#include <gsl/pointers>

namespace bv::plugin::gui::selector
{
class XYPadDelegate;

// A square two-dimensional control: a white dot on a dark square, dragged by the user. The dot's
// place gives two values, x from left to right and y from bottom to top, each 0 to 1, within a margin
// of 4 % of the width on every side. Blue and orange lines through the dot mark the two values.
//
// The pad draws the dot; the mouse is received by a SelectorHandle centred on it, whose drags reach
// the pad. Only a drag that starts on the handle moves it, and the point grabbed keeps its offset from
// the dot's centre. The pad reports value changes and gesture boundaries to its delegate.
//
// Message thread only.
class XYPad : public ::bv::gui::base::View, public SelectorHandleDelegate
{
public:
    // Pixels at scale 1: the handle reaches this far beyond the dot's edge on each side.
    static constexpr double handleRadius = 6.0;
    // The dot's diameter in units.
    static constexpr double dotSize = 10.0;
    // Of the width, on each side: where the values 0 and 1 lie.
    static constexpr double marginFraction = 0.04;

    struct Values
    {
        double x = 0.0;
        double y = 0.0;
    };

    explicit XYPad(gsl::not_null<XYPadDelegate*> padDelegate);
    ~XYPad() override;

    // Held to 0..1; a value that is no number is ignored. No delegate call.
    void setX(double value);
    void setY(double value);
    double x() const { return xValue; }
    double y() const { return yValue; }

    // The mapping between values and the pad's pixels; points outside the margin give 0 or 1.
    ::bv::core::ui::Point2D valuesToPoint(double xValue, double yValue) const;
    Values pointToValues(const ::bv::core::ui::Point2D& point) const;
    // Centres the handle on the point of the current values.
    void placeHandle();

    // While disabled drags are ignored and the dot is drawn half transparent.
    void setEnabled(bool isEnabled);
    bool isEnabled() const { return enabled; }
    bool isHovered() const { return hovered; }
    bool isDragging() const { return dragging; }
    // From the pointer to the dot's centre, fixed at the press (pixels).
    ::bv::core::ui::Point2D grabOffset() const { return grab; }
    const SelectorHandle& handle() const { return selectorHandle; }
    SelectorHandle& handle() { return selectorHandle; }
    // The dot's centre in the pad's pixels.
    ::bv::core::ui::Point2D dotCentre() const;

    // Ends an open gesture now (a press or a pending double click or alt-click).
    void endGesture();

    // --- BaseView
    void draw(::bv::gui::base::GraphicsContext& context) override;
    void mouseDragged(const ::bv::gui::base::ViewMouseEvent& event) override;
    // Stores the frame and lays it out at scale 1, as every view does; setScale applies the zoom.
    void setUnscaledFrame(const ::bv::core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    // --- SelectorHandleDelegate
    void selectorHandleEntered(SelectorHandle& handle) override;
    void selectorHandlePressed(SelectorHandle& handle, const ::bv::core::ui::Point2D& point) override;
    void selectorHandleAltClicked(SelectorHandle& handle) override;
    void selectorHandleDoubleClicked(SelectorHandle& handle) override;
    void selectorHandleReleased(SelectorHandle& handle) override;
    void selectorHandleExited(SelectorHandle& handle) override;

private:
    // From the handle's frame origin to its centre (pixels).
    double handleCentreOffset() const;
    double margin() const;

    XYPadDelegate* delegate;
    ::bv::gui::base::Image background;
    SelectorHandle selectorHandle;
    bool hovered = false;
    bool dragging = false;
    ::bv::core::ui::Point2D grab;
    double xValue = 0.0;
    double yValue = 0.0;
    bool enabled = true;
};
} // namespace bv::plugin::gui::selector
