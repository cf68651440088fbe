#pragma once

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/wrapper/FormatConverter.h"
#include "bv/plugin/wrapper/RendererSet.h"

#include <gsl/span>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace bv::plugin::wrapper
{
class AudioFXProcessor;

// One complete rendering chain from the plug-in's input format to its output format: an output buffer,
// the converter of the dry signal and the renderer set. A live unit renders; a bypassed one delivers
// the dry input converted to the output format. The plain unit passes its input through.
// Threads: construction and prepare on the configuration thread; everything else on the audio thread.
class ProcessUnit
{
public:
    using RenderFormat = audio::render::RenderFormat;

    ProcessUnit(AudioFXProcessor* owner, std::shared_ptr<audio::render::HrtfUtility> hrtf);
    virtual ~ProcessUnit() = default;

    // From the owner's prepare, which has checked the stream limits (audio/StreamLimits.h).
    virtual void prepare(int64_t sampleRate, int64_t blockSize, int64_t inputCount, int64_t outputCount,
                         std::optional<int64_t> sourceCount);
    virtual void process();
    virtual void clear();

    void setOutputFormat(RenderFormat format);
    void setInputFormat(RenderFormat format) { inputFormat = format; }
    RenderFormat getInputFormat() const { return inputFormat; }
    RenderFormat getOutputFormat() const { return outputFormat; }
    void setBypass(bool value) { bypass = value; }
    bool isBypassed() const { return bypass; }

    // Multiplies every channel of the output format (LFE included) by the per-sample gains.
    void applyGainRamp(gsl::span<const double> gains);
    ::bv::audio::buffers::AudioBufferView getOutput();
    // Channel c of the output buffer, or silence for a channel the unit does not have.
    const double* getChannel(int64_t channel) const;

    RendererSet& getRenderers() { return renderers; }
    FormatConverter& getConverter() { return converter; }
    AudioFXProcessor& getOwner() const { return *owner; }

protected:
    ::bv::audio::buffers::AudioBuffer& getOutputBuffer() { return outputBuffer; }

private:
    AudioFXProcessor* owner;
    bool bypass = false;
    FormatConverter converter;
    RenderFormat inputFormat = RenderFormat::StereoVBAP;
    RenderFormat outputFormat = RenderFormat::StereoVBAP;
    ::bv::audio::buffers::AudioBuffer outputBuffer;
    std::vector<double> silence;
    RendererSet renderers;
};
} // namespace bv::plugin::wrapper
