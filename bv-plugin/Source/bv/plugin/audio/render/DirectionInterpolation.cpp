/*
 * Turns one direction towards another in the plane they span, and measures and wraps angles.
 * slerpDirection uses the caller's angle or angleBetween's, takes its axis from the cross product,
 * or from perpendicularAxis for opposite directions, and rotates about it. Nothing is kept between
 * calls.
 */
#include "bv/plugin/audio/render/DirectionInterpolation.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio::render
{
namespace
{
using Vector = core::math::Vector3DType<double>;

constexpr double pi = 3.14159265358979323846;

double dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const Vector& v)
{
    return std::sqrt(dot(v, v));
}

// A unit vector perpendicular to v (v not zero): crossed with the axis v leans on least.
Vector perpendicularAxis(const Vector& v)
{
    const double ax = std::abs(v.x);
    const double ay = std::abs(v.y);
    const double az = std::abs(v.z);
    Vector axis;
    // The least axis keeps the cross product far from zero length: (0, 0, 2) takes x, giving (0,
    // 2, 0), scaled to (0, 1, 0).
    if (ax <= ay && ax <= az)
        axis = cross(v, Vector(1.0, 0.0, 0.0));
    else if (ay <= az)
        axis = cross(v, Vector(0.0, 1.0, 0.0));
    else
        axis = cross(v, Vector(0.0, 0.0, 1.0));
    const double size = length(axis);
    return {axis.x / size, axis.y / size, axis.z / size};
}

double wrapAngle(double angle)
{
    double wrapped = std::fmod(angle + pi, 2.0 * pi);
    // fmod keeps its dividend's sign: -3 pi / 2 leaves -pi / 2 here, becomes 3 pi / 2, and ends as
    // pi / 2.
    if (wrapped < 0.0)
        wrapped += 2.0 * pi;
    wrapped -= pi;
    return wrapped == -pi ? pi : wrapped;
}
} // namespace

double angleBetween(const Vector& a, const Vector& b)
{
    double cosine = dot(a, b) / (length(a) * length(b));
    // A zero vector divides 0 by 0; a cosine of 1 turns that into angle 0.
    if (std::isnan(cosine))
        cosine = 1.0;
    // Rounding can push the cosine just past 1, where acos returns NaN.
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

Vector slerpDirection(const Vector& from, const Vector& to, double t, std::optional<double> cachedAngle)
{
    // Written negated so that a NaN t also returns from.
    if (!(t > 0.0))
        return from;
    if (t >= 1.0)
        return to;

    const double theta = cachedAngle ? *cachedAngle : angleBetween(from, to);
    if (theta == 0.0 || std::isnan(theta))
        return from;

    const double fromLength = length(from);
    const Vector normal = cross(from, to);
    const double normalLength = length(normal);
    Vector axis;
    // Below this the cross product is rounding noise and names no plane.
    if (normalLength <= 1e-12 * fromLength * length(to))
    {
        // A vanishing cross product means parallel or opposite, and the angle tells which. A zero
        // from must leave here, since perpendicularAxis would divide by its zero length.
        if (theta < pi / 2.0 || fromLength == 0.0)
            return from;
        axis = perpendicularAxis(from);
    }
    else
    {
        axis = {normal.x / normalLength, normal.y / normalLength, normal.z / normalLength};
    }

    // Rodrigues' rotation of from about the unit axis by phi.
    const double phi = t * theta;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const Vector turned = cross(axis, from);
    const double along = dot(axis, from) * (1.0 - cosPhi);
    return {from.x * cosPhi + turned.x * sinPhi + axis.x * along, from.y * cosPhi + turned.y * sinPhi + axis.y * along,
            from.z * cosPhi + turned.z * sinPhi + axis.z * along};
}

core::math::SphericalCoordinates wrapSphericalAngles(double radius, double azimuth, double elevation)
{
    return {radius, wrapAngle(azimuth), wrapAngle(elevation)};
}
} // namespace bv::plugin::audio::render
