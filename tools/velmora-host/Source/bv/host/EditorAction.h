#pragma once

#include <string>

namespace bv::host
{
// One step of the editor command's script. Coordinates are editor pixels from the editor's
// top-left corner.
struct EditorAction
{
    enum class Kind
    {
        // Serve the message loop for `milliseconds`.
        wait,
        // Put the pointer at (x, y).
        move,
        // Press and release the left button at (x, y).
        click,
        // Press at (x, y), move in `steps` even steps to (toX, toY), release there.
        drag,
        // Write the editor's pixels to `path` as PNG.
        screenshot,
        // Print every parameter's index, name, normalised value and text.
        printParameters,
        // Print the editor's size in pixels.
        size,
        // Stop the audio that plays through the plug-in (the editor command's --play).
        stop
    };

    static constexpr int maximumWaitMilliseconds = 600000;
    static constexpr int defaultDragSteps = 10;
    static constexpr int maximumDragSteps = 1000;
    // Larger than any editor, small enough that sums of coordinates stay far from overflow.
    static constexpr int maximumCoordinate = 100000;

    Kind kind = Kind::wait;
    int milliseconds = 0;
    int x = 0;
    int y = 0;
    int toX = 0;
    int toY = 0;
    int steps = defaultDragSteps;
    std::string path;
};
} // namespace bv::host
