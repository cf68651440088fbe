/*
 * Declares a rectangle stored as an origin and an extent, with the right and bottom edges computed
 * on demand. The copying calls can be chained, while repeated removeFrom calls cut one rectangle
 * into slices, each call starting from what the last one left.
 */
#pragma once

#include "bv/core/ui/Point2D.h"

namespace bv::core::ui
{
// A rectangle of doubles. Width and height may be negative; nothing forces them otherwise. The
// operations returning a rectangle leave this one unchanged, except reduce, expand and removeFrom*.
class Rect2D
{
public:
    constexpr Rect2D() = default;
    constexpr Rect2D(double xValue, double yValue, double widthValue, double heightValue)
        : x(xValue), y(yValue), width(widthValue), height(heightValue)
    {
    }
    // Places the rectangle at (0, 0). Being explicit, it keeps a Point2D from turning into a
    // rectangle unasked.
    explicit constexpr Rect2D(const Point2D& size) : width(size.x), height(size.y) {}

    bool isFinite() const;

    // The edge order here is top, left, bottom, right; reduce, expanded and expand use left, top,
    // right, bottom. All are doubles, so the compiler cannot catch a mix-up.
    Rect2D reduced(double top, double left, double bottom, double right) const;
    Rect2D reduced(double vertical, double horizontal) const;
    Rect2D reduced(double distance) const;
    void reduce(double left, double top, double right, double bottom);
    void reduce(double distance);
    Rect2D expanded(double left, double top, double right, double bottom) const;
    Rect2D expanded(double distance) const;
    void expand(double left, double top, double right, double bottom);
    void expand(double distance);

    Rect2D withWidth(double newWidth) const;
    Rect2D rightSlice(double sliceWidth) const;
    // Returns the slice and keeps the rest in this rectangle. A slice wider than the rest is not
    // refused: 30 from a width of 20 leaves -10.
    Rect2D removeFromRight(double sliceWidth);
    Rect2D removeFromLeft(double sliceWidth);
    Rect2D centredRect(const Point2D& size) const;

    Point2D size() const { return {width, height}; }
    Point2D centre() const { return {x + width / 2.0, y + height / 2.0}; }
    Point2D origin() const { return {x, y}; }
    Point2D bottomLeft() const { return {x, y + height}; }
    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // All four edges belong to the rectangle.
    bool contains(const Point2D& point) const;

    // Exact comparison of all four fields; a NaN in one makes rectangles unequal.
    bool operator==(const Rect2D& other) const;
    bool operator!=(const Rect2D& other) const { return !(*this == other); }
    Rect2D operator*(double factor) const;
    Rect2D& operator*=(double factor);
    // Together with the scaling operator these allow blending: a + (b - a) * 0.5 is the rectangle
    // halfway between a and b.
    Rect2D operator+(const Rect2D& other) const;
    Rect2D operator-(const Rect2D& other) const;

    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};
} // namespace bv::core::ui
