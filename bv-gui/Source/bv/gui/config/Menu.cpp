/*
 * Extends a menu's item list with separators, submenus and the children of an existing entry.
 */
#include "bv/gui/config/Menu.h"

namespace bv::gui::config
{
void Menu::addSeparator()
{
    MenuItem separator;
    separator.separator = true;
    items.push_back(separator);
}

void Menu::addSubmenu(Menu&& submenu, const std::string& submenuTitle, bool enabled)
{
    MenuItem item;
    item.title = submenuTitle;
    item.hasSubmenu = true;
    item.enabled = enabled;
    // Empties the caller's submenu; its own title is dropped in favour of submenuTitle.
    item.children = std::move(submenu.items);
    items.push_back(std::move(item));
}

void Menu::fillFrom(const MenuItem& item)
{
    const std::int64_t count = item.childCount();
    // The item must not be an element of this list, since reserve may relocate the elements.
    items.reserve(items.size() + static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index)
        items.push_back(item.childAt(index));
}
} // namespace bv::gui::config
