#pragma once

#include "bv/core/concurrency/HeldLock.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <deque>
#include <mutex>

namespace bv::plugin::parameter
{
class BoolParameter;
class Parameter;

// Opens and closes the host's change gestures of one parameter: either held open (a drag, from
// beginGesture to endGesture) or opened for a while (beginTimedGesture) and closed by a one-shot
// timer that each further timed begin restarts, so a run of quick changes is one gesture. The
// editor's value changes reach the host through it too (notifyHostOfValue), in order with them.
//
// Threads: the gesture operations and notifyHostOfValue may be called from any thread but the audio
// thread (they lock, and a queued call is allocated). Each decides under the controller's own mutex
// and tells the host after releasing it, so a host that waits in beginEdit or endEdit for another
// thread which uses this controller is never kept waiting on it. The host hears the calls one at a
// time and in the order they were decided: a call that finds another thread still telling the host
// queues its own behind that thread's, which makes them next (so begin and end always alternate,
// even when the host re-enters). A caller may return before the host heard what it decided, but
// whatever it decides or sends afterwards is queued behind that, so the host never hears a caller's
// value before the begin that caller asked for. The timer is started and fires on the message thread
// (the editor, the only user of timed gestures, runs there). Destroying the controller ends an open
// gesture.
class ParameterGestureController : public virtual bv::gui::time::TimerDelegate
{
public:
    explicit ParameterGestureController(Parameter& parameter);
    explicit ParameterGestureController(BoolParameter& parameter);
    ~ParameterGestureController() override;

    ParameterGestureController(const ParameterGestureController&) = delete;
    ParameterGestureController& operator=(const ParameterGestureController&) = delete;

    // Stops a running timer; opens the gesture unless one is open.
    void beginGesture();
    // Opens the gesture unless a timed one is open already, and (re)starts the timer that ends it.
    // A gesture held open by beginGesture is left as it is.
    void beginTimedGesture(int milliseconds);
    // Stops the timer and closes an open gesture.
    void endGesture();

    // The host hears that the parameter now holds this normalised value, after every gesture call
    // decided before (Parameter::setValueAndTellHost stores it first).
    void notifyHostOfValue(float normalised);

    bool isGestureOpen() const;

    void timerCallback(bv::gui::time::Timer* timer) override;

    // The controller's mutex held: the proof decideLocked takes. Only the controller makes one.
    using Lock = ::bv::core::concurrency::HeldLock<ParameterGestureController>;

private:
    // One call for the host: a gesture's begin or end, or a value.
    struct HostCall
    {
        enum Kind
        {
            begin,
            end,
            value
        };
        Kind kind;
        float normalised;
    };

    // The gesture as decided becomes open or closed (the mutex held, as the lock shows); the host
    // hears of it once the lock is released (tellHost).
    void decideLocked(const Lock& lock, bool open);
    // Releases the lock, then makes the host calls queued and not yet made, unless another thread
    // is making them already.
    void tellHost(Lock lock);

    juce::AudioProcessorParameter& parameter;
    // The gesture as decided; the host has heard it once the queue is empty and no one tells it.
    bool gestureOpen = false;
    // The calls decided and not yet made, in the order decided (begins and ends alternate).
    std::deque<HostCall> hostCalls;
    // A thread is making the host calls.
    bool tellingHost = false;
    // When the timed gesture is due to end. The framework's timer (JUCE 7.0.5) may fire early, and
    // ignores a restart with an unchanged interval, so the callback checks this and waits on.
    std::chrono::steady_clock::time_point timedGestureEnd;
    mutable std::mutex mutex;
    bv::gui::time::Timer timer;
};
} // namespace bv::plugin::parameter
