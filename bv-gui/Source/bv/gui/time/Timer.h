#pragma once

#include "bv/gui/time/TimerDelegate.h"

#include <functional>
#include <memory>

namespace bv::gui::time
{
// The toolkit's timer over the framework's message-thread timers. When it fires it calls its delegate,
// or, without one, its callback. A one-shot timer stops before it calls, so the call may start it again.
// Destroying a timer stops it: no call arrives afterwards.
//
// Threads: every operation on the message thread; the calls arrive there too.
class Timer
{
public:
    using Callback = std::function<void()>;

    Timer();
    explicit Timer(TimerDelegate* timerDelegate);
    explicit Timer(Callback timerCallback);
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setDelegate(TimerDelegate* timerDelegate) { delegate = timerDelegate; }

    // A default period the owner may keep with the timer; the start operations take their own.
    float getPeriod() const { return period; }
    void setPeriod(float seconds) { period = seconds; }

    // Runs every seconds, truncated to whole milliseconds. Starting a running timer restarts it.
    void startRepeating(float seconds);
    // Fires once after seconds, rounded to the nearest millisecond (halves away from zero).
    void startOnce(float seconds);
    void startOnceMs(int milliseconds);
    void stop();

    bool isRunning() const;
    bool isRepeating() const { return repeating; }
    // The framework timer's interval in milliseconds; 0 while stopped.
    int getIntervalMs() const;

    // One tick: a one-shot timer stops, then the delegate or the callback is called.
    void fire();
    // The call of a tick without touching the framework timer.
    void trigger();

private:
    class Pimpl;

    float period = 1.0f;
    bool repeating = false;
    TimerDelegate* delegate = nullptr;
    Callback callback;
    // Last, so that it is destroyed first: the framework timer stops before the callback goes.
    std::unique_ptr<Pimpl> pimpl;
};
} // namespace bv::gui::time
