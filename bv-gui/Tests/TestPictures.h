#pragma once

// Pictures for tests of views that show stored pictures: a PNG of one colour, encoded once and kept
// for the whole test program, since the image cache knows stored pictures by the address of their
// bytes.

#include "bv/gui/base/EmbeddedImage.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <tuple>

namespace bv::test
{
inline const bv::gui::base::EmbeddedImage& solidPicture(int width, int height, juce::Colour colour = juce::Colours::red)
{
    using Key = std::tuple<int, int, juce::uint32>;
    static std::map<Key, juce::MemoryBlock> encoded;
    static std::map<Key, bv::gui::base::EmbeddedImage> pictures;
    const Key key{width, height, colour.getARGB()};
    if (const auto found = pictures.find(key); found != pictures.end())
        return found->second;

    auto& bytes = encoded[key];
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream stream(bytes, false);
    juce::PNGImageFormat().writeImageToStream(image, stream);
    stream.flush();
    return pictures[key] = {static_cast<const unsigned char*>(bytes.getData()), bytes.getSize()};
}
} // namespace bv::test
