/*
 * Checks the mouse manager's own bookkeeping: the registered windows and which of them is active,
 * the global listeners, the modal view and the cursors. The tests call the manager directly and
 * read its state back instead of following events through views. Registering a window does not
 * activate it; a focus change or a pointer event does, and hit testing works from the active
 * window. Views that are forgotten or destroyed must vanish from all of this state.
 */
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/JuceComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace mouse_manager_tests
{

namespace
{
using bv::gui::base::BaseView;
using bv::gui::base::CursorKind;
using bv::gui::base::View;
using bv::gui::base::ViewMouseEvent;
using bv::test::ManagersTest;
using bv::test::RecordingView;

class MouseManagerTest : public ManagersTest
{
};

// The child is added first and stands for its root, so adding the window afterwards finds it
// already registered and the list keeps one entry.
TEST_F(MouseManagerTest, AWindowIsRegisteredOnceUnderItsRoot)
{
    View window, child;
    window.addSubview(&child);
    mouse->addWindow(&child);
    mouse->addWindow(&window);
    ASSERT_EQ(mouse->windows().size(), 1u);
    EXPECT_EQ(mouse->windows()[0]->rootView, &window);
    EXPECT_EQ(mouse->windows()[0]->component, window.pimpl());
    mouse->removeWindow(&window);
    EXPECT_TRUE(mouse->windows().empty());
}

// The list doubles as an order of use: first was registered before second, and the focus moves it
// to the back.
TEST_F(MouseManagerTest, TheFocusedWindowBecomesActiveAndMovesToTheEnd)
{
    View first, second, stranger;
    mouse->addWindow(&first);
    mouse->addWindow(&second);
    mouse->focusChanged(first.pimpl());
    EXPECT_EQ(mouse->activeRoot(), &first);
    EXPECT_EQ(mouse->windows().back()->rootView, &first);

    mouse->focusChanged(stranger.pimpl()); // not registered: nothing changes
    EXPECT_EQ(mouse->activeRoot(), &first);

    // Removing the active window leaves none active; second is still registered but does not take
    // over.
    mouse->removeWindow(&first);
    EXPECT_EQ(mouse->activeRoot(), nullptr);
    EXPECT_EQ(mouse->windows().size(), 1u);
}

// Some hosts never give a plug-in window the keyboard focus: the pointer makes a window active.
TEST_F(MouseManagerTest, APressOrAMoveWithoutAnActiveWindowMakesTheWindowActive)
{
    View first, second, child;
    first.addSubview(&child);
    mouse->addWindow(&first);
    mouse->addWindow(&second);
    // The event comes from a child component and activates the root above it. The flag is false
    // for a move, which is enough while no window is active.
    mouse->pointerEvent(child.pimpl(), false);
    EXPECT_EQ(mouse->activeRoot(), &first);
    mouse->pointerEvent(second.pimpl(), false); // a move over another window changes nothing
    EXPECT_EQ(mouse->activeRoot(), &first);
    // A press, unlike a move, takes the activation away from another window.
    mouse->pointerEvent(second.pimpl(), true);
    EXPECT_EQ(mouse->activeRoot(), &second);
    EXPECT_EQ(mouse->windows().back()->rootView, &second);
    View stranger;
    mouse->pointerEvent(stranger.pimpl(), true); // not registered
    EXPECT_EQ(mouse->activeRoot(), &second);
}

// hitTest both returns the view and rewrites the event: 25 - 20 = 5 and 35 - 30 = 5 are the
// position inside the button.
TEST_F(MouseManagerTest, HitTestingStartsAtTheActiveWindowAndConvertsTheEvent)
{
    View window, button;
    window.setFrame({0.0, 0.0, 100.0, 100.0});
    window.addSubview(&button);
    button.setFrame({20.0, 30.0, 10.0, 10.0});
    ViewMouseEvent event;
    event.screenX = 25.0;
    event.screenY = 35.0;

    mouse->addWindow(&window);
    EXPECT_EQ(mouse->hitTest(event), nullptr); // registered, but not active yet
    mouse->focusChanged(window.pimpl());
    EXPECT_EQ(mouse->hitTest(event), &button);
    EXPECT_EQ(event.x, 5.0);
    EXPECT_EQ(event.y, 5.0);
    EXPECT_TRUE(event.inside);
}

// Forgetting a view covers what lies inside it: field is in the panel and loses the first
// responder status, while the window above the panel stays active.
TEST_F(MouseManagerTest, ForgettingAViewDropsTheActiveRootAndTellsTheKeyboardManager)
{
    View window, panel;
    RecordingView field("field");
    window.addSubview(&panel);
    panel.addSubview(&field);
    mouse->addWindow(&window);
    mouse->focusChanged(window.pimpl());
    keyboard->makeFirstResponder(&field, false);

    // A null view is accepted and changes nothing.
    mouse->forgetView(nullptr);
    mouse->forgetView(&panel);
    EXPECT_EQ(mouse->activeRoot(), &window); // the root is not inside the panel
    EXPECT_EQ(keyboard->firstResponder(), nullptr);

    mouse->forgetView(&window);
    EXPECT_EQ(mouse->activeRoot(), nullptr);
}

TEST_F(MouseManagerTest, ADestroyedRootLeavesTheWindowList)
{
    // Held by pointer so that the test can destroy it while it is registered and active. No
    // removeWindow is called; the destruction alone has to clean up.
    auto window = std::make_unique<View>();
    mouse->addWindow(window.get());
    mouse->focusChanged(window->pimpl());
    window.reset();
    EXPECT_TRUE(mouse->windows().empty());
    EXPECT_EQ(mouse->activeRoot(), nullptr);
}

// Without a modal view every view is allowed, both before the modal run and after it.
TEST_F(MouseManagerTest, TheModalViewAdmitsItselfAndWhatIsInsideIt)
{
    View window, dialog, inside, outside;
    window.addSubview(&dialog);
    window.addSubview(&outside);
    dialog.addSubview(&inside);
    EXPECT_TRUE(mouse->isAllowedByModal(&outside));

    auto application = registerApplication();
    application->beginModal(&dialog);
    EXPECT_EQ(mouse->modalView(), &dialog);
    EXPECT_TRUE(mouse->isAllowedByModal(&dialog));
    EXPECT_TRUE(mouse->isAllowedByModal(&inside));
    EXPECT_FALSE(mouse->isAllowedByModal(&outside));
    // Admission goes downwards: the window contains the dialog but is not inside it, so it is shut
    // out as well.
    EXPECT_FALSE(mouse->isAllowedByModal(&window));
    application->endModal();
    EXPECT_TRUE(mouse->isAllowedByModal(&outside));
}

TEST_F(MouseManagerTest, GlobalListenersAreRegisteredOnceAndRemovedWithTheirView)
{
    View listener;
    mouse->addGlobalListener(&listener, 65);
    // Registering again replaces the mask instead of merging it; 65 | 1 would still be 65, and the
    // check below expects 1.
    mouse->addGlobalListener(&listener, 1);
    ASSERT_EQ(mouse->globalListeners().size(), 1u);
    EXPECT_EQ(mouse->globalListeners()[0]->mask, 1);

    View stranger;
    mouse->removeGlobalListener(&stranger);
    EXPECT_EQ(mouse->globalListeners().size(), 1u);
    mouse->removeGlobalListener(&listener);
    EXPECT_TRUE(mouse->globalListeners().empty());

    {
        // Destroyed at the end of this scope while still registered, which must empty the list.
        View popup;
        mouse->addGlobalListener(&popup, 73);
        popup.setIsGlobalListener(true);
    }
    EXPECT_TRUE(mouse->globalListeners().empty());
}

TEST_F(MouseManagerTest, CursorKindsMapToTheirCursors)
{
    using Standard = juce::MouseCursor::StandardCursorType;
    // Compares with a standard cursor, so a custom cursor is recognised here by not being equal to
    // the normal one.
    const auto shows = [this](CursorKind kind, Standard standard) { return mouse->cursorFor(kind) == standard; };
    // Values without a cursor of their own fall back to the normal cursor, negative ones included.
    for (const auto value : {0, 7, 32, -1})
        EXPECT_TRUE(shows(CursorKind(value), juce::MouseCursor::NormalCursor)) << value;
    EXPECT_TRUE(shows(CursorKind::Text, juce::MouseCursor::IBeamCursor));
    EXPECT_TRUE(shows(CursorKind::Crosshair, juce::MouseCursor::CrosshairCursor));
    EXPECT_TRUE(shows(CursorKind::ResizeCorner, juce::MouseCursor::BottomRightCornerResizeCursor));

    // Every other kind from 3 to 30 shows one of the custom cursors.
    for (int value = 3; value <= 30; ++value)
    {
        if (value != 7)
        {
            EXPECT_FALSE(shows(CursorKind(value), juce::MouseCursor::NormalCursor)) << value;
        }
    }
    if (bv::test::hasDisplay())
    {
        EXPECT_NE(mouse->cursorFor(CursorKind::PointingHand), mouse->cursorFor(CursorKind::OpenHand));
    }
}

// The cursor takes two steps: a view stores its kind, and applying it sets the cursor on the
// component of the root, which the host then shows as its own.
TEST_F(MouseManagerTest, AViewsCursorIsSetOnItsRootAndShownByTheHostComponent)
{
    View window, button;
    window.addSubview(&button);
    bv::gui::base::JuceComponent host;
    EXPECT_TRUE(host.getMouseCursor() == juce::MouseCursor::NormalCursor);

    host.setContentView(&window);
    button.setCursor(CursorKind::Crosshair); // nothing hovered: only stored
    EXPECT_EQ(button.cursor(), CursorKind::Crosshair);
    // With a content view but no cursor applied yet, the host shows the I-beam; without content it
    // showed the normal cursor.
    EXPECT_TRUE(host.getMouseCursor() == juce::MouseCursor::IBeamCursor);

    mouse->applyCursorOf(&button);
    EXPECT_TRUE(window.pimpl()->getMouseCursor() == juce::MouseCursor::CrosshairCursor);
    EXPECT_TRUE(host.getMouseCursor() == juce::MouseCursor::CrosshairCursor);
}
} // namespace
} // namespace mouse_manager_tests
