#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace bv::pictures
{
// Draws one picture into a graphics context whose units are drawn units: the context is already
// scaled by 2, because pictures are stored at twice the size they are drawn at. width and height
// are in drawn units (half the picture's pixels).
using Painter = std::function<void(juce::Graphics& g, float width, float height)>;

// One built-in picture. The name is the C++ identifier of its EmbeddedImage and the PNG file name.
struct Picture
{
    const char* name;
    int widthPixels;
    int heightPixels;
    const char* description;
    Painter paint;
};

// Every built-in picture, in the order they are embedded.
const std::vector<Picture>& pictureTable();
} // namespace bv::pictures
