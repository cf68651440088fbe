#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>

// Xlib's display type, without Xlib's macros in every file that names it.
struct _XDisplay;

namespace bv::host
{
// The tool's own connection to the X server that DISPLAY names, beside the framework's and the
// plug-in's: the editor command asks it where windows are, reads the screen through it and sends
// pointer input through its XTest extension. Areas are in screen pixels (root-window coordinates).
//
// From the first one opened on, X errors on any connection of the process are counted and otherwise
// ignored, as a host's must be: Xlib's default handler ends the process, and neither the framework
// (outside a stand-alone application) nor a plug-in installs one of its own. (Without a window
// manager, as under Xvfb, the framework asks for properties of window-manager atoms that do not
// exist.) One at a time.
//
// Message thread only (the thread that also serves the plug-in's X events).
class XDisplay
{
public:
    // Throws a failure HostError when DISPLAY is not set or names no server the tool can reach.
    XDisplay();
    ~XDisplay();

    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    _XDisplay* get() const noexcept { return display; }
    const std::string& name() const noexcept { return displayName; }

    // The whole screen.
    juce::Rectangle<int> screenArea() const;

    // Where a window's inside is on the screen; nothing when the window is gone or not mapped.
    std::optional<juce::Rectangle<int>> viewableArea(unsigned long window) const;

    // How many levels of mapped windows lie below this one at the deepest (0: none).
    int viewableDepth(unsigned long window) const;

    // Puts a top-level window above its siblings. (The framework asks a window manager to, which
    // does nothing where there is none.)
    void raise(unsigned long window) const;

    // Returns once the server has handled every request sent so far.
    void sync() const;

    // Whether a request made on this connection since the trap was set came back with an error
    // (a window may be destroyed by the plug-in at any moment).
    class ErrorTrap
    {
    public:
        explicit ErrorTrap(const XDisplay& display);

        // After a round trip to the server.
        bool failed() const;

    private:
        const XDisplay& display;
        int startErrors;
    };

private:
    _XDisplay* display = nullptr;
    std::string displayName;
};
} // namespace bv::host
