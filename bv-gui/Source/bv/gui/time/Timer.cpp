#include "bv/gui/time/Timer.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace bv::gui::time
{
class Timer::Pimpl : public juce::Timer
{
public:
    explicit Pimpl(bv::gui::time::Timer& timerOwner) : owner(timerOwner) {}

    void timerCallback() override
    {
        // The framework's timer thread counts a new timer's period from its last wake-up, so a
        // one-shot can arrive up to a period early: it waits out the rest of its time first.
        if (oneShot)
        {
            const auto now = std::chrono::steady_clock::now();
            if (now + std::chrono::milliseconds(1) < due)
            {
                const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
                stopTimer();
                startTimer(static_cast<int>(std::max<long long>(rest, 1)));
                return;
            }
        }
        owner.fire();
    }

    // Starting a running timer restarts its full period. The framework only re-arms a running timer
    // when its stored countdown differs from the new period, and that countdown is not brought up to
    // date between the timer thread's wake-ups, so a restart soon after a start could be ignored.
    void restart(int milliseconds, bool once)
    {
        oneShot = once;
        due = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        if (isTimerRunning())
            stopTimer();
        startTimer(milliseconds);
    }

    bool oneShot = false;
    std::chrono::steady_clock::time_point due;

private:
    bv::gui::time::Timer& owner;
};

Timer::Timer() : pimpl(std::make_unique<Pimpl>(*this)) {}

Timer::Timer(TimerDelegate* timerDelegate) : delegate(timerDelegate), pimpl(std::make_unique<Pimpl>(*this)) {}

Timer::Timer(Callback timerCallback) : callback(std::move(timerCallback)), pimpl(std::make_unique<Pimpl>(*this)) {}

Timer::~Timer() = default;

void Timer::startRepeating(float seconds)
{
    repeating = true;
    const float milliseconds = seconds * 1000.0f; // single precision: 0.0251 s runs every 25 ms
    pimpl->restart(static_cast<int>(milliseconds), false);
}

void Timer::startOnce(float seconds)
{
    repeating = false;
    const float milliseconds = seconds * 1000.0f;
    pimpl->restart(static_cast<int>(std::lround(milliseconds)), true);
}

void Timer::startOnceMs(int milliseconds)
{
    repeating = false;
    pimpl->restart(milliseconds, true);
}

void Timer::stop()
{
    if (pimpl->isTimerRunning())
        pimpl->stopTimer();
}

bool Timer::isRunning() const
{
    return pimpl->isTimerRunning();
}

int Timer::getIntervalMs() const
{
    return pimpl->getTimerInterval();
}

void Timer::fire()
{
    if (!repeating)
        stop();
    trigger();
}

void Timer::trigger()
{
    // Nothing may touch this timer after the call: a delegate may destroy its own timer from it.
    if (delegate != nullptr)
        delegate->timerCallback(this);
    else if (callback)
        callback();
}
} // namespace bv::gui::time
