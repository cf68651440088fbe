#pragma once

#include "bv/gui/config/MenuItem.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bv::gui::config
{
// A titled list of menu entries. The title names a whole menu tree: the submenus that the menu views
// open from it carry the title of their root. A plain value; message thread.
struct Menu
{
    Menu() = default;
    explicit Menu(std::string menuTitle) : title(std::move(menuTitle)) {}

    void add(const MenuItem& item) { items.push_back(item); }
    void addSeparator();
    // Appends an entry that opens a submenu of copies of the menu's items.
    void addSubmenu(Menu&& submenu, const std::string& submenuTitle, bool enabled);
    std::int64_t count() const { return static_cast<std::int64_t>(items.size()); }
    bool isValidIndex(std::int64_t index) const { return index >= 0 && index < count(); }
    // Appends every child of the item as childAt gives it, so an empty submenu yields its placeholder.
    void fillFrom(const MenuItem& item);

    std::string title;
    std::vector<MenuItem> items;
};
} // namespace bv::gui::config
