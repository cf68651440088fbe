#pragma once

#include "bv/gui/base/EmbeddedImage.h"
#include "bv/gui/base/Shortcut.h"
#include "bv/gui/config/MenuItemState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bv::gui::config
{
// One menu entry and, through its children, a whole menu tree. A value type, copied freely; the
// fields are its interface. Message thread, like every menu.
struct MenuItem
{
    // The command and tag value that stands for "none".
    static constexpr std::uint64_t noCommand = 0x8000000000000000ULL;

    // The single child shown for an entry that opens a submenu but has no children: the disabled
    // entry "(empty)". It lives from load to exit.
    static const MenuItem& emptySubmenuPlaceholder();

    // The number of children; an entry that opens a submenu without children counts its placeholder.
    std::int64_t childCount() const;
    // A copy of the child; out of range the placeholder (index 0 of an empty submenu) or a default item.
    MenuItem childAt(std::int64_t index) const;
    // Sets hasSubmenu and appends a copy.
    void addChild(const MenuItem& item);
    // Not a separator, not hidden, and enabled.
    bool isSelectable() const;
    // A submenu whose real children (not the placeholder) include a selectable one.
    bool hasSelectableChild() const;
    // Hidden, enabled and checked from the state, and its title when it carries one.
    void applyState(const MenuItemState& state);
    void clearCommand() { command = noCommand; }

    std::string title;
    // The caller's own text, carried along and never shown or read by the toolkit.
    std::string userText;
    std::optional<base::EmbeddedImage> icon;
    bool hidden = false;
    bool enabled = true;
    bool checked = false;
    bool hasSubmenu = false;
    // The submenu is filled by BaseMenuManager::populateMenu.
    bool custom = false;
    bool separator = false;
    std::uint64_t command = noCommand;
    std::uint64_t tag = noCommand;
    base::Shortcut shortcut;
    std::vector<MenuItem> children;
};
} // namespace bv::gui::config
