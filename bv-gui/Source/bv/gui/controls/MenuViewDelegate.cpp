/*
 * Gives each notification an empty default body, so a delegate overrides just the ones it wants
 * and ignores the rest.
 */
#include "bv/gui/controls/MenuViewDelegate.h"

namespace bv::gui::controls
{
MenuViewDelegate::~MenuViewDelegate() = default;

void MenuViewDelegate::menuItemChosen(const std::string&, std::int64_t, std::uint64_t, std::uint64_t) {}

void MenuViewDelegate::menuPathChosen(MenuView*, const std::vector<std::uint64_t>&) {}

void MenuViewDelegate::menuDidClose(MenuView*) {}
} // namespace bv::gui::controls
