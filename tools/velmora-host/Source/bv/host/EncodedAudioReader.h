#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <string>

namespace bv::host
{
// The WAV and AIFF encodings the framework's readers do not take, read through libsndfile: 64-bit
// float, mu-law and A-law WAV, AIFC (uncompressed, or in the encodings libsndfile decodes), RF64 and
// WAVE_FORMAT_EXTENSIBLE of those. Samples come as floats; a channel map, where the file has one,
// names the speakers.
//
// One thread.
class EncodedAudioReader
{
public:
    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        // The speakers of the file's channel map, or discrete channels.
        juce::AudioChannelSet layout;
    };

    // The file's audio, or empty with the reason in `reason` (libsndfile's words, or the channel or
    // sample limit the file passes).
    static std::optional<Audio> read(const juce::File& file, int maximumChannels, std::int64_t maximumSamples,
                                     std::string& reason);

    // The speakers libsndfile's channel map names for a file of this many channels (an AIFF's or
    // CAF's CHAN chunk, a WAV's mask), when it has one that a channel set can keep in its order.
    static std::optional<juce::AudioChannelSet> channelMap(const juce::File& file, int channels);
};
} // namespace bv::host
