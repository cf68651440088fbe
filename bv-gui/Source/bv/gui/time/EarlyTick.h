#pragma once

#include "bv/gui/time/Timer.h"

#include <algorithm>
#include <chrono>

namespace bv::gui::time
{
// The framework's timer (JUCE 7.0.5) can fire up to a period early: it counts a newly started timer
// down by time that passed before the start. A one-shot timer meant for a deadline calls this from its
// tick: when the deadline is still ahead, the timer is started again for the rest and the tick is one
// to ignore (true).
inline bool waitsOnUntil(Timer& timer, std::chrono::steady_clock::time_point due)
{
    const auto now = std::chrono::steady_clock::now();
    if (now >= due)
        return false;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    timer.startOnceMs(static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, remaining.count())));
    return true;
}
} // namespace bv::gui::time
