/*
 * Feeds hand-made mouse events to a list menu and checks which row is hovered, chosen or scrolled
 * to, and what the delegate hears. Items, size limits and frame are set first, then the menu is
 * opened at a scroll offset. A move sets the hovered row and a press acts on that hover, so the
 * tests move before they press. When the rows exceed the height limit, the first and last visible
 * rows turn into scroll arrows, which shifts the item under a given row.
 */
#include "WidgetTestSupport.h"

#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/ItemMenuDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace item_menu_tests
{

namespace
{
using bv::gui::base::ViewMouseEvent;
using bv::plugin::gui::ItemMenu;
using bv::plugin::gui::ItemMenuDelegate;
using bv::plugin::gui::ItemMenuItem;

// Shared by the menus and by rowCentre, so that the computed points hit the rows.
constexpr double rowHeight = 20.0;

// Keeps three reports apart: items chosen by a press, selections changed through an id, and
// presses outside the list.
class RecordingDelegate : public ItemMenuDelegate
{
public:
    void itemMenuItemSelected(ItemMenu& menu, const ItemMenuItem& item) override
    {
        chosenMenus.push_back(&menu);
        chosen.push_back(item.id);
    }
    void itemMenuSelectionChanged(ItemMenu&, const ItemMenuItem& item) override { changed.push_back(item.id); }
    void itemMenuClickedOutside(ItemMenu&) override { ++outside; }

    std::vector<ItemMenu*> chosenMenus;
    std::vector<std::uint64_t> chosen;
    std::vector<std::uint64_t> changed;
    int outside = 0;
};

// The inside flag is set for any point, even (20, -5), so the menu has to judge by the
// coordinates.
ViewMouseEvent at(double x, double y)
{
    ViewMouseEvent event;
    event.x = x;
    event.y = y;
    event.inside = true;
    event.clickCount = 1;
    return event;
}

ViewMouseEvent wheel(double deltaY)
{
    // A y of 50 is the centre of row 2, the row the wheel test hovers, so the pointer rests while
    // the list moves beneath it.
    ViewMouseEvent event = at(20.0, 50.0);
    event.wheelDeltaY = deltaY;
    return event;
}

// The middle of a list row at scale 1.
double rowCentre(int row)
{
    return row * rowHeight + rowHeight / 2.0;
}

// Ten rows of 20 units under a maximum height of 120, in a 200 x 300 view, opened at the top.
struct ScrollingMenu
{
    // The ids equal the item indices, so a recorded id names its row. Opening comes last, once
    // rows, limits and frame are known.
    explicit ScrollingMenu(int count = 10)
    {
        for (int i = 0; i < count; ++i)
            menu.addItem("Item " + std::to_string(i), std::uint64_t(i));
        menu.setMaxWidth(150.0);
        menu.setMaxHeight(true, 120.0);
        menu.setDelegate(&delegate);
        menu.setUnscaledFrame({0.0, 0.0, 200.0, 300.0});
        menu.open(0);
    }

    // Rows are counted from the top of what is visible, arrows included, and not from the first
    // item.
    void moveToRow(int row) { menu.mouseMoved(at(20.0, rowCentre(row))); }
    // The move is needed: a press without one finds no hovered row and chooses nothing.
    void clickRow(int row)
    {
        moveToRow(row);
        menu.mouseDown(at(20.0, rowCentre(row)));
    }

    ItemMenu menu{rowHeight};
    RecordingDelegate delegate;
};

TEST(ItemMenuTests, TenRowsInAHundredAndTwentyShowSixRowsOfWhichTwoAreArrows)
{
    ScrollingMenu fixture;
    auto& menu = fixture.menu;
    // Ten rows need 200 units and 120 are allowed, which gives six visible rows. Two of them are
    // arrows, so four items show and the largest offset is 10 - 4 = 6.
    EXPECT_TRUE(menu.needsScrolling());
    EXPECT_EQ(menu.getVisibleRows(), 6);
    EXPECT_EQ(menu.shownItems(), 4);
    EXPECT_EQ(menu.maxScrollOffset(), 6);
    EXPECT_DOUBLE_EQ(menu.getListHeight(), 120.0);

    // Item rows start below the up arrow: row 1 is the first shown item.
    fixture.moveToRow(1);
    EXPECT_EQ(menu.getHoveredIndex(), 0);
    fixture.moveToRow(4);
    EXPECT_EQ(menu.getHoveredIndex(), 3);

    // While scrolling, the item under a row is offset + row - 1, the 1 being the up arrow: 2 + 1 -
    // 1 = 2.
    menu.open(2);
    fixture.moveToRow(1);
    EXPECT_EQ(menu.getHoveredIndex(), 2);
}

TEST(ItemMenuTests, RestingOnTheUpArrowAtTheTopDoesNotScroll)
{
    ScrollingMenu fixture;
    fixture.moveToRow(0);
    EXPECT_FALSE(fixture.menu.isScrollingUp());
    // Gives a timer started in error the time to tick; the flag alone would not show a late
    // scroll.
    bv::test::runMessageLoop(std::chrono::milliseconds(120));
    EXPECT_EQ(fixture.menu.getScrollOffset(), 0);
}

TEST(ItemMenuTests, TheArrowRowsScrollOneRowPerTickUntilTheEnd)
{
    ScrollingMenu fixture;
    auto& menu = fixture.menu;

    menu.open(2);
    fixture.moveToRow(0);
    EXPECT_TRUE(menu.isScrollingUp());
    // An arrow row stands for no item, so the hover is empty while the list scrolls.
    EXPECT_EQ(menu.getHoveredIndex(), -1);
    // The pointer never leaves the arrow: the scrolling has to end by itself when the offset
    // reaches its limit.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !menu.isScrollingUp(); }));
    EXPECT_EQ(menu.getScrollOffset(), 0);

    fixture.moveToRow(5);
    EXPECT_TRUE(menu.isScrollingDown());
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !menu.isScrollingDown(); }));
    EXPECT_EQ(menu.getScrollOffset(), 6);
}

