/*
 * Opens real menu windows on the display and drives them with mouse moves, clicks, wheel turns and
 * keys. One fixture opens a cascade of three levels and follows highlight, focus, checked rows and
 * the delegate's log as the chain opens and closes; the other opens a menu taller than the display
 * and follows its scroll offset. In both, a menu is popped up and then activated before input is
 * sent, so that the managers route to its window. Both destroy the menu before the base fixture
 * tears down.
 */
#include "MenuViewTestSupport.h"

#include "bv/gui/windows/AuxWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::gui::base::keyCodeDown;
using bv::gui::base::keyCodeEscape;
using bv::gui::base::keyCodeLeft;
using bv::gui::base::keyCodeReturn;
using bv::gui::base::keyCodeRight;
using bv::gui::base::keyCodeUp;
using bv::gui::config::MenuItem;
using bv::gui::controls::MenuView;
using bv::test::menuEntry;
using bv::test::menuOf;
using bv::test::menuSeparator;
using bv::test::submenuEntry;
using Log = std::vector<std::string>;

// Root: A (1), Sub1 (100) -> [B (2), Sub2 (200) -> [C (3), D (4)]], a disabled submenu entry and E (5).
bv::gui::config::Menu cascade()
{
    // Built from the inside out, since each submenu entry takes its finished rows. The numbers are
    // commands; the tags seen in the delegate's log are 1000 higher, so D has command 4 and tag
    // 1004.
    const MenuItem sub2 = submenuEntry("Sub2", 200, {menuEntry("C", 3), menuEntry("D", 4)});
    const MenuItem sub1 = submenuEntry("Sub1", 100, {menuEntry("B", 2), sub2});
    MenuItem locked = submenuEntry("Locked", 300, {menuEntry("L", 6)});
    // The entry has a row of its own, so its disabled flag is the one thing that keeps it from
    // opening.
    locked.enabled = false;
    return menuOf("root", {menuEntry("A", 1), sub1, locked, menuSeparator(), menuEntry("E", 5)});
}

class MenuInteraction : public bv::test::MenuScreenTest
{
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        // A skip in the base set-up returns from that function alone. Without this check the menu
        // would still be opened.
        if (IsSkipped())
            return;
        root = std::make_unique<MenuView>(&delegate);
        root->setMenu(cascade());
        root->popUp({200.0, 150.0}, nullptr, 0.0);
        activate(*root);
    }

    void TearDown() override
    {
        // The menu closes its windows and gives up its mouse listener when it is destroyed, so it
        // has to go before the base fixture takes down what it uses.
        root.reset();
        MenuScreenTest::TearDown();
    }

    // Hovers the row, and once the menu has the keyboard focus (as the hover gives it) makes its
    // window the one the mouse manager routes to.
    void hover(MenuView& menu, std::int64_t row)
    {
        moveToRow(menu, row);
        activate(menu);
    }

    // Declared before the menu, so it is destroyed after the menu that was given its address.
    bv::test::RecordingMenuDelegate delegate;
    std::unique_ptr<MenuView> root;
};

TEST_F(MenuInteraction, PoppingUpListensToTheMouseAndTakesTheKeyboard)
{
    // Follows directly on the set-up, with no input sent. The menu view holds the focus itself,
    // while the key window is the root view of the window it sits in.
    EXPECT_TRUE(root->isOpen());
    EXPECT_EQ(keyboard->firstResponder(), root.get());
    EXPECT_EQ(keyboard->keyWindow(), &root->getWindow().root());
    const auto& listeners = mouse->globalListeners();
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_EQ(listeners[0]->view, root.get());
    EXPECT_EQ(listeners[0]->mask, 73);
}

