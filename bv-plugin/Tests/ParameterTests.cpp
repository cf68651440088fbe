/*
 * Checks how a Parameter maps, prints and stores its value, and how its ParameterGestureController
 * tells the host of edits. A value set on a Parameter goes through its ParameterDelegate, here
 * StoringDelegate, into an atomic store. A gesture is begun either timed, to end by itself while
 * the message loop runs, or held until endGesture, and listeners in the host's place record what
 * they hear. The tests with several threads use listeners that wait inside a gesture call or check
 * the order, so begin, value and end must arrive in turn without blocking the callers.
 */
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/parameter/ParameterDelegate.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterInfo.h"
#include "bv/plugin/parameter/ParameterRange.h"

#include "bv/test/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace parameter_tests
{

using namespace bv::plugin::parameter;
using bv::plugin::wrapper::ParameterInfo;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace
{
// Parameters are given the addresses of these records, so the records stand at namespace scope and
// outlast the parameters built in the tests. The leading number is what getIndex returns.
const ParameterInfo gainInfo{0, "gain", "Output"};
// From -200 to 12 dB with the default at 0, on a scale that is not linear: 0 dB sits at 0.7339,
// where a straight line would put it at 200 / 212 = 0.943.
const ParameterRange gainRange{ParameterKind::MainGain, 0, -200.0, 12.0, 0.0, {}, {}};
const ParameterDisplay gainDisplay{{{-200.0, 1.0, 1, "dB"}}, "Output,,Controls the gain of the output signal"};

const ParameterInfo voiceCountInfo{4, "voice_count", "Voices Nr."};
// A linear scale: the normalised 0.08 reads as 8 voices, and the typed text 12 gives 0.12.
const ParameterRange voiceCountRange{ParameterKind::Plain, 0, 0.0, 100.0, 8.0, {}, {}};
const ParameterDisplay voiceCountDisplay{{{0.0, 1.0, 0, {}}}, "Voices Nr.,,Controls the amount of voices generated"};

const ParameterInfo grainSizeInfo{6, "grain_size", "Grain Size"};
// Unlike the two ranges above, this one fills its last two lists and has 1 as its second field.
// The MetaParameters test expects a parameter built on it to be a meta parameter.
const ParameterRange grainSizeRange{ParameterKind::Plain, 1, 200.0, 1000.0, 200.0, {0.5}, {300.0}};
const ParameterDisplay grainSizeDisplay{{{0.0, 1.0, 0, "ms"}}, "Grain Size,,Controls the duration range of each grain"};

const ParameterInfo bypassInfo{9999, "internal_bypass", "Smooth Bypass"};

// Stores as the processor core does: one atomic exchange, nothing else.
class StoringDelegate : public ParameterDelegate
{
public:
    // getValue gives back what is written here, so a delegate that did not store would leave the
    // parameter unchanged. calls shows that one setValue arrives once.
    void parameterValueChanged(Parameter*, float newValue, std::atomic<double>* store) override
    {
        ++calls;
        store->exchange(newValue);
    }

    int calls = 0;
};

// Keeps the gesture calls with their times. The list has no lock, so it suits tests that make
// their calls from one thread; CheckingHost and SlowHost lock theirs.
class GestureRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    struct Event
    {
        bool starting;
        Clock::time_point time;
    };

    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { events.push_back({starting, Clock::now()}); }

    int count(bool starting) const
    {
        int n = 0;
        for (const auto& event : events)
            n += event.starting == starting ? 1 : 0;
        return n;
    }

    std::vector<Event> events;
};

// The delegate is passed by address and must outlive the parameter, so the tests declare it first.
// With inAuvalTool set, the gain reports itself as a meta parameter, which it otherwise does not.
std::unique_ptr<Parameter> makeGain(ParameterDelegate& delegate, bool inAuvalTool = false)
{
    return std::make_unique<Parameter>(&gainInfo, &gainRange, &gainDisplay, &delegate, inAuvalTool);
}
} // namespace

TEST(Parameter, ValueGoesThroughTheDelegate)
{
    StoringDelegate delegate;
    auto gain = makeGain(delegate);
    EXPECT_EQ(gain->getParameterID(), "gain");
    EXPECT_EQ(gain->getName(100), "Output");
    EXPECT_EQ(gain->getIndex(), 0);
    EXPECT_NEAR(gain->getDefaultValue(), 0.733920f, 1e-6);

    gain->setValue(0.5f);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(gain->getValue(), 0.5f);
    gain->setValue(gain->getDefaultValue());
    EXPECT_NEAR(gain->getRealValue(), 0.0, 1e-5);
    EXPECT_NEAR(gain->toNormalised(-6.0), 0.6031, 1e-4);
}

