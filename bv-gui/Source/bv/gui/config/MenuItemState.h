#pragma once

#include <optional>
#include <string>

namespace bv::gui::config
{
// The live state of one menu item, as the application answers it while a menu is built
// (BaseApplication::menuItemState). A plain value.
struct MenuItemState
{
    bool hidden = false;
    bool enabled = true;
    bool checked = false;
    // Shown instead of the item's own title in the built menu only.
    std::optional<std::string> title;
};
} // namespace bv::gui::config
