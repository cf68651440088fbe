#pragma once

#include "bv/host/AudioFileHeader.h"
#include "bv/host/EncodedAudioReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bv::host
{
// Audio files in and out of the tool: any file the framework reads (WAV, AIFF, Ogg Vorbis), or else
// libsndfile (FLAC, 64-bit float, mu-law and A-law WAV, AIFC: EncodedAudioReader), as input,
// resampled to the render rate when it differs; WAV, AIFF or FLAC as output
// (AudioFileWriter).
class AudioFiles
{
public:
    static constexpr int maximumChannels = 64;
    static constexpr double maximumSeconds = 3600.0;
    // An input is held in memory whole: a gigabyte of samples at most.
    static constexpr std::int64_t maximumTotalSamples = std::int64_t(1) << 28;

    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        // The file's own rate, before any resampling.
        double fileSampleRate = 0.0;
        // The speakers the file names for its channels (a WAV speaker mask), or discrete channels.
        juce::AudioChannelSet layout;
        // One line for the user about audio that was not whole (a file cut short), if any.
        std::optional<std::string> warning;
    };

    // Throws HostError when the file is missing, not an audio file, empty, or too large (more than
    // 64 channels, an hour, or maximumTotalSamples after resampling). With a target rate other than
    // the file's, the audio is resampled. A WAV, AIFF or FLAC file cut short of what its header
    // promises gives the frames it holds (that decode), with a warning.
    static Audio read(const juce::File& file, std::optional<double> targetSampleRate);

    // What libsndfile read, named `what`, as the host takes it: the layout a FLAC file's comment
    // gives, the hour's limit, resampled to the target rate; with the warning for frames short of the
    // header's promise when `warnCutShort`.
    static Audio takeEncoded(const std::string& what, const AudioFileHeader::Facts& facts,
                             EncodedAudioReader::Audio encoded, std::optional<double> targetSampleRate,
                             bool warnCutShort);

    // Refuse (a failure HostError naming `what`) what a header says that no reader should be asked
    // to make sense of (a rate of 0 Hz, more channels than the host takes: the framework's WAV reader
    // takes a count above 32767 for a negative one), and a reader of no rate or too many channels.
    static void checkHeader(const std::string& what, const AudioFileHeader::Facts& facts);
    static void checkReader(const std::string& what, const juce::AudioFormatReader& reader);

    // Where the sample frames of a WAV (RIFF or RF64) or AIFF file begin, looking no further than
    // `limit` bytes: past the header of its "data" or "SSND" chunk; empty for another kind of file or
    // a header that does not lead there.
    static std::optional<std::int64_t> sampleDataStart(juce::InputStream& in, std::int64_t limit);

    // How a layout's channels go into a file: with a speaker mask, in the mask's order, when every
    // channel has a WAV speaker of its own (rear surrounds are WAV's back pair); otherwise as plain
    // channels in the format's own order (top sides, wide pairs) or the layout's (ambisonics,
    // carriers). AIFF and FLAC files take the same order.
    struct WavLayout
    {
        juce::AudioChannelSet fileChannels;
        // For each channel of the file, the channel of the layout it holds.
        std::vector<int> layoutChannelOf;
        bool hasSpeakerMask = false;
    };

    static WavLayout wavLayoutFor(const juce::AudioChannelSet& layout);
    static WavLayout plainChannels(int channels);
    // Plain channels of a layout, in its format's own channel order where the layout is a format's
    // (7.1.6 is L R C LFE Lss Rss Lrs Rrs Ltf Rtf Lts Rts Ltr Rtr), else in the layout's order.
    static WavLayout plainChannelsOf(const juce::AudioChannelSet& layout);

    // Writes a file at once, in the container its name asks for (AudioFileWriter writes one block by
    // block). The old file is replaced only by a complete new one. Throws HostError when the file
    // cannot be written.
    static void writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                              const WavLayout& layout);

    // Band-limited resampling of every channel (exposed for tests).
    static juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& samples, double fromRate, double toRate);
};
} // namespace bv::host
