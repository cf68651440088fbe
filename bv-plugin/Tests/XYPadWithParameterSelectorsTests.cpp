/*
 * Tests a view that joins an XY pad with two popup menus, one for the parameter of each axis. The
 * fixture puts the view in a window known to the mouse manager, so that presses at screen
 * positions open menus, close them and drag the dot, while menu choices are handed straight to the
 * popup. The view passes gestures, values and choices on to a recording delegate, and the tests
 * compare those calls with its state. Setting parameters or values from code must record nothing.
 * Much of the geometry concerns how the frame grows while a menu is open and returns when it
 * closes.
 */
#include "WidgetTestSupport.h"

#include "bv/gui/base/View.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/Popup.h"
#include "bv/plugin/gui/combos/XYPadWithParameterSelectors.h"
#include "bv/plugin/gui/combos/XYPadWithParameterSelectorsDelegate.h"
#include "bv/test/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::plugin::gui::ItemMenu;
using bv::plugin::gui::Popup;
using bv::plugin::gui::combos::XYPadWithParameterSelectors;
using bv::plugin::gui::combos::XYPadWithParameterSelectorsDelegate;
using Id = std::optional<std::uint64_t>;

// The id of the row "None". A choice of it reaches the owner as an empty optional, never as this
// id.
constexpr std::uint64_t none = XYPadWithParameterSelectors::noneId;

// The names of the calls share one list, which gives their order across kinds; the arguments go to
// separate lists, so the indices of the lists do not correspond.
class RecordingSelectorsDelegate : public XYPadWithParameterSelectorsDelegate
{
public:
    void xyPadValuesChanged(XYPadWithParameterSelectors&, double x, double y) override
    {
        calls.push_back("values");
        values.push_back({x, y});
    }
    void xyPadDragStarted(XYPadWithParameterSelectors& pad) override
    {
        calls.push_back("start");
        // Asks the view from inside the callback, which shows that its selection can be read at
        // that moment, even when the view is being destroyed.
        axesAtGesture.push_back(pad.xParameter());
    }
    void xyPadDragEnded(XYPadWithParameterSelectors& pad) override
    {
        calls.push_back("end");
        axesAtGesture.push_back(pad.xParameter());
    }
    void xParameterSelected(XYPadWithParameterSelectors&, Id id) override
    {
        calls.push_back("x");
        chosen.push_back(id);
    }
    void yParameterSelected(XYPadWithParameterSelectors&, Id id) override
    {
        calls.push_back("y");
        chosen.push_back(id);
    }

    std::vector<std::string> calls;
    std::vector<Point2D> values;
    std::vector<Id> chosen;
    std::vector<Id> axesAtGesture;
};

// The parameters 8, 9, 7, 6, 5, a separator, 1, 2 and 0, and a row "Slot" (100) whose sub-menu holds
// the parameters 10 and 11: ten rows of 24 units with "None".
void fillParameterMenu(ItemMenu& menu)
{
    for (const std::uint64_t id : {8, 9, 7, 6, 5})
        menu.addItem("Parameter " + std::to_string(id), id);
    menu.addSeparator();
    for (const std::uint64_t id : {1, 2, 0})
        menu.addItem("Parameter " + std::to_string(id), id);
    menu.addItem("Slot", 100, true, false, true);
    ItemMenu slots(24.0);
    slots.addItem("Slot 1 Pitch", 10);
    slots.addItem("Slot 1 Voices", 11);
    // The 8 is the row's position counted from zero, not the id 8, which belongs to the first row.
    // Separators are not counted: five rows and three rows come before "Slot".
    menu.addSubMenu(8, slots);
}

// Searches sub-menus too, as the tests with parameter 11 rely on. An id that is not found counts
// as not enabled.
bool enabledIn(ItemMenu& menu, std::uint64_t id)
{
    const auto* item = menu.findItem(id);
    return item != nullptr && item->enabled;
}

