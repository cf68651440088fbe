#pragma once

#include <cstdint>
#include <string>

namespace bv::plugin::gui
{
// One row of an ItemMenu.
struct ItemMenuItem
{
    std::string text;
    // The caller's identifier. The value with all bits set means "no item" to ItemMenu::selectItemWithId.
    std::uint64_t id = 0;
    // The row opens the sub-menu registered under its index.
    bool hasSubMenu = false;
    // Disabled rows are dimmed, never highlighted, and ignore clicks.
    bool enabled = true;
    // A click makes the row the check-marked one; never set together with hasSubMenu.
    bool selectable = true;
};
} // namespace bv::plugin::gui
