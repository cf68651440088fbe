/*
 * Builds paths by forwarding to a framework path on the heap. Moves swap the contents and not the
 * pointers, so each object keeps a path of its own and the methods use it unchecked.
 */
#include "bv/gui/base/GraphicsPath.h"

#include <juce_graphics/juce_graphics.h>

namespace bv::gui::base
{
GraphicsPath::GraphicsPath() : path(std::make_unique<juce::Path>()) {}

// A moved-from path is left empty rather than without a framework path, so that it stays usable.
GraphicsPath::GraphicsPath(GraphicsPath&& other) noexcept : path(std::make_unique<juce::Path>())
{
    path->swapWithPath(*other.path);
}

GraphicsPath& GraphicsPath::operator=(GraphicsPath&& other) noexcept
{
    if (this != &other)
    {
        // Emptied before the swap, otherwise the source would receive this path's old segments.
        path->clear();
        path->swapWithPath(*other.path);
    }
    return *this;
}

GraphicsPath::~GraphicsPath() = default;

void GraphicsPath::clear()
{
    path->clear();
}

void GraphicsPath::addTriangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    path->addTriangle(x1, y1, x2, y2, x3, y3);
}

void GraphicsPath::addCentredArc(float centreX, float centreY, float radiusX, float radiusY, float rotation,
                                 float startAngle, float endAngle)
{
    // The negated comparison also turns away a NaN radius, for which a plain "<= 0" test would be
    // false.
    if (!(radiusX > 0.0f) || !(radiusY > 0.0f))
        return;
    path->addCentredArc(centreX, centreY, radiusX, radiusY, rotation, startAngle, endAngle, true);
}
} // namespace bv::gui::base
