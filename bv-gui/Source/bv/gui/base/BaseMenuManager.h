#pragma once

#include "bv/core/concurrency/AbstractObserver.h"
#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/config/Menu.h"
#include "bv/gui/config/MenuItem.h"
#include "bv/gui/config/MenuItemState.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace juce
{
class MenuBarModel;
class PopupMenu;
} // namespace juce

namespace bv::gui::base
{
// Keeps the application's top-level menus, builds each menu from its item tree with the live state
// the application gives every item, shows them through a framework menu bar model and hands a chosen
// entry back to the application as a command. Optional: callers look it up in the registry and do
// nothing without one.
//
// Threads: the message thread, except handleNotification and menuItemsChanged, which any thread may
// call; they only raise the framework's asynchronous-update flag, and the bar refreshes later on the
// message thread.
class BaseMenuManager : public core::concurrency::Singleton, public core::concurrency::AbstractObserver
{
public:
    // The framework menu-bar model; owned by the manager.
    class MenuBarBridge;

    BaseMenuManager();
    ~BaseMenuManager() override;

    // --- The overridable operations, in their fixed order
    virtual void menuNotification();
    virtual bool menuQuery();
    // A subclass adds the entries of a custom item's submenu.
    virtual void populateMenu(config::Menu& menu, const config::MenuItem& item);
    // The menu the item opens, with hidden entries left out and separator runs collapsed.
    virtual config::Menu buildMenu(const config::MenuItem& item);
    // The application's answer; the defaults (shown, enabled, not checked) without an application.
    virtual config::MenuItemState itemState(const config::MenuItem& item);
    // A hook for a subclass to rebuild its menus; the toolkit never calls it.
    virtual void refreshMenus();

    void handleNotification(const core::concurrency::Notification& notification) override;
    // Asks the framework menu bar to fetch its menus again, later.
    void menuItemsChanged();

    // Entry 0 is the application's own menu, which the bar does not show; the bar shows entries 1 on.
    void setMenus(std::vector<config::MenuItem> topLevelMenus) { menus = std::move(topLevelMenus); }
    const std::vector<config::MenuItem>& topLevelMenus() const { return menus; }
    // The argument handed to the application with the command when it is chosen in the bar.
    void setCommandArgument(std::int64_t command, std::uint64_t argument) { commandArguments[command] = argument; }
    std::uint64_t commandArgument(std::int64_t command) const;

    // For a framework menu-bar component.
    juce::MenuBarModel& menuBarModel();

private:
    std::unique_ptr<MenuBarBridge> bridge;
    std::vector<config::MenuItem> menus;
    std::unordered_map<std::int64_t, std::uint64_t> commandArguments;
};

// The built menu as a framework popup menu: hidden entries skipped, submenus converted recursively,
// item ids the low 32 bits of the command plus 1, shortcut texts from the shortcut table.
juce::PopupMenu toFrameworkMenu(const config::Menu& menu);
} // namespace bv::gui::base
