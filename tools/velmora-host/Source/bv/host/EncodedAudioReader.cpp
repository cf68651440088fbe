#include "bv/host/EncodedAudioReader.h"

#include <sndfile.h>

#include <memory>
#include <vector>

namespace bv::host
{
namespace
{
struct Closer
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The framework's speaker for a libsndfile channel-map entry; unknown where it has none.
juce::AudioChannelSet::ChannelType speakerOf(int entry)
{
    using Set = juce::AudioChannelSet;
    switch (entry)
    {
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
        return Set::centre;
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return Set::left;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return Set::right;
    case SF_CHANNEL_MAP_LFE:
        return Set::LFE;
    case SF_CHANNEL_MAP_REAR_LEFT:
        return Set::leftSurround;
    case SF_CHANNEL_MAP_REAR_RIGHT:
        return Set::rightSurround;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return Set::leftCentre;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return Set::rightCentre;
    case SF_CHANNEL_MAP_REAR_CENTER:
        return Set::centreSurround;
    case SF_CHANNEL_MAP_SIDE_LEFT:
        return Set::leftSurroundSide;
    case SF_CHANNEL_MAP_SIDE_RIGHT:
        return Set::rightSurroundSide;
    case SF_CHANNEL_MAP_TOP_CENTER:
        return Set::topMiddle;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        return Set::topFrontLeft;
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
        return Set::topFrontCentre;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        return Set::topFrontRight;
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return Set::topRearLeft;
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
        return Set::topRearCentre;
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return Set::topRearRight;
    default:
        return Set::unknown;
    }
}

// The speakers of the file's channel map; none when it has none, or one that names a speaker twice
// or not at all, or one out of the order a channel set keeps.
std::optional<juce::AudioChannelSet> channelMapOf(SNDFILE* file, int channels)
{
    std::vector<int> map(static_cast<std::size_t>(channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) != SF_TRUE)
        return std::nullopt;
    juce::AudioChannelSet speakers;
    for (const auto entry : map)
    {
        const auto speaker = speakerOf(entry);
        if (speaker == juce::AudioChannelSet::unknown || speakers.getChannelIndexForType(speaker) >= 0)
            return std::nullopt;
        speakers.addChannel(speaker);
    }
    // The set keeps its channels in its own order: only a map in that order is taken as it is.
    for (int channel = 0; channel < channels; ++channel)
        if (speakers.getTypeOfChannel(channel) != speakerOf(map[static_cast<std::size_t>(channel)]))
            return std::nullopt;
    return speakers;
}

// The map's speakers; else mono, stereo or discrete channels.
juce::AudioChannelSet layoutOf(SNDFILE* file, int channels)
{
    if (const auto speakers = channelMapOf(file, channels))
        return *speakers;
    if (channels == 1)
        return juce::AudioChannelSet::mono();
    if (channels == 2)
        return juce::AudioChannelSet::stereo();
    return juce::AudioChannelSet::discreteChannels(channels);
}
} // namespace

std::optional<juce::AudioChannelSet> EncodedAudioReader::channelMap(const juce::File& file, int channels)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, Closer> sound(sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info));
    if (sound == nullptr || info.channels != channels)
        return std::nullopt;
    return channelMapOf(sound.get(), channels);
}

std::optional<EncodedAudioReader::Audio> EncodedAudioReader::read(const juce::File& file, int maximumChannels,
                                                                  std::int64_t maximumSamples, std::string& reason)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, Closer> sound(sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info));
    if (sound == nullptr)
    {
        reason = sf_strerror(nullptr);
        return std::nullopt;
    }
    if (info.channels < 1 || info.samplerate <= 0)
    {
        reason = "it has no usable sample rate or channels";
        return std::nullopt;
    }
    if (info.channels > maximumChannels)
    {
        reason = "it has " + std::to_string(info.channels) + " channels; this host takes at most " +
                 std::to_string(maximumChannels);
        return std::nullopt;
    }
    if (info.frames < 1)
    {
        reason = "it holds no audio";
        return std::nullopt;
    }
    if (info.frames * info.channels > maximumSamples)
    {
        reason = "it is too large for this host (it holds more than " + std::to_string(maximumSamples) +
                 " samples in all its channels)";
        return std::nullopt;
    }
    // Full scale is 1.0 whatever the encoding; float data is taken as it stands.
    sf_command(sound.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const auto frames = sf_readf_float(sound.get(), interleaved.data(), info.frames);
    if (frames < 1)
    {
        reason = std::string("its audio cannot be read: ") + sf_strerror(sound.get());
        return std::nullopt;
    }
    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.layout = layoutOf(sound.get(), info.channels);
    audio.samples.setSize(info.channels, static_cast<int>(frames));
    for (int channel = 0; channel < info.channels; ++channel)
    {
        auto* samples = audio.samples.getWritePointer(channel);
        for (sf_count_t frame = 0; frame < frames; ++frame)
            samples[frame] = interleaved[static_cast<std::size_t>(frame * info.channels + channel)];
    }
    return audio;
}
} // namespace bv::host
