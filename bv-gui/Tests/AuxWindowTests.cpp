/*
 * Opens real desktop windows and checks what each operation leaves behind in three places: the
 * framework component, the root and content views, and the mouse and keyboard managers supplied by
 * the base fixture. Most tests follow one path: create a window, perhaps give it content, show it,
 * compare the state, then close it. Others cover a window that was never shown, one destroyed
 * while showing, refused resizing and the painted background. A display is needed, and without one
 * the whole fixture is skipped.
 */
#include "GuiSnapshot.h"
#include "ViewTestSupport.h"

#include "bv/core/system/SystemInfo.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/View.h"
#include "bv/gui/windows/AuxWindow.h"
#include "bv/gui/windows/WindowCore.h"
#include "bv/gui/windows/WindowView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace
{
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::gui::windows::AuxWindow;

// Records the file drags it is handed.
class DropTarget : public bv::gui::base::View
{
public:
    // Accepts every drag, so a false answer from a root can only come from a root without content.
    bool isInterestedInFileDrag(const bv::gui::base::FileList&) override { return true; }
    void filesDropped(const bv::gui::base::FileList& files, const Point2D& position) override
    {
        dropped = files;
        dropPosition = position;
    }
    void fileDragMove(const bv::gui::base::FileList&, const Point2D& position) override { movePosition = position; }
    void fileDragExit(const bv::gui::base::FileList&) override { exited = true; }

    bv::gui::base::FileList dropped;
    Point2D dropPosition;
    Point2D movePosition;
    bool exited = false;
};

// Reads the component's integer bounds directly, so truncation is checked without passing through
// WindowCore's conversion back to doubles.
juce::Rectangle<int> componentBounds(const AuxWindow& window)
{
    return window.windowHandle().component->getBounds();
}

class AuxWindowTest : public bv::test::ManagersTest
{
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        // A skip in SetUp also keeps the test body from running, so no test here opens a window
        // without a display.
        if (!bv::test::hasDisplay())
            GTEST_SKIP() << "no display; scripts/test runs this under Xvfb";
        bv::test::installQuietXErrorHandler();
    }

    bool isRegistered(AuxWindow& window) const
    {
        const auto& windows = mouse->windows();
        // The manager knows a window by the address of its root view, so that address is what is
        // searched for.
        return std::any_of(windows.begin(), windows.end(),
                           [&window](const auto& pair) { return pair->rootView == &window.root(); });
    }
};

TEST_F(AuxWindowTest, ANewWindowIsATemporaryInteractiveWindowOffTheDesktop)
{
    AuxWindow window;
    const auto& handle = window.windowHandle();
    EXPECT_EQ(handle.owner, &window);
    ASSERT_NE(handle.component, nullptr);
    // The attached component is a plain one, not a framework resizable window.
    EXPECT_EQ(handle.resizableWindow, nullptr);
    EXPECT_TRUE(handle.interactive);
    EXPECT_TRUE(handle.temporary);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isOnDesktop());
    EXPECT_TRUE(handle.component->isOpaque());
    // The outer component declines the focus and the root's component inside it accepts, so keys
    // go to the toolkit's view tree.
    EXPECT_FALSE(handle.component->getWantsKeyboardFocus());
    EXPECT_TRUE(window.root().pimpl()->getWantsKeyboardFocus());
    EXPECT_EQ(window.root().pimpl()->getParentComponent(), handle.component);
    EXPECT_TRUE(window.root().drawsBackground());
    EXPECT_EQ(window.root().backgroundColor(), bv::core::ui::Color(1.0, 1.0, 1.0, 1.0));
    EXPECT_EQ(window.content(), nullptr);
}

TEST_F(AuxWindowTest, ShowingTruncatesTheFrameRegistersAndTakesTheKeyboard)
{
    AuxWindow window;
    bv::gui::base::View content;
    window.setContentView(&content);
    // Each value loses its fraction: 10.7, 20.2, 100.9 and 50.5 become 10, 20, 100 and 50.
    // Rounding would give 11 and 101 instead.
    window.showAt({10.7, 20.2, 100.9, 50.5});

    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isOnDesktop());
    EXPECT_EQ(componentBounds(window), juce::Rectangle<int>(10, 20, 100, 50));
    const auto* peer = window.windowHandle().component->getPeer();
    ASSERT_NE(peer, nullptr);
    // Exact equality also shows that neither of the flags for ignoring clicks and keys was added.
    EXPECT_EQ(peer->getStyleFlags(), juce::ComponentPeer::windowIsTemporary);
    // The content was set while the window was hidden, so its size comes from the showing.
    EXPECT_EQ(content.frame(), Rect2D(0.0, 0.0, 100.0, 50.0));
    EXPECT_EQ(window.root().frame(), Rect2D(0.0, 0.0, 100.0, 50.0));
    EXPECT_TRUE(isRegistered(window));
    EXPECT_EQ(keyboard->keyWindow(), &window.root());
    EXPECT_TRUE(content.isInKeyWindow());
    // The window system grants the focus through messages, so the loop has to run before it can be
    // seen.
    EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return window.root().pimpl()->hasKeyboardFocus(false); }))
        << "the shown window takes the keyboard focus";
    EXPECT_EQ(window.screenBounds(), Rect2D(10.0, 20.0, 100.0, 50.0));

    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isOnDesktop());
    EXPECT_FALSE(isRegistered(window));
    // Closing the key window leaves no key window at all.
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
}

