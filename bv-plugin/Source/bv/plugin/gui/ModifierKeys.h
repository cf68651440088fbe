#pragma once

namespace bv::plugin::gui
{
// The modifier keys held when a button was released.
struct ModifierKeys
{
    bool alt = false;
    // Equals ctrl on this platform.
    bool command = false;
    bool shift = false;
    bool ctrl = false;

    bool operator==(const ModifierKeys& other) const
    {
        return alt == other.alt && command == other.command && shift == other.shift && ctrl == other.ctrl;
    }
    bool operator!=(const ModifierKeys& other) const { return !(*this == other); }
};
} // namespace bv::plugin::gui
