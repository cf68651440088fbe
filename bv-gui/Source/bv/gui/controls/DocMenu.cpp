/*
 * Turns sideways keys at a menu's edges into a switchMenu call with the neighbour's key, and
 * leaves other moves to MenuView. Submenus are DocMenus too, given the neighbours and callback
 * when they are made, so Right and Tab can switch from inside them.
 */
#include "bv/gui/controls/DocMenu.h"

namespace bv::gui::controls
{
DocMenu::DocMenu(MenuViewDelegate* menuDelegate) : MenuView(menuDelegate) {}

DocMenu::~DocMenu() = default;

std::unique_ptr<MenuView> DocMenu::makeSubmenuView()
{
    auto made = std::make_unique<DocMenu>(getDelegate());
    made->previousMenu = previousMenu;
    made->nextMenu = nextMenu;
    made->switchMenu = switchMenu;
    return made;
}

bool DocMenu::tabPressed(bool shift)
{
    const auto& neighbour = shift ? previousMenu : nextMenu;
    if (neighbour.has_value() && switchMenu)
        switchMenu(*neighbour);
    return true;
}

bool DocMenu::moveLeft()
{
    // In a submenu, or with one open, Left goes to MenuView instead.
    if (previousMenu.has_value() && getParentMenu() == nullptr && getSubmenu() == nullptr)
    {
        if (switchMenu)
            switchMenu(*previousMenu);
        return true;
    }
    return MenuView::moveLeft();
}

bool DocMenu::moveRight()
{
    const auto& items = getMenu().items;
    const std::int64_t row = getHighlightedIndex();
    bool leadsDown = getMenu().isValidIndex(row) && items[static_cast<std::size_t>(row)].hasSubmenu;
    // While a submenu is open, a row without selectable children no longer counts as leading down.
    if (leadsDown && getSubmenu() != nullptr)
        leadsDown = items[static_cast<std::size_t>(row)].hasSelectableChild();

    if (nextMenu.has_value() && !leadsDown)
    {
        if (switchMenu)
            switchMenu(*nextMenu);
        return true;
    }
    if (hasHighlight())
        MenuView::moveRight();
    return true;
}
} // namespace bv::gui::controls
