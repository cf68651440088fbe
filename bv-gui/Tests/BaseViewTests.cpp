/*
 * Pins down how a view keeps its own geometry, tree, visibility and input state in step with the
 * JUCE component returned by pimpl(). Most cases build a few views on the stack, change them, then
 * compare the view's answers with the component's bounds, visibility or child order. Small
 * subclasses record calls and pass them on to View, so real behaviour still runs while being
 * counted. Repaints posted from another thread, deferred deletion and animation need the message
 * loop, so those tests pump it explicitly; nothing posted takes effect before that. Painting is
 * checked by rendering into images and reading pixels.
 */
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseTooltipManager.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/ImageLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::gui::base::BaseView;
using bv::gui::base::View;
using bv::gui::base::ViewMouseEvent;
using bv::test::ManagersTest;
using bv::test::RecordingView;
using namespace std::chrono_literals;

class BaseViewTest : public ManagersTest
{
};

class ScaleCountingView : public View
{
public:
    void applyScale(double factor) override
    {
        // Counted before delegating, so a test can tell a skipped scale from one applied again
        // with the same result, which the frame alone would not show.
        ++applied;
        View::applyScale(factor);
    }
    int applied = 0;
};

TEST_F(BaseViewTest, ScaleMultipliesTheUnscaledFrameAndSkipsAnUnchangedScale)
{
    ScaleCountingView view;
    view.setScale(2.0);
    view.setUnscaledFrame({10.0, 10.0, 50.0, 20.0});
    // The unscaled frame is applied at scale 1, whatever scale is stored.
    EXPECT_EQ(view.frame(), Rect2D(10.0, 10.0, 50.0, 20.0));

    // Compared as a difference, because the earlier calls in the test may already have applied a
    // scale.
    const int before = view.applied;
    view.setScale(2.0);
    EXPECT_EQ(view.applied, before);
    EXPECT_EQ(view.frame(), Rect2D(10.0, 10.0, 50.0, 20.0));

    // A changed scale is applied to the unscaled frame, not to the current one: 10 x 3 = 30, 50 x
    // 3 = 150 and 20 x 3 = 60, with the unscaled frame left as it was.
    view.setScale(3.0);
    EXPECT_EQ(view.frame(), Rect2D(30.0, 30.0, 150.0, 60.0));
    EXPECT_EQ(view.pimpl()->getBounds(), juce::Rectangle<int>(30, 30, 150, 60));
    EXPECT_EQ(view.scale(), 3.0);
    EXPECT_EQ(view.unscaledFrame(), Rect2D(10.0, 10.0, 50.0, 20.0));
}

TEST_F(BaseViewTest, UnscaledOriginAndSizeApplyTheStoredScaleOnlyWhenTheyChange)
{
    ScaleCountingView view;
    view.setScale(2.0);
    // Unlike setUnscaledFrame, the separate setters use the stored scale: (5, 6) at scale 2 gives
    // (10, 12), while the size stays zero until it is set.
    view.setUnscaledOrigin({5.0, 6.0});
    EXPECT_EQ(view.frame(), Rect2D(10.0, 12.0, 0.0, 0.0));
    view.setUnscaledSize({7.5, 8.0});
    EXPECT_EQ(view.frame(), Rect2D(10.0, 12.0, 15.0, 16.0));
    // Truncated toward zero in the framework's integer bounds.
    view.setScale(1.5);
    // At 1.5 the exact frame is (7.5, 9, 11.25, 12). The fractions are dropped, not rounded, so x
    // becomes 7 and the width 11.
    EXPECT_EQ(view.pimpl()->getBounds(), juce::Rectangle<int>(7, 9, 11, 12));

    // Setting the same origin and size again must not reach applyScale.
    const int before = view.applied;
    view.setUnscaledOrigin({5.0, 6.0});
    view.setUnscaledSize({7.5, 8.0});
    EXPECT_EQ(view.applied, before);
}

