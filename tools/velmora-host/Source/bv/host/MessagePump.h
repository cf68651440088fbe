#pragma once

namespace bv::host
{
// Runs the framework's pending messages on the tool's own thread, which is the message thread: the
// VST3 host side posts its parameter and restart notifications there. (The tool never runs the
// framework's blocking dispatch loop, which can be left only once per process.)
//
// Message thread only.
class MessagePump
{
public:
    // Dispatches what is pending, then returns.
    static void dispatchPending();

    // Keeps dispatching for this long, sleeping in between.
    static void runFor(int milliseconds);
};
} // namespace bv::host
