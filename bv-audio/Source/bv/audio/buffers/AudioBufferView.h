#pragma once

#include "bv/audio/buffers/AudioBuffer.h"

#include <cstdint>

namespace bv::audio::buffers
{
// A range of samples across every channel of an AudioBuffer that outlives the view. A length of
// toEnd (-1) reaches to the end of the channels. The range is always cut to the buffer's channels,
// so a view that names samples the buffer does not have touches only those it has.
//
// Threads: as the buffer it views; clear() does not allocate.
class AudioBufferView
{
public:
    static constexpr std::int64_t toEnd = -1;

    // Samples [begin, end) of each channel.
    struct SampleRange
    {
        std::int64_t begin = 0;
        std::int64_t end = 0;

        std::int64_t size() const noexcept { return end - begin; }
    };

    explicit AudioBufferView(AudioBuffer& buffer, std::int64_t start = 0, std::int64_t length = toEnd) noexcept;

    AudioBuffer& getBuffer() const noexcept { return *buffer; }
    std::int64_t getStart() const noexcept { return start; }
    std::int64_t getLength() const noexcept { return length; }

    // The range over the buffer's current sample count.
    SampleRange getRange() const noexcept;

    void clear() const noexcept;

private:
    AudioBuffer* buffer;
    std::int64_t start;
    std::int64_t length;
};
} // namespace bv::audio::buffers