TEST_F(MenuInteraction, TheChainOpensFollowsThePointerClosesAndReportsItsPath)
{
    // Row 1 is Sub1. Each hover below goes one level deeper, and the submenu pointer is read from
    // the level above it.
    hover(*root, 1);
    ASSERT_EQ(root->getHighlightedIndex(), 1);
    MenuView* sub = root->getSubmenu();
    ASSERT_NE(sub, nullptr) << "a submenu opens as soon as the pointer rests on its entry";
    EXPECT_EQ(keyboard->firstResponder(), root.get()) << "the keyboard stays with the parent";

    hover(*sub, 1);
    ASSERT_EQ(sub->getHighlightedIndex(), 1);
    MenuView* third = sub->getSubmenu();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(root->getHighlightedIndex(), 1) << "moving into the submenu keeps the parent's row";
    EXPECT_TRUE(root->isOpen());

    hover(*third, 1);
    EXPECT_EQ(third->getHighlightedIndex(), 1);
    const Point2D d = rowCentre(*third, 1);
    // Chooses D, which closes the whole chain. The root no longer holds a submenu after this, so
    // `sub` and `third` are not used again.
    click(d.x, d.y);

    EXPECT_FALSE(root->isOpen());
    EXPECT_EQ(root->getSubmenu(), nullptr);
    // The close is reported first, then the path of commands from the root down (Sub1 100, Sub2
    // 200, D 4), then the choice. The row in the last entry counts within the menu chosen in: D is
    // row 1 of the third level.
    EXPECT_EQ(delegate.log, (Log{"closed", "path 100 200 4 in 2-row menu", "chosen root row 1 command 4 tag 1004"}));
    EXPECT_EQ(delegate.closedRoot, root.get());
    EXPECT_TRUE(mouse->globalListeners().empty());
    EXPECT_TRUE(mouse->windows().empty());
    // Each level checks the row that led to the choice.
    EXPECT_EQ(root->getCheckedIndex(), 1);
    EXPECT_TRUE(root->getMenu().items[1].checked);
    EXPECT_FALSE(root->getMenu().items[0].checked);
}

TEST_F(MenuInteraction, AChoiceInASecondLevelReportsTheRootsRowFirst)
{
    root->getWindow();
    hover(*root, 1);
    MenuView* sub = root->getSubmenu();
    ASSERT_NE(sub, nullptr);
    hover(*sub, 0);
    EXPECT_EQ(root->getSubmenu(), sub);
    // Return chooses the highlighted row of the menu that has the keyboard, here B in the submenu.
    EXPECT_TRUE(press(keyCodeReturn));
    // "row 0" is B's place in the submenu. In the root it is row 1, the entry that led there, that
    // ends up checked, as the loop below confirms.
    EXPECT_EQ(delegate.log, (Log{"closed", "path 100 2 in 2-row menu", "chosen root row 0 command 2 tag 1002"}));
    for (std::size_t row = 0; row < root->getMenu().items.size(); ++row)
        EXPECT_EQ(root->getMenu().items[row].checked, row == 1) << row;
}

