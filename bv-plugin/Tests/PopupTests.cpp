/*
 * Drives a pop-up label and its item menu through the real mouse routing and checks what opens,
 * where it grows and when it closes. A typical test fills the fixture's menu, attaches it to a
 * Popup and sends presses in screen coordinates to the mouse manager, which hands them to the
 * window's views and to global listeners. The outcome is read from the popup's frame and text and
 * from a delegate that records its callbacks. The manager sits in the singleton registry, so it
 * must be registered before the window is added.
 */
#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/Popup.h"
#include "bv/plugin/gui/PopupDelegate.h"
#include "bv/test/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bv::core::concurrency::Singleton;
using bv::core::ui::Rect2D;
using bv::gui::base::MouseManager;
using bv::gui::base::ViewMouseEvent;
using bv::plugin::gui::ItemMenu;
using bv::plugin::gui::ItemMenuItem;
using bv::plugin::gui::Popup;
using bv::plugin::gui::PopupDelegate;

// Keeps the callbacks in order of arrival, so that a test can compare the whole sequence and
// notice a missing or repeated call.
class RecordingPopupDelegate : public PopupDelegate
{
public:
    void popupItemSelected(Popup&, const ItemMenuItem& item) override { chosen.push_back(item.id); }
    void popupMenuHeightChanged(Popup&, double height) override { heights.push_back(height); }

    std::vector<std::uint64_t> chosen;
    std::vector<double> heights;
};

// A registered, active window of 600 x 600 at the screen origin, so that presses are routed by the
// mouse manager as in the editor: hit-tested, and copied to the global listeners.
class PopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A manager left in the registry would bring its windows and listeners into this test, so
        // the registry is emptied first.
        Singleton::clearRegistry();
        Singleton::registerInstance<MouseManager>();
        mouse = Singleton::get<MouseManager>();
        window.setFrame({0.0, 0.0, 600.0, 600.0});
        window.addSubview(&popup);
        popup.setDelegate(&delegate);
        mouse->addWindow(&window);
        mouse->focusChanged(window.pimpl());
    }

    void TearDown() override
    {
        // The manager was given a plain pointer to the window, so the window is taken out while
        // both exist. The fixture's own reference is dropped too, or it would keep the manager
        // alive past the clearing of the registry.
        mouse->removeWindow(&window);
        mouse.reset();
        Singleton::clearRegistry();
    }

    void fillMenu(int count)
    {
        for (int i = 0; i < count; ++i)
            menu.addItem("Item " + std::to_string(i), std::uint64_t(i));
    }

    static ViewMouseEvent screenEvent(double x, double y, std::int64_t button = 0)
    {
        ViewMouseEvent event;
        event.screenX = x;
        event.screenY = y;
        event.clickCount = 1;
        event.button = button;
        return event;
    }
    void press(double x, double y, std::int64_t button = 0)
    {
        mouse->handleMouseDown(screenEvent(x, y, button));
        mouse->handleMouseUp(screenEvent(x, y, button));
    }
    void move(double x, double y) { mouse->handleMouseMove(screenEvent(x, y)); }

    // The fixture's menu under a 100 x 20 label at (x, y), opening downwards as wide as the label.
    void attachMenu(Popup& target, double x, double y)
    {
        target.setMenuWidth(100.0);
        target.setMenu(&menu);
        target.setUnscaledFrame({x, y, 100.0, 20.0});
    }

    bool isListening() const
    {
        // Both view and mask must match, so a listener of another popup does not count.
        const auto& listeners = mouse->globalListeners();
        return std::any_of(listeners.begin(), listeners.end(),
                           [this](const auto& listener)
                           { return listener->view == &popup && listener->mask == Popup::listenerMask; });
    }

    std::shared_ptr<MouseManager> mouse;
    bv::gui::base::View window;
    ItemMenu menu{20.0};
    Popup popup;
    RecordingPopupDelegate delegate;
};

