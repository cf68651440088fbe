#pragma once

#include "bv/audio/buffers/PositiveValue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::audio::buffers
{
// A block of multichannel audio in double precision. Logical channel i lives in the storage slot
// getChannelOrder()[i]; every accessor below takes a logical channel and goes through that map, so
// a caller may permute the channels without moving samples.
//
// Threads: no locking; a buffer belongs to one thread at a time. The audio thread calls resize()
// every block: with an unchanged shape it only stores the rate, and a channel that shrinks keeps
// its storage, so resizing within the largest size reached does not allocate.
class AudioBuffer
{
public:
    AudioBuffer() = default;
    AudioBuffer(PositiveValue sampleRate, std::size_t channelCount, PositiveValue sampleCount);

    AudioBuffer(const AudioBuffer&) = default;
    AudioBuffer& operator=(const AudioBuffer&) = default;
    // The moved-from buffer is left with no channels and no samples; it keeps its sample rate.
    AudioBuffer(AudioBuffer&& other) noexcept;
    AudioBuffer& operator=(AudioBuffer&& other) noexcept;
    ~AudioBuffer() = default;

    void resize(PositiveValue sampleRate, std::size_t channelCount, PositiveValue sampleCount);

    std::size_t getChannelCount() const noexcept { return channelCount; }
    std::int64_t getSampleCount() const noexcept { return sampleCount; }
    std::int64_t getSampleRate() const noexcept { return sampleRate; }

    // The caller keeps logicalChannel below getChannelCount().
    double* getWritePointer(std::size_t logicalChannel) noexcept;
    const double* getReadPointer(std::size_t logicalChannel) const noexcept;

    const std::vector<std::int64_t>& getChannelOrder() const noexcept { return channelOrder; }
    // Accepts only a permutation of 0 .. getChannelCount() - 1 and returns false, leaving the
    // order as it was, for anything else. Does not allocate.
    bool setChannelOrder(const std::vector<std::int64_t>& newOrder) noexcept;

private:
    std::vector<std::vector<double>> channels;
    std::vector<std::int64_t> channelOrder;
    std::size_t channelCount = 0;
    std::int64_t sampleCount = 0;
    std::int64_t sampleRate = 0;
};
} // namespace bv::audio::buffers
