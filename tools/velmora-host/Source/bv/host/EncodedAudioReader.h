#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bv::host
{
// The encodings read through libsndfile: FLAC (whose decoder says how many frames it decoded, so
// that a file cut short is found, where the framework's reader gives silence past the cut), and the
// WAV and AIFF encodings the framework's readers do not take: 64-bit float, mu-law and A-law WAV,
// AIFC (uncompressed, or in the encodings libsndfile decodes), RF64 and WAVE_FORMAT_EXTENSIBLE of
// those. Samples come as floats; a channel map, where the file has one, names the speakers.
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
        // The frames the header promises, where it gives a count (a FLAC stream written by a writer
        // that could not seek back gives none); more than `samples` holds when the audio ends first.
        std::optional<std::int64_t> promisedFrames;
    };

    // The file's audio, or empty with the reason in `reason` (a sentence for the user: the file is
    // damaged or cut short, or the channel or sample limit it passes).
    static std::optional<Audio> read(const juce::File& file, int maximumChannels, std::int64_t maximumSamples,
                                     std::string& reason);

    // The speakers libsndfile's channel map names for a file of this many channels (an AIFF's or
    // CAF's CHAN chunk, a WAV's mask), when it has one that a channel set can keep in its order.
    static std::optional<juce::AudioChannelSet> channelMap(const juce::File& file, int channels);

    // A stream read from its start (a seek back must stay within what it has read before the frames
    // begin), opened: its header read, its frames not yet. Empty with the reason in `reason` when it
    // is not audio libsndfile reads or passes the channel limit. The stream outlives the reader.
    static std::unique_ptr<EncodedAudioReader> open(juce::InputStream& in, int maximumChannels, std::string& reason);
    ~EncodedAudioReader();

    double sampleRate() const;
    int channels() const;

    // The audio from the start, no more than `frames` of it when given: the decoder asks the stream
    // for no more than those frames need, and the stream's end ends the audio. Once.
    std::optional<Audio> read(std::optional<std::int64_t> frames, std::int64_t maximumSamples, std::string& reason);

private:
    struct Open;
    explicit EncodedAudioReader(std::unique_ptr<Open> opened);
    std::unique_ptr<Open> opened;
};
} // namespace bv::host