TEST(ItemMenuTests, LeavingAnArrowRowStopsTheScrolling)
{
    ScrollingMenu fixture;
    auto& menu = fixture.menu;
    // Offset 3 leaves room both ways, and without a turn of the message loop no tick changes it,
    // so both arrows can start.
    menu.open(3);
    fixture.moveToRow(0);
    ASSERT_TRUE(menu.isScrollingUp());
    menu.mouseExited(at(20.0, -5.0));
    EXPECT_FALSE(menu.isScrollingUp());

    fixture.moveToRow(5);
    ASSERT_TRUE(menu.isScrollingDown());
    // Moving on to an item row must stop the scrolling just as leaving the menu does.
    fixture.moveToRow(2);
    EXPECT_FALSE(menu.isScrollingDown());
}

TEST(ItemMenuTests, AWheelStepMovesThreeRowsWithinTheScrollRange)
{
    ScrollingMenu fixture;
    auto& menu = fixture.menu;
    fixture.moveToRow(2); // item 1

    // A negative delta scrolls down. The sign alone counts: 0.5 moves three rows like 1.0, and 0.0
    // moves none. The offsets go 0, 3, 6 and stay at 6, the limit. The hovered item is found anew
    // after each step, as offset + 2 - 1 for the resting pointer.
    const struct
    {
        double delta;
        std::int64_t offset;
        std::int64_t hovered;
    } steps[] = {{-1.0, 3, 4}, {-1.0, 6, 7}, {-1.0, 6, 7}, {0.5, 3, 4}, {0.0, 3, 4}, {1.0, 0, 1}};
    for (const auto& step : steps)
    {
        menu.scrollWheel(wheel(step.delta));
        EXPECT_EQ(menu.getScrollOffset(), step.offset) << "delta " << step.delta;
        EXPECT_EQ(menu.getHoveredIndex(), step.hovered) << "delta " << step.delta;
    }
}