// The view in a 2000 x 2000 window at the screen origin, so that presses are routed by the mouse
// manager as in the editor.
class XYPadSelectorsTest : public bv::test::WidgetManagersTest
{
protected:
    void SetUp() override
    {
        // The managers must be registered first, since the lines below use the mouse manager.
        WidgetManagersTest::SetUp();
        // Filled before the view is made, because the view copies the menus when it is
        // constructed.
        fillParameterMenu(ownerXMenu);
        fillParameterMenu(ownerYMenu);
        window.setFrame({0.0, 0.0, 2000.0, 2000.0});
        mouse->addWindow(&window);
        mouse->focusChanged(window.pimpl());
        view = makeView(XYPadWithParameterSelectors::compactLayout, ownerXMenu);
        // The height is given as 0 because the view derives it from the width: 200 wide makes 229
        // high.
        view->setUnscaledFrame({50.0, 300.0, 200.0, 0.0});
    }
    void TearDown() override
    {
        // The view goes first, while the window, the delegate and the managers it may still use
        // exist; the registry is cleared last.
        view.reset();
        mouse->removeWindow(&window);
        WidgetManagersTest::TearDown();
    }

    // The caller owns the view and the window receives a plain pointer. Only the x menu varies
    // between tests; the y menu is the fixture's.
    std::unique_ptr<XYPadWithParameterSelectors> makeView(std::int32_t kind, const ItemMenu& xItems)
    {
        auto made = std::make_unique<XYPadWithParameterSelectors>(kind, &delegate, xItems, ownerYMenu);
        window.addSubview(made.get());
        return made;
    }

    // A choice in a selector's menu, as a click on its row makes it.
    void choose(Popup& popup, ItemMenu& menu, std::uint64_t id)
    {
        // The id must be in the menu, since the item found is dereferenced unchecked.
        popup.itemMenuItemSelected(menu, *menu.findItem(id));
    }

    // A full click, pressed and released at one point. The window stands at the screen origin, so
    // frames of its subviews serve as screen positions.
    void press(double x, double y)
    {
        mouse->handleMouseDown(screenEvent(x, y));
        mouse->handleMouseUp(screenEvent(x, y));
    }

    bv::gui::base::View window;
    ItemMenu ownerXMenu{24.0};
    ItemMenu ownerYMenu{24.0};
    RecordingSelectorsDelegate delegate;
    std::unique_ptr<XYPadWithParameterSelectors> view;
};

TEST_F(XYPadSelectorsTest, AParameterChosenOnOneAxisIsDisabledOnTheOtherUntilNoneIsChosen)
{
    struct Case
    {
        bool onX;
        std::uint64_t id;
    };
    // The third parameter sits in a sub-menu, so disabling and enabling must reach below the top
    // level. Each case ends with "None" and leaves both menus free for the next.
    for (const Case c : {Case{true, 5}, Case{false, 5}, Case{true, 11}})
    {
        Popup& popup = c.onX ? view->xPopup() : view->yPopup();
        ItemMenu& menu = c.onX ? view->xMenu() : view->yMenu();
        ItemMenu& other = c.onX ? view->yMenu() : view->xMenu();
        delegate.chosen.clear();

        choose(popup, menu, c.id);
        EXPECT_FALSE(enabledIn(other, c.id)) << c.id;
        EXPECT_EQ(c.onX ? view->xParameter() : view->yParameter(), Id(c.id));
        choose(popup, menu, none);
        EXPECT_TRUE(enabledIn(other, c.id)) << c.id;
        EXPECT_EQ(c.onX ? view->xParameter() : view->yParameter(), std::nullopt);
        EXPECT_EQ(popup.text(), "None");
        // "None" is reported as well, so every case adds two calls for its axis.
        EXPECT_EQ(delegate.chosen, (std::vector<Id>{c.id, std::nullopt}));
    }
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"x", "x", "y", "y", "x", "x"}));
}