// Three rows of 20 at scale 2 are 120 pixels high. Opening upwards moves the top from 200 to 80
// and makes the height 40 + 120 = 160. The label must stay where it was on the screen, hence its
// shift of 120 inside the larger frame. The reported height is negative for an upward menu.
TEST_F(PopupTest, AnUpwardMenuOfThreeRowsAtScaleTwoGrowsTheFrameByAHundredAndTwentyPixels)
{
    fillMenu(3);
    popup.setMenuWidth(100.0);
    popup.setOpensUpwards();
    popup.setMenu(&menu);
    popup.setUnscaledFrame({50.0, 100.0, 100.0, 20.0});
    popup.setScale(2.0);
    const Rect2D closed{100.0, 200.0, 200.0, 40.0};
    ASSERT_EQ(popup.frame(), closed);
    const double textTop = popup.textBox().y;

    press(150.0, 210.0);
    ASSERT_TRUE(popup.isMenuOpen());
    EXPECT_EQ(delegate.heights, (std::vector<double>{-120.0}));
    EXPECT_EQ(popup.frame(), (Rect2D{100.0, 80.0, 200.0, 160.0}));
    EXPECT_DOUBLE_EQ(popup.labelShiftY(), 120.0);
    EXPECT_DOUBLE_EQ(popup.textBox().y, textTop + 120.0);
    EXPECT_EQ(menu.frame(), (Rect2D{0.0, 0.0, 200.0, 120.0}));
    EXPECT_TRUE(isListening());

    // A press anywhere else reaches the Popup as a global listener and closes it.
    press(500.0, 500.0);
    EXPECT_FALSE(popup.isMenuOpen());
    EXPECT_EQ(delegate.heights, (std::vector<double>{-120.0, 0.0}));
    EXPECT_EQ(popup.frame(), closed);
    EXPECT_FALSE(isListening());
    EXPECT_TRUE(delegate.chosen.empty());
}

TEST_F(PopupTest, ARightAlignedMenuGrowsTheFrameToTheLeft)
{
    fillMenu(3);
    // The menu is 60 wider than the label, and the surplus goes to the left: x moves from 200 to
    // 140 while the right edge stays at 300. The label shifts by the same 60 to keep its place.
    popup.setMenuWidth(160.0);
    popup.setMenuRightAligned();
    popup.setMenu(&menu);
    popup.setUnscaledFrame({200.0, 50.0, 100.0, 20.0});

    press(250.0, 60.0);
    ASSERT_TRUE(popup.isMenuOpen());
    EXPECT_EQ(delegate.heights, (std::vector<double>{60.0}));
    EXPECT_EQ(popup.frame(), (Rect2D{140.0, 50.0, 160.0, 80.0}));
    EXPECT_DOUBLE_EQ(popup.labelShiftX(), 60.0);
    EXPECT_DOUBLE_EQ(menu.getListX() + menu.getListWidth(), 160.0);
}

