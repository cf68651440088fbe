#include "bv/host/MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own one-message step of its Linux message loop (not in its public headers).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace bv::host
{
void MessagePump::dispatchPending()
{
    // Bounded, so that a plug-in that keeps posting cannot hold the render up.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

void MessagePump::runFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        dispatchPending();
        juce::Thread::sleep(5);
    }
}
} // namespace bv::host
