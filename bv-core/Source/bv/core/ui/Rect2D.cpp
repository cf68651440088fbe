/*
 * Implements insetting, growing, slicing, centring and scaling of rectangles. The shorter
 * overloads of reduced and expanded end in the four-edge ones, and the in-place forms assign the
 * result of the copying forms, so a change to the four-edge versions reaches them all. No result
 * is clamped: an inset larger than the rectangle gives a negative width or height.
 */
#include "bv/core/ui/Rect2D.h"

#include <cmath>

namespace bv::core::ui
{
bool Rect2D::isFinite() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
}

Rect2D Rect2D::reduced(double top, double left, double bottom, double right) const
{
    // (0, 0, 100, 50) reduced by top 5, left 10, bottom 5, right 20 gives (10, 5, 70, 40).
    return {x + left, y + top, width - left - right, height - top - bottom};
}

Rect2D Rect2D::reduced(double vertical, double horizontal) const
{
    return reduced(vertical, horizontal, vertical, horizontal);
}

Rect2D Rect2D::reduced(double distance) const
{
    return reduced(distance, distance, distance, distance);
}

// Takes left before top, while the four-edge reduced takes top before left; the call below
// reorders the arguments.
void Rect2D::reduce(double left, double top, double right, double bottom)
{
    *this = reduced(top, left, bottom, right);
}

void Rect2D::reduce(double distance)
{
    *this = reduced(distance);
}

Rect2D Rect2D::expanded(double left, double top, double right, double bottom) const
{
    return {x - left, y - top, width + left + right, height + top + bottom};
}

Rect2D Rect2D::expanded(double distance) const
{
    return expanded(distance, distance, distance, distance);
}

void Rect2D::expand(double left, double top, double right, double bottom)
{
    *this = expanded(left, top, right, bottom);
}

void Rect2D::expand(double distance)
{
    *this = expanded(distance);
}

Rect2D Rect2D::withWidth(double newWidth) const
{
    return {x, y, newWidth, height};
}

Rect2D Rect2D::rightSlice(double sliceWidth) const
{
    return {x + width - sliceWidth, y, sliceWidth, height};
}

Rect2D Rect2D::removeFromRight(double sliceWidth)
{
    // Taken before the width shrinks, because the slice is measured from the old right edge: from
    // x 0 and width 100, a slice of 30 starts at 70.
    const Rect2D slice = rightSlice(sliceWidth);
    width -= sliceWidth;
    return slice;
}

Rect2D Rect2D::removeFromLeft(double sliceWidth)
{
    const Rect2D slice{x, y, sliceWidth, height};
    x += sliceWidth;
    width -= sliceWidth;
    return slice;
}

Rect2D Rect2D::centredRect(const Point2D& size) const
{
    // A size larger than the rectangle sticks out evenly on both sides: width 120 centred in
    // 0..100 starts at -10.
    return {x + width / 2.0 - size.x / 2.0, y + height / 2.0 - size.y / 2.0, size.x, size.y};
}

bool Rect2D::contains(const Point2D& point) const
{
    // A rectangle of zero size still contains its own origin.
    return x <= point.x && point.x <= x + width && y <= point.y && point.y <= y + height;
}

bool Rect2D::operator==(const Rect2D& other) const
{
    return x == other.x && y == other.y && width == other.width && height == other.height;
}

Rect2D Rect2D::operator*(double factor) const
{
    return {x * factor, y * factor, width * factor, height * factor};
}

Rect2D& Rect2D::operator*=(double factor)
{
    *this = *this * factor;
    return *this;
}

Rect2D Rect2D::operator+(const Rect2D& other) const
{
    // Sizes are added as well as positions; this is neither a union nor a shift.
    return {x + other.x, y + other.y, width + other.width, height + other.height};
}

Rect2D Rect2D::operator-(const Rect2D& other) const
{
    return {x - other.x, y - other.y, width - other.width, height - other.height};
}
} // namespace bv::core::ui