// A root off the screen's origin, so that every test point is a screen position.
class HitTestTree : public ::testing::Test
{
protected:
    // Insertion order matters, since later subviews lie on top. first and second overlap from 40
    // to 60 on both axes, and passing covers below exactly, so below can be hit only if passing is
    // skipped.
    void SetUp() override
    {
        root.setFrame({100.0, 50.0, 200.0, 200.0});
        for (auto* view : {&first, &second, &hiddenView, &below, &passing})
            root.addSubview(view);
        first.setFrame({10.0, 10.0, 50.0, 50.0});
        second.setFrame({40.0, 40.0, 50.0, 50.0});
        hiddenView.setFrame({100.0, 100.0, 30.0, 30.0});
        hiddenView.setHidden(true);
        below.setFrame({0.0, 150.0, 50.0, 50.0});
        passing.setFrame({0.0, 150.0, 50.0, 50.0});
        passing.setPassesMouseToParent(true);
        passing.addSubview(&insidePassing);
        insidePassing.setFrame({0.0, 0.0, 10.0, 10.0});
        first.addSubview(&nested);
        nested.setFrame({0.0, 0.0, 5.0, 5.0});
    }

    // Takes a point relative to root and adds root's origin, because hitTest expects screen
    // coordinates: (20, 20) is asked as (120, 70).
    BaseView* hitAt(double x, double y) { return root.hitTest({100.0 + x, 50.0 + y}); }

    View root, first, second, hiddenView, below, passing, insidePassing, nested;
};

