#pragma once

// What the editor widgets' tests share: pictures of a view as its component paints it.

#include "bv/gui/base/BaseView.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/test/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bv::test
{
// The view's drawing with its subviews, on an opaque black canvas of its frame's size.
inline juce::Image snapshotOf(bv::gui::base::BaseView& view)
{
    auto* component = view.pimpl();
    juce::Image image(juce::Image::RGB, juce::jmax(1, component->getWidth()), juce::jmax(1, component->getHeight()),
                      true);
    juce::Graphics graphics(image);
    component->paintEntireComponent(graphics, true);
    return image;
}

// The brightest of red, green and blue at a pixel: 0 where nothing was drawn.
inline int levelAt(const juce::Image& image, int x, int y)
{
    const auto pixel = image.getPixelAt(x, y);
    return juce::jmax(int(pixel.getRed()), int(pixel.getGreen()), int(pixel.getBlue()));
}
} // namespace bv::test
