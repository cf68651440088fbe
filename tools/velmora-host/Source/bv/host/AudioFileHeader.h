#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <string>

namespace bv::host
{
// What the header of an audio file says of its channels and rate, read by the host itself where the
// framework's readers guess or wrap: a WAV's fmt chunk (its 16-bit channel count, its rate, the
// speaker mask of WAVE_FORMAT_EXTENSIBLE) and a FLAC file's WAVEFORMATEXTENSIBLE_CHANNEL_MASK
// comment. FLAC files are written with that comment wherever their layout is not FLAC's default for
// their channel count.
//
// Stateless; any thread.
class AudioFileHeader
{
public:
    enum class Kind
    {
        wav,
        aiff,
        flac,
        ogg,
        other
    };

    struct Facts
    {
        Kind kind = Kind::other;
        // From a WAV's fmt chunk.
        std::optional<int> channels;
        std::optional<std::uint32_t> sampleRate;
        // The speaker mask a WAV's extensible header or a FLAC comment gives, if any.
        std::optional<std::uint32_t> channelMask;
        // The speakers an AIFF's channel map names (as libsndfile reads it), if any.
        std::optional<juce::AudioChannelSet> channelMap;
    };

    // Reads from the stream's start; leaves the stream at an unspecified position. Reads no further
    // than `limit` bytes.
    static Facts read(juce::InputStream& in, std::int64_t limit);

    // The kind of file its first four bytes show.
    static Kind kindOf(const char* magic);

    // The speakers of a mask (bit N the framework's WAV channel type N + 1), when it names as many as
    // `channels`; discrete channels otherwise, and for a mask of none.
    static juce::AudioChannelSet speakersOf(std::uint32_t mask, int channels);

    // The layout a reader's channels take: the mask's speakers where the header has one; discrete
    // channels for 7 and 8 channels without one (the framework would guess SDDS or 7.1 with its sides
    // first, neither of which is how this host writes them); an AIFF's channel map where it has one,
    // else discrete channels beyond two (the framework's reader guesses a layout by the count alone);
    // else what the reader gives.
    static juce::AudioChannelSet layoutFor(const Facts& facts, const juce::AudioChannelSet& readerLayout, int channels);

    // FLAC's default assignment of a count of channels, as a WAV mask (0 above 8).
    static std::uint32_t flacDefaultMask(int channels);

    // The Vorbis comment that names a FLAC file's speakers.
    static std::string flacMaskComment(std::uint32_t mask);

    // An unsigned little-endian number of `count` bytes (at most 4), as WAV headers and FLAC's Vorbis
    // comments store them.
    static std::uint32_t littleEndian(const unsigned char* bytes, int count);
    // The length of a FLAC metadata block's body from its 4-byte header (a big-endian 24-bit number
    // after the type byte).
    static std::uint32_t flacBlockLength(const unsigned char* header);
};
} // namespace bv::host
