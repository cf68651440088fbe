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
// Threads: the gesture operations may be called from any thread and are serialised by the
// controller's own mutex; the timer is started and fires on the message thread (the editor, the
// only user of timed gestures, runs there). Destroying the controller ends an open gesture.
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
    juce::AudioProcessorParameter& parameter;
    bool gestureOpen = false;
    // When the timed gesture is due to end. The framework's timer (JUCE 7.0.5) may fire early, and
    // ignores a restart with an unchanged interval, so the callback checks this and waits on.
    std::chrono::steady_clock::time_point timedGestureEnd;
    mutable std::mutex mutex;
    bv::gui::time::Timer timer;
};
} // namespace bv::plugin::parameter
