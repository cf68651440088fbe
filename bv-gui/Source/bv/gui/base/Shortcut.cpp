/*
 * Compares a binding's key code and four modifier flags with a key event, and spells the same
 * fields out as text for display. Neither path reads the command id.
 */
#include "bv/gui/base/Shortcut.h"

#include "bv/gui/base/KeyCodes.h"

namespace bv::gui::base
{
bool Shortcut::matches(const ViewKeyEvent& event) const
{
    // Modifiers must be equal, not merely present: a binding without shift does not match while
    // shift is held.
    return keyCode == event.keyCode && command == event.command && alt == event.alt && shift == event.shift &&
           ctrl == event.ctrl;
}

std::string Shortcut::description() const
{
    std::string text;
    // The command key is the Ctrl key on this platform, so a binding with both flags names it twice.
    if (command)
        text += "Ctrl + ";
    if (shift)
        text += "Shift + ";
    if (alt)
        text += "Alt + ";
    if (ctrl)
        text += "Ctrl + ";

    // Key code 0 yields just the modifier words with their trailing " + ", so a default binding
    // gives an empty string.
    if (keyCode == 0)
        return text;
    if (keyCode == keyCodeBackspace)
        return text + "Backspace";
    if (keyCode == keyCodeTab)
        return text + "Tab";
    if (keyCode == keyCodeReturn)
        return text + "Enter";
    if (keyCode == keyCodeSpace)
        return text + "Space";
    if (keyCode == keyCodeLeft)
        return text + "\xe2\x86\x90"; // ←
    if (keyCode == keyCodeUp)
        return text + "\xe2\x86\x91"; // ↑
    if (keyCode == keyCodeRight)
        return text + "\xe2\x86\x92"; // →
    if (keyCode == keyCodeDown)
        return text + "\xe2\x86\x93"; // ↓
    if (keyCode == keyCodeDelete)
        return text + "Delete";
    return text + keyDescription(keyCode);
}
} // namespace bv::gui::base
