#pragma once

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/plugin/audio/render/RendererInterface.h"

namespace bv::plugin::audio::render
{
// Encodes a mono source into ambisonics of order 1 to 6: ACN channel order, SN3D normalisation, no
// Condon-Shortley phase (AmbiX). Channel n of the buffer is ACN channel n. The encoding azimuth runs
// counter-clockwise (positive towards the left), the opposite of the system's own azimuth.
//
// The channels written are those of the current format, but never more than prepare sized the
// buffer for; a non-ambisonic format writes none. Threads as RendererInterface.
class AmbisonicsRenderer : public RendererInterface
{
public:
    AmbisonicsRenderer() = default;

    // With fewer than four outputs nothing happens; otherwise the buffer gets the channels of the
    // largest order that fits the outputs.
    void prepare(int64_t blockSize, int64_t sampleRate, size_t sourceCount, size_t outputChannelCount) override;
    void setFormat(RenderFormat format) override;
    void renderSample(double sample, const Vector3D& direction, size_t sampleIndex) override;
    void render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex) override;
    void addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                              gsl::span<const double> gains) override;
    void addToOutput(::bv::audio::buffers::AudioBufferView destination) override;
    void renderInto(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex,
                    ::bv::audio::buffers::AudioBufferView destination, gsl::span<const double> gains) override;

    RenderFormat getFormat() const noexcept { return format; }
    // The number of ambisonic channels that render and the add operations touch.
    size_t getActiveChannelCount() const noexcept { return activeChannels; }
    const ::bv::audio::buffers::AudioBuffer& getBuffer() const noexcept { return buffer; }

    // The (order + 1)^2 encoding gains of one direction, near field included; order in 0..6.
    static void encode(const Vector3D& direction, int order, double* gains) noexcept;

private:
    void updateActiveChannels() noexcept;
    // Writes every active channel of the first count samples of the buffer, whatever it held.
    void encodeBlock(const double* samples, const Vector3D* directions, int64_t count) noexcept;
    // The same into targets (one pointer per active channel), or added to them times gains.
    void encodeBlock(const double* samples, const Vector3D* directions, int64_t count, double* const* targets,
                     const double* gains) noexcept;
    int activeOrder() const noexcept;

    RenderFormat format = RenderFormat::AmbisonicsFirstOrder;
    int64_t blockSize = 0;
    size_t activeChannels = 0;
    ::bv::audio::buffers::AudioBuffer buffer;
};
} // namespace bv::plugin::audio::render
