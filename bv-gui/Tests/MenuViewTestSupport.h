#pragma once

// Menus on the virtual screen: a fixture with fresh managers and the display's pointer parked in a
// corner where no test puts a menu (the framework reports the real pointer's moves too), a delegate
// that records what it hears, menu builders and pointer and key helpers that go through the mouse
// and keyboard managers as the framework's events would.

#include "GuiSnapshot.h"
#include "ViewTestSupport.h"

#include "bv/core/system/SystemInfo.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/gui/config/Menu.h"
#include "bv/gui/config/MenuItem.h"
#include "bv/gui/controls/MenuView.h"
#include "bv/gui/controls/MenuViewDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace bv::test
{
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::gui::config::Menu;
using bv::gui::config::MenuItem;
using bv::gui::controls::MenuView;

class RecordingMenuDelegate : public bv::gui::controls::MenuViewDelegate
{
public:
    void menuItemChosen(const std::string& title, std::int64_t row, std::uint64_t command, std::uint64_t tag) override
    {
        log.push_back("chosen " + title + " row " + std::to_string(row) + " command " + std::to_string(command) +
                      " tag " + std::to_string(tag));
    }
    void menuPathChosen(MenuView* view, const std::vector<std::uint64_t>& commandPath) override
    {
        std::string text = "path";
        for (const auto command : commandPath)
            text += " " + std::to_string(command);
        // Reading the view proves that it is still alive (the sanitizer build would say otherwise).
        log.push_back(text + " in " + std::to_string(view->getMenu().count()) + "-row menu" +
                      (view->isOpen() ? " (open)" : ""));
        pathView = view;
    }
    void menuDidClose(MenuView* rootMenu) override
    {
        log.push_back("closed");
        closedRoot = rootMenu;
    }

    std::vector<std::string> log;
    MenuView* pathView = nullptr;
    MenuView* closedRoot = nullptr;
};

inline MenuItem menuEntry(const std::string& title, std::uint64_t command = MenuItem::noCommand)
{
    MenuItem item;
    item.title = title;
    item.command = command;
    item.tag = command + 1000;
    return item;
}

inline MenuItem menuSeparator()
{
    MenuItem item;
    item.separator = true;
    return item;
}

inline MenuItem submenuEntry(const std::string& title, std::uint64_t command, std::vector<MenuItem> children)
{
    MenuItem item = menuEntry(title, command);
    for (const auto& child : children)
        item.addChild(child);
    return item;
}

inline Menu menuOf(const std::string& title, std::vector<MenuItem> items)
{
    Menu menu(title);
    menu.items = std::move(items);
    return menu;
}

// Rows "Item 0" ... with commands 1, 2, ...
inline Menu longMenu(int rows)
{
    Menu menu("long");
    for (int row = 0; row < rows; ++row)
        menu.add(menuEntry("Item " + std::to_string(row), std::uint64_t(row + 1)));
    return menu;
}

class MenuScreenTest : public ManagersTest
{
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "no display; scripts/test runs this under Xvfb";
        installQuietXErrorHandler();
        static const bool parked = []
        {
            juce::Desktop::setMousePosition({1919, 0});
            runMessageLoop(std::chrono::milliseconds(30));
            return true;
        }();
        (void)parked;
        area = bv::core::system::getMainDisplayUserArea();
    }

    void TearDown() override
    {
        // Closed submenus are deleted from the message loop.
        runMessageLoop(std::chrono::milliseconds(10));
        ManagersTest::TearDown();
    }

    static ViewMouseEvent screenEvent(double x, double y)
    {
        ViewMouseEvent event;
        event.screenX = x;
        event.screenY = y;
        event.clickCount = 1;
        return event;
    }

    // The window of the menu becomes the one the mouse manager hit-tests, as its keyboard focus would
    // make it once the framework reports the focus change.
    void activate(MenuView& menu) { mouse->focusChanged(menu.getWindow().root().pimpl()); }

    void moveTo(double x, double y) { mouse->handleMouseMove(screenEvent(x, y)); }

    void click(double x, double y)
    {
        mouse->handleMouseDown(screenEvent(x, y));
        mouse->handleMouseUp(screenEvent(x, y));
    }

    // A point in the middle of the row, on the screen.
    static Point2D rowCentre(MenuView& menu, std::int64_t row)
    {
        const Rect2D screen = menu.getWindow().screenBounds();
        const Rect2D rect = menu.itemRect(row);
        return {screen.x + rect.width / 2.0, screen.y + rect.y + rect.height / 2.0 + 2.0};
    }

    void moveToRow(MenuView& menu, std::int64_t row)
    {
        const auto point = rowCentre(menu, row);
        moveTo(point.x, point.y);
    }

    bool press(std::int64_t keyCode, bool shift = false)
    {
        ViewKeyEvent event;
        event.keyCode = keyCode;
        event.shift = shift;
        return keyboard->handleKeyEvent(event);
    }

    Rect2D area;
};
} // namespace bv::test
