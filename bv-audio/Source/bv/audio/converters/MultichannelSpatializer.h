#pragma once

#include "bv/audio/AudioSpatializer.h"
#include "bv/audio/audio_formats/AudioFormat.h"

#include <cstddef>
#include <vector>

namespace bv::audio::converters
{
// The spatialiser of the catalogue's speaker layouts: the direction of every channel, with the LFE
// channels treated by the format's LFE mode and arranged by its channel order, and the conversion
// of a stream into one feed per speaker (dropping or folding the LFE when the output has none).
//
// Threads: built on the message thread (it allocates and may throw); afterwards every operation is
// const. process() neither allocates nor locks, so it may run on the audio thread.
class MultichannelSpatializer : public AudioSpatializer
{
public:
    // "Unsupported audio format" for the ambisonic orders and values outside the catalogue,
    // "unsupported channel order" for an unknown order where the order matters.
    explicit MultichannelSpatializer(const AudioFormat& format);

    static std::vector<SpeakerPosition> buildSpeakerPositions(const AudioFormat& format);

    const AudioFormat& getFormat() const noexcept { return format; }

    const std::vector<SpeakerPosition>& getSpeakerPositions() const override { return speakers; }
    const SpeakerPosition& getSpeakerPosition(std::size_t index) const override { return speakers[index]; }

    // One channel per speaker, with the input's sample count and rate, all samples zero.
    void prepareOutput(const buffers::AudioBuffer& input, buffers::AudioBuffer& output) const override;

    // Writes the speaker feeds of the input's range into the output from its first sample on.
    // Equal channel counts copy channel by channel; otherwise the input's LFE is dropped or folded
    // into the other channels. Only the channels and samples the output has are written.
    void process(const buffers::AudioBufferView& input, buffers::AudioBuffer& output) const override;

private:
    void copyChannels(const buffers::AudioBufferView& input, buffers::AudioBuffer& output) const;
    void convertNhk22_2(const buffers::AudioBufferView& input, buffers::AudioBuffer& output) const;
    void convertWithoutLfe(const buffers::AudioBufferView& input, buffers::AudioBuffer& output) const;

    AudioFormat format;
    std::vector<SpeakerPosition> speakers;

    // Worked out once here so that process() needs no lookup that allocates.
    bool foldsLfe = false;
    bool hasKnownOrder = true;
    bool hasLfeChannel = false;
    std::size_t lfeChannel = 0;
};
} // namespace bv::audio::converters