TEST_F(MenuInteraction, LeavingForAnotherRowClosesTheSubmenu)
{
    hover(*root, 1);
    ASSERT_NE(root->getSubmenu(), nullptr);
    // Row 0 has no submenu, so the open one closes and nothing replaces it. The root stays open,
    // which is why the delegate hears nothing.
    hover(*root, 0);
    EXPECT_EQ(root->getSubmenu(), nullptr);
    EXPECT_EQ(root->getHighlightedIndex(), 0);
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(MenuInteraction, ADisabledSubmenuEntryHighlightsAndOpensNothing)
{
    // Row 2 is the locked entry. The highlight stays at -1 instead of resting on a row that cannot
    // be chosen.
    hover(*root, 2);
    EXPECT_EQ(root->getHighlightedIndex(), -1);
    EXPECT_EQ(root->getSubmenu(), nullptr);
}

TEST_F(MenuInteraction, EscapeInTheThirdLevelClosesAllThreeWindowsOnce)
{
    hover(*root, 1);
    MenuView* sub = root->getSubmenu();
    ASSERT_NE(sub, nullptr);
    hover(*sub, 1);
    MenuView* third = sub->getSubmenu();
    ASSERT_NE(third, nullptr);
    // Gives the third level the keyboard, so Escape arrives at the deepest menu and has to work
    // its way up to the root.
    hover(*third, 0);
    ASSERT_EQ(keyboard->firstResponder(), third);

    EXPECT_TRUE(press(keyCodeEscape));
    EXPECT_FALSE(root->isOpen());
    EXPECT_EQ(root->getSubmenu(), nullptr);
    // One entry for three closed windows, and no path or choice because nothing was chosen.
    EXPECT_EQ(delegate.log, (Log{"closed"}));
    EXPECT_TRUE(mouse->windows().empty());
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
}

TEST_F(MenuInteraction, ArrowKeysWalkTheSelectableRowsAndTheCascade)
{
    // The rows are A 0, Sub1 1, Locked 2, separator 3 and E 4. A key that finds no row to move to
    // still counts as handled.
    EXPECT_TRUE(press(keyCodeUp));
    EXPECT_EQ(root->getHighlightedIndex(), -1) << "Up with nothing highlighted does nothing";
    EXPECT_TRUE(press(keyCodeDown));
    EXPECT_EQ(root->getHighlightedIndex(), 0);
    EXPECT_TRUE(press(keyCodeUp));
    EXPECT_EQ(root->getHighlightedIndex(), 0) << "Up on the first row does nothing";
    EXPECT_TRUE(press(keyCodeDown));
    EXPECT_EQ(root->getHighlightedIndex(), 1);
    EXPECT_EQ(root->getSubmenu(), nullptr) << "keys highlight without opening";
    // From row 1 the next selectable row is 4, since neither 2 nor 3 can be selected. Up goes back
    // the same way.
    EXPECT_TRUE(press(keyCodeDown));
    EXPECT_EQ(root->getHighlightedIndex(), 4) << "the disabled row and the separator are passed over";
    EXPECT_TRUE(press(keyCodeUp));
    EXPECT_EQ(root->getHighlightedIndex(), 1);

    // Right opens the submenu, highlights its first row and moves the keyboard into it. Opening by
    // hover leaves the focus with the parent and highlights nothing in the submenu.
    EXPECT_TRUE(press(keyCodeRight));
    MenuView* sub = root->getSubmenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getHighlightedIndex(), 0);
    EXPECT_EQ(keyboard->firstResponder(), sub);
    // Moves from B to Sub2, the row that Right then opens as the third level.
    EXPECT_TRUE(press(keyCodeDown));
    EXPECT_TRUE(press(keyCodeRight));
    ASSERT_NE(sub->getSubmenu(), nullptr);
    EXPECT_EQ(keyboard->firstResponder(), sub->getSubmenu());

    // Left closes one level and gives the keyboard back to the parent. It stops at the root, which
    // stays open, so the delegate is not told.
    EXPECT_TRUE(press(keyCodeLeft));
    EXPECT_EQ(sub->getSubmenu(), nullptr) << "Left closes the menu it is pressed in";
    EXPECT_EQ(keyboard->firstResponder(), sub);
    EXPECT_TRUE(press(keyCodeLeft));
    EXPECT_EQ(root->getSubmenu(), nullptr);
    EXPECT_EQ(keyboard->firstResponder(), root.get());
    EXPECT_TRUE(root->isOpen());
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(MenuInteraction, OnlyShiftMakesAnUnlistedKeyHandled)
{
    // The result says whether the menu used up the key. None of these keys closes the menu,
    // whatever the result.
    EXPECT_FALSE(press('Q'));
    EXPECT_TRUE(press('Q', true));
    EXPECT_TRUE(press(bv::gui::base::keyCodeTab)) << "a plain menu swallows Tab";
    EXPECT_TRUE(root->isOpen());
}

TEST_F(MenuInteraction, ClickingIntoAnotherWindowClosesTheWholeChain)
{
    hover(*root, 1);
    MenuView* sub = root->getSubmenu();
    ASSERT_NE(sub, nullptr);
    // Moves the key window to the submenu, so the click elsewhere is noticed by the deepest level
    // and must reach the root from there.
    hover(*sub, 0);
    ASSERT_EQ(keyboard->keyWindow(), &sub->getWindow().root());

    bv::gui::windows::AuxWindow other;
    // Showing the window makes it the key window, and it belongs to no menu of the chain. It must
    // still be key after the menus have closed, so their closing may not clear it.
    other.showAt({1000.0, 600.0, 100.0, 100.0});
    EXPECT_FALSE(root->isOpen());
    EXPECT_EQ(root->getSubmenu(), nullptr);
    EXPECT_EQ(delegate.log, (Log{"closed"}));
    EXPECT_EQ(keyboard->keyWindow(), &other.root());
    other.close();
}

TEST_F(MenuInteraction, MovingIntoTheSubmenuKeepsTheChainOpenWhileTheFocusFollows)
{
    hover(*root, 1);
    MenuView* sub = root->getSubmenu();
    ASSERT_NE(sub, nullptr);
    hover(*sub, 0);
    // The display's own focus events and the framework's focus callbacks arrive meanwhile.
    bv::test::runMessageLoop(std::chrono::milliseconds(100));
    // Menus close when the program loses the foreground, so the checks below would fail for a
    // reason that has nothing to do with the pointer's move.
    if (!juce::Process::isForegroundProcess())
        GTEST_SKIP() << "another program on the display took the keyboard focus, which closes menus";
    EXPECT_TRUE(root->isOpen());
    EXPECT_EQ(root->getSubmenu(), sub);
    EXPECT_TRUE(sub->isOpen());
    // Passing false asks about this component itself, so focus in a child component would not
    // count.
    EXPECT_TRUE(sub->getWindow().root().pimpl()->hasKeyboardFocus(false));
    EXPECT_EQ(keyboard->keyWindow(), &sub->getWindow().root());
    EXPECT_EQ(mouse->activeRoot(), &sub->getWindow().root());
    EXPECT_TRUE(delegate.log.empty());

    // Returning to row 1 keeps the same submenu open rather than building a new one. What it loses
    // is its highlight.
    hover(*root, 1);
    bv::test::runMessageLoop(std::chrono::milliseconds(100));
    if (!juce::Process::isForegroundProcess())
        GTEST_SKIP() << "another program on the display took the keyboard focus, which closes menus";
    EXPECT_EQ(root->getSubmenu(), sub) << "back on the row that opened it";
    EXPECT_EQ(sub->getHighlightedIndex(), -1);
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(MenuInteraction, WithoutADelegateAChoiceLeavesTheMenusOpen)
{
    MenuView quiet(nullptr);
    quiet.setMenu(cascade());
    quiet.popUp({600.0, 150.0}, nullptr, 0.0);
    activate(quiet);
    // The hover further down gives this menu the keyboard instead.
    EXPECT_NE(keyboard->firstResponder(), &quiet) << "only a menu with a delegate takes the keyboard at once";
    hover(quiet, 1);
    MenuView* sub = quiet.getSubmenu();
    ASSERT_NE(sub, nullptr);
    hover(*sub, 0);
    const Point2D b = rowCentre(*sub, 0);
    // The choice checks and highlights the row but closes nothing, as there is no delegate to take
    // it.
    click(b.x, b.y);
    EXPECT_TRUE(quiet.isOpen());
    EXPECT_TRUE(sub->isOpen());
    EXPECT_EQ(sub->getHighlightedIndex(), 0);
    EXPECT_TRUE(sub->getMenu().items[0].checked);
    EXPECT_EQ(sub->getCheckedIndex(), 0);
    // No choice closes this menu, so the chain is closed by hand.
    quiet.closeChain();
    EXPECT_FALSE(quiet.isOpen());
}

TEST_F(MenuInteraction, ASubmenuKnowsItsLastCheckedChild)
{
    MenuItem checkedA = menuEntry("x", 1);
    checkedA.checked = true;
    MenuItem checkedB = menuEntry("y", 2);
    checkedB.checked = true;
    // Rows 0 and 2 are both checked. The submenu takes the last of them as its checked index, so 2
    // is expected.
    root->setMenu(menuOf("root", {submenuEntry("S", 9, {checkedA, menuEntry("z", 3), checkedB})}));
    // The set-up has already shown the cascade, so the menu is popped up again with its new rows
    // and activated as before.
    root->popUp({200.0, 150.0}, nullptr, 0.0);
    activate(*root);
    hover(*root, 0);
    ASSERT_NE(root->getSubmenu(), nullptr);
    EXPECT_EQ(root->getSubmenu()->getCheckedIndex(), 2);
}

TEST_F(MenuInteraction, AnEmptySubmenuShowsTheDisabledPlaceholder)
{
    MenuItem empty = menuEntry("Recent", 8);
    // Flagged as a submenu but without children, so the submenu opens with the model's "(empty)"
    // row. That row is disabled, and hovering it leaves the highlight at -1.
    empty.hasSubmenu = true;
    root->setMenu(menuOf("root", {empty}));
    root->popUp({200.0, 150.0}, nullptr, 0.0);
    activate(*root);
    hover(*root, 0);
    MenuView* sub = root->getSubmenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->getMenu().count(), 1);
    EXPECT_EQ(sub->getMenu().items[0].title, "(empty)");
    hover(*sub, 0);
    EXPECT_EQ(sub->getHighlightedIndex(), -1);
}

TEST_F(MenuInteraction, AMenuDestroyedWhileOpenClosesItsChainQuietly)
{
    hover(*root, 1);
    ASSERT_NE(root->getSubmenu(), nullptr);
    hover(*root->getSubmenu(), 1);
    ASSERT_NE(root->getSubmenu()->getSubmenu(), nullptr);
    // Destroys the root with all three levels open. Its submenus go with it, and neither manager
    // may keep a window, listener or responder that points into the chain.
    root.reset();
    EXPECT_TRUE(mouse->windows().empty());
    EXPECT_TRUE(mouse->globalListeners().empty());
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
    EXPECT_TRUE(delegate.log.empty()) << "the owner that destroys a menu is not called back";
}

// An owner that destroys its menu as soon as it hears that the menu closed.
class DestroyingDelegate : public bv::test::RecordingMenuDelegate
{
public:
    void menuDidClose(MenuView* rootMenu) override
    {
        // Logs before the reset, because the reset destroys the menu whose close is still being
        // reported. From then on rootMenu points to a destroyed view.
        RecordingMenuDelegate::menuDidClose(rootMenu);
        owned.reset();
    }
    std::unique_ptr<MenuView> owned;
};

TEST_F(MenuInteraction, TheDelegateMayDestroyTheMenuWhenItCloses)
{
    // Closes the fixture's own menu first, so that the owner's menu is the one under test, and
    // drops the log entry this leaves.
    root->close();
    delegate.log.clear();

    DestroyingDelegate owner;
    owner.owned = std::make_unique<MenuView>(&owner);
    owner.owned->setMenu(cascade());
    owner.owned->popUp({200.0, 150.0}, nullptr, 0.0);
    activate(*owner.owned);
    hover(*owner.owned, 1);
    MenuView* sub = owner.owned->getSubmenu();
    ASSERT_NE(sub, nullptr);
    hover(*sub, 0);
    // The root is destroyed in the middle of this key press, inside menuDidClose. The code that
    // handles the choice may not touch the root afterwards, and `sub` is not used again here.
    EXPECT_TRUE(press(keyCodeReturn));
    EXPECT_EQ(owner.owned, nullptr);
    // The submenu in which the entry was chosen is still there for the path.
    EXPECT_EQ(owner.log, (Log{"closed", "path 100 2 in 2-row menu", "chosen root row 0 command 2 tag 1002"}));

    // The owner is used a second time, this time with a choice in the root itself, so its log has
    // to start empty.
    owner.log.clear();
    owner.owned = std::make_unique<MenuView>(&owner);
    owner.owned->setMenu(cascade());
    owner.owned->popUp({200.0, 150.0}, nullptr, 0.0);
    activate(*owner.owned);
    hover(*owner.owned, 0);
    EXPECT_TRUE(press(keyCodeReturn));
    EXPECT_EQ(owner.owned, nullptr);
    // A root chosen in is gone before the path could name it; the choice itself is still reported.
    EXPECT_EQ(owner.log, (Log{"closed", "chosen root row 0 command 1 tag 1001"}));
}

// --- Scrolling a menu taller than the screen

class MenuScrolling : public bv::test::MenuScreenTest
{
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        if (IsSkipped())
            return;
        // Taller than the display by more than two rows and at most three (on a 1080-unit display 62
        // rows, which measure 1132: 52 more), so scrolling to the end takes three steps of 18, the
        // last one short where the display's height allows.
        rows = static_cast<int>(std::floor((area.height + 20.0) / MenuView::rowHeight)) + 1;
        // Without a parent this menu starts at the top of the display, so the part that does not
        // fit has to be scrolled to.
        menu = std::make_unique<MenuView>(&delegate);
        menu->setMenu(bv::test::longMenu(rows));
        menu->popUp({300.0, 0.0}, nullptr, 0.0);
        activate(*menu);
        // The largest scroll offset: what the content has beyond the height of the display.
        maximum = menu->getContentSize().height - area.height;
    }

    void TearDown() override
    {
        menu.reset();
        MenuScreenTest::TearDown();
    }

    void wheel(double deltaY)
    {
        const Rect2D screen = menu->getWindow().screenBounds();
        juce::MouseWheelDetails details{};
        details.deltaY = float(deltaY);
        mouse->handleMouseWheel(screenEvent(screen.x + 20.0, screen.y + 300.0), details);
    }

    bv::test::RecordingMenuDelegate delegate;
    std::unique_ptr<MenuView> menu;
    int rows = 0;
    double maximum = 0.0;
};