TEST_F(HitTestTree, FindsTheDeepestTopmostVisibleView)
{
    struct Case
    {
        double x, y;
        BaseView* expected;
        const char* what;
    };
    // Frames include their far edges: first starts at 10 and is 50 wide, so x = 60 still hits it.
    // At (10, 10) nested wins over first, whose corner it shares. At (5, 155) insidePassing lies
    // under the point too, but is left out together with passing.
    const Case cases[] = {
        {20.0, 20.0, &first, "inside the lower of two overlapping views only"},
        {50.0, 50.0, &second, "where two views overlap the topmost wins"},
        {10.0, 10.0, &nested, "the top-left corner belongs to the view, and the deepest view wins"},
        {60.0, 20.0, &first, "the right edge belongs to the view"},
        {20.0, 60.0, &first, "the bottom edge belongs to the view"},
        {110.0, 110.0, &root, "hidden views are skipped"},
        {5.0, 155.0, &below, "a view that passes the mouse on is skipped with its subtree"},
        {150.0, 20.0, &root, "a miss returns the view asked"},
        {-50.0, -40.0, &root, "even far outside it"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hitAt(c.x, c.y), c.expected) << c.what;
    // Asked directly, a view that passes the mouse on returns null even for a point inside it,
    // whereas root returns itself on a miss. Callers must therefore allow for a null result.
    EXPECT_EQ(passing.hitTest({105.0, 205.0}), nullptr);
}

TEST_F(HitTestTree, LocalEventsAreInTheViewsCoordinates)
{
    ViewMouseEvent event;
    // Built up as root's origin, first's origin and the wanted local offset. The event's own x and
    // y are left unset, so the local position has to come from the screen position.
    event.screenX = 100.0 + 10.0 + 5.0;
    event.screenY = 50.0 + 10.0 + 7.0;
    event.clickCount = 2;
    const auto local = first.localMouseEvent(event);
    EXPECT_EQ(local.x, 5.0);
    EXPECT_EQ(local.y, 7.0);
    EXPECT_TRUE(local.inside);
    EXPECT_EQ(local.screenX, event.screenX);
    EXPECT_EQ(local.clickCount, 2);

    // 161 - 110 gives a local x of 51, one past the far edge at 50, while y is still in range.
    event.screenX = 100.0 + 61.0;
    EXPECT_FALSE(first.localMouseEvent(event).inside);
    EXPECT_EQ(first.screenFrame(), Rect2D(110.0, 60.0, 50.0, 50.0));
    EXPECT_EQ(first.screenToLocal({115.0, 65.0}), Point2D(5.0, 5.0));
    EXPECT_EQ(first.localToScreen({5.0, 5.0}), Point2D(115.0, 65.0));
}

TEST_F(BaseViewTest, UnhandledMouseEventsReachTheParentMovedByTheOrigin)
{
    RecordingView parentView("parent");
    parentView.forwardsMouse = false;
    View leaf;
    parentView.addSubview(&leaf);
    leaf.setFrame({10.0, 20.0, 30.0, 30.0});

    ViewMouseEvent event;
    event.x = 5.0;
    event.y = 5.0;
    event.screenX = 300.0;
    // The parent sees 5 + 10 = 15 and 5 + 20 = 25. The screen position of 300 does not match the
    // local one, which shows that forwarding adds the leaf's origin instead of recomputing from
    // the screen, and leaves screenX alone.
    leaf.mouseDown(event);
    ASSERT_EQ(parentView.mouseEvents.size(), 1u);
    EXPECT_EQ(parentView.mouseEvents[0].x, 15.0);
    EXPECT_EQ(parentView.mouseEvents[0].y, 25.0);
    EXPECT_EQ(parentView.mouseEvents[0].screenX, 300.0);
}

TEST_F(BaseViewTest, AddedSubviewsKeepTheirHiddenFlag)
{
    View parentView, shown, hiddenChild;
    // Hidden before being added: attaching the component must not make it visible, as JUCE's
    // addAndMakeVisible would do.
    hiddenChild.setHidden(true);
    parentView.addSubview(&shown);
    parentView.addSubview(&hiddenChild);

    EXPECT_TRUE(shown.pimpl()->isVisible());
    EXPECT_FALSE(hiddenChild.pimpl()->isVisible());
    EXPECT_TRUE(parentView.pimpl()->isVisible());
    EXPECT_EQ(hiddenChild.pimpl()->getParentComponent(), parentView.pimpl());
    EXPECT_EQ(parentView.subviews(), (std::vector<BaseView*>{&shown, &hiddenChild}));

    hiddenChild.setHidden(false);
    EXPECT_TRUE(hiddenChild.pimpl()->isVisible());
}

TEST_F(BaseViewTest, AViewMovedToAnotherParentLeavesTheFirst)
{
    View firstParent, secondParent, child;
    firstParent.addSubview(&child);
    // No removal is needed first; addSubview takes the child out of its old parent, in the view
    // tree and in the component tree alike.
    secondParent.addSubview(&child);
    EXPECT_TRUE(firstParent.subviews().empty());
    EXPECT_EQ(child.parent(), &secondParent);
    EXPECT_EQ(child.pimpl()->getParentComponent(), secondParent.pimpl());
}

TEST_F(BaseViewTest, RemovingAndDestroyingDetachWithoutDestroyingChildren)
{
    // Declared outside the inner block so that both outlive parentView and can be queried after
    // its destructor has run.
    View stranger, child;
    {
        View parentView;
        parentView.addSubview(&child);
        parentView.setResponderRedirect(&child);

        // Removing a view that is not a subview changes nothing.
        parentView.removeSubview(&stranger);
        EXPECT_EQ(parentView.subviews().size(), 1u);

        parentView.removeSubview(&child);
        EXPECT_TRUE(parentView.subviews().empty());
        EXPECT_EQ(child.parent(), nullptr);
        // Removal also clears a responder redirect that points at the removed child, so the parent
        // keeps no pointer to a view it no longer holds.
        EXPECT_EQ(parentView.responderRedirect(), nullptr);
        EXPECT_EQ(child.pimpl()->getParentComponent(), nullptr);

        // Attached again so that the parent's destructor has children to detach. They are stack
        // objects, so it must clear their parent link without deleting them.
        parentView.addSubview(&child);
        parentView.addSubview(&stranger);
    }
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_EQ(stranger.parent(), nullptr);
}

TEST_F(BaseViewTest, TreeQueries)
{
    View top, middle, leaf, other;
    top.addSubview(&middle);
    middle.addSubview(&leaf);
    EXPECT_EQ(leaf.root(), &top);
    EXPECT_EQ(top.root(), &top);
    EXPECT_TRUE(leaf.isDescendantOf(&top));
    // A view does not count as its own descendant.
    EXPECT_FALSE(leaf.isDescendantOf(&leaf));
    EXPECT_TRUE(top.containsView(&leaf));
    EXPECT_FALSE(top.containsView(&other));
    // Hiding an ancestor is enough: leaf's own flag is untouched, yet it counts as hidden in the
    // tree and can no longer become the key view.
    middle.setHidden(true);
    EXPECT_TRUE(leaf.isHiddenInTree());
    EXPECT_FALSE(leaf.canBecomeKeyView());
    EXPECT_TRUE(top.canBecomeKeyView());
}

TEST_F(BaseViewTest, MoveBehindPutsTheViewDirectlyBeforeItsSibling)
{
    View parentView, a, b, c;
    for (auto* view : {&a, &b, &c})
        parentView.addSubview(view);
    // The order runs from back to front, so {a, b, c} becomes {c, a, b}, and the component order
    // must follow, with c at index 0.
    c.moveBehind(&a);
    EXPECT_EQ(parentView.subviews(), (std::vector<BaseView*>{&c, &a, &b}));
    EXPECT_EQ(parentView.pimpl()->getIndexOfChildComponent(c.pimpl()), 0);
    c.moveBehind(&a);
    EXPECT_EQ(parentView.subviews(), (std::vector<BaseView*>{&c, &a, &b}));
    // a is already directly before b, so the order must hold. Taking a out moves b from index 2 to
    // 1; inserting at the old index would wrongly give {c, b, a}.
    a.moveBehind(&b);
    EXPECT_EQ(parentView.subviews(), (std::vector<BaseView*>{&c, &a, &b}));
}

TEST_F(BaseViewTest, AlphaIsKeptInStepsOf255)
{
    View view;
    // Alpha is clamped to 0..1 and rounded to the nearest step: 0.21 x 255 = 53.55 is stored as
    // 54, so it reads back as about 0.2118. Code that compares alpha with the value it set must
    // allow for this.
    const std::pair<double, double> cases[] = {{0.2, 51.0 / 255.0}, {0.21, 54.0 / 255.0}, {2.0, 1.0}, {-1.0, 0.0}};
    for (const auto& [set, read] : cases)
    {
        view.setAlpha(set);
        EXPECT_NEAR(view.alpha(), read, 1e-6) << set;
    }
}

TEST_F(BaseViewTest, ContentBoundsLeaveOutTheTopStrip)
{
    View view;
    view.setFrame({5.0, 5.0, 100.0, 80.0});
    EXPECT_EQ(view.contentBounds(), Rect2D(0.0, 0.0, 100.0, 80.0));
    // The strip takes 20 from the top: y becomes 20 and the height 80 - 20 = 60. The bounds are
    // local, so the frame's origin of (5, 5) plays no part.
    view.setHasTopStrip(true);
    EXPECT_EQ(view.contentBounds(), Rect2D(0.0, 20.0, 100.0, 60.0));
}

TEST_F(BaseViewTest, KeyViewLinksAreSetBothWays)
{
    View a, b, c;
    // Each call sets one side of the link and must fill in the other: b is never changed directly,
    // yet ends up between a and c.
    a.setNextKeyView(&b);
    c.setPreviousKeyView(&b);
    EXPECT_EQ(b.previousKeyView(), &a);
    EXPECT_EQ(b.nextKeyView(), &c);
}

// Counts repaints and reports its own destruction, for tests in which a posted message may arrive
// after the view has gone.
class RepaintCountingView : public View
{
public:
    ~RepaintCountingView() override { *destroyed = true; }
    void repaint() override
    {
        ++repaints;
        View::repaint();
    }
    // Atomic because a repaint run on the notifying thread, the very failure tested for, would
    // write it from there.
    std::atomic<int> repaints{0};
    // Shared, so that a test can hold a copy and read the flag after the view is deleted. The
    // destructor writes through it.
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
};

TEST_F(BaseViewTest, ANotificationFromAnotherThreadRepaintsOnTheMessageThread)
{
    RepaintCountingView view;
    const int before = view.repaints;
    // Joining first means the notification has been handled in full before the count is read. The
    // loop has not run since, so a posted repaint cannot have happened yet.
    std::thread([&view] { view.handleNotification({}); }).join();
    EXPECT_EQ(view.repaints, before); // posted, not run on the notifying thread
    EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return view.repaints > before; }));
}

