#pragma once

#include <cstddef>

namespace juce
{
class Image;
}

namespace bv::gui::base
{
// Decodes PNG and JPEG bytes with libpng and libjpeg under error handling of our own. The
// framework's readers jump to a stale stack frame when the system libraries report an error (a
// damaged or mislabelled file), so pictures from outside never reach them. Every failure, and a
// picture larger than maxPixels, gives the framework's null image.
//
// Any thread; no shared state.
class ImageDecoder
{
public:
    static constexpr long long maxPixels = 16LL * 1024 * 1024;

    static juce::Image decodePng(const void* data, std::size_t size);
    static juce::Image decodeJpeg(const void* data, std::size_t size);
    // PNG or JPEG by their signatures, else the framework's remaining formats (GIF), which are the
    // framework's own code.
    static juce::Image decodeDetected(const void* data, std::size_t size);
};
} // namespace bv::gui::base
