/*
 * Walks the chunks of a WAV or the metadata blocks of a FLAC stream for what they say of channels,
 * rate and speakers, then turns those facts into a channel layout. Reading starts from the first
 * twelve bytes, which pick the walker; other kinds of file yield their kind alone. A walker that
 * meets a short or malformed structure simply returns, so facts already found stand and the rest
 * stay empty. Choosing the layout is a separate step on those facts, and it falls back to discrete
 * channels when speakers and channel count disagree.
 */
#include "bv/host/AudioFileHeader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bv::host
{
namespace
{
// Shared by the reader and flacMaskComment, so the name written is the name looked for.
constexpr const char* flacMaskField = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK";

bool is(const char* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

bool readExactly(juce::InputStream& in, void* into, int bytes, std::int64_t limit)
{
    // The limit is tested before the read, so a refused read takes nothing from the stream.
    return in.getPosition() + bytes <= limit && in.read(into, bytes) == bytes;
}

// The fmt chunk's channel count, rate and speaker mask (the chunks before the data chunk).
void readWav(juce::InputStream& in, std::int64_t limit, AudioFileHeader::Facts& facts)
{
    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE".
    for (std::int64_t position = 12; position + 8 <= limit;)
    {
        unsigned char chunk[8];
        if (!in.setPosition(position) || !readExactly(in, chunk, 8, limit))
            return;
        const auto size = AudioFileHeader::littleEndian(chunk + 4, 4);
        const auto* id = reinterpret_cast<const char*>(chunk);
        if (is(id, "data"))
            return;
        if (is(id, "fmt ") && size >= 16)
        {
            // 40 bytes hold the extensible form; a longer chunk is read in part, and the next
            // setPosition skips its rest.
            unsigned char format[40] = {};
            const auto bytes = static_cast<int>(std::min<std::uint32_t>(size, sizeof format));
            if (!readExactly(in, format, bytes, limit))
                return;
            facts.channels = static_cast<int>(AudioFileHeader::littleEndian(format + 2, 2));
            facts.sampleRate = AudioFileHeader::littleEndian(format + 4, 4);
            constexpr std::uint32_t extensibleTag = 0xfffe;
            // The extension's size is at offset 16 and the mask at 20, so 24 bytes must have been
            // read. A mask of 0 is stored too, which differs from having none.
            if (AudioFileHeader::littleEndian(format, 2) == extensibleTag && bytes >= 24 &&
                AudioFileHeader::littleEndian(format + 16, 2) >= 22)
                facts.channelMask = AudioFileHeader::littleEndian(format + 20, 4);
        }
        // Chunks are padded to an even length: a size of 19 advances 8 + 19 + 1 = 28 bytes. The
        // 64-bit sum keeps a size near 4 GiB from wrapping.
        position += 8 + static_cast<std::int64_t>(size) + (size & 1);
    }
}

// The mask comment among the Vorbis comments of a FLAC file's metadata blocks.
void readFlac(juce::InputStream& in, std::int64_t limit, AudioFileHeader::Facts& facts)
{
    for (std::int64_t position = 4; position + 4 <= limit;)
    {
        unsigned char block[4];
        if (!in.setPosition(position) || !readExactly(in, block, 4, limit))
            return;
        const auto last = (block[0] & 0x80) != 0;
        const auto type = block[0] & 0x7f;
        const auto size = AudioFileHeader::flacBlockLength(block);
        constexpr int vorbisComment = 4;
        if (type == vorbisComment)
        {
            // Checked before allocating, since a 24-bit length can claim almost 16 MiB that a
            // cut-off file does not have.
            if (position + 4 + size > limit)
                return;
            std::vector<unsigned char> body(size);
            if (!readExactly(in, body.data(), static_cast<int>(size), limit))
                return;
            std::size_t at = 0;
            const auto next = [&](std::uint32_t& value)
            {
                if (at + 4 > body.size())
                    return false;
                value = AudioFileHeader::littleEndian(body.data() + at, 4);
                at += 4;
                return true;
            };
            std::uint32_t length = 0, count = 0;
            // The vendor string comes first and is skipped; the comment count follows it.
            if (!next(length) || (at += length) > body.size() || !next(count))
                return;
            for (std::uint32_t comment = 0; comment < count; ++comment)
            {
                // A count larger than the block really holds ends the search here.
                if (!next(length) || at + length > body.size())
                    return;
                const std::string text(reinterpret_cast<const char*>(body.data() + at), length);
                at += length;
                const auto equals = text.find('=');
                if (equals == std::string::npos ||
                    !juce::String(text.substr(0, equals)).equalsIgnoreCase(juce::String(flacMaskField)))
                    continue;
                const auto value = text.substr(equals + 1);
                char* end = nullptr;
                // Base 0 takes both "0x3F" and "63"; the test of the end pointer rejects trailing
                // text.
                const auto mask = std::strtoul(value.c_str(), &end, 0);
                if (!value.empty() && end != nullptr && *end == '\0' && mask <= 0xffffffffUL)
                    facts.channelMask = static_cast<std::uint32_t>(mask);
                // The first comment of this name settles the matter, even when its value does not
                // parse.
                return;
            }
            return;
        }
        if (last)
            return;
        position += 4 + static_cast<std::int64_t>(size);
    }
}
} // namespace

std::uint32_t AudioFileHeader::littleEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    // Starts at the most significant byte, the last one: 0x34 0x12 gives 0x1234.
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

std::uint32_t AudioFileHeader::flacBlockLength(const unsigned char* header)
{
    return (std::uint32_t(header[1]) << 16) | (std::uint32_t(header[2]) << 8) | header[3];
}

AudioFileHeader::Kind AudioFileHeader::kindOf(const char* magic)
{
    if (is(magic, "RIFF") || is(magic, "RF64"))
        return Kind::wav;
    if (is(magic, "FORM"))
        return Kind::aiff;
    if (is(magic, "fLaC"))
        return Kind::flac;
    if (is(magic, "OggS"))
        return Kind::ogg;
    return Kind::other;
}

AudioFileHeader::Facts AudioFileHeader::read(juce::InputStream& in, std::int64_t limit)
{
    Facts facts;
    char magic[12] = {};
    if (!in.setPosition(0) || !readExactly(in, magic, 12, limit))
        return facts;
    facts.kind = kindOf(magic);
    // A RIFF file of another form keeps the kind wav but gains no further facts.
    if (facts.kind == Kind::wav && is(magic + 8, "WAVE"))
        readWav(in, limit, facts);
    else if (facts.kind == Kind::flac)
        readFlac(in, limit, facts);
    return facts;
}

juce::AudioChannelSet AudioFileHeader::speakersOf(std::uint32_t mask, int channels)
{
    juce::AudioChannelSet speakers;
    for (int bit = 0; bit < 32; ++bit)
        if ((mask & (std::uint32_t(1) << bit)) != 0)
        {
            const auto type = static_cast<juce::AudioChannelSet::ChannelType>(bit + 1);
            // A bit past the last WAV speaker makes the whole mask unusable, not just that bit.
            if (type > juce::AudioChannelSet::topRearRight)
                return juce::AudioChannelSet::discreteChannels(channels);
            speakers.addChannel(type);
        }
    // Mask 0x3f names six speakers, so with eight channels the result is eight discrete ones.
    if (speakers.size() != channels)
        return juce::AudioChannelSet::discreteChannels(channels);
    return speakers;
}

juce::AudioChannelSet AudioFileHeader::layoutFor(const Facts& facts, const juce::AudioChannelSet& readerLayout,
                                                 int channels)
{
    // This tests that a mask is present, not that it is non-zero: a mask of 0 reaches speakersOf
    // and gives discrete channels. Mono and stereo ignore the mask.
    if ((facts.kind == Kind::wav || facts.kind == Kind::flac) && facts.channelMask && channels > 2)
        return speakersOf(*facts.channelMask, channels);
    if ((facts.kind == Kind::wav || facts.kind == Kind::flac) && (channels == 7 || channels == 8))
        return juce::AudioChannelSet::discreteChannels(channels);
    if (facts.kind == Kind::aiff && channels > 2)
        return facts.channelMap && facts.channelMap->size() == channels
                   ? *facts.channelMap
                   : juce::AudioChannelSet::discreteChannels(channels);
    if (readerLayout.size() != channels)
        return juce::AudioChannelSet::discreteChannels(channels);
    return readerLayout;
}

std::uint32_t AudioFileHeader::flacDefaultMask(int channels)
{
    // FLAC's channel assignments: mono, stereo, L R C, quad (back pair), 5.0 and 5.1 with a back pair,
    // 6.1 (back centre, side pair), 7.1 (back pair, side pair).
    constexpr std::uint32_t defaults[] = {0x004, 0x003, 0x007, 0x033, 0x037, 0x03f, 0x70f, 0x63f};
    return channels >= 1 && channels <= 8 ? defaults[channels - 1] : 0;
}

std::string AudioFileHeader::flacMaskComment(std::uint32_t mask)
{
    char text[64];
    // Pads to at least four digits, so 0x3f becomes "0x003F"; the longest text, with eight digits,
    // fits the buffer.
    std::snprintf(text, sizeof text, "%s=0x%04X", flacMaskField, static_cast<unsigned int>(mask));
    return text;
}
} // namespace bv::host
