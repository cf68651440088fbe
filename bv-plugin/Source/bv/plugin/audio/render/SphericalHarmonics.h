#pragma once

#include <cstddef>

namespace bv::plugin::audio::render
{
// Real spherical harmonics in ACN order with SN3D normalisation and no Condon-Shortley phase
// (the AmbiX convention), evaluated as polynomials of the Cartesian direction so that no angle is
// ever computed. Pure functions, safe on any thread, no allocation.
struct SphericalHarmonics
{
    static constexpr int maxOrder = 6;
    static constexpr size_t maxChannelCount = (maxOrder + 1) * (maxOrder + 1);

    // The harmonics of degrees 0..order (channelCount = (order + 1)^2 values) for the unit vector
    // (front, left, up) written to out. order must lie in 0..maxOrder.
    static void evaluate(double front, double left, double up, int order, double* out) noexcept;
};
} // namespace bv::plugin::audio::render
