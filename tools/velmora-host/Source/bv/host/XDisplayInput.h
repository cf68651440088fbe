#pragma once

#include "bv/host/XDisplay.h"

#include <optional>

namespace bv::host
{
// The real pointer of the X server, moved and pressed through the XTest extension, so that a
// plug-in's window gets the same events a user's hand would give it, whichever toolkit it is made
// with. Each call returns once the server has handled it; the events then wait on the plug-in's
// connection until the message loop serves it. On destruction a button still held is released and
// the pointer goes back where it was found, so that it is not left over another program's window.
//
// Message thread only.
class XDisplayInput
{
public:
    // Throws a failure HostError when the server has no XTest extension.
    explicit XDisplayInput(XDisplay& display);
    ~XDisplayInput();

    XDisplayInput(const XDisplayInput&) = delete;
    XDisplayInput& operator=(const XDisplayInput&) = delete;

    // A point on the screen.
    void moveTo(juce::Point<int> screenPoint);
    void pressLeft();
    void releaseLeft();

private:
    void button(bool down);

    XDisplay& display;
    bool leftDown = false;
    std::optional<juce::Point<int>> foundAt;
};
} // namespace bv::host