TEST(ItemMenuTests, DisabledSubMenuAndArrowRowsSendNothing)
{
    ItemMenu menu(rowHeight);
    RecordingDelegate delegate;
    menu.addItem("Enabled", 1);
    menu.addItem("Disabled", 2, false);
    // The flags after the id are enabled, selectable and has a sub-menu; the row above turns off
    // the first of them.
    menu.addItem("Folder", 3, true, true, true);
    ItemMenu inner(rowHeight);
    inner.addItem("Inside", 30);
    menu.addSubMenu(2, inner);
    menu.setMaxWidth(150.0);
    menu.setDelegate(&delegate);
    menu.setUnscaledFrame({0.0, 0.0, 300.0, 200.0});
    menu.open(0);

    // Three rows fit without arrows, so here a row number is also the item index.
    for (const int row : {1, 2})
    {
        menu.mouseMoved(at(20.0, rowCentre(row)));
        menu.mouseDown(at(20.0, rowCentre(row)));
    }
    EXPECT_TRUE(delegate.chosen.empty());
    EXPECT_EQ(menu.getSelectedIndex(), -1);

    ScrollingMenu scrolling;
    // Coming from the first item onto the up arrow, which cannot scroll further.
    scrolling.moveToRow(1);
    // The hover on the first item must be gone by now, or the press on the arrow would choose that
    // item.
    scrolling.clickRow(0);
    // Offset 6 is the end of the list: row 4 is the last item, 9, and row 5 is a down arrow with
    // nothing left to scroll.
    scrolling.menu.open(6);
    scrolling.moveToRow(4);
    scrolling.clickRow(5);
    EXPECT_TRUE(scrolling.delegate.chosen.empty());
    EXPECT_EQ(scrolling.delegate.outside, 0);
}

TEST(ItemMenuTests, APressBesideTheListIsAClickOutside)
{
    ScrollingMenu fixture;
    fixture.moveToRow(2);
    // Once beside the list at the height of the hovered row, then below it at 130, past the 120
    // units of the list but within the view's 300. The hover on row 2 must not turn either press
    // into a choice.
    fixture.menu.mouseDown(at(fixture.menu.getListWidth() + 10.0, rowCentre(2)));
    fixture.menu.mouseDown(at(20.0, 130.0));
    EXPECT_EQ(fixture.delegate.outside, 2);
    EXPECT_TRUE(fixture.delegate.chosen.empty());
}

TEST(ItemMenuTests, OnlyASelectableRowTakesTheCheckMark)
{
    ItemMenu menu(rowHeight);
    RecordingDelegate delegate;
    menu.addItem("Choice", 5);
    menu.addItem("Command", 6, true, false);
    menu.setMaxWidth(150.0);
    menu.setShowsCheckmark(true);
    menu.setDelegate(&delegate);
    menu.setUnscaledFrame({0.0, 0.0, 200.0, 100.0});
    menu.open(0);

    menu.mouseMoved(at(20.0, rowCentre(0)));
    menu.mouseDown(at(20.0, rowCentre(0)));
    EXPECT_EQ(menu.getSelectedIndex(), 0);
    menu.mouseMoved(at(20.0, rowCentre(1)));
    menu.mouseDown(at(20.0, rowCentre(1)));
    // The second row is reported to the delegate like the first, but the check mark stays where it
    // was.
    EXPECT_EQ(menu.getSelectedIndex(), 0);
    EXPECT_EQ(delegate.chosen, (std::vector<std::uint64_t>{5, 6}));
}

TEST(ItemMenuTests, ASeparatorFirstOrTwiceAtOnePlaceIsIgnored)
{
    ItemMenu menu(rowHeight);
    menu.addSeparator();
    menu.addItem("A", 1);
    menu.addSeparator();
    menu.addSeparator();
    menu.addItem("B", 2);
    menu.addSeparator();
    // A position is the number of items before the separator. The first call, at 0, and the
    // repeated one at 1 are dropped; the one after the last item stays.
    EXPECT_EQ(menu.separatorPositions(), (std::vector<std::int64_t>{1, 2}));
}

