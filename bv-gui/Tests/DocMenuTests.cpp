/*
 * Sends key presses to an open DocMenu and checks whether they stay inside the menu or ask its
 * owner to switch to a neighbouring one. The fixture opens one menu with a neighbour on both sides
 * and a switchMenu hook that records the key it is given, so most tests press keys and compare the
 * switches list. Keys go to whichever menu view is first responder, which becomes the submenu once
 * Right has opened it. The neighbours and the hook are set before popUp, and some tests change
 * them afterwards to try the edges.
 */
#include "MenuViewTestSupport.h"

#include "bv/gui/controls/DocMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using bv::gui::base::keyCodeLeft;
using bv::gui::base::keyCodeRight;
using bv::gui::base::keyCodeTab;
using bv::gui::config::MenuItem;
using bv::gui::controls::DocMenu;
using bv::gui::controls::MenuView;
using bv::test::menuEntry;
using bv::test::menuOf;
using bv::test::submenuEntry;

constexpr std::uint64_t fileMenu = 1;
constexpr std::uint64_t viewMenu = 3;

// The Edit menu of a row File, Edit, View: Undo, Format -> [Stereo, Mono], Locked -> [disabled Off].
class DocMenuTest : public bv::test::MenuScreenTest
{
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before a menu is built and shown.
        if (IsSkipped())
            return;
        MenuItem off = menuEntry("Off", 9);
        off.enabled = false;
        menu = std::make_unique<DocMenu>(&delegate);
        menu->setMenu(menuOf("Edit", {menuEntry("Undo", 1),
                                      submenuEntry("Format", 2, {menuEntry("Stereo", 3), menuEntry("Mono", 4)}),
                                      submenuEntry("Locked", 5, {off})}));
        menu->previousMenu = fileMenu;
        menu->nextMenu = viewMenu;
        // This hook only records and leaves the menu open, so a test can press several keys in a
        // row.
        menu->switchMenu = [this](std::uint64_t key) { switches.push_back(key); };
        menu->popUp({100.0, 100.0}, nullptr, 0.0);
        activate(*menu);
    }

    void TearDown() override
    {
        // The menu goes before the base fixture takes down what the menu was shown with. TearDown
        // also runs after a skipped SetUp, where reset on the null pointer does nothing.
        menu.reset();
        MenuScreenTest::TearDown();
    }

    // Declared before the menu, which holds its address: members are destroyed in reverse order,
    // so the delegate outlives the menu.
    bv::test::RecordingMenuDelegate delegate;
    std::unique_ptr<DocMenu> menu;
    std::vector<std::uint64_t> switches;
};

TEST_F(DocMenuTest, TabAndShiftTabSwitchToTheNeighbours)
{
    // Tab hands nextMenu to the hook and Shift+Tab previousMenu, so the list reads 3, then 1.
    EXPECT_TRUE(press(keyCodeTab));
    EXPECT_TRUE(press(keyCodeTab, true));
    EXPECT_EQ(switches, (std::vector<std::uint64_t>{viewMenu, fileMenu}));
}

TEST_F(DocMenuTest, LeftAtTheRootSwitchesToThePreviousMenu)
{
    EXPECT_TRUE(press(keyCodeLeft));
    EXPECT_EQ(switches, (std::vector<std::uint64_t>{fileMenu}));
}

TEST_F(DocMenuTest, RightOnARowThatLeadsNowhereSwitchesToTheNextMenu)
{
    // Row 0 is Undo, which has no submenu. The false argument highlights a row without opening its
    // submenu; true opens it as well.
    menu->highlightItem(0, false);
    EXPECT_TRUE(press(keyCodeRight));
    EXPECT_EQ(switches, (std::vector<std::uint64_t>{viewMenu}));
    EXPECT_EQ(menu->getSubmenu(), nullptr);
}

