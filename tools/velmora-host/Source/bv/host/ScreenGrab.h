#pragma once

#include "bv/host/XDisplay.h"

#include <juce_graphics/juce_graphics.h>

namespace bv::host
{
// Pixels as they are on the screen. A plug-in's editor is a window of its own toolkit inside the
// host's, so no snapshot of the host's components holds it; the screen does (a server without a
// compositor, such as Xvfb, shows exactly what was drawn).
//
// Message thread only.
class ScreenGrab
{
public:
    // An opaque RGB image of that area of the screen. Throws a failure HostError when the area does
    // not lie wholly on the screen or the server will not give its pixels.
    static juce::Image grab(const XDisplay& display, juce::Rectangle<int> screenArea);

    // Writes the image as PNG where OutputFile puts it (through links, straight into a FIFO), making
    // the folder when it is missing; throws a failure HostError when the file cannot be written.
    static void writePng(const juce::Image& image, const juce::File& file);
};
} // namespace bv::host
