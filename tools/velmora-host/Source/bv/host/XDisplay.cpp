#include "bv/host/XDisplay.h"

#include "bv/host/HostError.h"

#include <cstdlib>

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace bv::host
{
namespace
{
// Errors of the tool's own connection, which ErrorTrap compares.
int ownErrors = 0;
Display* ownDisplay = nullptr;

int countError(Display* display, XErrorEvent*)
{
    if (display == ownDisplay)
        ++ownErrors;
    return 0;
}

int depthBelow(Display* display, Window window, int level)
{
    // Deep enough for a host window, its embedding window and the plug-in's own; a bound, so that
    // a strange tree cannot recurse without end.
    constexpr int deepestLevel = 16;
    if (level >= deepestLevel)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    int deepest = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            deepest = std::max(deepest, 1 + depthBelow(display, children[i], level + 1));
    }
    if (children != nullptr)
        XFree(children);
    return deepest;
}
} // namespace

XDisplay::XDisplay()
{
    const auto* variable = std::getenv("DISPLAY");
    if (variable == nullptr || *variable == '\0')
        throw HostError::failure("the editor needs an X display and DISPLAY is not set (run it under "
                                 "xvfb-run -a -s \"-screen 0 1920x1080x24\" on a machine without one)");
    displayName = variable;
    display = XOpenDisplay(variable);
    if (display == nullptr)
        throw HostError::failure("cannot open the X display '" + displayName + "'");
    ownDisplay = display;
    // Kept for the rest of the process: the plug-in's and the framework's windows go after this
    // connection, some only when the framework shuts down.
    XSetErrorHandler(&countError);
}

XDisplay::~XDisplay()
{
    ownDisplay = nullptr;
    XCloseDisplay(display);
}

juce::Rectangle<int> XDisplay::screenArea() const
{
    const auto screen = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

std::optional<juce::Rectangle<int>> XDisplay::viewableArea(unsigned long window) const
{
    ErrorTrap trap(*this);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.failed() || attributes.map_state != IsViewable)
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0 || trap.failed())
        return std::nullopt;
    return juce::Rectangle<int>(x, y, attributes.width, attributes.height);
}

int XDisplay::viewableDepth(unsigned long window) const
{
    ErrorTrap trap(*this);
    const auto depth = depthBelow(display, window, 0);
    return trap.failed() ? 0 : depth;
}

void XDisplay::raise(unsigned long window) const
{
    ErrorTrap trap(*this);
    XRaiseWindow(display, window);
    sync();
}

void XDisplay::sync() const
{
    XSync(display, False);
}

XDisplay::ErrorTrap::ErrorTrap(const XDisplay& connection)
    : display(connection), startErrors((connection.sync(), ownErrors))
{
}

bool XDisplay::ErrorTrap::failed() const
{
    display.sync();
    return ownErrors != startErrors;
}
} // namespace bv::host
