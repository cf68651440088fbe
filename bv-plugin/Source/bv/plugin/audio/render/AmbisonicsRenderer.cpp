/*
 * Turns a mono source and its per-sample directions into ambisonic channels and mixes them into an
 * output. The channel count in use is the smaller of what the format asks for and what prepare
 * sized the buffer for, so it is worked out again whenever either changes. render and renderSample
 * leave their channels in the buffer, and the add methods mix them from there afterwards.
 * renderInto does both steps in one call and skips the buffer when the whole block fits the
 * destination.
 */
#include "bv/plugin/audio/render/AmbisonicsRenderer.h"

#include "bv/plugin/audio/render/RenderedOutput.h"
#include "bv/plugin/audio/render/SphericalHarmonics.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bv::plugin::audio::render
{
namespace
{
using ::bv::audio::buffers::PositiveValue;

// Picks the largest square (order + 1)^2 that fits, capped at 49 for order 6: 12 outputs give 9
// channels, order 2. The result 4 for fewer than four outputs is not reached, as prepare returns
// before.
size_t channelsForOutputs(size_t outputChannelCount)
{
    if (outputChannelCount < 9)
        return 4;
    if (outputChannelCount < 16)
        return 9;
    if (outputChannelCount < 25)
        return 16;
    if (outputChannelCount < 36)
        return 25;
    if (outputChannelCount < 49)
        return 36;
    return 49;
}
} // namespace

void AmbisonicsRenderer::prepare(int64_t newBlockSize, int64_t sampleRate, size_t, size_t outputChannelCount)
{
    // An earlier preparation stays in force here: buffer, block size and active channels keep
    // their values.
    if (outputChannelCount < 4)
        return;
    buffer.resize(PositiveValue(sampleRate), channelsForOutputs(outputChannelCount), PositiveValue(newBlockSize));
    blockSize = newBlockSize;
    // Has to follow the resize, because it reads the buffer's new channel count.
    updateActiveChannels();
}

void AmbisonicsRenderer::setFormat(RenderFormat newFormat)
{
    format = newFormat;
    updateActiveChannels();
}

void AmbisonicsRenderer::updateActiveChannels() noexcept
{
    // Order 0 stands for a format without ambisonics and gives no channels, not the single one the
    // square would give. A third-order format wants 16 channels; with a buffer of 9 it is cut to
    // 9, which is a complete second order.
    const auto order = static_cast<size_t>(getAmbisonicOrder(format));
    const size_t formatChannels = order == 0 ? 0 : (order + 1) * (order + 1);
    // The buffer's channel count is itself a square, so the smaller of the two still is one.
    activeChannels = std::min(formatChannels, buffer.getChannelCount());
}

// Inverts the square by counting up: for 9 channels, 4 and 9 fit and 16 does not, so the order is
// 2. No channels also gives 0, so callers test activeChannels first.
int AmbisonicsRenderer::activeOrder() const noexcept
{
    int order = 0;
    while (static_cast<size_t>((order + 2) * (order + 2)) <= activeChannels)
        ++order;
    return order;
}

void AmbisonicsRenderer::encode(const Vector3D& direction, int order, double* gains) noexcept
{
    const double distance =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // In the encoding frame x points ahead, y left and z up. A source at the centre has no direction
    // of its own; the near field below removes every directional channel for it.
    double front = 1.0;
    double left = 0.0;
    double up = 0.0;
    if (distance > 0.0)
    {
        // Directions come with x to the right and y ahead, so (1, 0, 0) becomes left = -1.
        front = direction.y / distance;
        left = -direction.x / distance;
        up = direction.z / distance;
    }
    SphericalHarmonics::evaluate(front, left, up, order, gains);

    if (distance < 1.0)
    {
        // Inside the unit sphere the directional channels fade while channel 0 keeps its level. At
        // distance 0.5 the blend is 1 - 0.25 = 0.75; at 0 it is 0. It reaches 1 with zero slope at
        // distance 1, so a source crossing the sphere causes no jump.
        const double inside = 1.0 - distance;
        const double blend = 1.0 - inside * inside;
        const auto channels = static_cast<size_t>((order + 1) * (order + 1));
        for (size_t n = 1; n < channels; ++n)
            gains[n] *= blend;
    }
}

void AmbisonicsRenderer::renderSample(double sample, const Vector3D& direction, size_t sampleIndex)
{
    if (activeChannels == 0 || static_cast<int64_t>(sampleIndex) >= buffer.getSampleCount())
        return;
    // Only the first activeChannels entries get filled and read; the rest stay uninitialised.
    std::array<double, SphericalHarmonics::maxChannelCount> gains;
    encode(direction, activeOrder(), gains.data());
    for (size_t n = 0; n < activeChannels; ++n)
        buffer.getWritePointer(n)[sampleIndex] = gains[n] * sample;
}

// The channels stay in the buffer until one of the add methods mixes them.
void AmbisonicsRenderer::render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t)
{
    const auto count = startRenderedBlock(buffer, blockSize, source.size(), directions.size());
    if (count <= 0 || activeChannels == 0)
        return;
    encodeBlock(source.data(), directions.data(), count);
}

