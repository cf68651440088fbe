#pragma once

namespace bv::gui::time
{
class Timer;

// What a Timer calls when it fires, on the message thread. An owner of several timers tells them apart
// by the pointer it is handed.
class TimerDelegate
{
public:
    virtual ~TimerDelegate();
    virtual void timerCallback(Timer* timer) = 0;
};
} // namespace bv::gui::time