TEST(Parameter, TextsAndTypedText)
{
    StoringDelegate delegate;
    auto gain = makeGain(delegate);
    Parameter count(&voiceCountInfo, &voiceCountRange, &voiceCountDisplay, &delegate, false);

    // The maximum length of 3 does not cut the text: all 8 characters come back.
    EXPECT_EQ(gain->getText(0.0f, 3), "- inf dB");
    EXPECT_EQ(gain->getText(gain->getDefaultValue(), 100), "0.0 dB");
    EXPECT_EQ(count.getText(0.08f, 100), "8");

    EXPECT_NEAR(gain->getValueForText("-6"), gain->toNormalised(-6.0), 1e-6);
    EXPECT_NEAR(gain->getValueForText("-6 dB"), gain->toNormalised(-6.0), 1e-6);
    EXPECT_EQ(gain->getValueForText("- inf"), 0.0f);
    EXPECT_EQ(gain->getValueForText("-inf"), 0.0f);
    gain->setValue(0.25f);
    // Text without a number keeps the current value, 0.25 here. Falling back to 0 would put the
    // gain at the bottom of its range.
    EXPECT_EQ(gain->getValueForText("loud"), 0.25f);
    EXPECT_NEAR(count.getValueForText("12"), 0.12f, 1e-7);
}

TEST(Parameter, MetaParameters)
{
    StoringDelegate delegate;
    Parameter grainSize(&grainSizeInfo, &grainSizeRange, &grainSizeDisplay, &delegate, false);
    EXPECT_TRUE(grainSize.isMetaParameter());
    EXPECT_FALSE(makeGain(delegate)->isMetaParameter());
    EXPECT_TRUE(makeGain(delegate, true)->isMetaParameter());
}

TEST(ParameterGestureController, TimedBeginsMergeIntoOneGesture)
{
    StoringDelegate delegate;
    auto gain = makeGain(delegate);
    GestureRecorder recorder;
    gain->addListener(&recorder);

    // Taken anew after each begin, so that the end can be measured from the last of the three,
    // which come about 50 ms apart.
    Clock::time_point lastBegin;
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            bv::test::runMessageLoop(50ms);
        gain->beginGesture(true);
        lastBegin = Clock::now();
    }
    EXPECT_EQ(recorder.count(true), 1);
    EXPECT_EQ(recorder.count(false), 0);

    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return recorder.count(false) > 0; }, 2s));
    // Runs on after the first end, so that a second one from a leftover timer would be counted
    // below.
    bv::test::runMessageLoop(150ms);
    EXPECT_EQ(recorder.count(true), 1);
    EXPECT_EQ(recorder.count(false), 1);
    const auto endAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(recorder.events.back().time - lastBegin);
    // With a timer of about 100 ms that the later begins did not restart, the end would come close
    // to the third begin, far below 95. lastBegin is read after the call returns, so the span can
    // come out slightly shorter than the timer's own.
    EXPECT_GE(endAfter.count(), 95);
    EXPECT_LE(endAfter.count(), 250);
    EXPECT_FALSE(gain->getGestureController().isGestureOpen());
    // The recorder is declared after the parameter and so destroyed before it; left registered, it
    // would be a dangling listener when the parameter goes.
    gain->removeListener(&recorder);
}

TEST(ParameterGestureController, HeldGestureIgnoresTimedBegins)
{
    StoringDelegate delegate;
    auto gain = makeGain(delegate);
    GestureRecorder recorder;
    gain->addListener(&recorder);

    gain->beginGesture(false);
    // The held gesture stays as it is: the host hears no second begin, and no timer is started
    // that would end the gesture during the 200 ms below.
    gain->beginGesture(true);
    bv::test::runMessageLoop(200ms);
    EXPECT_TRUE(gain->getGestureController().isGestureOpen());
    EXPECT_EQ(recorder.count(true), 1);
    EXPECT_EQ(recorder.count(false), 0);

    gain->endGesture();
    // Ending a gesture that is no longer open tells the host nothing, so the count stays at 1.
    gain->endGesture();
    EXPECT_EQ(recorder.count(false), 1);

    // A timed gesture taken over by a drag is not ended by its timer.
    gain->beginGesture(true);
    // The host hears no begin for this one, as the gesture is already open; it turns the timed
    // gesture into a held one. The count of 2 is the first gesture of this test plus this one.
    gain->beginGesture(false);
    bv::test::runMessageLoop(200ms);
    EXPECT_EQ(recorder.count(true), 2);
    EXPECT_EQ(recorder.count(false), 1);
    gain->endGesture();
    EXPECT_EQ(recorder.count(false), 2);
    gain->removeListener(&recorder);
}

