#include "bv/host/EncodedAudioReader.h"

#include <sndfile.h>

#include <algorithm>
#include <limits>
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

// What a failure to open says to the user: libsndfile's own words are for its developers.
std::string openFailure(int error)
{
    switch (error)
    {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "its format or encoding is not one this host reads";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "its encoding is not one this host reads";
    default:
        return "its header is damaged, or the file is cut short before its first sample";
    }
}

// A juce::InputStream read through libsndfile's virtual I/O: a stream of unknown length gives the
// largest length there is, so that the decoder reads on to the stream's end.
struct StreamIo
{
    static sf_count_t length(void* user)
    {
        const auto total = static_cast<juce::InputStream*>(user)->getTotalLength();
        return total >= 0 ? total : std::numeric_limits<sf_count_t>::max() / 2;
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        auto& in = *static_cast<juce::InputStream*>(user);
        auto target = offset;
        if (whence == SEEK_CUR)
            target += in.getPosition();
        else if (whence == SEEK_END)
        {
            if (in.getTotalLength() < 0)
                return -1;
            target += in.getTotalLength();
        }
        return in.setPosition(target) ? in.getPosition() : -1;
    }
    static sf_count_t read(void* destination, sf_count_t bytes, void* user)
    {
        auto& in = *static_cast<juce::InputStream*>(user);
        sf_count_t done = 0;
        while (done < bytes)
        {
            const auto got = in.read(static_cast<char*>(destination) + done,
                                     static_cast<int>(std::min<sf_count_t>(bytes - done, 1 << 20)));
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }
    static sf_count_t tell(void* user) { return static_cast<juce::InputStream*>(user)->getPosition(); }
};

// The audio of an open file, no more than `frames` of it when given.
std::optional<EncodedAudioReader::Audio> readOpen(SNDFILE* sound, const SF_INFO& info, std::optional<std::int64_t> frames,
                                                  std::int64_t maximumSamples, std::string& reason)
{
    const auto tooLarge = [&]
    {
        reason = "it is too large for this host (it holds more than " + std::to_string(maximumSamples) +
                 " samples in all its channels)";
        return std::nullopt;
    };
    // A count of none, or the largest there is, is a header that does not know its length.
    const auto known = info.frames > 0 && info.frames < std::numeric_limits<sf_count_t>::max() / 2;
    if (known && !frames && info.frames > maximumSamples / info.channels)
        return tooLarge();
    // Full scale is 1.0 whatever the encoding; float data is taken as it stands.
    sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // One frame past the limit shows that the file passes it.
    auto wanted = maximumSamples / info.channels + 1;
    if (known)
        wanted = std::min<std::int64_t>(wanted, info.frames);
    if (frames)
        wanted = std::min(wanted, *frames);
    std::vector<float> interleaved;
    std::int64_t got = 0;
    while (got < wanted)
    {
        const auto count = std::min<std::int64_t>(wanted - got, 1 << 16);
        interleaved.resize(static_cast<std::size_t>((got + count) * info.channels));
        const auto read = sf_readf_float(sound, interleaved.data() + got * info.channels, count);
        if (read <= 0)
            break;
        got += read;
    }
    if (got > maximumSamples / info.channels)
        return tooLarge();
    if (got < 1)
    {
        reason = known ? "it is cut short before its first sample" : "it holds no audio";
        return std::nullopt;
    }
    EncodedAudioReader::Audio audio;
    audio.sampleRate = info.samplerate;
    audio.layout = layoutOf(sound, info.channels);
    if (known)
        audio.promisedFrames = info.frames;
    audio.samples.setSize(info.channels, static_cast<int>(got));
    for (int channel = 0; channel < info.channels; ++channel)
    {
        auto* samples = audio.samples.getWritePointer(channel);
        for (std::int64_t frame = 0; frame < got; ++frame)
            samples[frame] = interleaved[static_cast<std::size_t>(frame * info.channels + channel)];
    }
    return audio;
}

// Refuses (with the reason) an opened file this host cannot take.
bool usable(const SF_INFO& info, int maximumChannels, std::string& reason)
{
    if (info.channels < 1 || info.samplerate <= 0)
    {
        reason = "it has no usable sample rate or channels";
        return false;
    }
    if (info.channels > maximumChannels)
    {
        reason = "it has " + std::to_string(info.channels) + " channels; this host takes at most " +
                 std::to_string(maximumChannels);
        return false;
    }
    return true;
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


struct EncodedAudioReader::Open
{
    std::unique_ptr<SNDFILE, Closer> sound;
    SF_INFO info{};
    bool read = false;
};

EncodedAudioReader::EncodedAudioReader(std::unique_ptr<Open> file) : opened(std::move(file)) {}
EncodedAudioReader::~EncodedAudioReader() = default;

std::optional<EncodedAudioReader::Audio> EncodedAudioReader::read(const juce::File& file, int maximumChannels,
                                                                  std::int64_t maximumSamples, std::string& reason)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, Closer> sound(sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info));
    if (sound == nullptr)
    {
        reason = openFailure(sf_error(nullptr));
        return std::nullopt;
    }
    if (!usable(info, maximumChannels, reason))
        return std::nullopt;
    return readOpen(sound.get(), info, std::nullopt, maximumSamples, reason);
}

std::unique_ptr<EncodedAudioReader> EncodedAudioReader::open(juce::InputStream& in, int maximumChannels,
                                                             std::string& reason)
{
    // libsndfile keeps its own copy of the calls.
    SF_VIRTUAL_IO io{&StreamIo::length, &StreamIo::seek, &StreamIo::read, nullptr, &StreamIo::tell};
    auto file = std::make_unique<Open>();
    file->sound.reset(sf_open_virtual(&io, SFM_READ, &file->info, &in));
    if (file->sound == nullptr)
    {
        reason = openFailure(sf_error(nullptr));
        return nullptr;
    }
    if (!usable(file->info, maximumChannels, reason))
        return nullptr;
    return std::unique_ptr<EncodedAudioReader>(new EncodedAudioReader(std::move(file)));
}

double EncodedAudioReader::sampleRate() const
{
    return opened->info.samplerate;
}

int EncodedAudioReader::channels() const
{
    return opened->info.channels;
}

std::optional<EncodedAudioReader::Audio> EncodedAudioReader::read(std::optional<std::int64_t> frames,
                                                                  std::int64_t maximumSamples, std::string& reason)
{
    if (opened->read)
    {
        reason = "it is read once";
        return std::nullopt;
    }
    opened->read = true;
    return readOpen(opened->sound.get(), opened->info, frames, maximumSamples, reason);
}
} // namespace bv::host
