#pragma once

#include "bv/core/ui/Point2D.h"

namespace bv::plugin::gui::selector
{
class SelectorHandle;

// What a SelectorHandle tells its owner (the XY pad) about the mouse. Presses and releases bracket one
// gesture each; a double click or an alt-click opens a gesture that the handle ends 100 ms later
// unless a further press takes it over. Message thread only.
class SelectorHandleDelegate
{
public:
    virtual void selectorHandleEntered(SelectorHandle& handle) = 0;
    // A gesture starts; point is where the press was, in the handle's coordinates (pixels).
    virtual void selectorHandlePressed(SelectorHandle& handle, const ::bv::core::ui::Point2D& point) = 0;
    virtual void selectorHandleAltClicked(SelectorHandle& handle) = 0;
    virtual void selectorHandleDoubleClicked(SelectorHandle& handle) = 0;
    // The gesture ends.
    virtual void selectorHandleReleased(SelectorHandle& handle) = 0;
    virtual void selectorHandleExited(SelectorHandle& handle) = 0;
    virtual ~SelectorHandleDelegate() = default;
};
} // namespace bv::plugin::gui::selector
