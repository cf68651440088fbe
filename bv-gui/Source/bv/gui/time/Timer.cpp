#include "bv/gui/time/Timer.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <utility>

namespace bv::gui::time
{
class Timer::Pimpl : public juce::Timer
{
public:
    explicit Pimpl(bv::gui::time::Timer& timerOwner) : owner(timerOwner) {}

    void timerCallback() override { owner.fire(); }

    // Starting a running timer restarts its full period. The framework only re-arms a running timer
    // when its stored countdown differs from the new period, and that countdown is not brought up to
    // date between the timer thread's wake-ups, so a restart soon after a start could be ignored.
    void restart(int milliseconds)
    {
        if (isTimerRunning())
            stopTimer();
        startTimer(milliseconds);
    }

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
    pimpl->restart(static_cast<int>(milliseconds));
}

void Timer::startOnce(float seconds)
{
    repeating = false;
    const float milliseconds = seconds * 1000.0f;
    pimpl->restart(static_cast<int>(std::lround(milliseconds)));
}

void Timer::startOnceMs(int milliseconds)
{
    repeating = false;
    pimpl->restart(milliseconds);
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