TEST(ParameterGestureController, DestroyingTheParameterEndsItsGestureOnce)
{
    StoringDelegate delegate;
    auto gain = makeGain(delegate);
    GestureRecorder recorder;
    gain->addListener(&recorder);
    gain->beginGesture(true);
    gain.reset();
    // Gives a timer that outlived the parameter the time to fire, which would show as a second
    // end.
    bv::test::runMessageLoop(200ms);
    EXPECT_EQ(recorder.count(true), 1);
    EXPECT_EQ(recorder.count(false), 1);
}

namespace
{
// A host that, when it hears the gesture begin (or end), hands a call on the same controller to
// another thread and waits for it, as a host whose edit calls are answered on its own thread does.
class WaitingHost : public juce::AudioProcessorParameter::Listener
{
public:
    WaitingHost(bool onBegin_, std::function<void()> call_) : onBegin(onBegin_), call(std::move(call_)) {}

    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override
    {
        events += starting ? 'b' : 'e';
        // The first matching call starts the other thread; any later one is merely written down,
        // so the host does not start a thread for the calls that thread causes.
        if (starting != onBegin || other.valid())
            return;
        // Kept, not joined here: a controller that still holds its lock would keep it waiting forever.
        other = std::async(std::launch::async, call);
        // The limit turns a deadlock into a failed expectation: if the controller held its lock
        // while telling the host, the other thread could not finish and answered would stay false.
        answered = other.wait_for(2s) == std::future_status::ready;
    }

    const bool onBegin;
    const std::function<void()> call;
    std::future<void> other;
    bool answered = false;
    std::string events;
};

struct ReenteringHostCase
{
    const char* name;
    bool onBegin;
    // What the other thread does with the controller, and what the host then hears in order.
    std::function<void(ParameterGestureController&)> call;
    // Runs on the test's thread once the other thread's call has returned.
    std::function<void(ParameterGestureController&)> afterwards;
    const char* events;
    bool openAtTheEnd;
};
} // namespace

TEST(ParameterGestureController, AHostThatWaitsInItsEditCallsForAnotherThreadUsingTheControllerIsAnswered)
{
    const auto nothing = [](ParameterGestureController&) {};
    // In the first four cases the host waits inside the begin. In the last it waits inside the
    // end: the host has heard "be", the other thread's begin adds "b", and afterwards closes that
    // gesture, which makes "bebe".
    const std::vector<ReenteringHostCase> cases = {
        {"the other thread ends the gesture", true, [](auto& c) { c.endGesture(); }, nothing, "be", false},
        {"the other thread reads it", true, [](auto& c) { (void)c.isGestureOpen(); }, nothing, "b", true},
        {"the other thread begins it again", true, [](auto& c) { c.beginGesture(); }, nothing, "b", true},
        {"the other thread begins a timed one", true, [](auto& c) { c.beginTimedGesture(1000); }, nothing, "b", true},
        {"the other thread begins a new one as it ends", false, [](auto& c) { c.beginGesture(); },
         [](auto& c) { c.endGesture(); }, "bebe", false},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        StoringDelegate delegate;
        auto gain = makeGain(delegate);
        ParameterGestureController& controller = gain->getGestureController();
        WaitingHost host(each.onBegin, [&] { each.call(controller); });
        gain->addListener(&host);

        controller.beginGesture();
        if (!each.onBegin)
            controller.endGesture();
        // The host gives up after 2 s, but the call may still be running then. Waiting here keeps
        // it from overlapping with afterwards and the checks.
        if (host.other.valid())
            host.other.wait();
        each.afterwards(controller);

        EXPECT_TRUE(host.answered);
        EXPECT_EQ(host.events, each.events);
        EXPECT_EQ(controller.isGestureOpen(), each.openAtTheEnd);
        // Closes the gesture that three of the cases leave open, while the host is still
        // registered and alive; where none is open it does nothing.
        controller.endGesture();
        gain->removeListener(&host);
    }
}