TEST_F(BaseViewTest, ARepaintPostedForAViewThatIsGoneIsDropped)
{
    auto* view = new RepaintCountingView();
    // Must be copied before the delete, since the member goes away with the view.
    const auto destroyed = view->destroyed;
    std::thread([view] { view->handleNotification({}); }).join();
    // Deleted between posting and delivery: the repaint is still queued, because the loop runs
    // only afterwards.
    delete view;
    EXPECT_TRUE(*destroyed);
    // Under the sanitizers a repaint of the deleted view would be reported here.
    bv::test::runMessageLoop(50ms);
}

TEST_F(BaseViewTest, DeleteLaterDeletesOnTheMessageLoop)
{
    auto* view = new RepaintCountingView();
    const auto destroyed = view->destroyed;
    view->deleteLater();
    // deleteLater must return with the view still alive, so that a view can ask for its own
    // deletion from inside one of its methods.
    EXPECT_FALSE(*destroyed);
    EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return *destroyed; }));

    // A view deleted before the message arrives: the message is dropped.
    auto* early = new RepaintCountingView();
    early->deleteLater();
    delete early;
    bv::test::runMessageLoop(50ms);

    // Other command messages are ignored.
    RepaintCountingView kept;
    // kept lives on the stack, so treating an unknown command as a delete request would be fatal
    // here.
    kept.pimpl()->handleCommandMessage(7);
    EXPECT_FALSE(*kept.destroyed);
}