TEST(ItemMenuTests, AnIdInASubMenuSelectsTheParentRowAndTheSubMenuRow)
{
    ItemMenu menu(rowHeight);
    RecordingDelegate delegate;
    menu.addItem("Top", 1);
    menu.addItem("Group", 2, true, true, true);
    ItemMenu group(rowHeight);
    group.addItem("X", 10);
    group.addItem("Y", 11);
    menu.addSubMenu(1, group);
    menu.setDelegate(&delegate);

    EXPECT_EQ(group.itemCount(), 0); // taken over by the sub-menu
    // The row was added as selectable, but a row with a sub-menu does not keep that.
    EXPECT_FALSE(menu.allItems()[1].selectable);
    ASSERT_NE(menu.findItem(11), nullptr);
    EXPECT_EQ(menu.findItem(11)->text, "Y");

    ASSERT_TRUE(menu.selectItemWithId(11));
    EXPECT_EQ(menu.getSelectedIndex(), 1);
    EXPECT_EQ(menu.subMenuForItem(1)->getSelectedIndex(), 1);
    EXPECT_EQ(menu.selectedItemText(), "Y");
    EXPECT_EQ(menu.selectedItemId(), 11u);
    // One report with the inner id; the parent row, id 2, is selected without a report of its own.
    EXPECT_EQ(delegate.changed, (std::vector<std::uint64_t>{11}));

    ASSERT_TRUE(menu.selectItemWithId(1));
    EXPECT_EQ(menu.selectedItemText(), "Top");
    // A selection at the top level clears the one left in the sub-menu, so the menu never has two
    // selected texts.
    EXPECT_EQ(menu.subMenuForItem(1)->getSelectedIndex(), -1);

    // An unknown id fails and leaves the selection alone, whereas noItem clears it and counts as
    // success.
    EXPECT_FALSE(menu.selectItemWithId(99));
    EXPECT_EQ(menu.getSelectedIndex(), 0);
    EXPECT_TRUE(menu.selectItemWithId(ItemMenu::noItem));
    EXPECT_FALSE(menu.selectedItemId().has_value());
}

TEST(ItemMenuTests, ASubMenuThatWouldRunPastTheVisibleListOpensHigher)
{
    // Items 2 and 4 of a scrolling list each open a three-row sub-menu (60 units).
    ItemMenu menu(rowHeight);
    for (int i = 0; i < 10; ++i)
        menu.addItem("Item " + std::to_string(i), std::uint64_t(i), true, true, i == 2 || i == 4);
    for (const int index : {2, 4})
    {
        ItemMenu sub(rowHeight);
        // The inner ids, 200 to 202 and 400 to 402, stay clear of the outer 0 to 9.
        for (int j = 0; j < 3; ++j)
            sub.addItem("Sub " + std::to_string(j), std::uint64_t(100 * index + j));
        menu.addSubMenu(index, sub);
    }
    menu.setMaxWidth(300.0);
    menu.setMaxHeight(true, 120.0);
    menu.setUnscaledFrame({0.0, 0.0, 300.0, 120.0});
    menu.addSubMenuViews();
    // At offset 1 the arrow row cancels out the scrolled row, so row 2 shows item 2 and row 4
    // shows item 4.
    menu.open(1);

    const struct
    {
        int row;
        std::int64_t item;
        double top;
    } cases[] = {
        {2, 2, 40.0}, // fits below its row
        {4, 4, 60.0}, // row 80 + 60 would pass 120: moved up to end at 120
    };
    for (const auto& c : cases)
    {
        menu.mouseMoved(at(20.0, rowCentre(c.row)));
        ASSERT_EQ(menu.getOpenSubMenuIndex(), c.item);
        const ItemMenu* sub = menu.subMenuForItem(c.item);
        EXPECT_FALSE(sub->isHidden());
        EXPECT_DOUBLE_EQ(sub->getTopOffset(), c.top);
        EXPECT_DOUBLE_EQ(sub->unscaledFrame().x, menu.getListWidth());
    }
    EXPECT_DOUBLE_EQ(menu.subMenuForItem(4)->getTopOffset() + menu.subMenuForItem(4)->listHeightUnits(),
                     menu.listHeightUnits());
    // Moving to item 4 has closed the sub-menu of item 2: one is open at a time.
    EXPECT_TRUE(menu.subMenuForItem(2)->isHidden());

    menu.mouseMoved(at(20.0, rowCentre(1)));
    EXPECT_EQ(menu.getOpenSubMenuIndex(), -1);
    EXPECT_TRUE(menu.subMenuForItem(4)->isHidden());
}