TEST(ParameterGestureController, GesturesFromSeveralThreadsReachTheHostAlternatingBeginAndEnd)
{
    // Heard from whichever thread makes the call; every begin must be followed by its end.
    class CheckingHost : public juce::AudioProcessorParameter::Listener
    {
    public:
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // A begin while one is open, or an end while none is, repeats the last state. As open
            // starts out false, an end heard first counts as well.
            if (starting == open)
                ++outOfTurn;
            open = starting;
            ++calls;
        }

        std::mutex mutex;
        bool open = false;
        int outOfTurn = 0;
        int calls = 0;
    };

    StoringDelegate delegate;
    auto gain = makeGain(delegate);
    CheckingHost host;
    gain->addListener(&host);
    ParameterGestureController& controller = gain->getGestureController();
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&controller, &ready]
            {
                // Each thread spins until all four have arrived, so that their loops overlap and
                // do not run one after another.
                ready.fetch_add(1);
                while (ready.load() < 4)
                    std::this_thread::yield();
                for (int i = 0; i < 5000; ++i)
                {
                    controller.beginGesture();
                    controller.endGesture();
                }
            });
    for (auto& thread : threads)
        thread.join();
    gain->removeListener(&host);

    EXPECT_EQ(host.outOfTurn, 0);
    EXPECT_FALSE(host.open);
    // The exact number depends on timing: begins that meet an open gesture merge with it, so fewer
    // than 4 * 5000 * 2 = 40000 calls may arrive. The last call of each thread is an end, so the
    // gesture must finish closed.
    EXPECT_GT(host.calls, 0);
    EXPECT_FALSE(controller.isGestureOpen());
}

namespace
{
// A host that is slow to hear one gesture call: while it is inside it, another thread makes its own
// gesture calls and sets a value, and the host lets the call return only once that thread has
// returned. What it hears is written down in order, whichever thread tells it.
class SlowHost : public juce::AudioProcessorParameter::Listener
{
public:
    // onBegin picks the call that is slow to return, the begin if true and the end if false; call_
    // is what the other thread does meanwhile.
    SlowHost(bool onBegin_, std::function<void()> call_) : onBegin(onBegin_), call(std::move(call_)) {}

    void parameterValueChanged(int, float value) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        events += 'v';
        heardValue = value;
    }
    void parameterGestureChanged(int, bool starting) override
    {
        {
            // Held just for the notes and the start of the other thread, and given up before the
            // wait below. The other thread may itself have to tell this host something, and would
            // be stuck on the mutex if the wait kept it.
            const std::lock_guard<std::mutex> lock(mutex);
            events += starting ? 'b' : 'e';
            if (starting != onBegin || other.valid())
                return;
            other = std::async(std::launch::async, call);
        }
        otherReturned = other.wait_for(2s) == std::future_status::ready;
    }

    std::string heard()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    const bool onBegin;
    const std::function<void()> call;
    std::mutex mutex;
    std::future<void> other;
    std::atomic<bool> otherReturned{false};
    std::string events;
    // Starts outside the normalised range of 0 to 1, so a value that was never told cannot pass
    // for one that was.
    float heardValue = -1.0f;
};

struct GestureOrderCase
{
    const char* name;
    // The host is slow to hear the begin (else the end) of this thread's gesture.
    bool slowOnBegin;
    // Takes the Parameter and not its controller, since the other thread sets a value besides
    // making gesture calls.
    std::function<void(Parameter&)> otherThread;
    const char* heard;
};
} // namespace

