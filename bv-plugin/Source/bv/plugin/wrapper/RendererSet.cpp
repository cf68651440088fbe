/*
 * Keeps four renderers and forwards each block's calls to the one chosen for the output format.
 * prepare sizes all four, so a later select only changes an index and hands on the format. Before
 * the first select no renderer is active, and renderInto and finishInto do nothing.
 */
#include "bv/plugin/wrapper/RendererSet.h"

namespace bv::plugin::wrapper
{
using audio::render::RenderFormat;

RendererSet::RendererSet(std::shared_ptr<audio::render::HrtfUtility> hrtf) : binaural(std::move(hrtf)) {}

void RendererSet::prepare(int64_t blockSize, int64_t sampleRate, size_t sourceCount, size_t outputChannelCount)
{
    stereo.prepare(blockSize, sampleRate, sourceCount, outputChannelCount);
    multichannel.prepare(blockSize, sampleRate, sourceCount, outputChannelCount);
    ambisonics.prepare(blockSize, sampleRate, sourceCount, outputChannelCount);
    binaural.prepare(blockSize, sampleRate, sourceCount, outputChannelCount);
}

void RendererSet::select(RenderFormat outputFormat)
{
    // The renderers not chosen keep the format of their last selection; those that take a format
    // are given it again whenever they are chosen.
    if (audio::render::isAmbisonic(outputFormat))
    {
        active = AmbisonicsActive;
        ambisonics.setFormat(outputFormat);
    }
    else if (outputFormat == RenderFormat::StereoVBAP || audio::render::isSpeakerLayout(outputFormat))
    {
        active = MultichannelActive;
        multichannel.setFormat(outputFormat);
    }
    else if (outputFormat == RenderFormat::Binaural)
    {
        active = BinauralActive;
    }
    else
    {
        active = StereoActive;
        stereo.setFormat(outputFormat);
    }
}

audio::render::RendererInterface* RendererSet::getActiveRenderer()
{
    switch (active)
    {
    case StereoActive:
        return &stereo;
    case BinauralActive:
        return &binaural;
    case MultichannelActive:
        return &multichannel;
    case AmbisonicsActive:
        return &ambisonics;
    default:
        return nullptr;
    }
}

void RendererSet::renderInto(gsl::span<const double> samples, gsl::span<const audio::render::Vector3D> directions,
                             size_t sourceIndex, ::bv::audio::buffers::AudioBufferView output,
                             gsl::span<const double> gains)
{
    // The active renderer is looked up on every call, so the selection must not change between a
    // block's first renderInto and its finishInto; otherwise the renderer that took the samples
    // would not be the one asked to finish them.
    if (audio::render::RendererInterface* renderer = getActiveRenderer())
        renderer->renderInto(samples, directions, active == BinauralActive ? sourceIndex : 0, output, gains);
}

void RendererSet::finishInto(::bv::audio::buffers::AudioBufferView output)
{
    if (audio::render::RendererInterface* renderer = getActiveRenderer())
        renderer->finishInto(output);
}

void RendererSet::discardHeld()
{
    // All four are told, not just the active one: a renderer may have been deselected while it
    // still held something, which could otherwise turn up in the output when it is next selected.
    for (audio::render::RendererInterface* renderer :
         std::initializer_list<audio::render::RendererInterface*>{&stereo, &multichannel, &ambisonics, &binaural})
        renderer->discardHeld();
}
} // namespace bv::plugin::wrapper
