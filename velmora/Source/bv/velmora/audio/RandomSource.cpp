/*
 * Turns pairs of generator outputs into uniform values and shapes those into delays, gains,
 * detunes, lengths and directions. Each draw takes its uniforms before it looks at the mode or the
 * values, so neither changes how far the sequence moves, and the order of draws decides every
 * result.
 */
#include "bv/velmora/audio/RandomSource.h"

#include "bv/velmora/audio/VoiceLimits.h"

#include <cmath>

namespace bv::velmora::audio
{
namespace
{
constexpr double pi = 3.14159265358979323846;

core::math::Vector3DType<double> fromSpherical(double radius, double azimuth, double elevation)
{
    const double cosElevation = std::cos(elevation);
    return {radius * cosElevation * std::sin(azimuth), radius * cosElevation * std::cos(azimuth),
            radius * std::sin(elevation)};
}
} // namespace

double RandomSource::uniform()
{
    // (x1 + x2 * 2^32) / 2^64, rounded once like the canonical 53-bit conversion; a sum that rounds
    // up to 2^64 gives the largest double below 1, so the value stays in [0, 1).
    const double first = static_cast<double>(generator());
    // A statement of its own, since the order of the two calls decides which output becomes the
    // low word.
    const double second = static_cast<double>(generator());
    const double value = (first + second * 4294967296.0) / 18446744073709551616.0;
    return value < 1.0 ? value : std::nextafter(1.0, 0.0);
}

double RandomSource::drawDelay()
{
    const double u1 = uniform();
    const double u2 = uniform();
    const double range = basic() ? basicDelayRangeSeconds : values->currentDelayMilliseconds() / 1000.0;
    return (u1 + u2) / 2.0 * range;
}

double RandomSource::drawGain()
{
    // A range of 20 dB gives gains from 1 at u = 0 down towards 0.1, evenly spread in linear gain,
    // not in decibels.
    const double u = uniform();
    const double rangeDecibels = basic() ? basicDynamicRangeDecibels : values->currentDynamicRangeDecibels();
    return 1.0 - u * (1.0 - std::pow(10.0, -rangeDecibels / 20.0));
}

double RandomSource::drawDetune()
{
    const double u1 = uniform();
    const double u2 = uniform();
    // Without values the spread and the result are 0, yet two uniforms are spent.
    const double spread = values != nullptr ? values->currentDetuneSemitones() : 0.0;
    return spread - (u1 + u2) * spread;
}

double RandomSource::drawGrainLength()
{
    const double u = uniform();
    const double size = basic() ? basicGrainSeconds : values->currentGrainSizeMilliseconds() / 1000.0;
    return (0.75 + 0.25 * u) * size;
}

bool RandomSource::drawCoin()
{
    return uniform() > 0.5;
}

core::math::Vector3DType<double> RandomSource::drawDirection()
{
    const double u1 = uniform();
    const double u2 = uniform();
    // Elevation is uniform in angle, not in area, so directions lie denser towards the poles.
    return fromSpherical(1.0, (2.0 * u1 - 1.0) * pi, u2 * pi - pi / 2.0);
}

core::math::Vector3DType<double> RandomSource::drawDirectionAround(const core::math::Vector3DType<double>& centre)
{
    const double u1 = uniform();
    const double u2 = uniform();
    const auto spherical = centre.toSpherical();
    return fromSpherical(spherical.radius, spherical.azimuth + (2.0 * u1 - 1.0) * pi,
                         spherical.elevation + (2.0 * u2 - 1.0) * pi);
}
} // namespace bv::velmora::audio
