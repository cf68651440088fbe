#pragma once

namespace bv::plugin::gui::selector
{
class XYPad;

// The owner of an XYPad hears of the values the user drags to and of the gesture around the drag.
// Every call passes the pad; the receiver reads the new state from it. Message thread only.
class XYPadDelegate
{
public:
    // x from left to right and y from bottom to top, each 0 to 1.
    virtual void xyValuesChanged(XYPad& pad, double x, double y) = 0;
    virtual void doubleClicked(XYPad& pad) = 0;
    virtual void altClicked(XYPad& pad) = 0;
    virtual void dragStarted(XYPad& pad) = 0;
    virtual void dragEnded(XYPad& pad) = 0;
    virtual ~XYPadDelegate() = default;
};
} // namespace bv::plugin::gui::selector
