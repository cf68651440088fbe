/*
 * Renders one source at a time into an internal two-channel buffer, from its samples and a
 * direction for each sample. The constructor fills a table of microphone pairs; render looks the
 * current format up there and runs the virtual microphones if it finds one, the pan law if not.
 * Both paths overwrite the buffer, so one of the two addToOutput calls has to follow each render
 * before the next source is rendered. prepare comes first, as it sets the buffer and the block
 * size that bound each render.
 */
#include "bv/plugin/audio/render/StereoRenderer.h"

#include "bv/plugin/audio/render/RenderedOutput.h"

#include <cmath>

namespace bv::plugin::audio::render
{
namespace
{
using ::bv::audio::buffers::PositiveValue;

constexpr double pi = 3.14159265358979323846;
constexpr double halfPi = pi / 2.0;
constexpr double twoPi = 2.0 * pi;
constexpr double sqrtHalf = 0.7071067811865476;

// Moves a channel's level linearly in decibels from its horizontal value to -3 dB at the zenith and
// to -6 dB at the nadir.
double applyElevation(double gain, double elevation)
{
    double levelAtPole;
    double share;
    if (elevation >= 0.0)
    {
        levelAtPole = 3.0;
        share = 1.0 - std::abs(elevation - halfPi) / halfPi;
    }
    else
    {
        levelAtPole = 6.0;
        share = 1.0 - std::abs(elevation + halfPi) / halfPi;
    }
    // At elevation 0 the share is exactly 0, so horizontal gains pass through unchanged, without
    // the logarithm and the power.
    if (share == 0.0)
        return gain;
    // Needs a gain other than 0, whose logarithm is infinite; the pan law passes at least 0.1.
    // Halfway to the zenith a gain of 0.1 (-20 dB) gets share 0.5 and ends at -11.5 dB, midway
    // between -20 and -3.
    const double levelDb = 20.0 * std::log10(std::abs(gain));
    return gain * std::pow(10.0, -(levelDb + levelAtPole) * share / 20.0);
}

// 1 outside the reference sphere, falling to 0 at its centre.
double nearFieldFactor(double distance)
{
    if (distance >= 1.0)
        return 1.0;
    // At distance 0.5 this gives 0.75. The square makes the slope 0 at distance 1, so the two
    // branches join without a kink.
    const double inside = 1.0 - distance;
    return 1.0 - inside * inside;
}
} // namespace

StereoRenderer::StereoRenderer()
{
    // x points right and y ahead. The pointing vectors have unit length, because renderMicrophones
    // uses their dot product as a cosine.
    const Vector3D origin(0.0, 0.0, 0.0);
    const Vector3D frontLeft(-sqrtHalf, sqrtHalf, 0.0);
    const Vector3D frontRight(sqrtHalf, sqrtHalf, 0.0);
    microphonePairs[RenderFormat::XY] = {origin, {frontLeft, frontRight}, {0.5, 0.5}};
    // Mid facing ahead, side facing left; the sum and difference give left and right after rendering.
    microphonePairs[RenderFormat::MS] = {origin, {Vector3D(0.0, 1.0, 0.0), Vector3D(-1.0, 0.0, 0.0)}, {0.5, 0.0}};
    microphonePairs[RenderFormat::Blumlein] = {origin, {frontLeft, frontRight}, {0.0, 0.0}};
}

void StereoRenderer::prepare(int64_t newBlockSize, int64_t sampleRate, size_t, size_t)
{
    buffer.resize(PositiveValue(sampleRate), 2, PositiveValue(newBlockSize));
    blockSize = newBlockSize;
}

void StereoRenderer::setFormat(RenderFormat newFormat)
{
    format = newFormat;
}

void StereoRenderer::renderSample(double, const Vector3D&, size_t) {}

void StereoRenderer::render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t)
{
    const auto count = startRenderedBlock(buffer, blockSize, source.size(), directions.size());
    if (count <= 0 || buffer.getChannelCount() < 2)
        return;

    // find rather than operator[], which would insert a pair with empty vectors for a format that
    // has none.
    const auto pair = microphonePairs.find(format);
    if (pair == microphonePairs.end())
        renderPanLaw(source.data(), directions.data(), count);
    else
        renderMicrophones(pair->second, source.data(), directions.data(), count);
}