TEST_F(AuxWindowTest, ShowingAVisibleWindowMovesItAndMakesItKeyAgain)
{
    AuxWindow window;
    AuxWindow other;
    window.showAt({10.0, 10.0, 80.0, 40.0});
    other.showAt({300.0, 10.0, 80.0, 40.0});
    // The window shown last holds the key role, which gives the next showing something to take
    // back.
    ASSERT_EQ(keyboard->keyWindow(), &other.root());

    window.showAt({200.0, 300.0, 60.0, 30.0});
    EXPECT_EQ(componentBounds(window), juce::Rectangle<int>(200, 300, 60, 30));
    EXPECT_EQ(window.root().frame(), Rect2D(0.0, 0.0, 60.0, 30.0));
    EXPECT_EQ(keyboard->keyWindow(), &window.root());
    const auto& windows = mouse->windows();
    // The window was shown twice with no close between, and must still have exactly one entry.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [&window](const auto& pair) { return pair->rootView == &window.root(); }),
              1);
    other.close();
    window.close();
}

TEST_F(AuxWindowTest, BroughtToTheFrontTheWindowBecomesKeyAgain)
{
    AuxWindow window;
    AuxWindow other;
    window.showAt({10.0, 10.0, 80.0, 40.0});
    other.showAt({300.0, 10.0, 80.0, 40.0});
    ASSERT_EQ(keyboard->keyWindow(), &other.root());
    // Neither window is hidden or moved here; only the order and the key role change.
    window.toFront();
    EXPECT_EQ(keyboard->keyWindow(), &window.root());
    EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return window.root().pimpl()->hasKeyboardFocus(false); }));
    other.close();
    window.close();
}

TEST_F(AuxWindowTest, ClosingAHiddenWindowChangesNothing)
{
    AuxWindow window;
    // Registered by hand, as nothing of the window's own would.
    mouse->addWindow(&window.root());
    keyboard->makeKeyWindow(&window.root());
    // The window was never shown, so close() returns at its visibility check and both hand-made
    // registrations survive.
    window.close();
    EXPECT_TRUE(isRegistered(window));
    EXPECT_EQ(keyboard->keyWindow(), &window.root());
    // Since close() left them in place, the registrations are undone by hand.
    keyboard->forgetView(&window.root());
    mouse->removeWindow(&window.root());
}

TEST_F(AuxWindowTest, ShownCentredInTheMainDisplaysUserArea)
{
    const Rect2D area = bv::core::system::getMainDisplayUserArea();
    AuxWindow window;
    window.showCentred({200.0, 100.0});
    // Half the size, 100 and 50, is taken from the middle of the area, and int() drops the
    // fraction just as setBounds does.
    const juce::Rectangle<int> expected(int(area.x + area.width / 2.0 - 100.0), int(area.y + area.height / 2.0 - 50.0),
                                        200, 100);
    EXPECT_EQ(componentBounds(window), expected);
    // The literal numbers hold for this area only: 960 - 100 is 860 and 540 - 50 is 490. On other
    // displays the computed check above stands alone.
    if (area == Rect2D(0.0, 0.0, 1920.0, 1080.0))
    {
        EXPECT_EQ(componentBounds(window), juce::Rectangle<int>(860, 490, 200, 100));
    }

    window.showCentred({40.0, 20.0}, Point2D{5.0, 5.0});
    // The position depends on which display holds the point, so only the width is compared.
    EXPECT_EQ(componentBounds(window).getWidth(), 40);
    window.close();
}

