/*
 * Checks how menus are built from item trees, turned into JUCE popup menus and driven through the
 * menu bar model. A test describes a tree with entry() and separator(), buildMenu() resolves it
 * against the states the registered application answers, and the result is compared through
 * shape() or, after toFrameworkMenu(), through entriesOf(). Commands travel the other way: a
 * chosen item id comes back as a recorded call on the application. The application has to be
 * registered before the manager is used, so the fixture does it ahead of each test body.
 */
#include "GuiSnapshot.h"
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseApplication.h"
#include "bv/gui/base/BaseMenuManager.h"
#include "bv/gui/base/BaseShortcutManager.h"
#include "bv/gui/config/Menu.h"
#include "bv/gui/config/MenuItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using bv::core::concurrency::Singleton;
using bv::gui::base::BaseApplication;
using bv::gui::base::BaseMenuManager;
using bv::gui::base::BaseShortcutManager;
using bv::gui::base::Shortcut;
using bv::gui::config::Menu;
using bv::gui::config::MenuItem;
using bv::gui::config::MenuItemState;

// Answers the state of each entry by its title; records the commands it performs.
class StatefulApplication : public bv::test::RecordingApplication
{
public:
    // The key is the title stored in the item, not a replacement title from an earlier answer.
    // Using find() keeps a mere question from adding an entry to the map.
    MenuItemState menuItemState(const MenuItem& item) override
    {
        const auto found = states.find(item.title);
        return found != states.end() ? found->second : MenuItemState{};
    }
    bool performCommand(bv::gui::base::CommandId id, std::int64_t context, std::uint64_t argument) override
    {
        calls.push_back({id, context, argument});
        return true;
    }
    void menuNotification() override { ++notifications; }
    // Answers true so that the application's reply can be told from the manager's own, which is
    // false when no application exists.
    bool menuQuery() override { return true; }

    // One performed command with its arguments, kept in call order.
    struct Call
    {
        bv::gui::base::CommandId id;
        std::int64_t context;
        std::uint64_t argument;
    };
    std::map<std::string, MenuItemState> states;
    std::vector<Call> calls;
    int notifications = 0;
};

// Adds one entry named after the item it fills for.
class PopulatingManager : public BaseMenuManager
{
public:
    // The item's title goes into the new entry, so a test can see which item the hook ran for,
    // such as "filled for Recent".
    void populateMenu(Menu& menu, const MenuItem& item) override
    {
        MenuItem added;
        added.title = "filled for " + item.title;
        menu.add(added);
    }
};

// Without a command the entry keeps noCommand, which toFrameworkMenu() numbers as id 1.
MenuItem entry(const std::string& title, std::uint64_t command = MenuItem::noCommand)
{
    MenuItem item;
    item.title = title;
    item.command = command;
    return item;
}

MenuItem separator()
{
    MenuItem item;
    item.separator = true;
    return item;
}

// The entries as "title", "---" for separators and "title>" for submenus.
std::vector<std::string> shape(const Menu& menu)
{
    std::vector<std::string> titles;
    // Lists one level only: a submenu shows up as "Recent>", and its children need a check of
    // their own.
    for (const auto& item : menu.items)
        titles.push_back(item.separator ? "---" : item.title + (item.hasSubmenu ? ">" : ""));
    return titles;
}

// A plain copy of the item fields under test, which stays valid after the iterator has moved on or
// gone.
struct FrameworkEntry
{
    std::string text;
    int id;
    std::string shortcut;
    bool enabled;
    bool ticked;
    bool separator;
    bool submenu;
};

// The iterator does not descend into submenus, so their entries are not in the result. It starts
// before the first item, hence next() ahead of the first getItem().
std::vector<FrameworkEntry> entriesOf(juce::PopupMenu& menu)
{
    std::vector<FrameworkEntry> entries;
    juce::PopupMenu::MenuItemIterator iterator(menu);
    while (iterator.next())
    {
        const auto& item = iterator.getItem();
        entries.push_back({item.text.toStdString(), item.itemID, item.shortcutKeyDescription.toStdString(),
                           item.isEnabled, item.isTicked, item.isSeparator, item.subMenu != nullptr});
    }
    return entries;
}

class BaseMenuManagerTest : public bv::test::ManagersTest
{
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        // The mouse manager opens the display. Xlib keeps allocations for the life of the library, which
        // the framework unloads at exit; held loaded, they stay reachable for the leak checker.
        if (bv::test::hasDisplay())
            bv::test::installQuietXErrorHandler();
        // Registered under the interface the manager asks for, then fetched as the concrete type,
        // so that the tests fill the states and read the calls of the very object the manager
        // talks to.
        Singleton::registerInstance<BaseApplication, StatefulApplication>();
        application = Singleton::get<BaseApplication, StatefulApplication>();
    }
    void TearDown() override
    {
        // The fixture gives up its reference first, so that it does not keep the application alive
        // through the base class's teardown.
        application.reset();
        ManagersTest::TearDown();
    }

    std::shared_ptr<StatefulApplication> application;
};

