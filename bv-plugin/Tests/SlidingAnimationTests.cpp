/*
 * Runs slides by calling the timer callback by hand, one call a frame, and compares where the
 * views end up. The frame count is the second constructor argument times the third, 45 x 0.2 = 9,
 * and a step is the distance times the slide's zoom over that count. A run begins from the
 * laid-out frames, each callback shifts the views by one step, and the ninth ends the run and
 * tells the delegate. Stopping a run early puts the views back and tells nobody.
 */
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/animations/AnimationDelegate.h"
#include "bv/plugin/gui/animations/SlidingAnimation.h"
#include "bv/test/MessageLoop.h"

#include <gtest/gtest.h>

namespace sliding_animation_tests
{

namespace
{
using bv::core::ui::Rect2D;
using bv::gui::base::View;
using bv::plugin::gui::animations::Animation;
using bv::plugin::gui::animations::AnimationDelegate;
using bv::plugin::gui::animations::SlidingAnimation;

struct CountingDelegate : AnimationDelegate
{
    void animationFinished(Animation&) override { ++finished; }
    int finished = 0;
};

// Steps such as 94 / 9 are rounded and add up over the frames, hence a tolerance instead of
// equality.
void expectFrame(const View& view, const Rect2D& expected)
{
    EXPECT_NEAR(view.frame().x, expected.x, 1e-9);
    EXPECT_NEAR(view.frame().y, expected.y, 1e-9);
    EXPECT_NEAR(view.frame().width, expected.width, 1e-9);
    EXPECT_NEAR(view.frame().height, expected.height, 1e-9);
}

TEST(SlidingAnimationTests, EachDirectionMovesByTheDistanceOverTheFrames)
{
    struct Case
    {
        int direction;
        Rect2D afterOneFrame;
    };
    // 90 units in 9 frames: 10 pixels a frame at zoom 1.
    for (const auto& c :
         {Case{SlidingAnimation::up, {100, 190, 50, 40}}, Case{SlidingAnimation::down, {100, 210, 50, 40}},
          Case{SlidingAnimation::left, {90, 200, 50, 40}}, Case{SlidingAnimation::right, {110, 200, 50, 40}}})
    {
        View view;
        view.setUnscaledFrame({100, 200, 50, 40});
        SlidingAnimation slide(c.direction, 45.0, 0.2, 90.0, {&view}, nullptr);
        EXPECT_DOUBLE_EQ(slide.step(), 10.0);
        slide.start();
        slide.timerCallback(nullptr);
        expectFrame(view, c.afterOneFrame);
        slide.stop();
    }
}

TEST(SlidingAnimationTests, ARunEndsAtTheFullDistanceAndTellsTheDelegateOnce)
{
    View view;
    view.setUnscaledFrame({0, 0, 800, 556});
    CountingDelegate delegate;
    SlidingAnimation slide(SlidingAnimation::up, 45.0, 0.2, 94.0, {&view}, &delegate);
    slide.start();
    for (int tick = 1; tick <= 9; ++tick)
    {
        slide.timerCallback(nullptr);
        EXPECT_EQ(delegate.finished, tick == 9 ? 1 : 0);
    }
    // Nine steps of 94 / 9 make 94. Unlike after stop(), the views stay where the run left them.
    expectFrame(view, {0, -94, 800, 556});
    EXPECT_FALSE(slide.isRunning());
}

TEST(SlidingAnimationTests, ANewZoomWithReapplyMovesTheFreshlyLaidOutViewsByTheFramesDone)
{
    View view;
    view.setUnscaledFrame({10, 20, 100, 50});
    view.setScale(1.5);
    SlidingAnimation slide(SlidingAnimation::down, 45.0, 0.2, 94.0, {&view}, nullptr);
    slide.setScale(1.5, false);
    EXPECT_NEAR(slide.step(), 15.666666666666666, 1e-12); // 94 x 1.5 / 9

    slide.start();
    for (int tick = 0; tick < 4; ++tick)
        slide.timerCallback(nullptr);
    expectFrame(view, {15, 30 + 4 * 15.666666666666666, 150, 75});

    view.setScale(2.0); // laid out again: (20, 40, 200, 100)
    // The view has to be laid out at the new zoom first: the slide then adds the four frames
    // already done, 4 x 20.89 = 83.56, to y = 40. In the other order the new layout would wipe out
    // that shift.
    slide.setScale(2.0, true);
    EXPECT_NEAR(slide.step(), 20.888888888888889, 1e-12); // 94 x 2 / 9
    expectFrame(view, {20, 40 + 4 * 20.888888888888889, 200, 100});
    slide.stop();
}

TEST(SlidingAnimationTests, ANewZoomWithoutReapplyOnlyChangesTheStep)
{
    View view;
    view.setUnscaledFrame({10, 20, 100, 50});
    SlidingAnimation slide(SlidingAnimation::left, 45.0, 0.2, 90.0, {&view}, nullptr);
    slide.start();
    slide.timerCallback(nullptr);
    slide.setScale(2.0, false);
    expectFrame(view, {0, 20, 100, 50});
    // The view keeps the 10 pixels it has moved, and only this next frame uses the new step of 90
    // x 2 / 9 = 20, from x = 0 to -20.
    slide.timerCallback(nullptr);
    expectFrame(view, {-20, 20, 100, 50});
    slide.stop();
}

TEST(SlidingAnimationTests, StartingARunningSlidePutsTheViewsBackFirst)
{
    View view;
    view.setUnscaledFrame({10, 20, 100, 50});
    view.setScale(2.0);
    CountingDelegate delegate;
    SlidingAnimation slide(SlidingAnimation::right, 45.0, 0.2, 90.0, {&view}, &delegate);
    slide.setScale(2.0, false);
    slide.start();
    for (int tick = 0; tick < 3; ++tick)
        slide.timerCallback(nullptr);
    expectFrame(view, {20 + 60, 40, 200, 100});

    // Without the reset the second run would start 60 pixels to the right and end that far past
    // its goal. The run cut off here doesn't count as finished.
    slide.start();
    expectFrame(view, {20, 40, 200, 100});
    EXPECT_EQ(slide.frame(), 0);
    EXPECT_TRUE(slide.isRunning());
    EXPECT_EQ(delegate.finished, 0);
    slide.stop();
}

TEST(SlidingAnimationTests, StopPutsTheViewsAtTheirLaidOutFramesAndWhileIdleDoesNothing)
{
    View view;
    view.setUnscaledFrame({10, 20, 100, 50});
    CountingDelegate delegate;
    SlidingAnimation slide(SlidingAnimation::up, 45.0, 0.2, 90.0, {&view}, &delegate);

    // A frame the slide never set: if an idle stop() put views back, this one would return to (10,
    // 20, 100, 50).
    view.setFrame({1, 2, 3, 4});
    slide.stop();
    expectFrame(view, {1, 2, 3, 4});

    view.setUnscaledFrame({10, 20, 100, 50});
    slide.start();
    slide.timerCallback(nullptr);
    slide.stop();
    expectFrame(view, {10, 20, 100, 50});
    EXPECT_EQ(delegate.finished, 0);
}
} // namespace
} // namespace sliding_animation_tests