TEST_F(XYPadSelectorsTest, SetParameterAcceptsOnlyTheMenusChoicesAndNeverReports)
{
    struct Case
    {
        Id given;
        Id expected;
    };
    // 100 opens a sub-menu and is no choice; 12345 is in no menu.
    const Case cases[] = {{5, 5},
                          {11, 11},
                          {std::nullopt, std::nullopt},
                          {12345, std::nullopt},
                          {none, std::nullopt},
                          {100, std::nullopt}};
    for (const auto& c : cases)
    {
        // Starting from 7 separates a refused id that clears the axis from one that is merely
        // ignored. It also shows that 7 becomes free on the other axis each time.
        view->setXParameter(7);
        view->setXParameter(c.given);
        EXPECT_EQ(view->xParameter(), c.expected) << c.given.value_or(0);
        EXPECT_TRUE(enabledIn(view->yMenu(), 7));
        if (c.expected)
            EXPECT_FALSE(enabledIn(view->yMenu(), *c.expected));
        else
            EXPECT_EQ(view->xPopup().text(), "None");
    }
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(XYPadSelectorsTest, SettingTheSelectedParameterAgainChangesNothing)
{
    view->setXParameter(5);
    view->setYParameter(9);
    // A second setting of 5 must not release it in the y menu, nor disturb what the y axis has
    // disabled in the x menu.
    view->setXParameter(5);
    EXPECT_FALSE(enabledIn(view->yMenu(), 5));
    EXPECT_FALSE(enabledIn(view->xMenu(), 9));

    // Enables the row behind the view's back. Had the next call done its work again, 5 would be
    // disabled once more.
    view->yMenu().enableAllItems();
    view->setXParameter(5);
    EXPECT_TRUE(enabledIn(view->yMenu(), 5)) << "nothing was redone";
    EXPECT_EQ(view->xParameter(), Id(5));
    EXPECT_EQ(view->yParameter(), Id(9));
}

TEST_F(XYPadSelectorsTest, TheOwnersMenusAreCopiedAndExtendedByASeparatorAndNone)
{
    // The owner's menu keeps its nine rows; the row "None" exists only in the view's copy.
    EXPECT_EQ(ownerXMenu.itemCount(), 9);
    EXPECT_EQ(ownerXMenu.findItem(none), nullptr);
    ItemMenu& menu = view->xMenu();
    ASSERT_EQ(menu.itemCount(), 10);
    EXPECT_EQ(menu.allItems().back().text, "None");
    // A separator's position is the number of rows before it: five before the first, nine before
    // the one above "None".
    EXPECT_EQ(menu.separatorPositions(), (std::vector<std::int64_t>{5, 9}));
    ASSERT_NE(menu.subMenuForItem(8), nullptr);
    EXPECT_EQ(menu.subMenuForItem(8)->itemCount(), 2);
    EXPECT_EQ(view->xParameter(), std::nullopt);
    EXPECT_EQ(view->yPopup().text(), "None");
}

TEST_F(XYPadSelectorsTest, TheTwoLayoutsPlaceTheSelectorsBelowThePad)
{
    struct Case
    {
        std::int32_t kind;
        double width;
        double height;
        Rect2D xPopup;
        Rect2D yPopup;
        Rect2D xLabel;
        Rect2D yLabel;
        double menuWidth;
        double xMenuHeight;
    };
    // Extra width 100 and extra height 270, as the editor gives them.
    const Case cases[] = {
        {1, 200.0, 229.0, {16, 212, 69, 17}, {129, 212, 69, 17}, {2, 217, 12, 6}, {121, 214, 6, 13}, 298.0, 482.0},
        {0, 300.0, 354.0, {175, 312, 120, 17}, {175, 337, 120, 17}, {5, 317, 16, 6}, {10, 336, 6, 17}, 395.0, 582.0},
    };
    // Both layouts use a square pad as wide as the view, with the y popup's lower edge at the
    // bottom: 212 + 17 = 229 and 337 + 17 = 354.
    for (const auto& c : cases)
    {
        auto sample = makeView(c.kind, ownerXMenu);
        sample->setMenuExtraWidth(100.0);
        sample->setMenuExtraHeight(270.0);
        sample->setUnscaledFrame({10.0, 20.0, c.width, 0.0});
        EXPECT_EQ(sample->unscaledFrame(), (Rect2D{10.0, 20.0, c.width, c.height})) << "kind " << c.kind;
        EXPECT_EQ(sample->pad().unscaledFrame(), (Rect2D{0.0, 0.0, c.width, c.width}));
        EXPECT_EQ(sample->xPopup().unscaledFrame(), c.xPopup) << "kind " << c.kind;
        EXPECT_EQ(sample->yPopup().unscaledFrame(), c.yPopup) << "kind " << c.kind;
        EXPECT_EQ(sample->xLabel().unscaledFrame(), c.xLabel) << "kind " << c.kind;
        EXPECT_EQ(sample->yLabel().unscaledFrame(), c.yLabel) << "kind " << c.kind;
        EXPECT_EQ(sample->xMenu().getMaxWidth(), c.menuWidth);
        // A menu may be as high as the room above its popup plus the extra height: 212 + 270 = 482
        // and 312 + 270 = 582.
        EXPECT_EQ(sample->xMenu().getMaxHeight(), c.xMenuHeight);
        // The y popup is 17 high and ends at the view's bottom, so height - 17 is its top.
        EXPECT_EQ(sample->yMenu().getMaxHeight(), c.height - 17.0 + 270.0);

        sample->setScale(2.0);
        EXPECT_EQ(sample->frame(), (Rect2D{20.0, 40.0, 2.0 * c.width, 2.0 * c.height}));
        EXPECT_EQ(sample->savedFrame(), sample->frame());
        EXPECT_EQ(sample->pad().frame(), (Rect2D{0.0, 0.0, 2.0 * c.width, 2.0 * c.width}));
        EXPECT_EQ(sample->yPopup().frame(), c.yPopup * 2.0);
    }
}

TEST_F(XYPadSelectorsTest, AnUpwardMenuGrowsTheViewByWhatItLacksAndClosingRestoresTheFrame)
{
    // Ten rows of 24 units over a popup 212 units below the view's top: 28 units short.
    view->setMenuExtraWidth(100.0);
    view->setMenuExtraHeight(270.0);
    view->setUnscaledFrame({50.0, 300.0, 200.0, 0.0});
    for (const double zoom : {1.0, 2.0})
    {
        view->setScale(zoom);
        // Measured after scaling, since the closed frame at this zoom is what closing has to
        // restore.
        const Rect2D closed = view->frame();
        const Point2D padOnScreen = view->pad().screenFrame().origin();
        const Rect2D label = view->xPopup().frame();
        // The popup's frame is relative to the view, so the view's own origin is added to reach
        // the screen position.
        press(closed.x + label.centre().x, closed.y + label.centre().y);
        ASSERT_TRUE(view->xPopup().isMenuOpen()) << "zoom " << zoom;

        // The menu needs 240 units and has 212, and the missing 28 grow with the zoom.
        const double lacking = 28.0 * zoom;
        EXPECT_EQ(view->frame(),
                  (Rect2D{closed.x, closed.y - lacking, closed.width + 100.0 * zoom, closed.height + lacking}))
            << "zoom " << zoom;
        // The view's top edge has risen by 28 units, so the pad moves down by as much inside it
        // and keeps its place on screen. At zoom 1 the frame goes from (50, 300, 200, 229) to (50,
        // 272, 300, 257).
        EXPECT_EQ(view->pad().unscaledFrame().origin(), (Point2D{0.0, 28.0}));
        EXPECT_EQ(view->pad().screenFrame().origin(), padOnScreen) << "nothing moves on screen";
        EXPECT_EQ(view->xPopup().menu()->screenFrame().y, closed.y - lacking) << "the menu's top is the view's";

        // A press far outside the view and its menu closes the menu.
        press(1900.0, 1900.0);
        EXPECT_FALSE(view->xPopup().isMenuOpen());
        EXPECT_EQ(view->frame(), closed) << "zoom " << zoom;
        EXPECT_EQ(view->pad().unscaledFrame().origin(), (Point2D{0.0, 0.0}));
        EXPECT_EQ(view->xPopup().unscaledFrame(), (Rect2D{16.0, 212.0, 69.0, 17.0}));
    }

    // A zoom change while the menu is open closes it and puts everything back.
    press(view->frame().x + view->yPopup().frame().centre().x, view->frame().y + view->yPopup().frame().centre().y);
    ASSERT_TRUE(view->yPopup().isMenuOpen());
    view->setScale(3.0);
    EXPECT_FALSE(view->yPopup().isMenuOpen());
    // Three times the closed layout (50, 300, 200, 229). Scaling the grown frame instead would
    // have kept the room made for the menu.
    EXPECT_EQ(view->frame(), (Rect2D{150.0, 900.0, 600.0, 687.0}));
    EXPECT_EQ(view->pad().frame(), (Rect2D{0.0, 0.0, 600.0, 600.0}));
    EXPECT_EQ(view->yPopup().unscaledFrame(), (Rect2D{129.0, 212.0, 69.0, 17.0}));
}

TEST_F(XYPadSelectorsTest, AMenuThatFitsAboveItsPopupOnlyWidensTheView)
{
    ItemMenu shortMenu(20.0);
    shortMenu.addItem("Parameter 3", 3);
    auto sample = makeView(XYPadWithParameterSelectors::compactLayout, shortMenu);
    sample->setMenuExtraWidth(100.0);
    sample->setUnscaledFrame({50.0, 300.0, 200.0, 0.0});
    const Rect2D closed = sample->frame();
    // A point 30 across and 8 down inside the x popup, whose origin in the view is (16, 212). This
    // view covers the fixture's own, which has the same frame.
    press(50.0 + 16.0 + 30.0, 300.0 + 212.0 + 8.0);
    ASSERT_TRUE(sample->xPopup().isMenuOpen());
    // One row of 20 units fits into the 212 above the popup, so the top stays put, the pad is not
    // shifted and only the extra width is added.
    EXPECT_EQ(sample->frame(), (Rect2D{closed.x, closed.y, closed.width + 100.0, closed.height}));
    EXPECT_EQ(sample->pad().frame(), (Rect2D{0.0, 0.0, 200.0, 200.0}));
    press(1900.0, 1900.0);
    EXPECT_EQ(sample->frame(), closed);
}

TEST_F(XYPadSelectorsTest, AViewMovedWithoutALayoutOpensAndClosesItsMenuWhereItStands)
{
    // As the sliding panel moves it: a new frame, the same unscaled frame.
    view->setMenuExtraHeight(270.0);
    view->setUnscaledFrame({50.0, 300.0, 200.0, 0.0});
    const Rect2D slid{250.0, 300.0, 200.0, 229.0};
    // The unscaled frame still says x = 50. Opening and closing must start from the current frame,
    // or the view would jump back by 200.
    view->setFrame(slid);
    press(250.0 + 16.0 + 30.0, 300.0 + 212.0 + 8.0);
    ASSERT_TRUE(view->xPopup().isMenuOpen());
    // The top rises by the 28 units the menu lacks, from 300 to 272. No extra width was set, so
    // the width stays 200.
    EXPECT_EQ(view->frame(), (Rect2D{250.0, 272.0, 200.0, 257.0}));
    press(1900.0, 1900.0);
    EXPECT_EQ(view->frame(), slid);
}

TEST_F(XYPadSelectorsTest, ADragReachesTheOwnerAsOneGestureWithAValueChangePerMove)
{
    view->setXParameter(5);
    view->setYParameter(9);
    view->setXValue(0.5);
    view->setYValue(0.5);
    EXPECT_TRUE(delegate.calls.empty());
    // The dot's centre on screen: the view at (50, 300), the dot at (100, 100) in it.
    mouse->handleMouseDown(screenEvent(150.0, 400.0));
    // The dot's travel is 184 pixels, so 46 pixels add 0.25 to x.
    mouse->handleMouseDrag(screenEvent(150.0 + 46.0, 400.0));
    // 92 pixels from the start are half the travel: x reaches 1, and y falls to 0 because moving
    // down lowers it.
    mouse->handleMouseDrag(screenEvent(150.0 + 92.0, 400.0 + 92.0));
    mouse->handleMouseUp(screenEvent(150.0 + 92.0, 400.0 + 92.0));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "values", "values", "end"}));
    EXPECT_EQ(delegate.values, (std::vector<Point2D>{{0.75, 0.5}, {1.0, 0.0}}));
    EXPECT_EQ(view->pad().x(), 1.0);
}

TEST_F(XYPadSelectorsTest, ADoubleClickReachesTheOwnerOnlyAsAGestureThatEndsLater)
{
    view->pad().handle().mouseDoubleClick(bv::test::mouseAt(11.0, 11.0));
    // The pad's separate double-click report is not passed on; the owner sees only the gesture
    // around it.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start"}));
    // The end comes from the handle's timer, which needs a running message loop.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return delegate.calls.size() == 2; }));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "end"}));
}

TEST_F(XYPadSelectorsTest, AViewDestroyedDuringADragEndsItWhileItsMenusStand)
{
    view->setXParameter(5);
    view->pad().handle().mouseDown(bv::test::mouseAt(11.0, 11.0));
    // The fixture's pointer is already empty while the destructor runs, so the delegate has to use
    // the reference it is passed.
    view.reset();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "end"}));
    // The second 5 was read during destruction: the pad ends its drag before the selection it is
    // asked about is gone.
    EXPECT_EQ(delegate.axesAtGesture, (std::vector<Id>{5, 5}));
}
} // namespace