TEST_F(PopupTest, AChosenRowUpdatesTheLabelUnlessItIsACommand)
{
    menu.addItem("One", 1);
    menu.addItem("Two", 2);
    // With the last argument false, choosing this row is reported to the delegate but changes
    // neither the label nor the selected id.
    menu.addItem("Command", 3, true, false);
    attachMenu(popup, 50.0, 50.0);

    // Rows of the open menu lie at 70, 90 and 110 on the screen.
    const auto choose = [this](double rowY)
    {
        press(100.0, 60.0);
        ASSERT_TRUE(popup.isMenuOpen());
        move(80.0, rowY);
        press(80.0, rowY);
    };
    // 100 falls in the second row, from 90 to 110; the 120 below falls in the third, from 110 to
    // 130.
    choose(100.0);
    EXPECT_EQ(delegate.chosen, (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(popup.text(), "Two");
    EXPECT_EQ(menu.selectedItemId(), 2u);
    EXPECT_FALSE(popup.isMenuOpen());
    EXPECT_FALSE(isListening());

    choose(120.0);
    EXPECT_EQ(delegate.chosen, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(popup.text(), "Two");
    EXPECT_EQ(menu.selectedItemId(), 2u);
    EXPECT_EQ(delegate.heights, (std::vector<double>{60.0, 0.0, 60.0, 0.0}));
}

TEST_F(PopupTest, ArrowRowsKeepTheMenuOpenAndTheLabelClosesItWithoutAChoice)
{
    fillMenu(10);
    // Ten rows need 200 pixels but 120 are allowed, so the open frame is 20 + 120 = 140 high and
    // the menu covers 70 to 190. The presses at 80 and 180 hit its first and last visible rows,
    // which hold the arrows.
    popup.setMaxMenuHeight(120.0);
    attachMenu(popup, 50.0, 50.0);

    press(100.0, 60.0);
    ASSERT_TRUE(popup.isMenuOpen());
    EXPECT_EQ(popup.frame(), (Rect2D{50.0, 50.0, 100.0, 140.0}));
    for (const double arrowRowY : {80.0, 180.0})
    {
        move(80.0, arrowRowY);
        press(80.0, arrowRowY);
        EXPECT_TRUE(popup.isMenuOpen());
    }
    press(100.0, 60.0);
    EXPECT_FALSE(popup.isMenuOpen());
    EXPECT_TRUE(delegate.chosen.empty());
}

TEST_F(PopupTest, ARightPressOrANewZoomClosesTheMenu)
{
    fillMenu(3);
    attachMenu(popup, 50.0, 50.0);

    press(100.0, 60.0);
    ASSERT_TRUE(popup.isMenuOpen());
    press(400.0, 400.0, 1);
    EXPECT_FALSE(popup.isMenuOpen());

    press(100.0, 60.0);
    ASSERT_TRUE(popup.isMenuOpen());
    // The frame expected afterwards is the closed one doubled, with nothing of the menu's height
    // left in it.
    popup.setScale(2.0);
    EXPECT_FALSE(popup.isMenuOpen());
    EXPECT_FALSE(isListening());
    EXPECT_EQ(popup.frame(), (Rect2D{100.0, 100.0, 200.0, 40.0}));
    EXPECT_EQ(delegate.heights.back(), 0.0);
}

TEST_F(PopupTest, AChoiceInASubMenuShowsThatRow)
{
    menu.addItem("Top", 1);
    menu.addItem("Group", 2, true, true, true);
    ItemMenu group(20.0);
    group.addItem("Inner", 7);
    // The 1 matches the position of the Group row, counted from 0; its id is 2.
    menu.addSubMenu(1, group);
    popup.setMenuWidth(200.0);
    popup.setMenu(&menu);

    menu.selectItemWithId(7);
    EXPECT_EQ(popup.text(), "Inner");
    menu.selectItemWithId(1);
    EXPECT_EQ(popup.text(), "Top");
}

TEST_F(PopupTest, ADestroyedPopupLeavesNoGlobalListener)
{
    fillMenu(3);
    auto doomed = std::make_unique<Popup>();
    window.addSubview(doomed.get());
    attachMenu(*doomed, 300.0, 300.0);
    press(350.0, 310.0);
    ASSERT_TRUE(doomed->isMenuOpen());
    ASSERT_EQ(mouse->globalListeners().size(), 1u);

    doomed.reset();
    EXPECT_TRUE(mouse->globalListeners().empty());
    // The menu outlives the popup, so a delegate pointer left in it would dangle.
    EXPECT_EQ(menu.getDelegate(), nullptr);
    press(500.0, 500.0); // reaches no listener that is gone
}

TEST_F(PopupTest, AMenuClearedOrDestroyedWhileOpenLeavesThePopupClosable)
{
    fillMenu(3);
    attachMenu(popup, 50.0, 50.0);
    const Rect2D closed = popup.frame();

    // A rebuild of the rows while the menu is shown.
    press(100.0, 60.0);
    // Clearing closes the popup by itself. The next press finds a menu without rows, which does
    // not open.
    menu.clear();
    EXPECT_FALSE(popup.isMenuOpen());
    press(100.0, 60.0);
    EXPECT_EQ(popup.frame(), closed);
    EXPECT_FALSE(isListening());
    menu.addItem("Fresh", 9);
    menu.selectItemWithId(9);
    popup.menuChanged();
    EXPECT_EQ(popup.text(), "Fresh");

    // A menu whose owner lets it go while it is open.
    auto owned = std::make_unique<ItemMenu>(20.0);
    owned->addItem("Gone", 1);
    popup.setMenu(owned.get());
    press(100.0, 60.0);
    ASSERT_TRUE(popup.isMenuOpen());
    // The test owns this menu, not the popup. Its destruction must reset the popup's pointer and
    // close the frame, or the next press would use freed memory.
    owned.reset();
    EXPECT_EQ(popup.menu(), nullptr);
    EXPECT_EQ(popup.frame(), closed);
    EXPECT_FALSE(isListening());
    press(100.0, 60.0);
    EXPECT_EQ(popup.frame(), closed);
}

TEST_F(PopupTest, ADisabledPopupDoesNotOpen)
{
    fillMenu(3);
    attachMenu(popup, 50.0, 50.0);
    // The colour set here has an alpha of 1. Disabling shows 0.4 and enabling brings back 1.0, so
    // the original colour has to survive the dimming.
    popup.setTextColour({0.5, 0.5, 0.5, 1.0});
    popup.setEnabled(false);
    EXPECT_DOUBLE_EQ(popup.labelText().color.a, 0.4);
    EXPECT_DOUBLE_EQ(popup.backgroundLayer().opacity, 0.3);

    press(100.0, 60.0);
    EXPECT_FALSE(popup.isMenuOpen());
    popup.setEnabled(true);
    press(100.0, 60.0);
    EXPECT_TRUE(popup.isMenuOpen());
    EXPECT_DOUBLE_EQ(popup.labelText().color.a, 1.0);
}
} // namespace
