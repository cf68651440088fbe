/*
 * Copies a rectangle of the X root window into a JUCE image and saves images as PNG. The grab
 * checks the area against the screen, fetches the pixels in one request and converts each one
 * through the colour masks the server reports. The PNG goes through an OutputFile, which is
 * committed only once encoding has succeeded.
 */
#include "bv/host/ScreenGrab.h"

#include "bv/host/HostError.h"
#include "bv/host/OutputFile.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace bv::host
{
namespace
{
std::string areaText(juce::Rectangle<int> area)
{
    return std::to_string(area.getWidth()) + "x" + std::to_string(area.getHeight()) + " at (" +
           std::to_string(area.getX()) + ", " + std::to_string(area.getY()) + ")";
}

// The 8-bit value of a channel under its mask in a pixel.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    // Without a set bit in the mask the loop below would find no lowest bit to stop at.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    // The mask's own width sets the scale, and adding half the maximum rounds to nearest. With
    // mask 0xF800 the shift is 11 and the maximum 31, so a raw 16 becomes (16 * 255 + 15) / 31 =
    // 132, and 31 becomes 255.
    const auto maximum = mask >> shift;
    const auto value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255u + maximum / 2) / maximum);
}
} // namespace

juce::Image ScreenGrab::grab(const XDisplay& display, juce::Rectangle<int> screenArea)
{
    const auto screen = display.screenArea();
    if (screenArea.isEmpty() || !screen.contains(screenArea))
        throw HostError::failure("the area " + areaText(screenArea) + " does not lie on the screen (" +
                                 std::to_string(screen.getWidth()) + "x" + std::to_string(screen.getHeight()) + ")");

    auto* x = display.get();
    XImage* pixels = nullptr;
    {
        // The trap covers just this request; its scope ends before the exception below is thrown.
        XDisplay::ErrorTrap trap(display);
        pixels = XGetImage(x, DefaultRootWindow(x), screenArea.getX(), screenArea.getY(),
                           static_cast<unsigned int>(screenArea.getWidth()),
                           static_cast<unsigned int>(screenArea.getHeight()), AllPlanes, ZPixmap);
        // An image that came with an error is freed here, so a null pointer is the single sign of
        // failure afterwards.
        if (trap.failed() && pixels != nullptr)
        {
            XDestroyImage(pixels);
            pixels = nullptr;
        }
    }
    if (pixels == nullptr)
        throw HostError::failure("the X server gave no pixels of the screen area " + areaText(screenArea));

    juce::Image image(juce::Image::RGB, screenArea.getWidth(), screenArea.getHeight(), false);
    {
        juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < screenArea.getHeight(); ++row)
            for (int column = 0; column < screenArea.getWidth(); ++column)
            {
                const auto pixel = XGetPixel(pixels, column, row);
                bitmap.setPixelColour(column, row,
                                      juce::Colour(channel(pixel, pixels->red_mask), channel(pixel, pixels->green_mask),
                                                   channel(pixel, pixels->blue_mask)));
            }
    }
    // The XImage belongs to this function and is released by hand once its pixels are copied.
    XDestroyImage(pixels);
    return image;
}

void ScreenGrab::writePng(const juce::Image& image, const juce::File& file)
{
    OutputFile output(file, false);
    {
        // The inner scope destroys the stream before commit runs. A failed encoding throws out of
        // it, so commit is never reached.
        const auto stream = output.takeStream();
        juce::PNGImageFormat png;
        const auto written = png.writeImageToStream(image, *stream);
        stream->flush();
        if (!written)
            throw HostError::failure("cannot write " + HostError::quoted(file));
    }
    output.commit();
}
} // namespace bv::host
