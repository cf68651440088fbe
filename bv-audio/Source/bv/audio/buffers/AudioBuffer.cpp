/*
 * Keeps each channel's samples in a vector of their own and reaches them through a map from
 * logical channel to storage slot. The constructor, and a resize that changes the channel count,
 * set that map to the identity; setChannelOrder permutes it and both pointer getters read it. The
 * outer vector may hold more slots than are in use, so channelCount, not its size, is the number
 * that counts. A pointer handed out earlier may dangle once resize has made its channel
 * reallocate.
 */
#include "bv/audio/buffers/AudioBuffer.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace bv::audio::buffers
{
AudioBuffer::AudioBuffer(PositiveValue newSampleRate, std::size_t newChannelCount, PositiveValue newSampleCount)
    : channels(newChannelCount, std::vector<double>(static_cast<std::size_t>(newSampleCount.get()), 0.0)),
      channelOrder(newChannelCount), channelCount(newChannelCount), sampleCount(newSampleCount.get()),
      sampleRate(newSampleRate.get())
{
    std::iota(channelOrder.begin(), channelOrder.end(), std::int64_t{0});
}

AudioBuffer::AudioBuffer(AudioBuffer&& other) noexcept
    : channels(std::move(other.channels)), channelOrder(std::move(other.channelOrder)),
      channelCount(other.channelCount), sampleCount(other.sampleCount), sampleRate(other.sampleRate)
{
    // The counts are reset together with the vectors, since a count left behind would send later
    // loops into storage that is gone.
    other.channels.clear();
    other.channelOrder.clear();
    other.channelCount = 0;
    other.sampleCount = 0;
}

AudioBuffer& AudioBuffer::operator=(AudioBuffer&& other) noexcept
{
    // Without this check, assigning a buffer to itself would clear its own channels.
    if (this != &other)
    {
        channels = std::move(other.channels);
        channelOrder = std::move(other.channelOrder);
        channelCount = other.channelCount;
        sampleCount = other.sampleCount;
        sampleRate = other.sampleRate;
        other.channels.clear();
        other.channelOrder.clear();
        other.channelCount = 0;
        other.sampleCount = 0;
    }
    return *this;
}

void AudioBuffer::resize(PositiveValue newSampleRate, std::size_t newChannelCount, PositiveValue newSampleCount)
{
    sampleRate = newSampleRate.get();
    // An unchanged shape leaves the samples and the channel order as they are.
    if (newChannelCount == channelCount && newSampleCount.get() == sampleCount)
        return;

    const auto previousChannelCount = channelCount;
    channelCount = newChannelCount;
    sampleCount = newSampleCount.get();
    // Channels beyond the new count keep their memory: a buffer that shrinks and grows again (a host
    // trying bus layouts) takes none anew. A channel that comes back is silent, as a new one is: what
    // it held before it was removed is gone.
    if (channels.size() < channelCount)
        channels.resize(channelCount);
    channelOrder.resize(channelCount);
    for (std::size_t channel = 0; channel < channelCount; ++channel)
    {
        // The resize below zeroes only the samples it adds, so old contents must be cleared here.
        // Channels already in use keep theirs: growing from 4 to 6 samples keeps 4 and adds 2
        // zeros.
        if (channel >= previousChannelCount)
            std::fill(channels[channel].begin(), channels[channel].end(), 0.0);
        channels[channel].resize(static_cast<std::size_t>(sampleCount), 0.0);
    }

    // The old map does not fit a new channel count, so it starts over; a change of length alone
    // keeps the caller's order.
    if (channelCount != previousChannelCount)
        std::iota(channelOrder.begin(), channelOrder.end(), std::int64_t{0});
}

double* AudioBuffer::getWritePointer(std::size_t logicalChannel) noexcept
{
    return channels[static_cast<std::size_t>(channelOrder[logicalChannel])].data();
}

const double* AudioBuffer::getReadPointer(std::size_t logicalChannel) const noexcept
{
    return channels[static_cast<std::size_t>(channelOrder[logicalChannel])].data();
}

bool AudioBuffer::setChannelOrder(const std::vector<std::int64_t>& newOrder) noexcept
{
    if (newOrder.size() != channelCount)
        return false;

    // Quadratic, but channel counts stay around a hundred at most and this keeps it allocation-free.
    for (std::size_t i = 0; i < newOrder.size(); ++i)
    {
        if (newOrder[i] < 0 || static_cast<std::size_t>(newOrder[i]) >= channelCount)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (newOrder[j] == newOrder[i])
                return false;
    }

    // Written only once the whole order has passed, so a refusal changes nothing: {0, 2, 1} is
    // accepted, {0, 0, 1} is refused at i = 1.
    std::copy(newOrder.begin(), newOrder.end(), channelOrder.begin());
    return true;
}
} // namespace bv::audio::buffers
