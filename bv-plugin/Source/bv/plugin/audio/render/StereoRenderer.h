#pragma once

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/plugin/audio/render/RendererInterface.h"
#include "bv/plugin/audio/render/VirtualMicrophonePair.h"

#include <unordered_map>

namespace bv::plugin::audio::render
{
// Two-channel rendering: the pan law of RenderFormat::Stereo and the coincident microphone pairs of
// XY, MS and Blumlein. Channel 0 is left, channel 1 right. Any other format is rendered with the
// pan law. Threads as RendererInterface.
class StereoRenderer : public RendererInterface
{
public:
    StereoRenderer();

    void prepare(int64_t blockSize, int64_t sampleRate, size_t sourceCount, size_t outputChannelCount) override;
    void setFormat(RenderFormat format) override;
    void renderSample(double sample, const Vector3D& direction, size_t sampleIndex) override;
    void render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex) override;
    void addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                              gsl::span<const double> gains) override;
    void addToOutput(::bv::audio::buffers::AudioBufferView destination) override;

    RenderFormat getFormat() const noexcept { return format; }
    const ::bv::audio::buffers::AudioBuffer& getBuffer() const noexcept { return buffer; }

private:
    void renderPanLaw(const double* source, const Vector3D* directions, int64_t count) noexcept;
    void renderMicrophones(const VirtualMicrophonePair& pair, const double* source, const Vector3D* directions,
                           int64_t count) noexcept;

    std::unordered_map<RenderFormat, VirtualMicrophonePair> microphonePairs;
    RenderFormat format = RenderFormat::Stereo;
    int64_t blockSize = 0;
    ::bv::audio::buffers::AudioBuffer buffer;
};
} // namespace bv::plugin::audio::render
