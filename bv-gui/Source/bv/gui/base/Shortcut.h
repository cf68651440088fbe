#pragma once

#include "bv/gui/base/CommandId.h"
#include "bv/gui/base/ViewKeyEvent.h"

#include <cstdint>
#include <string>

namespace bv::gui::base
{
// One binding of a key with modifiers to a command. An alternate binding matches keys like any
// other but is passed over when the binding of a command is looked up, so menus show the primary one.
class Shortcut
{
public:
    Shortcut() = default;
    Shortcut(std::int64_t keyCodeValue, CommandId id, bool shiftDown = false, bool commandDown = false,
             bool ctrlDown = false, bool altDown = false, bool isAlternateBinding = false)
        : shift(shiftDown), command(commandDown), ctrl(ctrlDown), alt(altDown), alternate(isAlternateBinding),
          keyCode(keyCodeValue), commandIdentifier(id)
    {
    }

    // Key code, command, alt, shift and ctrl all equal; the alternate flag plays no part.
    bool matches(const ViewKeyEvent& event) const;
    bool differs(const ViewKeyEvent& event) const { return !matches(event); }

    CommandId commandId() const { return commandIdentifier; }
    void setCommandId(CommandId id) { commandIdentifier = id; }
    bool isAlternate() const { return alternate; }

    // The modifier words ("Ctrl + ", "Shift + ", "Alt + ") followed by the key's name, as menus show it.
    std::string description() const;

    bool shift = false;
    bool command = false;
    bool ctrl = false;
    bool alt = false;
    bool alternate = false;
    std::int64_t keyCode = 0;

private:
    CommandId commandIdentifier = 0;
};
} // namespace bv::gui::base