// Records the framework bounds of a view's component each time the animation moves it.
class BoundsRecorder : public juce::ComponentListener
{
public:
    // The component must outlive the recorder, whose destructor unregisters from it. The animation
    // test therefore declares the view first.
    explicit BoundsRecorder(juce::Component& componentToWatch) : component(componentToWatch)
    {
        component.addComponentListener(this);
    }
    ~BoundsRecorder() override { component.removeComponentListener(this); }
    // JUCE reports actual changes of bounds, so a step that leaves the integer bounds as they were
    // adds no entry.
    void componentMovedOrResized(juce::Component& moved, bool, bool) override { bounds.push_back(moved.getBounds()); }

    juce::Component& component;
    std::vector<juce::Rectangle<int>> bounds;
};

struct AnimationCase
{
    Rect2D from;
    Rect2D to;
    double seconds;
    // The full list of integer bounds expected after the start, in order; an extra or missing
    // movement fails the comparison.
    std::vector<juce::Rectangle<int>> ticks;
    const char* what;
};

class FrameAnimation : public BaseViewTest, public ::testing::WithParamInterface<AnimationCase>
{
};

TEST_P(FrameAnimation, MovesInFixedStepsAndStops)
{
    const auto& c = GetParam();
    View view;
    // Set before animation is switched on, so the start frame takes effect at once. The recorder
    // is attached after that and sees only the animated movement.
    view.setFrame(c.from);
    view.setAnimatesFrame(true);
    view.setAnimationDuration(c.seconds);
    BoundsRecorder recorder(*view.pimpl());

    view.setFrame(c.to);
    EXPECT_EQ(view.frame(), c.to); // the stored frame is the target at once
    // The steps run from the message loop, so without pumping it the component would never move.
    // The limit keeps a stuck animation from hanging the test.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !view.isAnimating(); }, 10s)) << c.what;
    EXPECT_EQ(recorder.bounds, c.ticks) << c.what;
}

// The small moves cover rounding in each direction. Growing from 10 to 11 in quarter steps would
// never leave 10 once truncated, so the step is raised to 1. From 100 towards 99, a first step to
// 99.x truncates to 99, already the target. From 0 towards -1, -0.x truncates back to 0, so the
// target has to be set at the end.
INSTANTIATE_TEST_SUITE_P(
    BaseView, FrameAnimation,
    ::testing::Values(AnimationCase{{0, 0, 10, 10},
                                    {100, 0, 10, 10},
                                    0.1,
                                    {{25, 0, 10, 10}, {50, 0, 10, 10}, {75, 0, 10, 10}, {100, 0, 10, 10}},
                                    "0 to 100 over 0.1 s: four steps of 25"},
                      AnimationCase{
                          {0, 0, 10, 10}, {0, 0, 11, 10}, 0.1, {{0, 0, 11, 10}}, "a step of 0.25 is rounded up to 1"},
                      AnimationCase{{100, 0, 10, 10},
                                    {99, 0, 10, 10},
                                    1.0,
                                    {{99, 0, 10, 10}},
                                    "a negative fractional step is truncated, then clamped to the target"},
                      AnimationCase{{0, 0, 10, 10},
                                    {-1, 0, 10, 10},
                                    1.0,
                                    {{-1, 0, 10, 10}},
                                    "a step swallowed by truncation at zero ends on the target"},
                      AnimationCase{{0, 0, 10, 10}, {40, 0, 10, 10}, 0.0, {{40, 0, 10, 10}}, "no duration: one step"}));

