#pragma once

#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <mutex>

namespace bv::plugin::parameter
{
class BoolParameter;
class Parameter;

// Opens and closes the host's change gestures of one parameter: either held open (a drag, from
// beginGesture to endGesture) or opened for a while (beginTimedGesture) and closed by a one-shot
// timer that each further timed begin restarts, so a run of quick changes is one gesture.
//
// Threads: the gesture operations may be called from any thread. Each decides under the controller's
// own mutex and tells the host after releasing it, so a host that waits in beginEdit or endEdit for
// another thread which uses this controller is never kept waiting on it. The host calls are made
// one at a time and in the order they were decided: a call that finds another thread still telling
// the host leaves its own to that thread, which makes it next (so begin and end always alternate,
// even when the host re-enters). The timer is started and fires on the message thread (the editor,
// the only user of timed gestures, runs there). Destroying the controller ends an open gesture.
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

    bool isGestureOpen() const;

    void timerCallback(bv::gui::time::Timer* timer) override;

private:
    using Lock = std::unique_lock<std::mutex>;

    // The gesture as decided becomes open or closed (the mutex held, as the lock shows); the host
    // hears of it once the lock is released (tellHost).
    void decideLocked(const Lock& lock, bool open);
    // Releases the lock, then makes the host calls decided and not yet made, unless another thread
    // is making them already.
    void tellHost(Lock lock);

    juce::AudioProcessorParameter& parameter;
    // The gesture as decided, and as the host last heard it; the calls between the two, always
    // alternating, are still to be made.
    bool gestureOpen = false;
    bool hostGestureOpen = false;
    int pendingHostCalls = 0;
    // A thread is making the host calls.
    bool tellingHost = false;
    // When the timed gesture is due to end. The framework's timer (JUCE 7.0.5) may fire early, and
    // ignores a restart with an unchanged interval, so the callback checks this and waits on.
    std::chrono::steady_clock::time_point timedGestureEnd;
    mutable std::mutex mutex;
    bv::gui::time::Timer timer;
};
} // namespace bv::plugin::parameter
