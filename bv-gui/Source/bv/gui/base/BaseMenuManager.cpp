/*
 * Turns trees of menu items into framework menus and turns a chosen entry back into a command.
 * When the bar asks for a menu, the bridge picks the stored item, buildMenu copies its children
 * with the application's live state, and toFrameworkMenu converts the result. A choice comes back
 * as an item id, from which the command is recovered and sent to the application with its stored
 * argument. The application and the other managers are looked up at each use; without one, the
 * step is skipped or a default is used.
 */
#include "bv/gui/base/BaseMenuManager.h"

#include "bv/gui/base/BaseApplication.h"
#include "bv/gui/base/BaseShortcutManager.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bv::gui::base
{
using config::Menu;
using config::MenuItem;
using config::MenuItemState;
using core::concurrency::Singleton;

namespace
{
juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

Shortcut shortcutFor(std::uint64_t command)
{
    const auto id = static_cast<CommandId>(command);
    if (const auto shortcuts = Singleton::get<BaseShortcutManager>())
        return shortcuts->shortcutForCommand(id);
    // Key code 0 is also what the shortcut table answers for a command without a primary binding.
    return Shortcut(0, id);
}

std::string shortcutTextFor(std::uint64_t command)
{
    if (const auto shortcuts = Singleton::get<BaseShortcutManager>())
        return shortcuts->shortcutTextForCommand(static_cast<CommandId>(command));
    return {};
}

// The framework reserves item id 0, and ids are 32-bit: the low half of the command, shifted by one
// and wrapped in unsigned arithmetic.
int frameworkItemId(std::uint64_t command)
{
    return static_cast<int>(static_cast<std::uint32_t>(command) + 1u);
}

// Undoes the shift and sign-extends the low 32 bits: id 42 gives command 41, id -4 gives command
// -5. A command has to fit in a signed 32-bit number to survive the round trip.
CommandId commandOfItemId(int itemId)
{
    return static_cast<CommandId>(static_cast<std::int32_t>(static_cast<std::uint32_t>(itemId) - 1u));
}
} // namespace

class BaseMenuManager::MenuBarBridge : public juce::MenuBarModel
{
public:
    explicit MenuBarBridge(BaseMenuManager& owner) : manager(owner) {}

    juce::StringArray getMenuBarNames() override
    {
        juce::StringArray names;
        if (manager.menus.size() < 2)
            return names;
        for (std::size_t index = 1; index < manager.menus.size(); ++index)
            names.add(fromUtf8(manager.menus[index].title));
        return names;
    }

    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String&) override
    {
        // The bar's index 0 is stored entry 1. The sum is made in 64 bits, so the largest int
        // cannot overflow.
        const auto entry = static_cast<std::int64_t>(topLevelMenuIndex) + 1;
        if (topLevelMenuIndex < 0 || entry >= static_cast<std::int64_t>(manager.menus.size()))
            return {};
        return toFrameworkMenu(manager.buildMenu(manager.menus[static_cast<std::size_t>(entry)]));
    }

    void menuItemSelected(int menuItemID, int) override
    {
        const CommandId command = commandOfItemId(menuItemID);
        // The key is the command as recovered from the id; without a stored argument the
        // application gets 0.
        const std::uint64_t argument = manager.commandArgument(command);
        if (const auto application = Singleton::get<BaseApplication>())
            application->performCommand(command, 0, argument);
        // The command may have changed what the menus show, so the bar is asked to fetch them
        // again.
        menuItemsChanged();
        if (const auto mouse = Singleton::get<MouseManager>())
            mouse->focusChanged(juce::Component::getCurrentlyFocusedComponent());
    }

    void menuBarActivated(bool isActive) override
    {
        if (!isActive)
            return;
        // The framework's focus goes first, then the toolkit's key window, so neither side still
        // holds the keyboard.
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
        // No toolkit window stays key while the bar has the keyboard.
        if (const auto keyboard = Singleton::get<KeyboardManager>())
            keyboard->clearKeyWindow();
        if (const auto mouse = Singleton::get<MouseManager>())
            mouse->notifyAllListenersOutside();
    }

    // The command list of a framework command manager changed: the application is told, as the
    // menus it shows may change with it.
    void applicationCommandListChanged() override
    {
        juce::MenuBarModel::applicationCommandListChanged();
        manager.menuNotification();
    }

private:
    BaseMenuManager& manager;
};