TEST_F(MenuScrolling, WheelMovementCountsInWholeRows)
{
    // The steps below count on more than two and at most three rows of 18 beyond the display, so
    // the third step reaches the end.
    ASSERT_GT(maximum, 36.0);
    ASSERT_LE(maximum, 54.0);
    // Hands the event straight to the menu, bypassing the mouse manager, so that the movement is
    // exact. The last part of the test takes the route through the manager.
    const auto turn = [this](double deltaY)
    {
        auto event = screenEvent(0.0, 0.0);
        event.wheelDeltaY = deltaY;
        menu->scrollWheel(event);
    };
    turn(-0.18);
    EXPECT_EQ(menu->getScrollOffset(), 0.0) << "exactly one row's worth does not scroll";
    // Movement adds up over turns, with 1.0 counting as 100 units. The 18 from before plus this 1
    // make 19, which is past the 18 of a row, so the menu scrolls by one row.
    turn(-0.01);
    EXPECT_EQ(menu->getScrollOffset(), 18.0);
    EXPECT_TRUE(menu->isUpArrowShown());
    EXPECT_TRUE(menu->isDownArrowShown());
    // 100 units would be five rows, or 90, but at most 36 remain from offset 18, so the offset
    // stops at the maximum.
    turn(-1.0);
    EXPECT_EQ(menu->getScrollOffset(), maximum) << "held at the end of the rows";
    EXPECT_FALSE(menu->isDownArrowShown());
    turn(0.5);
    EXPECT_EQ(menu->getScrollOffset(), maximum - 36.0) << "two whole rows of 50 units";
    // Five rows again, with at most 18 left to the top, so the offset stops at 0 and the up arrow
    // goes.
    turn(1.0);
    EXPECT_EQ(menu->getScrollOffset(), 0.0);
    EXPECT_FALSE(menu->isUpArrowShown());

    // The framework's wheel reaches the menu under the pointer.
    const Rect2D screen = menu->getWindow().screenBounds();
    juce::MouseWheelDetails details{};
    details.deltaY = -0.5f;
    mouse->handleMouseWheel(screenEvent(screen.x + 20.0, screen.y + 300.0), details);
    EXPECT_EQ(menu->getScrollOffset(), 36.0);
}