TEST(ParameterGestureController, AValueReachesTheHostAfterTheBeginItsCallerAskedForWhileAnotherThreadToldTheHost)
{
    // In the strings b is a begin, e an end and v a value. In the first case the host has heard
    // "be" and is still inside the end when the other thread begins and sets 0.25. Those two must
    // wait their turn and then arrive as "bv", which makes "bebv"; a value told at once would come
    // ahead of its begin.
    const std::vector<GestureOrderCase> cases = {
        {"the other thread begins as this one's end is told", false,
         [](Parameter& p)
         {
             p.beginGesture(false);
             p.setValueAndTellHost(0.25f);
         },
         "bebv"},
        {"the other thread ends this one's gesture and begins its own as the begin is told", true,
         [](Parameter& p)
         {
             p.endGesture();
             p.beginGesture(false);
             p.setValueAndTellHost(0.25f);
         },
         "bebv"},
        {"the other thread's value, end and next gesture keep their order", false,
         [](Parameter& p)
         {
             p.beginGesture(false);
             p.setValueAndTellHost(0.5f);
             p.endGesture();
             p.beginGesture(false);
             p.setValueAndTellHost(0.25f);
         },
         "bebvebv"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        StoringDelegate delegate;
        auto gain = makeGain(delegate);
        SlowHost host(each.slowOnBegin, [&] { each.otherThread(*gain); });
        gain->addListener(&host);

        gain->beginGesture(false);
        if (!each.slowOnBegin)
            gain->endGesture();
        // Stops the case if the slow call never came, for waiting on a future without a state is
        // undefined.
        ASSERT_TRUE(host.other.valid());
        host.other.wait();

        // The other thread returned while this one still told the host: nothing was kept waiting.
        EXPECT_TRUE(host.otherReturned.load());
        EXPECT_EQ(host.heard(), each.heard);
        // The last value told to the host and the one stored agree; in the third case 0.5 was set
        // before it.
        EXPECT_EQ(host.heardValue, 0.25f);
        EXPECT_EQ(gain->getValue(), 0.25f);
        EXPECT_TRUE(gain->getGestureController().isGestureOpen());
        gain->endGesture();
        gain->removeListener(&host);
    }
}

// Whether the framework's setValueNotifyingHost, which tells the host past the gesture queue, can be
// called on a T.
template <typename T, typename = void> struct OffersFrameworkNotification : std::false_type
{
};
// Chosen when the call in void_t compiles for a T&. If the method is missing or not accessible,
// substitution fails quietly and the primary template, which is false, is used.
template <typename T>
struct OffersFrameworkNotification<T, std::void_t<decltype(std::declval<T&>().setValueNotifyingHost(0.0f))>>
    : std::true_type
{
};

TEST(Parameter, TheHostIsToldOfAValueOnlyInOrderWithTheGestures)
{
    // Only through a framework reference, as a host's own code calls it; never on the parameters.
    static_assert(OffersFrameworkNotification<juce::AudioProcessorParameter>::value);
    // The assertion above shows that the check can find the method at all; without it these two
    // would also hold for a check that finds nothing. All three are settled at compile time, so
    // the test has nothing to do when run.
    static_assert(!OffersFrameworkNotification<Parameter>::value);
    static_assert(!OffersFrameworkNotification<BoolParameter>::value);
}

TEST(BoolParameter, BypassSwitch)
{
    BoolParameter bypass(&bypassInfo);
    EXPECT_EQ(bypass.getParameterID(), "internal_bypass");
    EXPECT_EQ(bypass.getName(100), "Smooth Bypass");
    EXPECT_EQ(bypass.getIndex(), 9999);
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter&>(bypass).getValue(), 0.0f);
    EXPECT_FALSE(bypass.get());

    GestureRecorder recorder;
    bypass.addListener(&recorder);
    // No endGesture follows: the gesture ends by its timer, and the message loop has to run below
    // for the host to hear it.
    bypass.beginTimedGesture();
    bypass.setValueAndTellHost(1.0f);
    EXPECT_TRUE(bypass.get());
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return recorder.count(false) > 0; }, 2s));
    EXPECT_EQ(recorder.count(true), 1);
    bypass.removeListener(&recorder);
}

TEST(ParameterDeathTest, MissingRecordsEndTheProcess)
{
    StoringDelegate delegate;
    // Each construction runs in a child process, so its end does not take the test program with
    // it. The cases pass null for the info, the delegate and the display of a Parameter, and for
    // the info of a BoolParameter.
    EXPECT_DEATH(Parameter(nullptr, &gainRange, &gainDisplay, &delegate, false), "");
    EXPECT_DEATH(Parameter(&gainInfo, &gainRange, &gainDisplay, nullptr, false), "");
    EXPECT_DEATH(Parameter(&gainInfo, &gainRange, nullptr, &delegate, false), "");
    EXPECT_DEATH(BoolParameter(nullptr), "");
}
} // namespace parameter_tests
