#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace bv::host
{
// Audio files in and out of the tool: any file the framework reads (WAV, AIFF, FLAC, Ogg Vorbis)
// as input, resampled to the render rate when it differs; 32-bit float WAV as output.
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
    };

    // Throws HostError when the file is missing, not an audio file, empty, or too large (more than
    // 64 channels, an hour, or maximumTotalSamples after resampling). With a target rate other than
    // the file's, the audio is resampled.
    static Audio read(const juce::File& file, std::optional<double> targetSampleRate);

    // How a layout's channels go into a WAV file: with a speaker mask, in the mask's order, when
    // every channel has a WAV speaker of its own (rear surrounds are WAV's back pair); otherwise as
    // plain channels in the layout's order (ambisonics, top sides, wide pairs, carriers).
    struct WavLayout
    {
        juce::AudioChannelSet fileChannels;
        // For each channel of the file, the channel of the layout it holds.
        std::vector<int> layoutChannelOf;
        bool hasSpeakerMask = false;
    };

    static WavLayout wavLayoutFor(const juce::AudioChannelSet& layout);
    static WavLayout plainChannels(int channels);

    // Writes a 32-bit float WAV at once (WavFileWriter writes one block by block). The old file is
    // replaced only by a complete new one. Throws HostError when the file cannot be written.
    static void writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                              const WavLayout& layout);

    // Band-limited resampling of every channel (exposed for tests).
    static juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& samples, double fromRate, double toRate);
};
} // namespace bv::host