void AmbisonicsRenderer::renderInto(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t,
                                    ::bv::audio::buffers::AudioBufferView destination, gsl::span<const double> gains)
{
    // The shortest of source, directions and prepared block size decides, so surplus samples are
    // dropped.
    const auto count =
        std::min({static_cast<int64_t>(source.size()), static_cast<int64_t>(directions.size()), blockSize});
    if (count <= 0 || activeChannels == 0)
        return;
    const auto range = MixRange::between(count, destination, gains, true);
    auto& target = destination.getBuffer();
    // The direct path needs a write pointer in the destination for each active channel and a range
    // that cuts nothing off the block. Otherwise the block goes through the buffer.
    if (range.renderedBegin == 0 && range.count == count && target.getChannelCount() >= activeChannels)
    {
        // The whole block meets the destination: the harmonics go straight into it.
        std::array<double*, SphericalHarmonics::maxChannelCount> channels;
        for (size_t n = 0; n < activeChannels; ++n)
            channels[n] = target.getWritePointer(n) + range.destinationBegin;
        encodeBlock(source.data(), directions.data(), count, channels.data(), gains.data());
        return;
    }
    // Every active channel is written in full, so the buffer needs no clearing first.
    buffer.resize(PositiveValue::trusted(buffer.getSampleRate()), buffer.getChannelCount(),
                  PositiveValue::trusted(count));
    encodeBlock(source.data(), directions.data(), count);
    addRenderedChannels(buffer, activeChannels, destination, gains, true);
}

void AmbisonicsRenderer::encodeBlock(const double* samples, const Vector3D* sampleDirections, int64_t count) noexcept
{
    std::array<double*, SphericalHarmonics::maxChannelCount> channels;
    for (size_t n = 0; n < activeChannels; ++n)
        channels[n] = buffer.getWritePointer(n);
    // Null gains select overwriting; a gains pointer makes the other overload add to its targets.
    encodeBlock(samples, sampleDirections, count, channels.data(), nullptr);
}

void AmbisonicsRenderer::encodeBlock(const double* samples, const Vector3D* sampleDirections, int64_t count,
                                     double* const* targets, const double* gains) noexcept
{
    const int order = activeOrder();

    // The same encoding as encode(), a chunk of samples at a time so that it runs along the channels.
    constexpr int64_t chunk = 64;
    // Fixed stack arrays keep this free of allocation. A count of 150 runs as chunks of 64, 64 and
    // 22.
    double front[chunk], left[chunk], up[chunk], directional[chunk];
    std::array<double*, SphericalHarmonics::maxChannelCount> channels;
    for (int64_t offset = 0; offset < count; offset += chunk)
    {
        const auto length = std::min(chunk, count - offset);
        for (int64_t i = 0; i < length; ++i)
        {
            const auto& direction = sampleDirections[offset + i];
            const double distance =
                std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
            // At the centre the zero inverse clears left and up without a division by zero, and
            // front is set to 1 as in encode(). Multiplying by the inverse can differ from
            // encode()'s divisions in the last bits.
            const double inverse = distance > 0.0 ? 1.0 / distance : 0.0;
            front[i] = distance > 0.0 ? direction.y * inverse : 1.0;
            left[i] = -direction.x * inverse;
            up[i] = direction.z * inverse;
            const double inside = distance < 1.0 ? 1.0 - distance : 0.0;
            // The near-field blend is folded into the sample once instead of into each directional
            // gain. The unscaled samples are handed over beside it, because channel 0 takes no
            // blend.
            directional[i] = samples[offset + i] * (1.0 - inside * inside);
        }
        // Targets, samples and gains all advance by the same offset, so the chunks join without a
        // seam.
        for (size_t n = 0; n < activeChannels; ++n)
            channels[n] = targets[n] + offset;
        SphericalHarmonics::evaluateBlock(front, left, up, directional, samples + offset, static_cast<size_t>(length),
                                          order, channels.data(), gains != nullptr ? gains + offset : nullptr);
    }
}

void AmbisonicsRenderer::addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                                              gsl::span<const double> gains)
{
    // Only the active channels are mixed, so channels the buffer holds beyond the current format
    // stay out of the output.
    addRenderedChannels(buffer, activeChannels, destination, gains, true);
}

void AmbisonicsRenderer::addToOutput(::bv::audio::buffers::AudioBufferView destination)
{
    addRenderedChannels(buffer, activeChannels, destination, {}, false);
}
} // namespace bv::plugin::audio::render
