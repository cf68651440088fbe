/*
 * Works out which samples of a rendered block meet which samples of a destination view, and adds
 * them there. A block starts in startRenderedBlock, which sizes and zeroes the renderer's buffer.
 * Later MixRange::between fixes one set of offsets and a count, and mixInto applies them to a
 * channel at a time, adding to what the destination already holds. No state is kept between calls.
 */
#include "bv/plugin/audio/render/RenderedOutput.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>

namespace bv::plugin::audio::render
{
MixRange MixRange::between(const ::bv::audio::buffers::AudioBuffer& rendered,
                           const ::bv::audio::buffers::AudioBufferView& destination, gsl::span<const double> gains,
                           bool withGains) noexcept
{
    return between(rendered.getSampleCount(), destination, gains, withGains);
}

MixRange MixRange::between(int64_t renderedCount, const ::bv::audio::buffers::AudioBufferView& destination,
                           gsl::span<const double> gains, bool withGains) noexcept
{
    MixRange range;
    if (destination.getLength() < 1)
        return range;

    const auto samples = destination.getRange();
    // A view starting before the first sample loses its front; the rendered block keeps its alignment.
    range.destinationBegin = samples.begin;
    // With a view of start -16 and length 64, and a long enough destination, samples begins at 0
    // and holds 48, so renderedBegin is 16: the first 16 rendered samples are dropped, not shifted
    // later.
    range.renderedBegin = samples.begin - destination.getStart();
    auto available = renderedCount - range.renderedBegin;
    if (withGains)
        available = std::min(available, static_cast<int64_t>(gains.size()) - range.renderedBegin);
    // available goes negative when renderedBegin lies past the rendered samples or the gains; the
    // floor of 0 turns that into an empty range.
    range.count = std::max<int64_t>(0, std::min(samples.size(), available));
    return range;
}

int64_t startRenderedBlock(::bv::audio::buffers::AudioBuffer& buffer, int64_t blockSize, size_t sourceSamples,
                           size_t directionCount) noexcept
{
    if (sourceSamples == 0)
        return -1;
    // A source without directions gives 0, not -1, so the previous block is discarded.
    const auto count = std::max<int64_t>(
        0, std::min({static_cast<int64_t>(sourceSamples), static_cast<int64_t>(directionCount), blockSize}));
    using ::bv::audio::buffers::PositiveValue;
    buffer.resize(PositiveValue::trusted(buffer.getSampleRate()), buffer.getChannelCount(),
                  PositiveValue::trusted(count));
    ::bv::audio::buffers::AudioBufferView(buffer).clear();
    return count;
}

namespace
{
BV_VECTOR_CLONES
void mixSamples(double* __restrict out, const double* __restrict in, double scale, const double* __restrict gain,
                int64_t count) noexcept
{
    // A null gain means unity. Testing it once, outside the loops, keeps them free of branches.
    if (gain != nullptr)
    {
        for (int64_t i = 0; i < count; ++i)
            out[i] += scale * in[i] * gain[i];
    }
    else
    {
        for (int64_t i = 0; i < count; ++i)
            out[i] += scale * in[i];
    }
}
} // namespace

void mixInto(double* destination, const double* rendered, double scale, gsl::span<const double> gains, bool withGains,
             const MixRange& range) noexcept
{
    // Gains take the rendered offset, so gain i stays with rendered sample i even when the view's
    // front is cut.
    mixSamples(destination + range.destinationBegin, rendered + range.renderedBegin, scale,
               withGains ? gains.data() + range.renderedBegin : nullptr, range.count);
}

void addRenderedChannels(const ::bv::audio::buffers::AudioBuffer& rendered, size_t channelCount,
                         const ::bv::audio::buffers::AudioBufferView& destination, gsl::span<const double> gains,
                         bool withGains) noexcept
{
    const auto range = MixRange::between(rendered, destination, gains, withGains);
    if (range.count <= 0)
        return;
    auto& target = destination.getBuffer();
    // Channels beyond the smallest of the three counts are left untouched.
    const auto channels = std::min({channelCount, rendered.getChannelCount(), target.getChannelCount()});
    for (size_t channel = 0; channel < channels; ++channel)
        mixInto(target.getWritePointer(channel), rendered.getReadPointer(channel), 1.0, gains, withGains, range);
}
} // namespace bv::plugin::audio::render
