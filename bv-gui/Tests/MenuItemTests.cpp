/*
 * Checks the menu model, which is plain data and needs neither a window nor a manager. The helpers
 * build single items, and the tests read them back through the child access that supplies a
 * placeholder for an empty submenu, through the selectability rules and through applied states.
 * The last test puts items together into menus and turns an item's children back into a menu of
 * its own.
 */
#include "bv/gui/config/Menu.h"
#include "bv/gui/config/MenuItem.h"
#include "bv/gui/config/MenuItemState.h"

#include <gtest/gtest.h>

namespace menu_item_tests
{

namespace
{
using bv::gui::config::Menu;
using bv::gui::config::MenuItem;
using bv::gui::config::MenuItemState;

// Leaves command and tag at their defaults, so tests that care about them set them afterwards.
MenuItem entry(const std::string& title, bool enabled = true)
{
    MenuItem item;
    item.title = title;
    item.enabled = enabled;
    return item;
}

// The item stays enabled and untitled, so it is the separator flag alone that makes it
// unselectable.
MenuItem separator()
{
    MenuItem item;
    item.separator = true;
    return item;
}

TEST(MenuItem, DefaultsMeanNoCommandAndNoTag)
{
    const MenuItem item;
    // Written out as a number, so that a change to the value of MenuItem::noCommand shows up here.
    // Zero is therefore not the mark for "no command", although a default shortcut carries command
    // 0.
    EXPECT_EQ(item.command, 0x8000000000000000ULL);
    EXPECT_EQ(item.tag, 0x8000000000000000ULL);
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.hidden || item.checked || item.hasSubmenu || item.custom || item.separator);
    EXPECT_EQ(item.shortcut.keyCode, 0);
    EXPECT_EQ(item.shortcut.commandId(), 0);
    EXPECT_FALSE(item.icon.has_value());
}

TEST(MenuItem, AnEmptySubmenuCountsItsPlaceholder)
{
    MenuItem plain = entry("plain");
    MenuItem empty = entry("empty");
    // A submenu flag without children: childCount() answers 1 and childAt(0) supplies the
    // "(empty)" row. For `full` the flag need not be set, as addChild() does it.
    empty.hasSubmenu = true;
    MenuItem full = entry("full");
    full.addChild(entry("a"));
    full.addChild(entry("b"));

    EXPECT_EQ(plain.childCount(), 0);
    EXPECT_EQ(empty.childCount(), 1);
    EXPECT_EQ(full.childCount(), 2);
    EXPECT_TRUE(full.hasSubmenu);

    const MenuItem placeholder = empty.childAt(0);
    EXPECT_EQ(placeholder.title, "(empty)");
    EXPECT_FALSE(placeholder.enabled);
    EXPECT_FALSE(placeholder.isSelectable());
    EXPECT_EQ(placeholder.command, MenuItem::noCommand);
    EXPECT_EQ(placeholder.tag, MenuItem::noCommand);

    struct Case
    {
        const MenuItem* item;
        std::int64_t index;
        std::string title;
    };
    // An index outside the children gives a default item instead of failing. `full` has rows 0 and
    // 1, so 2 and -1 are outside; `empty` has just the placeholder at 0; `plain` has no children,
    // so even 0 is outside.
    const Case cases[] = {
        {&full, 1, "b"}, {&full, 2, ""}, {&full, -1, ""}, {&empty, 1, ""}, {&empty, -1, ""}, {&plain, 0, ""},
    };
    for (const auto& c : cases)
    {
        const MenuItem child = c.item->childAt(c.index);
        EXPECT_EQ(child.title, c.title) << c.item->title << " child " << c.index;
        if (c.title.empty())
        {
            EXPECT_TRUE(child.enabled) << "a default item, not the placeholder";
        }
    }
}

TEST(MenuItem, SelectabilityAndSelectableChildren)
{
    MenuItem hidden = entry("hidden");
    hidden.hidden = true;
    EXPECT_TRUE(entry("a").isSelectable());
    EXPECT_FALSE(entry("off", false).isSelectable());
    EXPECT_FALSE(hidden.isSelectable());
    EXPECT_FALSE(separator().isSelectable());

    MenuItem parent = entry("parent");
    // The parent goes from a placeholder to a separator and a disabled entry, none of which can be
    // selected. The enabled entry added last is what turns the answer to true.
    parent.hasSubmenu = true;
    EXPECT_FALSE(parent.hasSelectableChild()) << "the placeholder does not count";
    parent.addChild(separator());
    parent.addChild(entry("off", false));
    EXPECT_FALSE(parent.hasSelectableChild());
    parent.addChild(entry("on"));
    EXPECT_TRUE(parent.hasSelectableChild());
}

TEST(MenuItem, StateReplacesFlagsAndOnlyAGivenTitle)
{
    MenuItem item = entry("Own");
    item.checked = true;
    item.applyState({true, false, false, std::nullopt});
    EXPECT_TRUE(item.hidden);
    EXPECT_FALSE(item.enabled);
    EXPECT_FALSE(item.checked);
    EXPECT_EQ(item.title, "Own");

    // A default state is visible and enabled, so applying it also undoes the hidden and disabled
    // flags left by the state above. Flags are replaced as a whole; the title changes because this
    // state carries one.
    MenuItemState state;
    state.checked = true;
    state.title = "Other";
    item.applyState(state);
    EXPECT_FALSE(item.hidden);
    EXPECT_TRUE(item.enabled);
    EXPECT_TRUE(item.checked);
    EXPECT_EQ(item.title, "Other");

    item.command = 7;
    item.clearCommand();
    EXPECT_EQ(item.command, MenuItem::noCommand);
}

TEST(Menu, SubmenusSeparatorsAndFilling)
{
    Menu inner("inner");
    MenuItem chosen = entry("x");
    chosen.command = 3;
    chosen.checked = true;
    inner.add(chosen);

    Menu menu("root");
    menu.add(entry("a"));
    menu.addSeparator();
    // The last argument disables the entry. Its child x keeps its command, while the entry itself
    // has no command and is not checked, although x is.
    menu.addSubmenu(std::move(inner), "More", false);
    ASSERT_EQ(menu.count(), 3);
    EXPECT_TRUE(menu.isValidIndex(0));
    EXPECT_TRUE(menu.isValidIndex(2));
    EXPECT_FALSE(menu.isValidIndex(3));
    EXPECT_FALSE(menu.isValidIndex(-1));

    const MenuItem& line = menu.items[1];
    EXPECT_TRUE(line.separator);
    EXPECT_TRUE(line.enabled);

    const MenuItem& more = menu.items[2];
    EXPECT_EQ(more.title, "More");
    EXPECT_TRUE(more.hasSubmenu);
    EXPECT_FALSE(more.enabled);
    EXPECT_FALSE(more.checked);
    EXPECT_EQ(more.command, MenuItem::noCommand);
    ASSERT_EQ(more.children.size(), 1u);
    EXPECT_EQ(more.children[0].command, 3u);

    Menu filled("filled");
    // Takes the children of the entry as rows, not the entry itself: one row titled "x".
    filled.fillFrom(more);
    ASSERT_EQ(filled.count(), 1);
    EXPECT_EQ(filled.items[0].title, "x");

    MenuItem empty = entry("empty");
    empty.hasSubmenu = true;
    Menu placeholderOnly;
    // An empty submenu fills a menu with its placeholder, so the menu shown for it has one row and
    // not zero.
    placeholderOnly.fillFrom(empty);
    ASSERT_EQ(placeholderOnly.count(), 1);
    EXPECT_EQ(placeholderOnly.items[0].title, "(empty)");
}
} // namespace
} // namespace menu_item_tests