TEST_F(MenuScrolling, RestingOnTheDownStripScrollsRowByRowThenHighlightsTheRowUnderIt)
{
    // The timers are stepped by hand: the period is what they are started with, and the ticks take
    // the framework's path through Timer::fire.
    auto& hover = menu->getArrowHoverTimer();
    auto& settle = menu->getScrollSettleTimer();
    const Rect2D screen = menu->getWindow().screenBounds();
    // Half the strip's height of 18 above the bottom edge, so the pointer rests in the middle of
    // the down strip.
    const double stripY = screen.y + screen.height - 9.0;
    moveTo(screen.x + 30.0, stripY);
    EXPECT_EQ(menu->getHighlightedIndex(), -1) << "the strip is no row";
    ASSERT_TRUE(hover.isRunning());
    EXPECT_TRUE(hover.isRepeating());
    EXPECT_EQ(hover.getIntervalMs(), 100);
    EXPECT_FALSE(settle.isRunning());

    // Each hover tick scrolls one row and leaves a one-shot settle timer running, which looks at
    // the pointer once the scrolling is over.
    hover.fire();
    EXPECT_EQ(menu->getScrollOffset(), 18.0);
    ASSERT_TRUE(settle.isRunning());
    EXPECT_FALSE(settle.isRepeating());
    EXPECT_EQ(settle.getIntervalMs(), 200);
    hover.fire();
    EXPECT_EQ(menu->getScrollOffset(), 36.0);
    // The last step is cut short where the rest is less than a row: with a maximum of 52 it goes
    // from 36 to 52, which is 16.
    hover.fire();
    EXPECT_EQ(menu->getScrollOffset(), maximum);
    EXPECT_FALSE(menu->isDownArrowShown());
    hover.fire();
    EXPECT_EQ(menu->getScrollOffset(), maximum) << "nothing more to scroll";
    EXPECT_EQ(menu->getHighlightedIndex(), -1);

    // With the strip gone the resting pointer is over a row, which the settle tick highlights.
    settle.fire();
    // The same pointer position measured from the window's corner, as itemAt() takes it.
    const Point2D local{30.0, stripY - screen.y};
    EXPECT_EQ(menu->getHighlightedIndex(), menu->itemAt(local));
    EXPECT_EQ(menu->getHighlightedIndex(), rows - 1);
    EXPECT_FALSE(hover.isRunning()) << "off the strips the hover timer stops";
}

