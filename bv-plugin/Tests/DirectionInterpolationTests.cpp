/*
 * Checks angleBetween, slerpDirection and wrapSphericalAngles against values worked out by hand,
 * with most of the weight on inputs where plain trigonometry would divide by zero or yield NaN:
 * zero, parallel and opposite vectors and a NaN fraction. Expected vectors are compared per
 * component by expectVector within 1e-12, while EXPECT_EQ marks results that must come out without
 * rounding. The tests share no state.
 */
#include "bv/plugin/audio/render/DirectionInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace bv::plugin::audio::render;
using Vector = bv::core::math::Vector3DType<double>;

namespace
{
double length(const Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void expectVector(const Vector& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual.x, x, 1e-12);
    EXPECT_NEAR(actual.y, y, 1e-12);
    EXPECT_NEAR(actual.z, z, 1e-12);
}
} // namespace

TEST(DirectionInterpolation, AngleBetween)
{
    EXPECT_EQ(angleBetween(Vector(1, 2, 3), Vector(1, 2, 3)), 0.0);
    // A zero vector has no direction, so its angle to anything is defined as 0 instead of NaN.
    EXPECT_EQ(angleBetween(Vector(0, 0, 0), Vector(1, 0, 0)), 0.0);
    EXPECT_NEAR(angleBetween(Vector(1, 0, 0), Vector(0, 3, 0)), M_PI / 2.0, 1e-15);
    EXPECT_NEAR(angleBetween(Vector(1, 0, 0), Vector(-2, 0, 0)), M_PI, 1e-15);
}

TEST(DirectionInterpolation, SlerpRotatesByTheFractionAndKeepsTheLength)
{
    const double h = std::sqrt(0.5);
    expectVector(slerpDirection(Vector(1, 0, 0), Vector(0, 1, 0), 0.5), h, h, 0);
    // The start's length is kept: 2 here, although the target has length 1.
    expectVector(slerpDirection(Vector(2, 0, 0), Vector(0, 0, 1), 0.5), 2 * h, 0, 2 * h);
    // Fractions below 0 and NaN give the start; from 1 up the target itself is returned, with its
    // own length 5.
    expectVector(slerpDirection(Vector(1, 0, 0), Vector(0, 1, 0), -0.5), 1, 0, 0);
    expectVector(slerpDirection(Vector(1, 0, 0), Vector(0, 1, 0), std::nan("")), 1, 0, 0);
    expectVector(slerpDirection(Vector(1, 0, 0), Vector(0, 5, 0), 1.5), 0, 5, 0);
    // A cached angle is used as given.
    expectVector(slerpDirection(Vector(1, 0, 0), Vector(0, 1, 0), 1.0 / 3.0, M_PI / 2.0), std::cos(M_PI / 6.0),
                 std::sin(M_PI / 6.0), 0);
}

TEST(DirectionInterpolation, SlerpNeverReturnsNaN)
{
    // Parallel: nothing to rotate about.
    expectVector(slerpDirection(Vector(0, 1, 0), Vector(0, 3, 0), 0.5), 0, 1, 0);
    // A zero start has length 0 to keep, so the result stays zero.
    expectVector(slerpDirection(Vector(0, 0, 0), Vector(0, 1, 0), 0.5), 0, 0, 0);
    // Opposite: turns about some perpendicular axis, a quarter turn at t = 0.5.
    for (const auto& from : {Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, -2), Vector(0.3, -0.4, 0.5)})
    {
        const Vector to(-from.x, -from.y, -from.z);
        for (const double t : {0.25, 0.5, 0.9})
        {
            const auto result = slerpDirection(from, to, t);
            ASSERT_FALSE(std::isnan(result.x) || std::isnan(result.y) || std::isnan(result.z));
            // The axis is left open, so only the length and the angle turned can be checked.
            EXPECT_NEAR(length(result), length(from), 1e-12);
            EXPECT_NEAR(angleBetween(from, result), t * angleBetween(from, to), 1e-9);
        }
    }
}

TEST(DirectionInterpolation, WrapSphericalAngles)
{
    // Angles wrap into (-pi, pi]: 3pi/2 - 2pi = -pi/2, and the excluded end -pi becomes pi.
    const auto wrapped = wrapSphericalAngles(2.0, 3.0 * M_PI / 2.0, -M_PI);
    EXPECT_EQ(wrapped.radius, 2.0);
    EXPECT_NEAR(wrapped.azimuth, -M_PI / 2.0, 1e-15);
    EXPECT_EQ(wrapped.elevation, M_PI);
    EXPECT_EQ(wrapSphericalAngles(1.0, M_PI, 0.25).azimuth, M_PI);
    EXPECT_NEAR(wrapSphericalAngles(1.0, -5.0 * M_PI / 2.0, 0).azimuth, -M_PI / 2.0, 1e-15);
}