void StereoRenderer::renderPanLaw(const double* source, const Vector3D* directions, int64_t count) noexcept
{
    auto* left = buffer.getWritePointer(0);
    auto* right = buffer.getWritePointer(1);
    for (int64_t i = 0; i < count; ++i)
    {
        const auto& direction = directions[i];
        const auto spherical = direction.toSpherical();

        // Wraps the azimuth into -pi to pi; fmod keeps the sign of its input, hence the correction
        // below. 1.5 pi becomes 2.5 pi, then 0.5 pi, then -0.5 pi.
        double azimuth = std::fmod(spherical.azimuth + pi, twoPi);
        if (azimuth < 0.0)
            azimuth += twoPi;
        azimuth -= pi;

        // 0 fully left, 1 fully right; sources behind pan from the right through the centre to the left.
        double position;
        if (std::abs(azimuth) <= halfPi)
        {
            position = (azimuth + halfPi) / pi;
        }
        else
        {
            // Counts the rear half from pi / 2 to 3 pi / 2 without a jump at pi. An azimuth of -3
            // pi / 4 becomes 5 pi / 4 and position 0.25, and at both sides the position meets the
            // front half's.
            double around = std::fmod(azimuth, twoPi);
            if (around < 0.0)
                around += twoPi;
            position = 1.0 - (around - halfPi) / pi;
        }

        // The quiet side never drops below 0.1 (-20 dB).
        double leftGain = 0.9 * std::cos(position * halfPi) + 0.1;
        // At the centre both gains are 0.9 cos(pi / 4) + 0.1, about 0.736.
        double rightGain = 0.9 * std::cos((1.0 - position) * halfPi) + 0.1;

        leftGain = applyElevation(leftGain, spherical.elevation);
        rightGain = applyElevation(rightGain, spherical.elevation);

        if (direction.y < 0.0)
        {
            // 2 dB less per unit of distance behind the plane of the listener's ears.
            const double rear = std::pow(10.0, 2.0 * direction.y / 20.0);
            leftGain *= rear;
            rightGain *= rear;
        }

        // Fades both gains towards 1 near the listener, where the direction loses its meaning: at
        // radius 0.5 a gain of 0.1 becomes 0.075 + 0.25 = 0.325.
        const double blend = nearFieldFactor(spherical.radius);
        leftGain = leftGain * blend + (1.0 - blend);
        rightGain = rightGain * blend + (1.0 - blend);

        left[i] = leftGain * source[i];
        right[i] = rightGain * source[i];
    }
}

void StereoRenderer::renderMicrophones(const VirtualMicrophonePair& pair, const double* source,
                                       const Vector3D* directions, int64_t count) noexcept
{
    for (size_t channel = 0; channel < 2; ++channel)
    {
        const auto& pointing = pair.directions[channel];
        const double pattern = pair.patterns[channel];
        auto* out = buffer.getWritePointer(channel);
        for (int64_t i = 0; i < count; ++i)
        {
            const double wx = directions[i].x - pair.position.x;
            const double wy = directions[i].y - pair.position.y;
            const double wz = directions[i].z - pair.position.z;
            const double distance = std::sqrt(wx * wx + wy * wy + wz * wz);
            // Cosine between the source and the pointing direction; it stays 0 at the microphone
            // itself, where the division would be 0 / 0.
            double alignment = 0.0;
            if (distance > 0.0)
                alignment = (wx * pointing.x + wy * pointing.y + wz * pointing.z) / distance;
            const double directional = alignment * (1.0 - pattern);

            double gain;
            if (distance >= 1.0)
            {
                gain = directional + pattern;
            }
            else
            {
                // Every microphone turns omnidirectional at unit gain towards the centre.
                const double squared = distance * distance;
                // Equals 1 + squared * (far gain - 1), so it meets the other branch at distance 1.
                // A figure-of-eight facing away has gain -1 there and 0.5 at distance 0.5.
                gain = 1.0 - (1.0 - pattern) * squared + directional * squared;
            }
            out[i] = gain * source[i];
        }
    }

    // Decodes in place, so both channels must be complete and both samples read before either is
    // written. A far source at the left has mid 0.5 and side 1, giving left 1.5 and right -0.5.
    if (format == RenderFormat::MS)
    {
        auto* mid = buffer.getWritePointer(0);
        auto* side = buffer.getWritePointer(1);
        for (int64_t i = 0; i < count; ++i)
        {
            const double m = mid[i];
            const double s = side[i];
            mid[i] = m + s;
            side[i] = m - s;
        }
    }
}

void StereoRenderer::addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                                          gsl::span<const double> gains)
{
    addRenderedChannels(buffer, 2, destination, gains, true);
}

void StereoRenderer::addToOutput(::bv::audio::buffers::AudioBufferView destination)
{
    addRenderedChannels(buffer, 2, destination, {}, false);
}
} // namespace bv::plugin::audio::render
