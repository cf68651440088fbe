#pragma once

#include <mutex>

namespace juce
{
class WebInputStream;
}

namespace bv::plugin
{
// Lets one thread abandon the web request that another thread is running, so that nobody has to
// wait for the network's time-out.
//
// Threads: any; the request's thread attaches and detaches its stream, any other thread cancels.
class FetchCancellation
{
public:
    // Registers the stream of the request about to run; false when the request has been cancelled
    // already and must not start.
    bool attach(juce::WebInputStream& stream);
    // Called before the stream goes away.
    void detach();
    // Cancels the attached stream (a blocking connect or read returns) and every later attach.
    void cancel();
    bool isCancelled() const;

private:
    mutable std::mutex mutex;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;
};
} // namespace bv::plugin
