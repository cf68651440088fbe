/*
 * Turns a drag on the corner into zoom requests. A press records the pointer, the editor's pixel
 * size and the zoom, and each drag event is measured against that record, so errors do not add up
 * while the window changes size. Resizing itself is left to the delegate.
 */
#include "bv/plugin/gui/ResizeCorner.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/plugin/gui/ResizeDelegate.h"

#include <algorithm>

namespace bv::plugin::gui
{
ResizeCorner::ResizeCorner(const std::string& productName, double editorWidth, double editorHeight)
    : baseWidth(editorWidth), baseHeight(editorHeight)
{
    setDrawsBackground(false);
    repaint();
    iconView.setTooltip("Resize,,Click and drag to resize " + productName + "'s GUI");
    // The picture does not take the presses itself: they reach the corner as its parent.
    addSubview(&iconView);
    iconView.setDrawsBackground(false);
    iconView.setImage(bv::gui::base::pictures::resizeCorner);
    iconView.setCursor(bv::gui::base::CursorKind::ResizeCorner);
}

ResizeCorner::~ResizeCorner()
{
    // The icon is a member and is destroyed before the base class, so it has to leave the subviews
    // first.
    removeSubview(&iconView);
}

void ResizeCorner::setZoomRange(double maximumZoom, double minimumZoom)
{
    maxZoom = maximumZoom;
    minZoom = minimumZoom;
}

void ResizeCorner::setHelpText(const std::string& text)
{
    iconView.setTooltip(text);
}

void ResizeCorner::mouseDown(const bv::gui::base::ViewMouseEvent& event)
{
    const double s = scale();
    dragStart = {event.screenX, event.screenY};
    startSize = {baseWidth * s, baseHeight * s};
    startZoom = s;
}

void ResizeCorner::mouseDragged(const bv::gui::base::ViewMouseEvent& event)
{
    // An editor without a size cannot be scaled by a drag.
    if (!(startSize.x > 0.0) || !(startSize.y > 0.0))
        return;
    const double rx = (event.screenX - dragStart.x + startSize.x) / startSize.x;
    const double ry = (event.screenY - dragStart.y + startSize.y) / startSize.y;
    // An 800 by 600 editor dragged by 80 and 30 pixels gives ratios 1.1 and 1.05, so a start zoom
    // of 1 becomes 1.05.
    double zoom = startZoom * std::min(rx, ry);
    zoom = std::min(zoom, maxZoom);
    zoom = std::max(minZoom, zoom);
    if (delegate != nullptr)
        delegate->resizeToZoom(zoom);
}

void ResizeCorner::applyScale(double factor)
{
    setFrame(unscaledFrame() * factor);
    iconView.setFrame({0.0, 0.0, frame().width, frame().height});
}
} // namespace bv::plugin::gui