// The bridge's constructor just stores the reference and reads no member that is not built yet.
BaseMenuManager::BaseMenuManager() : bridge(std::make_unique<MenuBarBridge>(*this)) {}

BaseMenuManager::~BaseMenuManager()
{
    commandArguments.clear();
    menus.clear();
    // The bridge refers back to the manager, so it ends while the manager still exists.
    bridge.reset();
}

void BaseMenuManager::menuNotification()
{
    if (const auto application = Singleton::get<BaseApplication>())
        application->menuNotification();
}

bool BaseMenuManager::menuQuery()
{
    const auto application = Singleton::get<BaseApplication>();
    return application != nullptr && application->menuQuery();
}

void BaseMenuManager::populateMenu(Menu&, const MenuItem&) {}

Menu BaseMenuManager::buildMenu(const MenuItem& item)
{
    Menu result(item.title);
    // True right after an entry was added. It makes separator, A, separator, separator, B come out
    // as A, separator, B.
    bool lastAddedItem = false;
    const std::int64_t count = item.childCount();
    for (std::int64_t index = 0; index < count; ++index)
    {
        MenuItem entry = item.childAt(index);
        // The "(empty)" placeholder is no entry of the application's: it keeps its own state, so
        // that it stays disabled whatever the application answers for entries in general.
        const bool isPlaceholder = item.children.empty();
        if (!entry.separator && !isPlaceholder)
        {
            // The state goes onto the copy, so the stored tree keeps its own values.
            entry.applyState(itemState(entry));
            // Skipping leaves lastAddedItem as it was, so the separators on both sides of a hidden
            // entry still collapse into one.
            if (entry.hidden)
                continue;
        }
        entry.shortcut = shortcutFor(entry.command);

        if (entry.separator)
        {
            // Separators at the start and runs of them collapse; one at the end stays.
            if (lastAddedItem)
                result.addSeparator();
            lastAddedItem = false;
            continue;
        }

        // An entry without children is added as a plain item even when it is custom; populateMenu
        // is not asked for it here.
        if (entry.childCount() < 1)
        {
            result.add(entry);
        }
        else
        {
            Menu submenu(entry.title);
            if (entry.custom)
                populateMenu(submenu, entry);
            else
                submenu = buildMenu(entry);
            result.addSubmenu(std::move(submenu), entry.title, entry.enabled);
        }
        lastAddedItem = true;
    }

    // Runs after the tree's own entries, so the subclass finds them already in the menu.
    if (item.custom)
        populateMenu(result, item);
    return result;
}

MenuItemState BaseMenuManager::itemState(const MenuItem& item)
{
    if (const auto application = Singleton::get<BaseApplication>())
        return application->menuItemState(item);
    return {};
}

void BaseMenuManager::refreshMenus() {}

void BaseMenuManager::handleNotification(const core::concurrency::Notification&)
{
    menuItemsChanged();
}

void BaseMenuManager::menuItemsChanged()
{
    bridge->menuItemsChanged();
}

std::uint64_t BaseMenuManager::commandArgument(std::int64_t command) const
{
    const auto found = commandArguments.find(command);
    return found != commandArguments.end() ? found->second : 0;
}

juce::MenuBarModel& BaseMenuManager::menuBarModel()
{
    return *bridge;
}

// The application is not asked again here: the states that buildMenu stored in the entries are
// used.
juce::PopupMenu toFrameworkMenu(const Menu& menu)
{
    juce::PopupMenu result;
    for (const auto& entry : menu.items)
    {
        if (entry.hidden)
            continue;
        const juce::String text = fromUtf8(entry.title);
        if (entry.childCount() >= 1)
        {
            Menu submenu(entry.title);
            submenu.fillFrom(entry);
            result.addSubMenu(text, toFrameworkMenu(submenu), entry.enabled);
            continue;
        }
        juce::PopupMenu::Item item;
        item.text = text;
        item.itemID = frameworkItemId(entry.command);
        // The text is looked up by command in the shortcut table, not derived from entry.shortcut.
        item.shortcutKeyDescription = fromUtf8(shortcutTextFor(entry.command));
        item.isEnabled = entry.enabled;
        item.isTicked = entry.checked;
        item.isSeparator = entry.separator;
        result.addItem(std::move(item));
    }
    return result;
}
} // namespace bv::gui::base
