/*
 * Presents an entry's children so that an empty submenu still has one disabled line: childCount
 * reports 1 and childAt(0) copies the shared placeholder, while the children vector itself stays
 * empty.
 */
#include "bv/gui/config/MenuItem.h"

#include <algorithm>

namespace bv::gui::config
{
const MenuItem& MenuItem::emptySubmenuPlaceholder()
{
    static const MenuItem placeholder = []
    {
        MenuItem item;
        item.title = "(empty)";
        item.enabled = false;
        return item;
    }();
    return placeholder;
}

std::int64_t MenuItem::childCount() const
{
    if (children.empty())
        return hasSubmenu ? 1 : 0;
    return static_cast<std::int64_t>(children.size());
}

MenuItem MenuItem::childAt(std::int64_t index) const
{
    if (index >= 0 && index < static_cast<std::int64_t>(children.size()))
        return children[static_cast<std::size_t>(index)];
    // Reached with index 0 only when there are no real children.
    if (hasSubmenu && index == 0)
        return emptySubmenuPlaceholder();
    return {};
}

void MenuItem::addChild(const MenuItem& item)
{
    hasSubmenu = true;
    children.push_back(item);
}

bool MenuItem::isSelectable() const
{
    return !separator && !hidden && enabled;
}

bool MenuItem::hasSelectableChild() const
{
    // Looks one level down only: a child that opens a submenu counts by its own flags, whatever it
    // contains.
    return hasSubmenu &&
           std::any_of(children.begin(), children.end(), [](const MenuItem& child) { return child.isSelectable(); });
}

void MenuItem::applyState(const MenuItemState& state)
{
    hidden = state.hidden;
    enabled = state.enabled;
    checked = state.checked;
    // A state without a title leaves the present one, while the three flags are overwritten
    // regardless.
    if (state.title.has_value())
        title = *state.title;
}
} // namespace bv::gui::config
