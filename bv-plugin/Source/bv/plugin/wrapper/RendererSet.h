#pragma once

#include "bv/plugin/audio/render/AmbisonicsRenderer.h"
#include "bv/plugin/audio/render/BinauralRenderer.h"
#include "bv/plugin/audio/render/MultichannelRenderer.h"
#include "bv/plugin/audio/render/StereoRenderer.h"

#include <memory>

namespace bv::plugin::wrapper
{
// One renderer of each kind, all prepared at all times, and the one that fits the output format.
// Threads: prepare and select on the configuration thread or, for a format change, the audio thread
// (selection only switches); renderInto, finishInto and discardHeld on the audio thread.
class RendererSet
{
public:
    enum Active : int
    {
        StereoActive = 0,
        BinauralActive = 1,
        MultichannelActive = 2,
        AmbisonicsActive = 3,
        NoneActive = 4
    };

    explicit RendererSet(std::shared_ptr<audio::render::HrtfUtility> hrtf);

    void prepare(int64_t blockSize, int64_t sampleRate, size_t sourceCount, size_t outputChannelCount);
    // Ambisonic, then speaker layout or StereoVBAP, then Binaural (whose format is not set), then the
    // stereo renderer for the rest.
    void select(audio::render::RenderFormat outputFormat);
    // The active renderer's RendererInterface::renderInto; the source index reaches only the binaural
    // renderer (the others get 0). Nothing while no renderer is active.
    void renderInto(gsl::span<const double> samples, gsl::span<const audio::render::Vector3D> directions,
                    size_t sourceIndex, ::bv::audio::buffers::AudioBufferView output, gsl::span<const double> gains);
    // After the block's last renderInto, with the same output (RendererInterface::finishInto).
    void finishInto(::bv::audio::buffers::AudioBufferView output);
    // Forgets what any renderer held back, as at the start of a block.
    void discardHeld();

    int getActive() const { return active; }
    audio::render::RendererInterface* getActiveRenderer();

private:
    int active = NoneActive;
    audio::render::StereoRenderer stereo;
    audio::render::MultichannelRenderer multichannel;
    audio::render::AmbisonicsRenderer ambisonics;
    audio::render::BinauralRenderer binaural;
};
} // namespace bv::plugin::wrapper
