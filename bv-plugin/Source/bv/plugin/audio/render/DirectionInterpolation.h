#pragma once

#include "bv/core/math/Vector3DType.h"

#include <optional>

namespace bv::plugin::audio::render
{
// Moving directions on the sphere. Pure functions, safe on any thread, no allocation.

// The angle between two directions in [0, pi]; 0 when either is the zero vector.
double angleBetween(const core::math::Vector3DType<double>& a, const core::math::Vector3DType<double>& b);

// Rotates from towards to by the fraction t (limited to [0, 1]) of the angle between them, keeping the
// length of from. cachedAngle is that angle when the caller already knows it. Never returns NaN for
// finite input: parallel directions give from, and opposite directions, which have no rotation plane
// of their own, turn about an axis perpendicular to from.
core::math::Vector3DType<double> slerpDirection(const core::math::Vector3DType<double>& from,
                                                const core::math::Vector3DType<double>& to, double t,
                                                std::optional<double> cachedAngle = std::nullopt);

// Wraps both angles into (-pi, pi]; the radius is unchanged.
core::math::SphericalCoordinates wrapSphericalAngles(double radius, double azimuth, double elevation);
} // namespace bv::plugin::audio::render