TEST_F(BaseMenuManagerTest, AnEmptySubmenuBuildsTheDisabledPlaceholder)
{
    BaseMenuManager manager;
    MenuItem root = entry("root");
    MenuItem empty = entry("Recent");
    // The entry has no children, so the flag alone marks it as a submenu.
    empty.hasSubmenu = true;
    root.addChild(empty);

    const Menu built = manager.buildMenu(root);
    ASSERT_EQ(shape(built), (std::vector<std::string>{"Recent>"}));
    const auto& children = built.items[0].children;
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].title, "(empty)");
    EXPECT_FALSE(children[0].enabled) << "the application's answer for entries does not enable it";
}

TEST_F(BaseMenuManagerTest, SeparatorRunsCollapseAndHiddenEntriesLeaveNoTrace)
{
    BaseMenuManager manager;
    struct Case
    {
        std::vector<MenuItem> children;
        std::vector<std::string> built;
    };
    MenuItem hidden = entry("Hidden");
    // Hiding comes from the application's answer here; the item's own flag stays untouched.
    application->states["Hidden"].hidden = true;
    // A separator survives only after a built entry that is not itself a separator; a trailing one
    // stays. In the first case the leading one goes, the pair between A and B becomes one and the
    // last remains. A hidden entry between two separators leaves them adjacent, so they merge, and
    // one before a separator leaves it leading, so it is dropped. Separators alone give an empty
    // root menu without a placeholder.
    const Case cases[] = {
        {{separator(), entry("A"), separator(), separator(), entry("B"), separator()}, {"A", "---", "B", "---"}},
        {{entry("A"), separator(), hidden, separator(), entry("B")}, {"A", "---", "B"}},
        {{hidden, separator(), entry("A")}, {"A"}},
        {{separator(), separator()}, {}},
    };
    for (const auto& c : cases)
    {
        MenuItem root = entry("root");
        for (const auto& child : c.children)
            root.addChild(child);
        EXPECT_EQ(shape(manager.buildMenu(root)), c.built);
    }
}

TEST_F(BaseMenuManagerTest, StateAnswersShapeTheBuiltMenuButNotTheStoredItems)
{
    BaseMenuManager manager;
    MenuItem root = entry("root");
    root.addChild(entry("Undo", 10));
    MenuItem locked = entry("Locked", 11);
    root.addChild(locked);
    // The answer replaces the title in the built menu, while the lookup still goes by the stored
    // "Undo".
    application->states["Undo"].title = "Undo Move";
    application->states["Undo"].checked = true;
    application->states["Locked"].enabled = false;

    const Menu built = manager.buildMenu(root);
    ASSERT_EQ(built.count(), 2);
    EXPECT_EQ(built.items[0].title, "Undo Move");
    EXPECT_TRUE(built.items[0].checked);
    EXPECT_FALSE(built.items[1].enabled);
    // The stored tree must stay as it was: had the build written "Undo Move" into it, the next
    // lookup by title would miss.
    EXPECT_EQ(root.children[0].title, "Undo");
    EXPECT_FALSE(root.children[0].checked);
    EXPECT_TRUE(root.children[1].enabled);
}

TEST_F(BaseMenuManagerTest, EntriesGetTheShortcutOfTheirCommand)
{
    // The fixture does not register a shortcut manager, so this test does, before it builds the
    // menu.
    Singleton::registerInstance<BaseShortcutManager>();
    Singleton::get<BaseShortcutManager>()->addShortcut(Shortcut('S', 21, false, true));
    BaseMenuManager manager;
    MenuItem root = entry("root");
    root.addChild(entry("Save", 21));
    root.addChild(entry("Other", 22));

    const Menu built = manager.buildMenu(root);
    EXPECT_EQ(built.items[0].shortcut.keyCode, 'S');
    EXPECT_TRUE(built.items[0].shortcut.command);
    // Key code 0 stands for no shortcut; the entry's shortcut still carries the command id.
    EXPECT_EQ(built.items[1].shortcut.keyCode, 0);
    EXPECT_EQ(built.items[1].shortcut.commandId(), 22);

    juce::PopupMenu framework = bv::gui::base::toFrameworkMenu(built);
    const auto entries = entriesOf(framework);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].shortcut, "Ctrl + S");
    EXPECT_EQ(entries[1].shortcut, "");
}

