/*
 * Runs timers against a live message loop and checks when they fire, whom they call and what state
 * they report afterwards. Where a tick has to arrive by itself, a test pumps the loop until a
 * condition holds, then often pumps a little longer to show that nothing more comes. Callbacks
 * count into locals captured by reference, while the recording delegate keeps the pointers it was
 * handed. Tests of trigger and of stored periods need no loop at all.
 */
#include "MessageLoop.h"

#include "bv/gui/time/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace timer_tests
{

using bv::gui::time::Timer;
using bv::gui::time::TimerDelegate;
using namespace std::chrono_literals;

namespace
{
// Keeps the timer passed to each call, so a test can check both the number of calls and that the
// delegate got the very timer that fired.
class RecordingDelegate : public TimerDelegate
{
public:
    void timerCallback(Timer* timer) override { calls.push_back(timer); }

    std::vector<Timer*> calls;
};
} // namespace

TEST(Timer, RepeatingTimerFiresAboutOncePerPeriod)
{
    int ticks = 0;
    Timer timer([&] { ++ticks; });
    const auto started = std::chrono::steady_clock::now();
    timer.startRepeating(0.02f);
    EXPECT_TRUE(timer.isRunning());
    EXPECT_TRUE(timer.isRepeating());

    // A busy machine may delay ticks as long as it likes; none comes much early, so five ticks take
    // at least about four periods. (The framework's timer thread counts whole milliseconds of its own
    // clock, which on Windows is not the one measured here: five ticks took 88 ms under Wine.)
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return ticks >= 5; }, 10s));
    const auto took = std::chrono::steady_clock::now() - started;
    timer.stop();
    EXPECT_EQ(ticks, 5);
    // Five periods of 20 ms are nominally 100 ms; the bound of 80 ms leaves one whole period of
    // slack for early ticks.
    EXPECT_GE(took, 80ms);
    EXPECT_FALSE(timer.isRunning());
    bv::test::runMessageLoop(60ms);
    EXPECT_EQ(ticks, 5) << "a stopped timer fires no more";
}

TEST(Timer, OneShotTimerFiresOnceAndStops)
{
    RecordingDelegate delegate;
    Timer timer(&delegate);
    timer.startOnceMs(20);
    EXPECT_TRUE(timer.isRunning());

    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !delegate.calls.empty(); }));
    // Five more periods of 20 ms: a timer that kept repeating would add calls here and break the
    // size check.
    bv::test::runMessageLoop(100ms);

    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls[0], &timer);
    EXPECT_FALSE(timer.isRunning());
}

TEST(Timer, PeriodsConvertToWholeMilliseconds)
{
    // One start and the interval it must leave. 0.0259 s repeating gives 25 where rounding would
    // give 26. 0.02f and 0.7f lie just below their decimal values, so truncating a product taken
    // in double would give 19 and 699; the expected 20 and 700 need the product rounded to float
    // first.
    struct Case
    {
        float seconds;
        bool repeating;
        int expectedMs;
    };
    // Repeating periods truncate, one-shot delays round (halves away from zero).
    const Case cases[] = {{0.0251f, true, 25}, {0.0255f, false, 26}, {0.0254f, false, 25}, {0.0259f, true, 25},
                          {0.02f, true, 20},   {0.2f, false, 200},   {0.7f, true, 700}};
    Timer timer;
    for (const auto& c : cases)
    {
        if (c.repeating)
            timer.startRepeating(c.seconds);
        else
            timer.startOnce(c.seconds);
        EXPECT_EQ(timer.getIntervalMs(), c.expectedMs) << c.seconds << (c.repeating ? " repeating" : " once");
        EXPECT_EQ(timer.isRepeating(), c.repeating);
    }
    timer.stop();
    EXPECT_EQ(timer.getIntervalMs(), 0);
}

TEST(Timer, OneShotRestartedFromItsCallbackTicksOncePerStart)
{
    int ticks = 0;
    // Declared before the timer is made, because the callback captures this pointer by reference
    // and restarts the timer through it.
    std::unique_ptr<Timer> timer;
    timer = std::make_unique<Timer>(
        [&]
        {
            // Restarts on the first two ticks only, so one start outside and two in here make
            // three ticks. A one-shot that stopped itself after its callback would cancel the
            // restart and leave the count at 1.
            if (++ticks < 3)
                timer->startOnceMs(5);
        });
    timer->startOnceMs(5);

    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return ticks >= 3; }));
    bv::test::runMessageLoop(50ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->isRunning());
}

TEST(Timer, OneShotWithoutDelegateOrCallbackStillStops)
{
    Timer timer;
    timer.startOnceMs(5);
    EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return !timer.isRunning(); }));
}

TEST(Timer, DelegateTakesPrecedenceOverTheCallback)
{
    int callbackCalls = 0;
    RecordingDelegate delegate;
    Timer timer([&] { ++callbackCalls; });
    timer.setDelegate(&delegate);
    timer.trigger();
    EXPECT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(callbackCalls, 0);

    // The callback given at construction is still there: a delegate hides it and does not replace
    // it.
    timer.setDelegate(nullptr);
    timer.trigger();
    EXPECT_EQ(callbackCalls, 1);
}

TEST(Timer, TriggerCallsAtOnceAndLeavesTheTimerStopped)
{
    RecordingDelegate delegate;
    Timer timer(&delegate);
    timer.trigger();
    // No loop ran in between, so the call must have come from inside trigger.
    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls[0], &timer);
    EXPECT_FALSE(timer.isRunning());
}

TEST(Timer, StoppedOrDestroyedTimerCallsNoMore)
{
    int stoppedTicks = 0;
    int destroyedTicks = 0;
    Timer stopped([&] { ++stoppedTicks; });
    auto destroyed = std::make_unique<Timer>([&] { ++destroyedTicks; });
    stopped.startRepeating(0.005f);
    destroyed->startRepeating(0.005f);
    // No loop runs between start and stop. The 60 ms pumped below span twelve periods of 5 ms, in
    // which a tick left pending would show up.
    stopped.stop();
    destroyed.reset();
    EXPECT_FALSE(stopped.isRunning());

    bv::test::runMessageLoop(60ms);
    EXPECT_EQ(stoppedTicks, 0);
    EXPECT_EQ(destroyedTicks, 0);
}

TEST(Timer, StartingARunningTimerRestartsItWithTheNewPeriod)
{
    int ticks = 0;
    Timer timer([&] { ++ticks; });
    timer.startRepeating(10.0f);
    timer.startOnceMs(5);
    EXPECT_EQ(timer.getIntervalMs(), 5);
    EXPECT_FALSE(timer.isRepeating());
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return ticks == 1; }));
    EXPECT_FALSE(timer.isRunning());
}

TEST(Timer, KeepsTheOwnersDefaultPeriod)
{
    Timer timer;
    EXPECT_EQ(timer.getPeriod(), 1.0f);
    // Setting the period only stores it and starts nothing, as the last check shows.
    timer.setPeriod(0.025f);
    EXPECT_EQ(timer.getPeriod(), 0.025f);
    EXPECT_FALSE(timer.isRunning());
}
} // namespace timer_tests
