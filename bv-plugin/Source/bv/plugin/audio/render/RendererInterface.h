#pragma once

#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/core/math/Vector3DType.h"
#include "bv/plugin/audio/render/RenderFormat.h"

#include <gsl/span>

#include <cstddef>
#include <cstdint>

namespace bv::plugin::audio::render
{
using Vector3D = core::math::Vector3DType<double>;

// Turns one mono source block, with one direction per sample, into the channels of an output format.
// A direction's length is the source distance; 1.0 is the radius of the loudspeaker sphere, and a
// source inside it is blended towards an undirected rendering (fully so at distance 0).
//
// The renderer keeps the last rendered block in a private buffer: render overwrites it, the add
// operations mix it into a destination. Calling order: prepare, setFormat, then per block and per
// source one render followed by one add.
//
// Threads: prepare (which may allocate) and setFormat run on the owner's configuration or message
// thread while nothing renders through this renderer; render, renderSample and the add operations
// run on the audio thread and never allocate, lock or throw.
class RendererInterface
{
public:
    virtual ~RendererInterface() = default;

    // blockSize is the largest sample count any later call passes. The rate and block size are within
    // the stream limits (audio/StreamLimits.h): the effect's prepare checks them once for every
    // renderer it prepares.
    virtual void prepare(int64_t blockSize, int64_t sampleRate, size_t sourceCount, size_t outputChannelCount) = 0;
    virtual void setFormat(RenderFormat format) = 0;
    // Writes the encoding of one sample at sampleIndex, leaving the rest of the buffer as it is.
    virtual void renderSample(double sample, const Vector3D& direction, size_t sampleIndex) = 0;
    // Replaces the buffer with source.size() samples of the source's contribution (never more than
    // the prepared block size); an empty source keeps the previous block.
    virtual void render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex) = 0;
    // destination channel k at start + i += buffer channel k at i * gains[i], for every channel the
    // renderer writes; a destination length below 1 adds nothing.
    virtual void addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                                      gsl::span<const double> gains) = 0;
    virtual void addToOutput(::bv::audio::buffers::AudioBufferView destination) = 0;
    // For a source of at least one sample, the same sums as render followed by addToOutputWithGains,
    // from a renderer that may write straight into the destination and leave out the channels the
    // source does not reach; the buffer's content is unspecified afterwards (an empty source adds
    // nothing). The mix of many sources uses it, and calls finishInto once after the block's last
    // source. The sums are the same bit for bit, except where a renderer says it holds sources back.
    virtual void renderInto(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex,
                            ::bv::audio::buffers::AudioBufferView destination, gsl::span<const double> gains)
    {
        if (source.empty())
            return;
        render(source, directions, sourceIndex);
        addToOutputWithGains(destination, gains);
    }
    // Adds what renderInto held back since the last call into destination, which must be the view
    // those calls were given. A renderer that holds nothing back adds nothing.
    virtual void finishInto(::bv::audio::buffers::AudioBufferView) {}
    // Forgets what renderInto held back, unadded.
    virtual void discardHeld() {}
};
} // namespace bv::plugin::audio::render