TEST_F(BaseMenuManagerTest, CustomSubmenusAreFilledByTheHook)
{
    PopulatingManager manager;
    MenuItem root = entry("root");
    // A custom root keeps its own children and gets the hook's entries after them, whereas the
    // nested custom item below loses its child "ignored" and shows only what the hook adds.
    root.custom = true;
    root.addChild(entry("Static"));
    MenuItem recent = entry("Recent");
    recent.custom = true;
    recent.addChild(entry("ignored"));
    root.addChild(recent);

    const Menu built = manager.buildMenu(root);
    EXPECT_EQ(shape(built), (std::vector<std::string>{"Static", "Recent>", "filled for root"}));
    ASSERT_EQ(built.items[1].children.size(), 1u);
    EXPECT_EQ(built.items[1].children[0].title, "filled for Recent");
}

TEST_F(BaseMenuManagerTest, NestedSubmenusAreBuiltWithTheirStateAndEnabledFlag)
{
    BaseMenuManager manager;
    MenuItem inner = entry("Format");
    inner.addChild(separator());
    inner.addChild(entry("Stereo", 30));
    MenuItem root = entry("root");
    root.addChild(inner);
    // Disabling the submenu entry does not stop its children from being built.
    application->states["Format"].enabled = false;

    const Menu built = manager.buildMenu(root);
    ASSERT_EQ(built.count(), 1);
    const MenuItem& submenu = built.items[0];
    EXPECT_TRUE(submenu.hasSubmenu);
    EXPECT_FALSE(submenu.enabled);
    EXPECT_EQ(submenu.command, MenuItem::noCommand) << "a submenu entry carries no command";
    ASSERT_EQ(submenu.children.size(), 1u) << "the leading separator collapsed";
    EXPECT_EQ(submenu.children[0].title, "Stereo");
}

TEST_F(BaseMenuManagerTest, FrameworkMenusSkipHiddenEntriesAndNumberItemsByCommand)
{
    // The menu is put together by hand, without buildMenu(), so the flags reach toFrameworkMenu()
    // exactly as set here.
    Menu menu("File");
    menu.add(entry("Open", 5));
    MenuItem hidden = entry("Hidden", 6);
    hidden.hidden = true;
    menu.add(hidden);
    menu.addSeparator();
    MenuItem ticked = entry("Ticked");
    ticked.checked = true;
    ticked.enabled = false;
    menu.add(ticked);
    // The low half of 0x1'0000'0007 is 7, which gives id 8. The added one keeps command 0 away
    // from id 0, which JUCE uses for a menu dismissed without a choice.
    menu.add(entry("Wide", 0x1'0000'0007ULL));
    Menu inner;
    inner.add(entry("Deep", 9));
    menu.addSubmenu(std::move(inner), "More", true);

    juce::PopupMenu framework = bv::gui::base::toFrameworkMenu(menu);
    const auto entries = entriesOf(framework);
    // Six entries went in and the hidden one is left out. "Deep" is not counted, as it lies inside
    // the submenu.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].text, "Open");
    EXPECT_EQ(entries[0].id, 6);
    EXPECT_TRUE(entries[1].separator);
    EXPECT_EQ(entries[2].text, "Ticked");
    EXPECT_EQ(entries[2].id, 1) << "no command: low half 0, plus 1";
    EXPECT_TRUE(entries[2].ticked);
    EXPECT_FALSE(entries[2].enabled);
    EXPECT_EQ(entries[3].id, 8) << "only the low 32 bits of a command survive";
    EXPECT_TRUE(entries[4].submenu);
    EXPECT_EQ(entries[4].text, "More");
}

TEST_F(BaseMenuManagerTest, TheBarShowsEntriesFromOneOn)
{
    BaseMenuManager manager;
    auto& bar = manager.menuBarModel();
    EXPECT_TRUE(bar.getMenuBarNames().isEmpty());
    // The first menu in the list is never shown in the bar, so a list of one leaves the bar empty.
    manager.setMenus({entry("Application")});
    EXPECT_TRUE(bar.getMenuBarNames().isEmpty());

    MenuItem file = entry("File");
    file.addChild(entry("Open", 5));
    MenuItem edit = entry("Edit");
    edit.addChild(entry("Undo", 7));
    manager.setMenus({entry("Application"), file, edit});
    EXPECT_EQ(bar.getMenuBarNames(), juce::StringArray({"File", "Edit"}));

    // Bar indexes are one less than list indexes: 1 is "Edit", the third menu passed to
    // setMenus().
    juce::PopupMenu editMenu = bar.getMenuForIndex(1, "Edit");
    const auto entries = entriesOf(editMenu);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Undo");
    EXPECT_EQ(entries[0].id, 8);

    // Two menus are shown, so 2 is one past the end. Indexes on either side of the range give an
    // empty menu.
    juce::PopupMenu beyond = bar.getMenuForIndex(2, "");
    EXPECT_EQ(beyond.getNumItems(), 0);
    juce::PopupMenu before = bar.getMenuForIndex(-1, "");
    EXPECT_EQ(before.getNumItems(), 0);
}