TEST_F(BaseViewTest, AnimationToTheStoredFrameStartsNothingAndStopsARunningOne)
{
    View view;
    view.setFrame({0, 0, 10, 10});
    view.setAnimatesFrame(true);
    view.setAnimationDuration(1.0);
    // The target equals the stored frame, so there is nothing to animate.
    view.setFrame({0, 0, 10, 10});
    EXPECT_FALSE(view.isAnimating());

    view.setFrame({100, 0, 10, 10});
    EXPECT_TRUE(view.isAnimating());
    // Compared with the stored frame, which has been the target since the call before, not with
    // the component's position. Setting the same frame twice therefore ends the animation instead
    // of letting it continue.
    view.setFrame({100, 0, 10, 10});
    EXPECT_FALSE(view.isAnimating());
}

class PaintOrderView : public View
{
public:
    void draw(bv::gui::base::GraphicsContext& context) override
    {
        // Noted before delegating, so the list gives the order in which painting enters the two
        // methods.
        calls.push_back("draw");
        View::draw(context);
    }
    void drawImageLayers(bv::gui::base::GraphicsContext& context) override
    {
        calls.push_back("layers");
        View::drawImageLayers(context);
    }
    std::vector<std::string> calls;
};

TEST_F(BaseViewTest, PaintDrawsTheViewThenItsImageLayers)
{
    PaintOrderView view;
    view.setBackgroundColor({1.0, 0.0, 0.0, 1.0});
    view.setFrame({0.0, 0.0, 20.0, 10.0});
    // The snapshot paints the component into an image at once, with no window or message loop. The
    // exact list comparison also proves that each method ran once.
    const auto image = view.pimpl()->createComponentSnapshot(view.pimpl()->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"draw", "layers"}));
    EXPECT_EQ(image.getPixelAt(10, 5), juce::Colours::red);
}

