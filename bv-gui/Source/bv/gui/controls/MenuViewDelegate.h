#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bv::gui::controls
{
class MenuView;

// What a menu view tells its owner. A root menu and all its submenus share one delegate, which they
// do not own. Message thread.
class MenuViewDelegate
{
public:
    virtual ~MenuViewDelegate();

    // The entry chosen, with the title of the menu tree it belongs to.
    virtual void menuItemChosen(const std::string& menuTitle, std::int64_t row, std::uint64_t command,
                                std::uint64_t tag);
    // The commands of the highlighted rows from the root down to the chosen entry's, in the menu view
    // where it was chosen. Already closed; alive until the call returns.
    virtual void menuPathChosen(MenuView* menuView, const std::vector<std::uint64_t>& commandPath);
    // A root menu closed, whatever closed it.
    virtual void menuDidClose(MenuView* rootMenu);
};
} // namespace bv::gui::controls