TEST_F(DocMenuTest, RightOnASubmenuRowOpensItsDocMenuWithTheSameNeighbours)
{
    menu->highlightItem(1, false);
    EXPECT_TRUE(press(keyCodeRight));
    EXPECT_TRUE(switches.empty());
    auto* sub = dynamic_cast<DocMenu*>(menu->getSubmenu());
    ASSERT_NE(sub, nullptr) << "submenus of a DocMenu are DocMenus";
    EXPECT_EQ(sub->previousMenu, fileMenu);
    EXPECT_EQ(sub->nextMenu, viewMenu);
    // Focus moves to the submenu with its first row, Stereo, highlighted. The next Right therefore
    // acts on Stereo and not on the Format row of the parent.
    EXPECT_EQ(keyboard->firstResponder(), sub);
    EXPECT_EQ(sub->getHighlightedIndex(), 0);

    // In the submenu, a row without a submenu leads on to the next menu through the copied hook.
    EXPECT_TRUE(press(keyCodeRight));
    EXPECT_EQ(switches, (std::vector<std::uint64_t>{viewMenu}));
    // Left in a submenu closes it, as in any menu view.
    switches.clear();
    EXPECT_TRUE(press(keyCodeLeft));
    EXPECT_EQ(menu->getSubmenu(), nullptr);
    EXPECT_TRUE(switches.empty());
}

TEST_F(DocMenuTest, AnOpenSubmenuWithoutSelectableRowsLeadsNowhere)
{
    // Locked holds only the disabled Off, so its submenu has no row to highlight and Right passes
    // on to the next menu.
    menu->highlightItem(2, true);
    ASSERT_NE(menu->getSubmenu(), nullptr);
    EXPECT_TRUE(press(keyCodeRight));
    EXPECT_EQ(switches, (std::vector<std::uint64_t>{viewMenu}));
}

TEST_F(DocMenuTest, WithAnOpenSubmenuLeftClosesItInsteadOfSwitching)
{
    menu->highlightItem(1, true);
    ASSERT_NE(menu->getSubmenu(), nullptr);
    EXPECT_TRUE(press(keyCodeLeft));
    EXPECT_EQ(menu->getSubmenu(), nullptr);
    EXPECT_TRUE(switches.empty());
}

TEST_F(DocMenuTest, WithoutTheHookTheEdgesSwallowTheKeys)
{
    // The keys are still reported as handled when there is no hook to call; the menu stays open
    // and the delegate hears nothing.
    menu->switchMenu = nullptr;
    EXPECT_TRUE(press(keyCodeLeft));
    EXPECT_TRUE(press(keyCodeTab));
    menu->highlightItem(0, false);
    EXPECT_TRUE(press(keyCodeRight));
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(DocMenuTest, WithoutNeighboursItBehavesAsAMenuView)
{
    // The hook stays set, so the empty list at the end shows that a missing neighbour alone is
    // enough to prevent the call.
    menu->previousMenu.reset();
    menu->nextMenu.reset();
    EXPECT_TRUE(press(keyCodeTab));
    EXPECT_TRUE(press(keyCodeLeft));
    EXPECT_TRUE(press(keyCodeRight)) << "nothing highlighted: nothing to open";
    EXPECT_EQ(menu->getSubmenu(), nullptr);
    menu->highlightItem(1, false);
    EXPECT_TRUE(press(keyCodeRight));
    EXPECT_NE(menu->getSubmenu(), nullptr);
    EXPECT_TRUE(switches.empty());
}

TEST_F(DocMenuTest, SwitchingMayCloseTheMenuFromTheHook)
{
    // An owner that closes this menu and would open its neighbour.
    menu->switchMenu = [this](std::uint64_t key)
    {
        switches.push_back(key);
        // Runs while the submenu is still handling the Tab, so the key handling has to survive its
        // own menu being closed by the hook.
        menu->closeChain();
    };
    menu->highlightItem(1, false);
    EXPECT_TRUE(press(keyCodeRight));
    // Only compared with null. The Tab below closes the submenu, so the later checks go through
    // the root menu instead of this pointer.
    auto* sub = menu->getSubmenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(press(keyCodeTab));
    EXPECT_EQ(switches, (std::vector<std::uint64_t>{viewMenu}));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(menu->getSubmenu(), nullptr);
    // Closing the chain of two menus reaches the delegate as a single "closed".
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"closed"}));
}
} // namespace
