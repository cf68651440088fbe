#pragma once

#include <cstdint>

namespace bv::gui::base
{
// What every view mouse operation receives. The position is in the receiving view's coordinates and
// is moved as the event is handed from view to view; the screen position never changes.
struct ViewMouseEvent
{
    double x = 0.0;
    double y = 0.0;
    double screenX = 0.0;
    double screenY = 0.0;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    // Equals ctrl on this platform.
    bool command = false;
    // 1 for a single click, 2 for a double click, and so on.
    std::int64_t clickCount = 0;
    // The position lies within the receiving view.
    bool inside = false;
    double wheelDeltaX = 0.0;
    double wheelDeltaY = 0.0;
    // 0 while the left button is down, 1 otherwise.
    std::int64_t button = 0;
    // Set on the copies that global listeners receive.
    bool fromGlobalListener = false;
};
} // namespace bv::gui::base
