#pragma once

namespace bv::plugin::gui
{
// The owner of the resize corner, which resizes the window to the zoom asked for. Message thread.
class ResizeDelegate
{
public:
    virtual void resizeToZoom(double zoom) = 0;
    virtual ~ResizeDelegate() = default;
};
} // namespace bv::plugin::gui
