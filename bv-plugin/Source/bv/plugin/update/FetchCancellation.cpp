/*
 * Guards one stream pointer and a cancelled flag with a single mutex. The flag is never cleared,
 * and cancel() uses the stream under the same lock that detach() takes, so the stream stays
 * registered until that call returns.
 */
#include "bv/plugin/update/FetchCancellation.h"

#include <juce_core/juce_core.h>

namespace bv::plugin
{
bool FetchCancellation::attach(juce::WebInputStream& newStream)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (cancelled)
        return false;
    stream = &newStream;
    return true;
}

void FetchCancellation::detach()
{
    const std::lock_guard<std::mutex> lock(mutex);
    stream = nullptr;
}

void FetchCancellation::cancel()
{
    const std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}

bool FetchCancellation::isCancelled() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
}
} // namespace bv::plugin
