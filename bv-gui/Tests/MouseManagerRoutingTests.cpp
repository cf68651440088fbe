/*
 * Feeds hand-made mouse events into the mouse manager and checks which views receive them, in what
 * order and at which local position. Steps become events that carry a screen position, a button
 * and a click count; the manager picks the target views, and these append a line per call to one
 * log shared through the fixture. Comparing the whole log makes a missing, extra or reordered call
 * a failure. Hover and press state carry over from step to step, so the order of the steps
 * matters. The last test sends its events through a real desktop window instead.
 */
#include "GuiSnapshot.h"
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/JuceComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mouse_manager_routing_tests
{

namespace
{
using bv::gui::base::BaseView;
using bv::gui::base::MouseListenerMask;
using bv::gui::base::View;
using bv::gui::base::ViewMouseEvent;
using bv::test::CallLog;

// Builds the tail of a log entry, such as " 10,-130 g": the view's local position, then the mark
// of a listener copy.
std::string at(const ViewMouseEvent& event)
{
    // The cast drops the fraction towards zero, so 10.9 and 10.0 both read 10; the layouts here
    // use whole numbers to keep the entries exact.
    const auto number = [](double value) { return std::to_string(static_cast<long long>(value)); };
    return " " + number(event.x) + "," + number(event.y) + (event.fromGlobalListener ? " g" : "");
}

// Writes every mouse operation it receives into the shared log, with the position it was given and
// " g" for copies from the listener list. Nothing is passed to the parent.
class MouseLogView : public View
{
public:
    // The log is held by reference and has to outlive the view.
    MouseLogView(std::string viewName, CallLog& sharedLog) : name(std::move(viewName)), log(sharedLog) {}

    // The one operation that passes a hook, so that a test can change the views or the listeners
    // in the middle of a press.
    void mouseDown(const ViewMouseEvent& e) override { note("down", e, onDown); }
    void mouseUp(const ViewMouseEvent& e) override { note("up", e); }
    void mouseDragged(const ViewMouseEvent& e) override { note("dragged", e); }
    void mouseMoved(const ViewMouseEvent& e) override { note("moved", e); }
    void mouseEntered(const ViewMouseEvent& e) override { note("entered", e); }
    void mouseExited(const ViewMouseEvent& e) override { note("exited", e); }
    void rightMouseDown(const ViewMouseEvent& e) override { note("rightDown", e); }
    void rightMouseUp(const ViewMouseEvent& e) override { note("rightUp", e); }
    void rightMouseDragged(const ViewMouseEvent& e) override { note("rightDragged", e); }
    void mouseDoubleClick(const ViewMouseEvent& e) override { note("double", e); }
    // Logs the deltas instead of the position. std::to_string prints six decimals, so 0.25 and
    // -0.5 become "0.250000 -0.500000".
    void scrollWheel(const ViewMouseEvent& e) override
    {
        log.push_back(name + " wheel " + std::to_string(e.wheelDeltaX) + " " + std::to_string(e.wheelDeltaY));
    }
    void mouseDownOutside() override { log.push_back(name + " outside"); }

    // Runs synchronously inside mouseDown, while the manager is still delivering the press. Empty
    // means that nothing extra happens.
    std::function<void()> onDown;

private:
    // The entry is written before the hook runs, so whatever the hook sets off appears after the
    // press that caused it.
    void note(const char* what, const ViewMouseEvent& e, const std::function<void()>& hook = {})
    {
        log.push_back(name + " " + what + at(e));
        if (hook)
            hook();
    }

    std::string name;
    CallLog& log;
};

// The right-button steps call the same handlers as their left-button counterparts and differ just
// in the button number of the event.
enum class Step
{
    move,
    down,
    up,
    drag,
    rightDown,
    rightUp,
    rightDrag,
    doubleClick,
    wheel,
    exit
};

// One step at a position on the screen, not in a view: 20, 20 is 10, 10 inside a, because a starts
// at 10, 10.
struct Action
{
    Step step;
    double x;
    double y;
};

// A window of 200 x 200 at the screen origin holding a (10, 10, 50, 50), b (100, 100, 50, 50) and the
// listener l (10, 150, 30, 30); the window is registered and active.
class RoutingTest : public bv::test::ManagersTest
{
protected:
    // The window has to be registered before focusChanged is called, since a focus change to an
    // unregistered window is ignored and no window would be active to route to.
    void SetUp() override
    {
        ManagersTest::SetUp();
        window.setFrame({0.0, 0.0, 200.0, 200.0});
        for (auto* view : {&a, &b, &l})
            window.addSubview(view);
        a.setFrame({10.0, 10.0, 50.0, 50.0});
        b.setFrame({100.0, 100.0, 50.0, 50.0});
        l.setFrame({10.0, 150.0, 30.0, 30.0});
        mouse->addWindow(&window);
        mouse->focusChanged(window.pimpl());
    }

    // Sends the steps in order through the same manager, so a drag or a release depends on the
    // press that came before it.
    void run(const std::vector<Action>& actions)
    {
        for (const auto& action : actions)
            send(action);
    }

    // Leaves the local x and y of the event unset. The manager derives them for the view it
    // delivers to, which is what the logged positions check.
    void send(const Action& action)
    {
        ViewMouseEvent event;
        event.screenX = action.x;
        event.screenY = action.y;
        event.clickCount = 1;
        // Button 1 marks the right button and 0 the left. The manager has no separate right-button
        // handlers, so this number alone decides between down and rightDown.
        const bool right =
            action.step == Step::rightDown || action.step == Step::rightUp || action.step == Step::rightDrag;
        event.button = right ? 1 : 0;
        switch (action.step)
        {
        case Step::move:
            // A move carries button 1 as well, and the cases still expect plain "moved" entries:
            // the button has no say in how a move is delivered.
            event.button = 1;
            mouse->handleMouseMove(event);
            break;
        case Step::down:
        case Step::rightDown:
            mouse->handleMouseDown(event);
            break;
        case Step::up:
        case Step::rightUp:
            mouse->handleMouseUp(event);
            break;
        case Step::drag:
        case Step::rightDrag:
            mouse->handleMouseDrag(event);
            break;
        case Step::doubleClick:
            event.clickCount = 2;
            mouse->handleMouseDoubleClick(event);
            break;
        case Step::wheel:
        {
            // The braces zero the remaining fields, and both deltas are exact in binary, which
            // keeps the logged text predictable.
            juce::MouseWheelDetails wheel{};
            wheel.deltaX = 0.25f;
            wheel.deltaY = -0.5f;
            mouse->handleMouseWheel(event, wheel);
            break;
        }
        case Step::exit:
            mouse->handleMouseExit(event);
            break;
        }
    }

    // Declared before the views that refer to it, so it is constructed before them and destroyed
    // after them.
    CallLog log;
    View window;
    MouseLogView a{"a", log};
    MouseLogView b{"b", log};
    MouseLogView l{"l", log};
};

// A named list of steps and the complete log they must produce, in order.
struct RoutingCase
{
    const char* name;
    std::vector<Action> actions;
    CallLog expected;
};

TEST_F(RoutingTest, EventsReachTheViewUnderThePointerAndThePressedView)
{
    // In the first case the press at 20, 20 makes a the pressed view. The drag to 120, 120 lies
    // over b but still goes to a, as 110, 110, and so does the release at 120, 130. Only after
    // that release is the hovered view looked up again, which gives b its enter and move at 20,
    // 30. Positions outside a view's bounds are therefore normal in drags, releases and exits, and
    // can be negative: leaving at 0, 300 is -10, 290 for a.
    const std::vector<RoutingCase> cases{
        {"press, drag and release reach the pressed view, wherever the pointer is",
         {{Step::down, 20, 20}, {Step::drag, 120, 120}, {Step::up, 120, 130}},
         {"a down 10,10", "a dragged 110,110", "a up 110,120", "b entered 20,30", "b moved 20,30"}},
        {"the other button presses, drags and releases with the right-button operations",
         {{Step::rightDown, 20, 20}, {Step::rightDrag, 30, 40}, {Step::rightUp, 30, 40}},
         {"a rightDown 10,10", "a rightDragged 20,30", "a rightUp 20,30", "a entered 20,30", "a moved 20,30"}},
        {"a second move at the same position is ignored",
         {{Step::move, 20, 20}, {Step::move, 20, 20}, {Step::move, 21, 20}},
         {"a entered 10,10", "a moved 10,10", "a moved 11,10"}},
        {"after a release the same position is handled again",
         {{Step::move, 20, 20}, {Step::down, 20, 20}, {Step::up, 20, 20}},
         {"a entered 10,10", "a moved 10,10", "a down 10,10", "a up 10,10", "a moved 10,10"}},
        {"moving from one view to another exits the first in its own coordinates",
         {{Step::move, 20, 20}, {Step::move, 110, 120}},
         {"a entered 10,10", "a moved 10,10", "a exited 100,110", "b entered 10,20", "b moved 10,20"}},
        {"a drag without a press reaches nobody", {{Step::drag, 20, 20}}, {}},
        {"a double click goes to the view under the pointer", {{Step::doubleClick, 105, 106}}, {"b double 5,6"}},
        {"the wheel goes to the view under the pointer with its deltas",
         {{Step::wheel, 20, 20}},
         {"a wheel 0.250000 -0.500000"}},
        {"leaving the component exits the hovered view once",
         {{Step::move, 20, 20}, {Step::exit, 0, 300}, {Step::exit, 0, 300}},
         {"a entered 10,10", "a moved 10,10", "a exited -10,290"}},
    };
    for (const auto& routing : cases)
    {
        SCOPED_TRACE(routing.name);
        // Sets the fixture up anew for each case, because hovering must not leak: the first case
        // ends over b, and the second expects no exit from b.
        SetUp();
        run(routing.actions);
        EXPECT_EQ(log, routing.expected);
        // The views keep writing to this same log, so it has to be empty before the next case.
        log.clear();
        TearDown();
    }
}

// Like RoutingCase, with l registered as a global listener under the given mask before the steps
// run.
struct ListenerCase
{
    const char* name;
    // As the cases show, 0x1 asks for left presses, 0x40 for right presses, 0x8 for moves, 0x10
    // for entering the listener's bounds, 0x20 for leaving them and 0x200 for presses and wheel
    // turns outside it. Bits combine, so 0x41 hears both buttons.
    MouseListenerMask mask;
    std::vector<Action> actions;
    CallLog expected;
};

TEST_F(RoutingTest, GlobalListenersGetWhatTheirMaskAsksFor)
{
    // A copy is converted to the listener's coordinates: 20, 20 is 10, -130 for l at 10, 150.
    // Press copies come before the hit view's own call, move copies after it. A listener that is
    // itself hit gets no press copy; with 0x18 it does get move copies. Bounds tracking is
    // separate from hovering, and the order differs: on a move the hover exit comes before the "
    // g" exit, while on a release the " g" exit comes first.
    const std::vector<ListenerCase> cases{
        {"0x41 gets a right press elsewhere in its own coordinates",
         0x41,
         {{Step::rightDown, 20, 20}},
         {"l rightDown 10,-130 g", "a rightDown 10,10"}},
        {"0x41 gets a left press elsewhere", 0x41, {{Step::down, 20, 20}}, {"l down 10,-130 g", "a down 10,10"}},
        {"0x1 ignores a right press", 0x1, {{Step::rightDown, 20, 20}}, {"a rightDown 10,10"}},
        {"0x40 ignores a left press", 0x40, {{Step::down, 20, 20}}, {"a down 10,10"}},
        {"a pressed listener gets the press once, as the hit view", 0x41, {{Step::down, 20, 160}}, {"l down 10,10"}},
        {"0x8 hears moves over other views",
         0x8,
         {{Step::move, 20, 20}},
         {"a entered 10,10", "a moved 10,10", "l moved 10,-130 g"}},
        {"0x8 alone hears no move of its own", 0x8, {{Step::move, 20, 160}}, {"l entered 10,10", "l moved 10,10"}},
        {"0x18 as the hit view hears each move twice and enters once",
         0x18,
         {{Step::move, 20, 160}, {Step::move, 21, 160}},
         {"l entered 10,10", "l moved 10,10", "l moved 10,10 g", "l entered 10,10 g", "l moved 11,10",
          "l moved 11,10 g"}},
        {"0x10 entering its bounds is told once",
         0x10,
         {{Step::move, 5, 140}, {Step::move, 15, 155}, {Step::move, 16, 155}},
         {"l entered 5,5", "l moved 5,5", "l entered 5,5 g", "l moved 6,5"}},
        {"0x20 leaving its bounds is told, entering is not",
         0x20,
         {{Step::move, 15, 155}, {Step::move, 15, 195}},
         {"l entered 5,5", "l moved 5,5", "l exited 5,45", "l exited 5,45 g"}},
        {"a release tracks the bounds before hovering is looked at again",
         0x30,
         {{Step::move, 15, 155}, {Step::down, 15, 155}, {Step::up, 15, 190}},
         {"l entered 5,5", "l moved 5,5", "l entered 5,5 g", "l down 5,5", "l up 5,40", "l exited 5,40 g",
          "l exited 5,40"}},
        {"0x200 hears a press on another view", 0x200, {{Step::down, 20, 20}}, {"l outside", "a down 10,10"}},
        {"0x200 hears a wheel on another view",
         0x200,
         {{Step::wheel, 20, 20}},
         {"l outside", "a wheel 0.250000 -0.500000"}},
        {"0x200 hears nothing of a press on itself", 0x200, {{Step::down, 20, 160}}, {"l down 10,10"}},
    };
    for (const auto& listener : cases)
    {
        SCOPED_TRACE(listener.name);
        SetUp();
        // Registered after SetUp, and as the sole listener, so every " g" entry in a case stems
        // from this mask.
        mouse->addGlobalListener(&l, listener.mask);
        run(listener.actions);
        EXPECT_EQ(log, listener.expected);
        log.clear();
        TearDown();
    }
}

// The panel listens for presses outside it. The press at 115, 25 hits inner, which starts at 110,
// 20 on the screen, and a press on a descendant counts as inside the panel, so no "panel outside"
// entry may appear.
TEST_F(RoutingTest, AnAncestorOfTheHitViewIsNotPressedOutside)
{
    MouseLogView panel("panel", log), inner("inner", log);
    window.addSubview(&panel);
    panel.setFrame({100.0, 10.0, 80.0, 80.0});
    panel.addSubview(&inner);
    inner.setFrame({10.0, 10.0, 20.0, 20.0});
    mouse->addGlobalListener(&panel, 0x200);
    run({{Step::down, 115, 25}});
    EXPECT_EQ(log, (CallLog{"inner down 5,5"}));
}

// The three listeners are told in the order of registration. The hook of l removes second before
// its turn, so second must be skipped, while third must still be reached even though another
// dispatch ran in between.
TEST_F(RoutingTest, AListenerRemovedDuringADispatchIsSkippedAndANestedDispatchLeavesTheWalkAlone)
{
    MouseLogView second("second", log), third("third", log);
    window.addSubview(&second);
    window.addSubview(&third);
    second.setFrame({150.0, 10.0, 20.0, 20.0});
    third.setFrame({150.0, 40.0, 20.0, 20.0});
    mouse->addGlobalListener(&l, 0x1);
    mouse->addGlobalListener(&second, 0x1);
    mouse->addGlobalListener(&third, 0x1);

    // The nested move lands on b at 5, 5 and is delivered completely before the press goes on. The
    // listeners hold mask 0x1 and so get no copy of it.
    l.onDown = [this, &second]
    {
        mouse->removeGlobalListener(&second);
        // A move while the press is being delivered is a dispatch of its own.
        mouse->handleMouseMove(
            []
            {
                ViewMouseEvent event;
                event.screenX = 105.0;
                event.screenY = 105.0;
                return event;
            }());
    };
    run({{Step::down, 20, 20}});
    // The copy for third is 20 - 150 = -130 and 20 - 40 = -20. The hit view a comes last, after
    // all listener copies.
    EXPECT_EQ(log,
              (CallLog{"l down 10,-130 g", "b entered 5,5", "b moved 5,5", "third down -130,-20 g", "a down 10,10"}));
}

// Listeners run before the hit view is pressed, so one of them can take that view out of the
// window. The press must then end there: a gets no call, no pressed view remains for the release
// to go to, and the first responder is not asked to resign.
TEST_F(RoutingTest, AListenerThatRemovesTheHitViewDuringThePressLeavesThePressUndelivered)
{
    auto& keyboard = *this->keyboard;
    bv::test::RecordingView field("field", &log);
    window.addSubview(&field);
    field.setFrame({150.0, 150.0, 20.0, 20.0});
    keyboard.makeFirstResponder(&field, false);
    // Drops whatever field logged while becoming the responder, so that the comparison starts at
    // the press.
    log.clear();

    mouse->addGlobalListener(&l, 0x1);
    // Takes a, the view under the pointer, out of the window while its press is still on the way.
    l.onDown = [this] { window.removeSubview(&a); };
    run({{Step::down, 20, 20}, {Step::up, 20, 20}});
    EXPECT_EQ(log, (CallLog{"l down 10,-130 g"}));
    EXPECT_EQ(keyboard.firstResponder(), &field);
    EXPECT_EQ(mouse->pressedView(), nullptr);
}

// Checks what a press on a does to a responder elsewhere in the window, and that this is settled
// before a receives the press.
TEST_F(RoutingTest, APressHandsTheFirstResponderOverUnlessItKeepsIt)
{
    bv::test::RecordingView field("field", &log);
    window.addSubview(&field);
    field.setFrame({150.0, 150.0, 20.0, 20.0});

    struct Case
    {
        const char* name;
        bool keeps;
        bool notifies;
        CallLog expected;
        bool stillFirst;
    };
    // In the last case a notifies on click, yet the log holds just the press: a responder that
    // keeps its status is not told about the click either.
    const std::vector<Case> cases{
        {"a press elsewhere resigns the responder, accepting",
         false,
         false,
         {"resign field accept", "a down 10,10"},
         false},
        {"a view that notifies tells the responder first",
         false,
         true,
         {"lost to click field", "resign field accept", "a down 10,10"},
         false},
        {"a responder that keeps its status stays", true, true, {"a down 10,10"}, true},
    };
    for (const auto& hand : cases)
    {
        SCOPED_TRACE(hand.name);
        // Nothing switches this off again and field is shared by the cases, so the keeping case
        // has to stay last.
        if (hand.keeps)
            field.keepResponderOnOutsideClick();
        a.setNotifiesResponderOnClick(hand.notifies);
        keyboard->makeFirstResponder(&field, false);
        // Removes the entries of the previous release and of the change of responder above.
        log.clear();
        run({{Step::down, 20, 20}});
        EXPECT_EQ(log, hand.expected);
        EXPECT_EQ(keyboard->firstResponder() == &field, hand.stillFirst);
        // Ends the press so that a is not still the pressed view when the next case starts.
        run({{Step::up, 20, 20}});
        keyboard->clearFirstResponder(false);
    }
}

// With b modal, the press on a is dropped before it reaches a or the listener, whose mask 0x201
// asks for press copies and outside notifications. As no view was pressed, the drag and the
// release have no target either.
TEST_F(RoutingTest, APressOutsideTheModalViewReachesNobodyAndLeavesNoPressedView)
{
    mouse->addGlobalListener(&l, 0x201);
    mouse->setModalView(&b);
    run({{Step::down, 20, 20}, {Step::drag, 25, 25}, {Step::up, 25, 25}});
    // These entries come from the hover update after the release at 25, 25. Entering and moving
    // still reach a, although it is outside the modal view.
    EXPECT_EQ(log, (CallLog{"a entered 15,15", "a moved 15,15"}));

    log.clear();
    run({{Step::down, 110, 110}});
    // The outside notification is not filtered; the listener's press copy is.
    EXPECT_EQ(log, (CallLog{"l outside", "b down 10,10"}));
}

// Two filters for listener copies of a move: the listener's window must be the active one if it
// asks for that, and the listener must be allowed by the modal view. The view under the pointer
// gets its move in both parts.
TEST_F(RoutingTest, MovesAreFilteredByTheModalViewAndTheActiveWindow)
{
    View other;
    other.setFrame({0.0, 0.0, 50.0, 50.0});
    MouseLogView stranger("stranger", log);
    other.addSubview(&stranger);
    stranger.setFrame({0.0, 0.0, 10.0, 10.0});
    mouse->addGlobalListener(&l, 0x8);
    mouse->addGlobalListener(&stranger, 0x8);
    // Index 1 is stranger, the second one registered. Its root is other, which is not the active
    // window, so it gets no copy.
    mouse->globalListeners()[1]->activeWindowOnly = true;

    run({{Step::move, 110, 110}});
    EXPECT_EQ(log, (CallLog{"b entered 10,10", "b moved 10,10", "l moved 100,-40 g"}));

    log.clear();
    mouse->setModalView(&b);
    // One pixel further than the last move, because a move to an unchanged position would be
    // ignored and prove nothing.
    run({{Step::move, 111, 110}});
    EXPECT_EQ(log, (CallLog{"b moved 11,10"}));
}

// The listener stays registered after its window is removed, so the empty log shows that neither
// hit views nor listeners are served without an active window.
TEST_F(RoutingTest, WithoutAnActiveWindowNothingIsReached)
{
    mouse->addGlobalListener(&l, 0x201);
    mouse->removeWindow(&window);
    run({{Step::move, 20, 20}, {Step::down, 20, 20}, {Step::up, 20, 20}, {Step::doubleClick, 20, 20}});
    EXPECT_EQ(log, (CallLog{}));
}

// The manager must not keep pointing at a view that has left its window, since the next release or
// move would be sent to it.
TEST_F(RoutingTest, RemovingAWindowOrAViewDropsTheHoveredAndPressedViews)
{
    run({{Step::move, 20, 20}, {Step::down, 20, 20}});
    ASSERT_EQ(mouse->pressedView(), &a);
    window.removeSubview(&a);
    EXPECT_EQ(mouse->pressedView(), nullptr);
    EXPECT_EQ(mouse->hoveredView(), nullptr);
    log.clear();
    run({{Step::up, 20, 20}});
    EXPECT_EQ(log, (CallLog{})) << "the release reaches no view; the window itself is now under the pointer";

    // The second window is registered but never given the focus, so the steps act on b in the
    // first one. Removing second still clears the pressed and hovered views.
    View second;
    mouse->addWindow(&second);
    run({{Step::move, 110, 110}, {Step::down, 110, 110}});
    mouse->removeWindow(&second);
    EXPECT_EQ(mouse->pressedView(), nullptr);
    EXPECT_EQ(mouse->hoveredView(), nullptr);
}

// Works without a pointer event. The mask of a, 0x49, is 0x40 + 0x8 + 0x1 and lacks the 0x200 bit,
// so l alone is told.
TEST_F(RoutingTest, TheOutsideNotificationOfAFocusLossTellsTheListenersThatAskForIt)
{
    mouse->addGlobalListener(&l, 0x200);
    mouse->addGlobalListener(&a, 0x49);
    mouse->notifyAllListenersOutside();
    EXPECT_EQ(log, (CallLog{"l outside"}));
}

// Guards against two kinds sharing one picture by comparing all pairs.
TEST_F(RoutingTest, EachCustomCursorKindShowsItsOwnCursor)
{
    std::vector<juce::MouseCursor> shown;
    for (int kind = 3; kind <= 30; ++kind)
        if (kind != 7)
            shown.push_back(mouse->cursorFor(bv::gui::base::CursorKind(kind)));
    // Kinds 3 to 30 are 28 values, less the 7 that is left out.
    ASSERT_EQ(shown.size(), 27u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i] == shown[j]) << i << " and " << j;
    // Asking twice for one kind has to give equal cursors; without this, the inequalities above
    // would also hold if each call made a new one.
    EXPECT_TRUE(mouse->cursorFor(bv::gui::base::CursorKind::Zoom) == mouse->cursorFor(bv::gui::base::CursorKind::Zoom));
    for (const auto unknown : {7, 32, -1, 1000})
        EXPECT_TRUE(mouse->cursorFor(bv::gui::base::CursorKind(unknown)) == juce::MouseCursor::NormalCursor) << unknown;
}

// The second move goes to b, which has no cursor set, and must bring the normal cursor back
// instead of leaving the crosshair of a.
TEST_F(RoutingTest, TheHoveredViewsCursorIsSetOnItsWindow)
{
    a.setCursor(bv::gui::base::CursorKind::Crosshair);
    run({{Step::move, 20, 20}});
    EXPECT_TRUE(window.pimpl()->getMouseCursor() == juce::MouseCursor::CrosshairCursor);
    run({{Step::move, 120, 120}});
    EXPECT_TRUE(window.pimpl()->getMouseCursor() == juce::MouseCursor::NormalCursor);
}

// The framework's own events, from a window on the display, reach the views through the desktop.
TEST_F(RoutingTest, FrameworkEventsOnADesktopWindowAreRouted)
{
    if (!bv::test::hasDisplay())
        GTEST_SKIP() << "no display; scripts/test runs this under Xvfb";
    bv::test::installQuietXErrorHandler();

    bv::gui::base::JuceComponent host;
    host.setBounds(100, 100, 200, 200);
    host.addAndMakeVisible(window.pimpl());
    host.setContentView(&window);
    // Creates the native peer that getPeer returns below.
    host.addToDesktop(0);
    host.setVisible(true);
    auto* peer = host.getPeer();
    ASSERT_NE(peer, nullptr);
    // Lets the display's events for showing the window be handled first, so that they do not mix
    // with the ones sent below.
    bv::test::runMessageLoop(std::chrono::milliseconds(50));
    // Whatever the display did with the focus meanwhile, this window is the active one.
    mouse->focusChanged(window.pimpl());
    log.clear();

    // Positions are relative to the host. 20, 20 therefore ends as 10, 10 in a, although the host
    // itself stands at 100, 100 on the display.
    const auto mouseAt = [peer](float x, float y, juce::ModifierKeys modifiers)
    {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {x, y}, modifiers,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };
    const juce::ModifierKeys none;
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    // JUCE works out the kind of event from the change of modifiers: no button is a move, the left
    // button appearing is a press, a new position with it held is a drag, and its disappearance is
    // a release.
    mouseAt(20.0f, 20.0f, none);
    mouseAt(20.0f, 20.0f, left);
    mouseAt(30.0f, 30.0f, left);
    mouseAt(30.0f, 30.0f, none);
    // The real pointer of the display is elsewhere; the desktop's own move reports are of no interest.
    const CallLog routed(log.begin(), std::find(log.begin(), log.end(), "a up 20,20") + 1);
    EXPECT_EQ(routed, (CallLog{"a entered 10,10", "a moved 10,10", "a down 10,10", "a dragged 20,20", "a up 20,20"}));
    host.removeFromDesktop();
    // The host is a local and is destroyed before the fixture's window, so the window's component
    // is taken out of it first.
    host.removeChildComponent(window.pimpl());
}
} // namespace
} // namespace mouse_manager_routing_tests
