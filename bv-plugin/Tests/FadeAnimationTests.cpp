/*
 * Steps fades by hand to check their arithmetic without waiting for real time: most tests set a
 * view's opacity, call start() and then timerCallback() in place of the timer. After chosen ticks
 * they compare the opacity, the running state and the count kept by the delegate. One test lets
 * the message loop drive the timer instead, to show that a run ends by itself.
 */
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/animations/AnimationDelegate.h"
#include "bv/plugin/gui/animations/FadeAnimation.h"
#include "bv/test/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using bv::gui::base::View;
using bv::plugin::gui::animations::Animation;
using bv::plugin::gui::animations::AnimationDelegate;
using bv::plugin::gui::animations::FadeAnimation;

// The framework keeps an opacity in steps of 1/255.
constexpr double alphaTolerance = 0.5 / 255.0;

struct CountingDelegate : AnimationDelegate
{
    void animationFinished(Animation& animation) override
    {
        ++finished;
        last = &animation;
    }
    int finished = 0;
    // Kept for comparing identity only; the tests never dereference it, and it owns nothing.
    Animation* last = nullptr;
};

TEST(FadeAnimationTests, FortyFiveFramesPerSecondForTwoTenthsMakeNineFramesTwentyTwoMillisecondsApart)
{
    View view;
    CountingDelegate delegate;
    // 45 frames per second for 0.2 s gives 9 frames, so one step is 1/9 of full opacity. The
    // interval is 1000 / 45 = 22.2 ms, kept as a whole 22.
    FadeAnimation fade(FadeAnimation::fadeIn, 45.0, 0.2, {&view}, &delegate);
    EXPECT_EQ(fade.frames(), 9);
    EXPECT_DOUBLE_EQ(fade.step(), 1.0 / 9.0);

    view.setAlpha(0.0);
    fade.start();
    EXPECT_TRUE(fade.isRunning());
    EXPECT_EQ(fade.timer().getIntervalMs(), 22);
    fade.stop();
}

TEST(FadeAnimationTests, FadeInRisesByANinthPerFrameAndReachesFullOpacityOnTheNinth)
{
    View view;
    CountingDelegate delegate;
    FadeAnimation fade(FadeAnimation::fadeIn, 45.0, 0.2, {&view}, &delegate);
    view.setAlpha(0.0);
    fade.start();
    for (int tick = 1; tick <= 9; ++tick)
    {
        fade.timerCallback(nullptr);
        // Opacity is compared within half a storage step. Tick 2 is due at 56.67/255; a fade that
        // added its step to the rounded 28/255 read back after tick 1 would show 56/255 and fail
        // here.
        EXPECT_NEAR(view.alpha(), tick / 9.0, alphaTolerance) << "tick " << tick;
        EXPECT_EQ(delegate.finished, tick == 9 ? 1 : 0) << "tick " << tick;
    }
    EXPECT_EQ(view.alpha(), 1.0);
    EXPECT_FALSE(fade.isRunning());
    EXPECT_EQ(delegate.last, &fade);
}

TEST(FadeAnimationTests, FadeOutFallsFromTheCurrentOpacity)
{
    View first;
    View second;
    FadeAnimation fade(FadeAnimation::fadeOut, 45.0, 0.2, {&first, &second}, nullptr);
    EXPECT_DOUBLE_EQ(fade.step(), -1.0 / 9.0);
    first.setAlpha(1.0);
    second.setAlpha(0.5);
    // Read back because 0.5 is no whole number of storage steps; the fall is measured from what
    // the view really holds.
    const double secondStart = second.alpha(); // 128 / 255
    fade.start();
    for (int tick = 0; tick < 3; ++tick)
        fade.timerCallback(nullptr);
    EXPECT_NEAR(first.alpha(), 6.0 / 9.0, alphaTolerance);
    EXPECT_NEAR(second.alpha(), secondStart - 3.0 / 9.0, alphaTolerance);
    // The second view runs out on the fifth tick, since 0.502 is about 4.5 steps, yet the run goes
    // on until the first has had all nine.
    for (int tick = 3; tick < 9; ++tick)
        fade.timerCallback(nullptr);
    EXPECT_EQ(first.alpha(), 0.0);
    EXPECT_EQ(second.alpha(), 0.0); // held at 0, not below
    EXPECT_FALSE(fade.isRunning());
}

TEST(FadeAnimationTests, StopPutsTheViewsBackWhereARunStartsWithoutTellingTheDelegate)
{
    struct Case
    {
        int direction;
        double startAlpha;
        double alphaAfterStop;
    };
    for (const auto& c : {Case{FadeAnimation::fadeIn, 0.0, 0.0}, Case{FadeAnimation::fadeOut, 1.0, 1.0}})
    {
        View view;
        CountingDelegate delegate;
        FadeAnimation fade(c.direction, 45.0, 0.2, {&view}, &delegate);
        view.setAlpha(c.startAlpha);
        fade.start();
        for (int tick = 0; tick < 4; ++tick)
            fade.timerCallback(nullptr);
        // Four ticks must have moved the view, or the check after stop() would pass without
        // anything being put back.
        EXPECT_NE(view.alpha(), c.startAlpha);
        fade.stop();
        EXPECT_EQ(view.alpha(), c.alphaAfterStop) << "direction " << c.direction;
        EXPECT_FALSE(fade.isRunning());
        EXPECT_EQ(delegate.finished, 0);
    }
}

TEST(FadeAnimationTests, StopWhileIdleChangesNothing)
{
    View view;
    FadeAnimation fade(FadeAnimation::fadeIn, 45.0, 0.2, {&view}, nullptr);
    // A value between the two ends shows that an idle stop() does not rewind: a running fade-in
    // would go back to 0.
    view.setAlpha(0.4);
    fade.stop();
    EXPECT_NEAR(view.alpha(), 0.4, alphaTolerance);
}

TEST(FadeAnimationTests, RunsOnTheMessageLoopUntilItsLastFrame)
{
    View view;
    CountingDelegate delegate;
    auto fade = FadeAnimation::create(FadeAnimation::fadeOut, 45.0, 0.2, {&view}, &delegate);
    view.setAlpha(1.0);
    fade->start();
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return delegate.finished > 0; }));
    // Two more intervals of 22 ms fit into 60 ms, so a timer still ticking after the last frame
    // could show up as a second call to the delegate.
    bv::test::runMessageLoop(std::chrono::milliseconds(60));
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(view.alpha(), 0.0);
    EXPECT_FALSE(fade->isRunning());
}

TEST(FadeAnimationTests, ARunOfNoDurationStillEndsAfterOneFrame)
{
    View view;
    CountingDelegate delegate;
    // 45 * 0.0 makes no frames; the count is raised to 1, so the single step covers the whole way
    // and the delegate still hears of the end.
    FadeAnimation fade(FadeAnimation::fadeIn, 45.0, 0.0, {&view}, &delegate);
    EXPECT_EQ(fade.frames(), 1);
    view.setAlpha(0.0);
    fade.start();
    fade.timerCallback(nullptr);
    EXPECT_EQ(view.alpha(), 1.0);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_FALSE(fade.isRunning());
}
} // namespace
