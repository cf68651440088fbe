/*
 * Keeps keyboard bindings in the order they were added and searches them from the front, from a
 * key event to a command or from a command to its binding. A matching binding whose command the
 * application cannot perform is passed over, so one key can serve several commands.
 */
#include "bv/gui/base/BaseShortcutManager.h"

#include "bv/gui/base/BaseApplication.h"

namespace bv::gui::base
{
BaseShortcutManager::~BaseShortcutManager() = default;

void BaseShortcutManager::addShortcut(const Shortcut& shortcut)
{
    table.push_back(shortcut);
}

CommandId BaseShortcutManager::commandForKeyEvent(const ViewKeyEvent& event) const
{
    const auto application = core::concurrency::Singleton::get<BaseApplication>();
    if (application == nullptr)
        return -1;
    for (const auto& shortcut : table)
        if (shortcut.matches(event) && application->canPerformCommand(shortcut.commandId()))
            return shortcut.commandId();
    return -1;
}

// The pointer leads into the table, so it holds just until the next addShortcut.
const Shortcut* BaseShortcutManager::primaryShortcut(CommandId id) const
{
    for (const auto& shortcut : table)
        if (!shortcut.isAlternate() && shortcut.commandId() == id)
            return &shortcut;
    return nullptr;
}

Shortcut BaseShortcutManager::shortcutForCommand(CommandId id) const
{
    if (const auto* shortcut = primaryShortcut(id))
        return *shortcut;
    return Shortcut(0, id);
}

std::string BaseShortcutManager::shortcutTextForCommand(CommandId id) const
{
    if (const auto* shortcut = primaryShortcut(id))
        return shortcut->description();
    return {};
}
} // namespace bv::gui::base
