#pragma once

#include "bv/plugin/gui/ItemMenuItem.h"

namespace bv::plugin::gui
{
class ItemMenu;

// The owner of an ItemMenu hears of its clicks through this interface. The menu passed is the one that
// was clicked, which may be a sub-menu of the menu the owner holds. Message thread.
class ItemMenuDelegate
{
public:
    // A click on an enabled row that opens no sub-menu. The item is a copy: the receiver may rebuild the
    // menu while it handles the click.
    virtual void itemMenuItemSelected(ItemMenu& menu, const ItemMenuItem& item) = 0;
    // ItemMenu::selectItemWithId selected the item.
    virtual void itemMenuSelectionChanged(ItemMenu& menu, const ItemMenuItem& item)
    {
        (void)menu;
        (void)item;
    }
    // A press inside the menu's view but beside its list.
    virtual void itemMenuClickedOutside(ItemMenu& menu) { (void)menu; }
    virtual ~ItemMenuDelegate() = default;
};
} // namespace bv::plugin::gui
