#include "bv/plugin/parameter/ParameterGestureController.h"

#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"

#include <algorithm>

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
    const std::lock_guard<std::mutex> lock(mutex);
    if (timer.isRunning())
        timer.stop();
    if (!gestureOpen)
    {
        gestureOpen = true;
        parameter.beginChangeGesture();
    }
}

void ParameterGestureController::beginTimedGesture(int milliseconds)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const bool timerRunning = timer.isRunning();
    if (gestureOpen && !timerRunning)
        return; // held open by an untimed begin: its end closes it
    if (!timerRunning)
        parameter.beginChangeGesture();
    timedGestureEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    timer.startOnceMs(milliseconds);
    gestureOpen = true;
}

void ParameterGestureController::endGesture()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (timer.isRunning())
        timer.stop();
    if (gestureOpen)
    {
        gestureOpen = false;
        parameter.endChangeGesture();
    }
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
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(timedGestureEnd - now);
            timer.startOnceMs(static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, remaining.count())));
            return;
        }
    }
    endGesture();
}
} // namespace bv::plugin::parameter