TEST_F(MenuScrolling, ClickingAStripScrollsOneRow)
{
    const Rect2D screen = menu->getWindow().screenBounds();
    // A click on a strip scrolls and chooses nothing: the menu stays open and the delegate's log
    // stays empty.
    click(screen.x + 30.0, screen.y + screen.height - 9.0);
    EXPECT_EQ(menu->getScrollOffset(), 18.0);
    EXPECT_TRUE(menu->isOpen());
    // The up strip exists now that the menu has scrolled; 9 below the top edge is its middle.
    click(screen.x + 30.0, screen.y + 9.0);
    EXPECT_EQ(menu->getScrollOffset(), 0.0);
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(MenuScrolling, KeysScrollTheHighlightIntoView)
{
    // Counts the presses of both loops, so that a menu that never scrolls fails the test instead
    // of hanging it.
    int presses = 0;
    while (menu->getScrollOffset() == 0.0)
    {
        ASSERT_TRUE(press(keyCodeDown));
        ASSERT_LT(++presses, 70);
        EXPECT_TRUE(menu->isHighlightVisible()) << "row " << menu->getHighlightedIndex();
    }
    EXPECT_EQ(menu->getScrollOffset(), 18.0);
    // The rows that end above the down strip at offset 0 (rows start at 7, the strip 18 above the
    // bottom): on a 1080-unit display rows 0 to 57, the last one ending at 1051.
    const auto lastAboveTheStrip =
        static_cast<std::int64_t>(
            std::floor((area.height - MenuView::stripHeight - MenuView::firstRowTop) / MenuView::rowHeight)) -
        1;
    // On such a display row 58 would end at 1069, past the strip's upper edge at 1062. The
    // highlight must have come at least as far as row 57 before the menu scrolls.
    EXPECT_GE(menu->getHighlightedIndex(), lastAboveTheStrip);

    // Goes up until the offset is back at 0, checking after each press that no strip or edge hides
    // the highlighted row.
    while (menu->getScrollOffset() > 0.0)
    {
        ASSERT_TRUE(press(keyCodeUp));
        ASSERT_LT(++presses, 140);
        EXPECT_TRUE(menu->isHighlightVisible()) << "row " << menu->getHighlightedIndex();
    }
    // Row 1 sat under the up strip, at the top of the view.
    EXPECT_EQ(menu->getHighlightedIndex(), 1);
    // The menu is already at the top, so this press moves the highlight alone.
    EXPECT_TRUE(press(keyCodeUp));
    EXPECT_EQ(menu->getHighlightedIndex(), 0);
    EXPECT_EQ(menu->getScrollOffset(), 0.0);
}
} // namespace
