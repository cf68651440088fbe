/*
 * Drives the server's pointer with synthetic motion and left-button events, each followed by a
 * sync. The constructor notes where the pointer is, and leftDown follows the button, so that the
 * destructor can undo both. The XDisplay is held by reference and must outlive this object.
 */
#include "bv/host/XDisplayInput.h"

#include "bv/host/HostError.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace bv::host
{
XDisplayInput::XDisplayInput(XDisplay& connection) : display(connection)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor) == 0)
        throw HostError::failure("the X display '" + display.name() +
                                 "' has no XTest extension, which the editor's actions need");

    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // Zero means the pointer is on another screen; foundAt then stays empty and the destructor
    // leaves the pointer alone.
    if (XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child, &rootX, &rootY, &windowX,
                      &windowY, &buttons) != 0)
        foundAt = juce::Point<int>(rootX, rootY);
}

XDisplayInput::~XDisplayInput()
{
    // Released before the move back, which would otherwise be a drag.
    if (leftDown)
        button(false);
    if (foundAt)
        moveTo(*foundAt);
}

void XDisplayInput::moveTo(juce::Point<int> screenPoint)
{
    // CurrentTime is 0, here a delay: the event is sent without waiting.
    XTestFakeMotionEvent(display.get(), DefaultScreen(display.get()), screenPoint.x, screenPoint.y, CurrentTime);
    display.sync();
}

void XDisplayInput::pressLeft()
{
    button(true);
}

void XDisplayInput::releaseLeft()
{
    button(false);
}

void XDisplayInput::button(bool down)
{
    constexpr unsigned int leftButton = 1;
    XTestFakeButtonEvent(display.get(), leftButton, down ? True : False, CurrentTime);
    display.sync();
    leftDown = down;
}
} // namespace bv::host
