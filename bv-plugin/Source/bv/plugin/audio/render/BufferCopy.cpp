/*
 * Copies one run of samples per channel between two views that may begin at different offsets of
 * their buffers; the shorter range sets the run's length.
 */
#include "bv/plugin/audio/render/BufferCopy.h"

#include <algorithm>

namespace bv::plugin::audio::render
{
void copyTo(const ::bv::audio::buffers::AudioBufferView& source,
            const ::bv::audio::buffers::AudioBufferView& destination, size_t channelCount) noexcept
{
    const auto from = source.getRange();
    const auto to = destination.getRange();
    const auto count = std::min(from.size(), to.size());
    if (count <= 0)
        return;

    const auto& input = source.getBuffer();
    auto& output = destination.getBuffer();
    const auto channels = std::min({channelCount, input.getChannelCount(), output.getChannelCount()});
    for (size_t channel = 0; channel < channels; ++channel)
    {
        const auto* samples = input.getReadPointer(channel) + from.begin;
        // Each pointer starts at its own view's begin: a source from 100 and a destination from 0
        // copy sample 100 to 0.
        std::copy(samples, samples + count, output.getWritePointer(channel) + to.begin);
    }
}
} // namespace bv::plugin::audio::render