// An 8 x 8 red picture, drawn at 4 x 4 by a layer at its default scale of one half.
bv::gui::base::ImageLayer redLayer(double x, double y)
{
    // Encoded as a PNG in memory so that the layer goes through its normal decoding without
    // needing a file on disk.
    juce::Image picture(juce::Image::ARGB, 8, 8, true);
    picture.clear(picture.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(picture, png);
    bv::gui::base::ImageLayer layer;
    layer.setImageFromMemory(png.getData(), png.getDataSize(), ".png");
    layer.setPosition(x, y);
    return layer;
}

juce::Image layersOf(BaseView& view)
{
    // Starts out fully transparent, so an alpha of 0 at a pixel means that no layer was drawn
    // there.
    juce::Image canvas(juce::Image::ARGB, 20, 20, true);
    juce::Graphics g(canvas);
    // Calls drawImageLayers directly, without the component's own painting, so visibility has to
    // be checked by the view itself and not by JUCE.
    bv::gui::base::GraphicsContext::paint(g, [&](bv::gui::base::GraphicsContext& context)
                                          { view.drawImageLayers(context); });
    return canvas;
}

TEST_F(BaseViewTest, ImageLayersAreDrawnInOrderUnlessTheViewOrTheLayerIsHidden)
{
    View view;
    auto first = redLayer(0.0, 0.0);
    auto second = redLayer(10.0, 10.0);
    view.addImageLayer(&first);
    view.addImageLayer(&second);
    ASSERT_TRUE(first.hasImage());

    // The layers cover pixels 0 to 3 and 10 to 13. (6, 6) lies between them and would be red if
    // the first were drawn at its full 8 x 8, so it also checks the default scale.
    auto canvas = layersOf(view);
    EXPECT_EQ(canvas.getPixelAt(1, 1), juce::Colours::red);
    EXPECT_EQ(canvas.getPixelAt(12, 12), juce::Colours::red);
    EXPECT_EQ(canvas.getPixelAt(6, 6).getAlpha(), 0);

    second.setHidden(true);
    canvas = layersOf(view);
    EXPECT_EQ(canvas.getPixelAt(1, 1), juce::Colours::red);
    EXPECT_EQ(canvas.getPixelAt(12, 12).getAlpha(), 0);

    // first is not hidden itself; the view's flag alone suppresses its layers.
    view.setHidden(true);
    EXPECT_EQ(layersOf(view).getPixelAt(1, 1).getAlpha(), 0);
}

// Stands in for the tooltip manager and records requests instead of showing anything. Hiding
// arrives as showTooltip with empty text and an empty frame, so entry and exit end up in one
// ordered list.
class RecordingTooltips : public bv::gui::base::BaseTooltipManager
{
public:
    void showTooltip(const std::string& text, const Rect2D& frame, BaseView* view, const Point2D& position) override
    {
        shown.push_back({text, frame, view, position});
    }
    void forgetView(BaseView* view) override { forgotten.push_back(view); }

    struct Shown
    {
        std::string text;
        Rect2D frame;
        BaseView* view;
        Point2D position;
    };
    std::vector<Shown> shown;
    // Kept for comparing addresses only: an entry may name a view that has since been destroyed,
    // so it must not be dereferenced.
    std::vector<BaseView*> forgotten;
};

TEST_F(BaseViewTest, EntryShowsTheTooltipAndExitHidesIt)
{
    // Registered under the base type before any view is entered, so that the views' requests reach
    // the recorder.
    bv::core::concurrency::Singleton::registerInstance<bv::gui::base::BaseTooltipManager, RecordingTooltips>();
    auto tooltips = bv::core::concurrency::Singleton::get<bv::gui::base::BaseTooltipManager, RecordingTooltips>();

    RecordingView parentView("parent");
    // Allocated on the heap so that the test can delete it while its parent and its child are
    // still alive.
    auto* button = new View();
    parentView.addSubview(button);
    button->setFrame({10.0, 20.0, 30.0, 40.0});
    button->setTooltip("Gain,,Output level");

    ViewMouseEvent event;
    event.screenX = 15.0;
    event.screenY = 25.0;
    button->mouseEntered(event);
    ASSERT_EQ(tooltips->shown.size(), 1u);
    // The tooltip text is handed over as set, separators included; the view does not split it.
    EXPECT_EQ(tooltips->shown[0].text, "Gain,,Output level");
    EXPECT_EQ(tooltips->shown[0].frame, Rect2D(10.0, 20.0, 30.0, 40.0));
    EXPECT_EQ(tooltips->shown[0].view, button);
    EXPECT_EQ(tooltips->shown[0].position, Point2D(15.0, 25.0));

    // The exit hides the tooltip, then goes on to the parent, which hides its own.
    button->mouseExited(event);
    ASSERT_EQ(tooltips->shown.size(), 3u);
    EXPECT_EQ(tooltips->shown[1].text, "");
    EXPECT_EQ(tooltips->shown[1].frame, Rect2D());
    EXPECT_EQ(tooltips->shown[1].view, button);
    EXPECT_EQ(tooltips->shown[2].view, &parentView);

    // A view that passes the mouse on hands entry and exit to its parent unchanged.
    View passing;
    button->addSubview(&passing);
    passing.setPassesMouseToParent(true);
    // One new entry, and it names button: passing shows no tooltip of its own.
    passing.mouseEntered(event);
    ASSERT_EQ(tooltips->shown.size(), 4u);
    EXPECT_EQ(tooltips->shown[3].view, button);

    // Taken while the view lives: reaching the virtual base reads the object.
    BaseView* const buttonNode = button;
    delete button;
    // Destroying a view tells the manager to drop it, exactly once. The comparison uses the
    // address alone, as the object is gone.
    EXPECT_EQ(tooltips->forgotten, (std::vector<BaseView*>{buttonNode}));
    EXPECT_EQ(passing.parent(), nullptr);
}
} // namespace
