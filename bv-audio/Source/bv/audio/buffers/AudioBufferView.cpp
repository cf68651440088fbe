/*
 * Turns a start and a length, which may both lie outside the buffer, into a range of existing
 * samples and can silence that range. Nothing is cut when the view is made: the range is worked
 * out at each call, so it follows a later resize of the buffer.
 */
#include "bv/audio/buffers/AudioBufferView.h"

#include <algorithm>

namespace bv::audio::buffers
{
AudioBufferView::AudioBufferView(AudioBuffer& viewedBuffer, std::int64_t firstSample,
                                 std::int64_t sampleLength) noexcept
    : buffer(&viewedBuffer), start(firstSample), length(sampleLength)
{
}

// With 10 samples, start 8 and length 5 give [8, 10), start -3 and length 5 give [0, 2), and start
// 12 gives the empty [10, 10). For a start inside the buffer the length is limited before it is
// added, so a huge length cannot overflow.
AudioBufferView::SampleRange AudioBufferView::getRange() const noexcept
{
    const auto channelSize = buffer->getSampleCount();
    SampleRange range;
    range.begin = std::clamp(start, std::int64_t{0}, channelSize);
    if (length == toEnd)
        range.end = channelSize;
    else if (length < 0 || start >= channelSize)
        range.end = range.begin;
    else if (start >= 0)
        range.end = start + std::min(length, channelSize - start);
    else
        // The part of the range before the first sample is cut off; length + start cannot overflow.
        range.end = std::clamp(length + start, std::int64_t{0}, channelSize);
    return range;
}

void AudioBufferView::clear() const noexcept
{
    const auto range = getRange();
    if (range.size() <= 0)
        return;

    for (std::size_t channel = 0; channel < buffer->getChannelCount(); ++channel)
    {
        auto* samples = buffer->getWritePointer(channel);
        std::fill(samples + range.begin, samples + range.end, 0.0);
    }
}
} // namespace bv::audio::buffers