TEST(ItemMenuTests, ClearingAnOpenMenuDismissesItFirst)
{
    ScrollingMenu fixture;
    auto& menu = fixture.menu;
    menu.open(3);
    fixture.moveToRow(2);
    // Offset 3 + row 2 - 1 for the arrow.
    ASSERT_EQ(menu.getHoveredIndex(), 4);

    menu.clear();
    EXPECT_TRUE(menu.isHidden());
    EXPECT_EQ(menu.getHoveredIndex(), -1);
    EXPECT_EQ(menu.getScrollOffset(), 0);

    // The old hover cannot choose one of the new rows.
    menu.addItem("New", 42);
    menu.open(0);
    // Pressed without a move on purpose: the menu is open again with a row at this place, but
    // nothing is hovered.
    menu.mouseDown(at(20.0, rowCentre(0)));
    EXPECT_TRUE(fixture.delegate.chosen.empty());
}

TEST(ItemMenuTests, WidthFollowsTheBoundsAndTheScale)
{
    ItemMenu menu(rowHeight);
    menu.addItem("A", 1);
    menu.setMinWidth(120.0);
    menu.setMaxWidth(160.0);
    menu.setRightAligned(true);
    menu.setUnscaledFrame({0.0, 0.0, 200.0, 100.0});
    // One letter is narrower than the minimum, so the width is 120 and the right-aligned list
    // starts at 200 - 120 = 80.
    EXPECT_DOUBLE_EQ(menu.getListWidth(), 120.0);
    EXPECT_DOUBLE_EQ(menu.getListX(), 80.0);

    menu.setScale(2.0);
    EXPECT_DOUBLE_EQ(menu.getListWidth(), 240.0);
    EXPECT_DOUBLE_EQ(menu.getListX(), 160.0);
    EXPECT_EQ(menu.frame(), (bv::core::ui::Rect2D{0.0, 0.0, 400.0, 200.0}));

    menu.addItem(std::string(200, 'W'), 2);
    // The long text is cut off at the maximum, 160 units, which is 320 at scale 2.
    EXPECT_DOUBLE_EQ(menu.naturalWidth(), 320.0);
}

TEST(ItemMenuTests, AMenuWithoutMaximumWidthDrawsNothing)
{
    // A maximum of 0 wins over the minimum of 150, so the list has no width at all; the second
    // pass proves that the same menu does draw once a maximum is set.
    for (const double maxWidth : {0.0, 150.0})
    {
        ItemMenu menu(rowHeight);
        for (int i = 0; i < 4; ++i)
            menu.addItem("Item " + std::to_string(i), std::uint64_t(i));
        menu.setBackgroundColour({1.0, 0.0, 0.0, 1.0});
        menu.setMinWidth(150.0);
        menu.setMaxWidth(maxWidth);
        menu.setUnscaledFrame({0.0, 0.0, 200.0, 100.0});
        menu.open(0);

        const auto image = bv::test::snapshotOf(menu);
        // The point (100, 30) lies in the second row of a list 150 wide and 80 high; (190, 90)
        // below lies outside it both ways.
        const int inList = bv::test::levelAt(image, 100, 30);
        if (maxWidth == 0.0)
            EXPECT_EQ(inList, 0);
        else
            EXPECT_GT(inList, 200);
        EXPECT_EQ(bv::test::levelAt(image, 190, 90), 0); // beside the list nothing is drawn
    }
}
} // namespace
} // namespace item_menu_tests
