#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bv::gui::base
{
// The stroke of GraphicsContext::strokePath: thickness, joint style and end-cap style. Made and
// owned by the caller; the context only reads it.
using GraphicsStroke = juce::PathStrokeType;
} // namespace bv::gui::base