TEST_F(AuxWindowTest, NewContentOfAVisibleWindowFillsItAtOnce)
{
    AuxWindow window;
    bv::gui::base::View first;
    bv::gui::base::View second;
    window.setContentView(&first);
    window.showAt({50.0, 50.0, 120.0, 70.0});
    // The window keeps its bounds here, so the second view can only get its size from the explicit
    // resize in setContentView.
    window.setContentView(&second);
    EXPECT_EQ(second.frame(), Rect2D(0.0, 0.0, 120.0, 70.0));
    EXPECT_EQ(window.content(), &second);
    ASSERT_EQ(window.root().subviews().size(), 1u);
    EXPECT_EQ(window.root().subviews()[0], &second);
    // The replaced view is let go by the root, not merely covered by the new one.
    EXPECT_EQ(first.parent(), nullptr);
    window.close();
}

TEST_F(AuxWindowTest, FileDragsReachTheContentInScreenCoordinates)
{
    AuxWindow window;
    DropTarget target;
    window.setContentView(&target);
    window.showAt({100.0, 200.0, 80.0, 60.0});
    // The sums below rely on this origin, so the test stops here if the window was placed
    // elsewhere.
    ASSERT_EQ(window.root().pimpl()->getScreenPosition(), juce::Point<int>(100, 200));

    const bv::gui::base::FileList files{"/tmp/a.bvp"};
    EXPECT_TRUE(window.root().isInterestedInFileDrag(files));
    window.root().fileDragMove(files, {1.0, 2.0});
    // The origin (100, 200) plus (1, 2) gives (101, 202); the drop below is shifted in the same
    // way.
    EXPECT_EQ(target.movePosition, Point2D(101.0, 202.0));
    window.root().filesDropped(files, {5.0, 6.0});
    EXPECT_EQ(target.dropped, files);
    EXPECT_EQ(target.dropPosition, Point2D(105.0, 206.0));
    window.root().fileDragExit(files);
    EXPECT_TRUE(target.exited);
    window.close();

    // With no content the root refuses the drag and falls back to its own bounds.
    AuxWindow empty;
    EXPECT_FALSE(empty.root().isInterestedInFileDrag(files));
    EXPECT_EQ(empty.root().contentBounds(), empty.root().bounds());
}

TEST_F(AuxWindowTest, ResizingIsRefusedAsUnreachable)
{
    AuxWindow window;
    bv::gui::base::View content;
    window.setContentView(&content);
    // Runs one call and compares the whole failure text, including the number after the @, which
    // tells the setter's refusal from the getter's.
    const auto expectRefusal = [](const auto& call, int line)
    {
        try
        {
            call();
            // This records a failure without throwing, so the remaining calls are still tried.
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& failure)
        {
            EXPECT_EQ(std::string(failure.what()),
                      "Unreachable code violation(bv-gui/Source/bv/gui/windows/WindowCore@" + std::to_string(line) +
                          "): Window does not support resize");
        }
    };
    expectRefusal([&] { window.setResizeInfo({}); }, 211);
    expectRefusal([&] { window.resizeInfo(); }, 216);
    // Asked of the content, the request must travel up through the root view to the window, so it
    // ends in the same refusal as the direct call.
    expectRefusal([&] { content.requestWindowResize({}); }, 211);
    expectRefusal([&] { content.windowResizeInfo({}, 0, 0); }, 216);
}

TEST_F(AuxWindowTest, ADestroyedWindowLeavesNothingRegistered)
{
    auto window = std::make_unique<AuxWindow>();
    window->showAt({10.0, 10.0, 50.0, 50.0});
    // The address is kept for comparison only; it is not dereferenced once the window is gone.
    const auto* root = &window->root();
    // The window is destroyed while still showing, so the destructors alone must do the
    // unregistering.
    window.reset();
    const auto& windows = mouse->windows();
    EXPECT_TRUE(
        std::none_of(windows.begin(), windows.end(), [root](const auto& pair) { return pair->rootView == root; }));
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
    // Messages still queued for the destroyed window get a chance to run, so a handler that
    // touched it would show up in this test.
    bv::test::runMessageLoop(std::chrono::milliseconds(20));
}

TEST_F(AuxWindowTest, TheRootPaintsItsWhiteBackground)
{
    AuxWindow window;
    window.showAt({30.0, 30.0, 40.0, 20.0});
    // At scale 1.0 one pixel is one unit, so the valid pixels run from 0 to 39 across and 0 to 19
    // down.
    const auto image = window.windowHandle().component->createComponentSnapshot({0, 0, 40, 20}, true, 1.0f);
    // The probes lie near the first corner, on the very last pixel and in the middle, so a root
    // smaller than its window would be noticed.
    EXPECT_TRUE(bv::test::probesHold(image, {{1, 1, true}, {39, 19, true}, {20, 10, true}}));
    window.close();
}
} // namespace
