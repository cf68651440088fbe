/*
 * Turns begin, end and value requests into host calls in two steps. Under the mutex a public
 * operation updates the gesture state and queues a call; its lock then moves into tellHost, which
 * empties the queue with the mutex released around each host call. The tellingHost flag keeps that
 * to one thread at a time. The timer carries state as well: an open gesture counts as timed while
 * the timer runs and as held when it does not.
 */
#include "bv/plugin/parameter/ParameterGestureController.h"

#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"

#include <algorithm>
#include <utility>

namespace bv::plugin::parameter
{
ParameterGestureController::ParameterGestureController(Parameter& parameterToControl)
    : parameter(parameterToControl), timer(this)
{
}

ParameterGestureController::ParameterGestureController(BoolParameter& parameterToControl)
    : parameter(parameterToControl), timer(this)
{
}

ParameterGestureController::~ParameterGestureController()
{
    endGesture();
}

void ParameterGestureController::beginGesture()
{
    Lock lock(mutex);
    // Stopping the timer turns an open timed gesture into a held one, without a second begin for
    // the host.
    if (timer.isRunning())
        timer.stop();
    if (!gestureOpen)
        decideLocked(lock, true);
    tellHost(std::move(lock));
}

void ParameterGestureController::beginTimedGesture(int milliseconds)
{
    Lock lock(mutex);
    const bool timerRunning = timer.isRunning();
    if (gestureOpen && !timerRunning)
        return; // held open by an untimed begin: its end closes it
    // A running timer means the timed gesture is already open, so only its end is moved.
    if (!timerRunning)
        decideLocked(lock, true);
    timedGestureEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    timer.startOnceMs(milliseconds);
    tellHost(std::move(lock));
}

void ParameterGestureController::endGesture()
{
    Lock lock(mutex);
    if (timer.isRunning())
        timer.stop();
    if (gestureOpen)
        decideLocked(lock, false);
    tellHost(std::move(lock));
}

void ParameterGestureController::decideLocked(const Lock&, bool open)
{
    gestureOpen = open;
    hostCalls.push_back({open ? HostCall::begin : HostCall::end, 0.0f});
}

void ParameterGestureController::notifyHostOfValue(float normalised)
{
    Lock lock(mutex);
    hostCalls.push_back({HostCall::value, normalised});
    tellHost(std::move(lock));
}

void ParameterGestureController::tellHost(Lock lock)
{
    if (tellingHost)
        return; // the thread telling the host makes these calls too, after the ones before them
    tellingHost = true;
    while (!hostCalls.empty())
    {
        // Copied and removed before unlocking, because other threads, or the host re-entering, may
        // change the queue during the call.
        const HostCall call = hostCalls.front();
        hostCalls.pop_front();
        lock.unlock();
        if (call.kind == HostCall::begin)
            parameter.beginChangeGesture();
        else if (call.kind == HostCall::end)
            parameter.endChangeGesture();
        else
            parameter.sendValueChangedMessageToListeners(call.normalised);
        lock.relock();
    }
    // Cleared under the same lock that saw the queue empty, so no call queued in between is left
    // unmade.
    tellingHost = false;
}

bool ParameterGestureController::isGestureOpen() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return gestureOpen;
}

void ParameterGestureController::timerCallback(bv::gui::time::Timer*)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (gestureOpen && now < timedGestureEnd)
        {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of 0.
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(timedGestureEnd - now);
            timer.startOnceMs(static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, remaining.count())));
            return;
        }
    }
    // Called after the block has released the mutex, which endGesture locks itself.
    endGesture();
}
} // namespace bv::plugin::parameter
