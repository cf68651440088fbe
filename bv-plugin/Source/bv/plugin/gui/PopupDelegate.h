#pragma once

#include "bv/plugin/gui/ItemMenuItem.h"

namespace bv::plugin::gui
{
class Popup;

// The owner of a Popup hears of its choices and of its menu opening and closing. Message thread.
class PopupDelegate
{
public:
    // A row was chosen in the Popup's menu (or one of its sub-menus); the menu is closed already.
    virtual void popupItemSelected(Popup& popup, const ItemMenuItem& item) = 0;
    // The menu opened below (height > 0) or above (height < 0) the label, height in pixels; 0 when
    // it closed. An owner whose frame must hold the open menu grows by it.
    virtual void popupMenuHeightChanged(Popup& popup, double height)
    {
        (void)popup;
        (void)height;
    }
    virtual ~PopupDelegate() = default;
};
} // namespace bv::plugin::gui
