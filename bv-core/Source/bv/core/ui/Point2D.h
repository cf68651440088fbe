/*
 * A plain pair of doubles with component-wise arithmetic; the operators return new points, except
 * +=, which changes its left operand.
 */
#pragma once

namespace bv::core::ui
{
// A point, or a size (x as width, y as height).
struct Point2D
{
    constexpr Point2D() = default;
    constexpr Point2D(double xValue, double yValue) : x(xValue), y(yValue) {}

    double length() const;
    double getX() const noexcept { return x; }

    constexpr Point2D operator+(const Point2D& other) const { return {x + other.x, y + other.y}; }
    constexpr Point2D operator-(const Point2D& other) const { return {x - other.x, y - other.y}; }
    constexpr Point2D operator*(double factor) const { return {x * factor, y * factor}; }
    Point2D& operator+=(const Point2D& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    // Exact, without tolerance: a coordinate computed as 0.1 + 0.2 does not equal 0.3, and a NaN
    // coordinate makes a point unequal to itself.
    constexpr bool operator==(const Point2D& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const Point2D& other) const { return !(*this == other); }

    double x = 0.0;
    double y = 0.0;
};
} // namespace bv::core::ui
