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

    // The same harmonics for count samples at once, written channel by channel so that the work runs
    // along contiguous samples: channels[n][i] = Y_n(direction i) * directional[i] for n >= 1 and
    // channels[0][i] = omni[i]. front, left and up hold the unit directions. With gains, each value
    // times gains[i] is added to the channel instead: channels[n][i] += value * gains[i].
    static void evaluateBlock(const double* front, const double* left, const double* up, const double* directional,
                              const double* omni, size_t count, int order, double* const* channels,
                              const double* gains = nullptr) noexcept;
};
} // namespace bv::plugin::audio::render