TEST_F(BaseMenuManagerTest, AChosenItemPerformsItsCommandWithItsArgument)
{
    BaseMenuManager manager;
    // The argument belongs to command 7 alone; the other commands are performed with 0.
    manager.setCommandArgument(7, 99);
    auto& bar = manager.menuBarModel();

    struct Case
    {
        int itemId;
        bv::gui::base::CommandId command;
        std::uint64_t argument;
    };
    // An item id becomes a command by taking one away: 8 gives 7, and 0 gives -1. In the last case
    // 0x80000001 becomes 0x80000000, which is negative in 32 bits and stays negative when widened.
    const Case cases[] = {
        {8, 7, 99},
        {1, 0, 0},
        // Item ids are the low half plus one; going back sign-extends.
        {0, -1, 0},
        {static_cast<int>(0x80000001u), static_cast<bv::gui::base::CommandId>(static_cast<std::int32_t>(0x80000000u)),
         0},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so that exactly one call is expected every time.
        application->calls.clear();
        bar.menuItemSelected(c.itemId, 0);
        ASSERT_EQ(application->calls.size(), 1u) << "item " << c.itemId;
        EXPECT_EQ(application->calls[0].id, c.command) << "item " << c.itemId;
        EXPECT_EQ(application->calls[0].context, 0);
        EXPECT_EQ(application->calls[0].argument, c.argument);
    }
}

TEST_F(BaseMenuManagerTest, QueriesGoToTheApplication)
{
    BaseMenuManager manager;
    EXPECT_TRUE(manager.menuQuery());
    manager.menuNotification();
    EXPECT_EQ(application->notifications, 1);
    // A framework command manager's list changed: the application hears of it too.
    manager.menuBarModel().applicationCommandListChanged();
    EXPECT_EQ(application->notifications, 2);

    // Both references have to go, the fixture's and the registry's, before the manager finds no
    // application. It then answers by itself: the query is false and entries are visible and
    // enabled.
    application.reset();
    Singleton::clearRegistry();
    EXPECT_FALSE(manager.menuQuery());
    const MenuItemState state = manager.itemState(entry("any"));
    EXPECT_FALSE(state.hidden);
    EXPECT_TRUE(state.enabled);
    // Nothing is left to count this; the call only has to return.
    manager.menuNotification();
}

// Counts the framework menu bar's refresh requests.
class BarListener : public juce::MenuBarModel::Listener
{
public:
    void menuBarItemsChanged(juce::MenuBarModel*) override { ++refreshes; }
    // Pure virtual in JUCE's listener, so it needs a body.
    void menuCommandInvoked(juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    // Atomic, so that a count made on one thread can be read on another without a data race.
    std::atomic<int> refreshes{0};
};

TEST_F(BaseMenuManagerTest, ANotificationFromAnyThreadRefreshesTheBarLater)
{
    BaseMenuManager manager;
    BarListener listener;
    manager.menuBarModel().addListener(&listener);
    std::thread other([&manager] { manager.handleNotification({}); });
    // Joined before the count is read, so the 0 below is seen after the notification has been
    // handed in, not before.
    other.join();
    EXPECT_EQ(listener.refreshes, 0) << "the refresh runs on the message thread";
    EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return listener.refreshes == 1; }));

    manager.menuItemsChanged();
    EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return listener.refreshes == 2; }));
    // The listener is destroyed before the manager, so it has to leave the model's list while both
    // still exist.
    manager.menuBarModel().removeListener(&listener);
}

TEST_F(BaseMenuManagerTest, ActivatingTheBarLeavesNoKeyWindow)
{
    BaseMenuManager manager;
    bv::test::RecordingView root("root");
    keyboard->makeKeyWindow(&root);
    ASSERT_EQ(keyboard->keyWindow(), &root);
    // Only activation takes the key window away; the deactivating call leaves it in place.
    manager.menuBarModel().menuBarActivated(false);
    EXPECT_EQ(keyboard->keyWindow(), &root);
    manager.menuBarModel().menuBarActivated(true);
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
    // The view is a local, so the keyboard manager has to drop it before it is destroyed.
    keyboard->forgetView(&root);
}
} // namespace
