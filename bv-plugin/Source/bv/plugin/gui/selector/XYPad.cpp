/*
 * Turns drags on the pad into two values and draws the dot, its cross lines and the background.
 * The handle's frame holds the dot's place: the setters and the layout derive that frame from the
 * values, a drag sets it from the pointer and derives the values from it, and drawing reads it
 * back. A press fixes the grab offset before the first movement uses it.
 */
#include "bv/plugin/gui/selector/XYPad.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/plugin/gui/selector/XYPadDelegate.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::gui::selector
{
using ::bv::core::ui::Color;
using ::bv::core::ui::Point2D;
using ::bv::core::ui::Rect2D;
using ::bv::gui::base::GraphicsContext;
using ::bv::gui::base::ViewMouseEvent;

namespace
{
// Units: the padding around the dot inside the handle, on each side.
constexpr double handlePadding = XYPad::dotSize / 2.0;
// Units: how far the cross lines stop short of the pad's edges.
constexpr double lineInset = 2.0;
const Color xLineColour{0.0, 165.0 / 255.0, 242.0 / 255.0, 0.5};
const Color yLineColour{230.0 / 255.0, 158.0 / 255.0, 64.0 / 255.0, 0.5};
constexpr double disabledDotAlpha = 0.5;

float f(double value)
{
    return static_cast<float>(value);
}
} // namespace

// At scale 1 the handle is 2 * 6 + 10 = 22 pixels wide and high. It stays at the pad's origin
// until placeHandle first runs.
XYPad::XYPad(gsl::not_null<XYPadDelegate*> padDelegate)
    : delegate(padDelegate.get()), selectorHandle(handleRadius, this)
{
    setDrawsBackground(false);
    background = ::bv::gui::base::Image::fromEmbedded(::bv::gui::base::pictures::xyPadBackground);
    const double side = 2.0 * handleRadius + dotSize;
    selectorHandle.setFrame({0.0, 0.0, side, side});
    addSubview(&selectorHandle);
}

XYPad::~XYPad()
{
    // Ended here, while the pad is still whole: the release comes back through
    // selectorHandleReleased and goes on to dragEnded, so the delegate must still be alive too.
    endGesture();
}

// --- Values

void XYPad::setX(double value)
{
    // std::clamp would pass a NaN through, and the handle's frame would take it on.
    if (!std::isfinite(value))
        return;
    xValue = std::clamp(value, 0.0, 1.0);
    placeHandle();
    repaint();
}

void XYPad::setY(double value)
{
    if (!std::isfinite(value))
        return;
    yValue = std::clamp(value, 0.0, 1.0);
    placeHandle();
    repaint();
}

double XYPad::margin() const
{
    return marginFraction * frame().width;
}

// y is turned over because pixels grow downwards. On a pad 100 wide the margin is 4 and the span
// 92, so the values (0.25, 0.75) give the point (27, 27).
Point2D XYPad::valuesToPoint(double xAt, double yAt) const
{
    const double m = margin();
    const double span = frame().width - 2.0 * m;
    return {m + xAt * span, m + (1.0 - yAt) * span};
}

XYPad::Values XYPad::pointToValues(const Point2D& point) const
{
    const double m = margin();
    const double span = frame().width - 2.0 * m;
    // Without a positive span there is nothing to divide by; both values are then 0.
    if (!(span > 0.0))
        return {};
    return {std::clamp((point.x - m) / span, 0.0, 1.0), std::clamp(1.0 - (point.y - m) / span, 0.0, 1.0)};
}

double XYPad::handleCentreOffset() const
{
    // The padding is in units and needs the scale, while the handle's radius is already scaled.
    // Scale 1 gives 5 + 6 = 11, scale 2 gives 10 + 12 = 22.
    return handlePadding * scale() + selectorHandle.radius();
}

void XYPad::placeHandle()
{
    const Point2D centre = valuesToPoint(xValue, yValue);
    const double offset = handleCentreOffset();
    const Rect2D& current = selectorHandle.frame();
    selectorHandle.setFrame({centre.x - offset, centre.y - offset, current.width, current.height});
}

Point2D XYPad::dotCentre() const
{
    return selectorHandle.innerRect().centre();
}

void XYPad::setEnabled(bool isEnabled)
{
    enabled = isEnabled;
    repaint();
}

void XYPad::endGesture()
{
    selectorHandle.endGesture();
}

// --- Layout

void XYPad::setUnscaledFrame(const Rect2D& newFrame)
{
    BaseView::setUnscaledFrame(newFrame);
    // Margin and span follow the width, so the handle is placed again once the base has the new
    // frame.
    placeHandle();
}

void XYPad::setScale(double newScale)
{
    BaseView::setScale(newScale);
    selectorHandle.setScale(newScale);
}

// --- Drawing

void XYPad::draw(GraphicsContext& context)
{
    const double s = scale();
    const double w = frame().width;
    const double h = frame().height;
    context.setOpacity(1.0f);
    context.drawImage(background, {0.0, 0.0, w, h},
                      {0.0, 0.0, double(background.width()), double(background.height())});

    const Point2D centre = dotCentre();
    context.setColor(xLineColour);
    context.drawLine(f(centre.x), f(lineInset * s), f(centre.x), f(h - lineInset * s), 1.0f);
    context.setColor(yLineColour);
    context.drawLine(f(lineInset * s), f(centre.y), f(w - lineInset * s), f(centre.y), 1.0f);

    // A hovered dot grows by one unit on each side.
    const double diameter = selectorHandle.innerRect().width + (hovered ? 2.0 * s : 0.0);
    context.setColor(Color(1.0, 1.0, 1.0, enabled ? 1.0 : disabledDotAlpha));
    context.fillEllipse({centre.x - diameter / 2.0, centre.y - diameter / 2.0, diameter, diameter});
}

// --- Mouse

void XYPad::mouseDragged(const ViewMouseEvent& event)
{
    if (!dragging || !enabled)
        return;
    const double m = margin();
    const double w = frame().width;
    Point2D centre{event.x + grab.x, event.y + grab.y};
    // std::clamp needs its lower limit not to exceed the upper one, hence std::max. Both axes use
    // the width because the pad is square.
    centre.x = std::clamp(centre.x, m, std::max(m, w - m));
    centre.y = std::clamp(centre.y, m, std::max(m, w - m));
    const double offset = handleCentreOffset();
    const Rect2D& current = selectorHandle.frame();
    selectorHandle.setFrame({centre.x - offset, centre.y - offset, current.width, current.height});
    const Values values = pointToValues(centre);
    xValue = values.x;
    yValue = values.y;
    // Comes after the handle and both values are updated, so the receiver can read the new state
    // from the pad.
    delegate->xyValuesChanged(*this, xValue, yValue);
    repaint();
}

void XYPad::selectorHandleEntered(SelectorHandle&)
{
    hovered = true;
    repaint();
}

void XYPad::selectorHandleExited(SelectorHandle&)
{
    hovered = false;
    repaint();
}

void XYPad::selectorHandlePressed(SelectorHandle&, const Point2D& point)
{
    dragging = true;
    const double offset = handleCentreOffset();
    // Keeps the dot from jumping to the pointer. At scale 1 a press at (14, 9) in the handle gives
    // (-3, 2), and a pointer at (50, 50) then puts the centre at (47, 52).
    grab = {offset - point.x, offset - point.y};
    delegate->dragStarted(*this);
    repaint();
}

void XYPad::selectorHandleReleased(SelectorHandle&)
{
    dragging = false;
    delegate->dragEnded(*this);
    repaint();
}

void XYPad::selectorHandleDoubleClicked(SelectorHandle&)
{
    delegate->doubleClicked(*this);
}

void XYPad::selectorHandleAltClicked(SelectorHandle&)
{
    delegate->altClicked(*this);
}
} // namespace bv::plugin::gui::selector
