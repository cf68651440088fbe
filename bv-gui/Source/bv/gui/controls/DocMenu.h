#pragma once

#include "bv/gui/controls/MenuView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace bv::gui::controls
{
// A menu view in a row of menus (a menu bar of the toolkit's own). Leaving it sideways, with Left at
// its root, Right on a row that leads nowhere, or Tab and Shift+Tab, asks its owner to switch to the
// neighbouring menu through switchMenu. The owner defines the keys of the neighbours. Without
// switchMenu those keys are swallowed at the edges. Message thread only.
class DocMenu : public MenuView
{
public:
    using SwitchMenu = std::function<void(std::uint64_t)>;

    explicit DocMenu(MenuViewDelegate* menuDelegate);
    ~DocMenu() override;

    // Its submenus know the same neighbours.
    std::unique_ptr<MenuView> makeSubmenuView() override;
    bool moveLeft() override;
    bool moveRight() override;
    bool tabPressed(bool shift) override;

    std::optional<std::uint64_t> previousMenu;
    std::optional<std::uint64_t> nextMenu;
    SwitchMenu switchMenu;
};
} // namespace bv::gui::controls
