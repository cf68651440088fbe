#pragma once

#include "bv/audio/SpeakerPosition.h"

#include <cstddef>
#include <vector>

namespace bv::audio
{
namespace buffers
{
class AudioBuffer;
class AudioBufferView;
} // namespace buffers

// Maps a stream in some format onto a set of loudspeakers: the direction of every output speaker,
// an output buffer of one channel per speaker, and the conversion of a block into speaker feeds.
class AudioSpatializer
{
public:
    virtual ~AudioSpatializer() = default;

    virtual const std::vector<SpeakerPosition>& getSpeakerPositions() const = 0;
    // The caller keeps index below the number of speakers.
    virtual const SpeakerPosition& getSpeakerPosition(std::size_t index) const = 0;
    virtual void prepareOutput(const buffers::AudioBuffer& input, buffers::AudioBuffer& output) const = 0;
    virtual void process(const buffers::AudioBufferView& input, buffers::AudioBuffer& output) const = 0;
};
} // namespace bv::audio
