#pragma once

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/CommandId.h"
#include "bv/gui/base/Shortcut.h"
#include "bv/gui/base/ViewKeyEvent.h"

#include <string>
#include <vector>

namespace bv::gui::base
{
// The optional per-process table of keyboard shortcuts. In every lookup the first matching entry
// wins. Message thread only.
class BaseShortcutManager : public core::concurrency::Singleton
{
public:
    ~BaseShortcutManager() override;

    // Appends a binding; earlier bindings take precedence.
    void addShortcut(const Shortcut& shortcut);
    const std::vector<Shortcut>& shortcuts() const { return table; }

    // The command of the first binding that matches the event and that the registered application
    // can perform; -1 when there is none (or no application is registered).
    CommandId commandForKeyEvent(const ViewKeyEvent& event) const;
    // The first primary binding of the command; without one, a binding of key code 0 and no modifiers.
    Shortcut shortcutForCommand(CommandId id) const;
    // The description of the first primary binding of the command; empty without one.
    std::string shortcutTextForCommand(CommandId id) const;

private:
    const Shortcut* primaryShortcut(CommandId id) const;

    std::vector<Shortcut> table;
};
} // namespace bv::gui::base
