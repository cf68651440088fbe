/*
 * Runs a function in place or posts it to JUCE's message loop, depending on the calling thread and
 * a process-wide mode.
 */
#include "bv/core/system/MessageThread.h"

#include <juce_events/juce_events.h>

namespace bv::core::system
{
std::atomic<int>& messageThreadDispatchMode()
{
    static std::atomic<int> mode{0};
    return mode;
}

void callOnMessageThread(const std::function<void()>& function)
{
    // Tested first so that the throw reaches the caller, not the message loop.
    if (!function)
        throw std::bad_function_call();
    if (messageThreadDispatchMode().load() == 2 || juce::MessageManager::existsAndIsCurrentThread())
    {
        function();
        return;
    }
    juce::MessageManager::callAsync(function);
}
} // namespace bv::core::system
