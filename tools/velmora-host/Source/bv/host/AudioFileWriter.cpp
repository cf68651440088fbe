#include "bv/host/AudioFileWriter.h"

#include "bv/host/AudioFileHeader.h"
#include "bv/host/HostError.h"

#include <cctype>
#include <cstring>
#include <string>

namespace bv::host
{
namespace
{
constexpr int floatBits = 32;
// The integer containers: what the framework's AIFF and FLAC writers hold at most.
constexpr int integerBits = 24;

// The WAV speaker mask of the file's channels: bit (type - 1) for each of the framework's WAV
// speakers (left .. topRearRight are WAV's mask bits in order); 0 for plain channels, and for mono and
// stereo, whose plain float header says as much.
std::uint32_t speakerMask(const AudioFiles::WavLayout& layout)
{
    if (!AudioFileWriter::writesSpeakerMask(layout))
        return 0;
    std::uint32_t mask = 0;
    for (const auto type : layout.fileChannels.getChannelTypes())
        mask |= std::uint32_t(1) << (static_cast<int>(type) - 1);
    return mask;
}

// The speaker mask a FLAC file of the layout names in its comments: none where the layout is FLAC's
// default for its channel count (mono and stereo, plain ones included); 0 for plain channels.
std::optional<std::uint32_t> flacMask(const AudioFiles::WavLayout& layout)
{
    const auto count = layout.fileChannels.size();
    std::uint32_t mask = 0;
    if (layout.hasSpeakerMask)
        for (const auto type : layout.fileChannels.getChannelTypes())
            mask |= std::uint32_t(1) << (static_cast<int>(type) - 1);
    else if (count <= 2)
        return std::nullopt;
    if (mask == AudioFileHeader::flacDefaultMask(count))
        return std::nullopt;
    return mask;
}

// The framework's FLAC writer into a stream, with one comment added to the Vorbis comment block that
// the encoder writes after STREAMINFO: the block is held until it is whole, written with the comment,
// and every later position lies that much further on (the writer seeks back into STREAMINFO alone).
class FlacCommentStream : public juce::OutputStream
{
public:
    FlacCommentStream(std::unique_ptr<juce::OutputStream> target, std::string text)
        : inner(std::move(target)), comment(std::move(text))
    {
    }

    ~FlacCommentStream() override
    {
        release();
        inner->flush();
    }

    void flush() override
    {
        if (done)
            inner->flush();
    }

    bool setPosition(juce::int64 newPosition) override
    {
        release();
        if (!inner->setPosition(newPosition < static_cast<juce::int64>(commentStart) ? newPosition
                                                                                     : newPosition + shift))
            return false;
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write(const void* data, size_t bytes) override
    {
        position += static_cast<juce::int64>(bytes);
        if (done)
            return inner->write(data, bytes);
        const auto* next = static_cast<const char*>(data);
        head.insert(head.end(), next, next + bytes);
        return rewrite();
    }

private:
    // "fLaC" and the STREAMINFO block.
    static constexpr std::size_t commentStart = 4 + 4 + 34;
    std::unique_ptr<juce::OutputStream> inner;
    std::string comment;
    std::vector<char> head;
    bool done = false;
    juce::int64 position = 0;
    juce::int64 shift = 0;

    static std::uint32_t little(const char* at)
    {
        return AudioFileHeader::littleEndian(reinterpret_cast<const unsigned char*>(at), 4);
    }

    static void putLittle(std::vector<char>& into, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            into.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }

    // Writes what is held as it is: a stream that is not the one expected keeps its bytes.
    bool release()
    {
        if (done)
            return true;
        done = true;
        return head.empty() || inner->write(head.data(), head.size());
    }

    bool rewrite()
    {
        if (head.size() < commentStart + 4)
            return true;
        const auto* block = head.data() + commentStart;
        const auto size = AudioFileHeader::flacBlockLength(reinterpret_cast<const unsigned char*>(block));
        constexpr int vorbisComment = 4;
        const auto streamInfoIsLast = (static_cast<unsigned char>(head[4]) & 0x80) != 0;
        if (std::memcmp(head.data(), "fLaC", 4) != 0 || streamInfoIsLast ||
            (static_cast<unsigned char>(block[0]) & 0x7f) != vorbisComment)
            return release();
        const auto end = commentStart + 4 + size;
        if (head.size() < end)
            return true;
        const auto* body = block + 4;
        const auto vendor = little(body);
        if (8 + static_cast<std::size_t>(vendor) > size)
            return release();
        std::vector<char> rewritten(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(commentStart));
        std::vector<char> comments(body, body + 4 + vendor);
        putLittle(comments, little(body + 4 + vendor) + 1);
        comments.insert(comments.end(), body + 8 + vendor, body + size);
        putLittle(comments, static_cast<std::uint32_t>(comment.size()));
        comments.insert(comments.end(), comment.begin(), comment.end());
        rewritten.push_back(block[0]);
        rewritten.push_back(static_cast<char>((comments.size() >> 16) & 0xff));
        rewritten.push_back(static_cast<char>((comments.size() >> 8) & 0xff));
        rewritten.push_back(static_cast<char>(comments.size() & 0xff));
        rewritten.insert(rewritten.end(), comments.begin(), comments.end());
        rewritten.insert(rewritten.end(), head.begin() + static_cast<std::ptrdiff_t>(end), head.end());
        shift = static_cast<juce::int64>(comments.size()) - size;
        head = std::move(rewritten);
        return release();
    }
};

// From the name's bytes as the file system has them: a name need not be UTF-8 (a Latin-1 "caf\xe9"),
// and the framework's reading of one that is not runs its dot into the byte before it.
juce::String lowerExtension(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const auto slash = path.rfind('/');
    const auto name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot);
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return juce::String(extension);
}
} // namespace

// A 32-bit float WAV written in one pass: its header is written first from the length announced,
// so the stream need not seek. WAVE_FORMAT_EXTENSIBLE (a 40-byte fmt chunk, cbSize 22) with the
// speaker mask for a layout of more than two speakers, WAVE_FORMAT_IEEE_FLOAT (18 bytes, cbSize 0)
// for mono, stereo and plain channels (a mask of none is one readers object to);
// a fact chunk either way, as the format wants for data that is not PCM; RF64 (with its ds64
// chunk) when the data outgrows 4 GiB.
class AudioFileWriter::FloatWav
{
public:
    FloatWav(std::unique_ptr<juce::OutputStream> stream, double sampleRate, const AudioFiles::WavLayout& layout,
             std::int64_t frames)
        : out(std::move(stream)), channelCount(layout.fileChannels.size())
    {
        constexpr std::uint32_t unknownSize = 0xffffffff;
        const auto mask = speakerMask(layout);
        const auto bytesPerFrame = static_cast<std::uint64_t>(channelCount) * (floatBits / 8);
        const auto dataBytes = bytesPerFrame * static_cast<std::uint64_t>(frames);
        // The extension of WAVE_FORMAT_EXTENSIBLE: valid bits, mask, sub-format.
        const std::uint16_t extensionBytes = mask != 0 ? 22 : 0;
        const std::uint64_t formatChunk = 8 + 18 + extensionBytes;
        constexpr std::uint64_t factChunk = 8 + 4;
        constexpr std::uint64_t dataSizeChunk = 8 + 28;
        const auto riffBytes = 4 + formatChunk + factChunk + 8 + dataBytes;
        const auto large = riffBytes + dataSizeChunk > unknownSize;
        rf64 = large;

        bool ok = out->write(large ? "RF64" : "RIFF", 4) &&
                  out->writeInt(static_cast<int>(large ? unknownSize : static_cast<std::uint32_t>(riffBytes))) &&
                  out->write("WAVE", 4);
        if (large)
            ok = ok && out->write("ds64", 4) && out->writeInt(28) &&
                 out->writeInt64(static_cast<juce::int64>(riffBytes + dataSizeChunk)) &&
                 out->writeInt64(static_cast<juce::int64>(dataBytes)) && out->writeInt64(frames) && out->writeInt(0);
        const auto rate = static_cast<std::uint32_t>(juce::roundToInt(sampleRate));
        constexpr short extensibleTag = static_cast<short>(0xfffe);
        constexpr short floatTag = 3;
        ok = ok && out->write("fmt ", 4) && out->writeInt(static_cast<int>(formatChunk - 8)) &&
             out->writeShort(mask != 0 ? extensibleTag : floatTag) &&
             out->writeShort(static_cast<short>(channelCount)) && out->writeInt(static_cast<int>(rate)) &&
             out->writeInt(static_cast<int>(rate * bytesPerFrame)) &&
             out->writeShort(static_cast<short>(bytesPerFrame)) && out->writeShort(floatBits) &&
             out->writeShort(static_cast<short>(extensionBytes));
        if (mask != 0)
        {
            // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT.
            static constexpr unsigned char floatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                                 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
            ok = ok && out->writeShort(floatBits) && out->writeInt(static_cast<int>(mask)) &&
                 out->write(floatSubFormat, sizeof floatSubFormat);
        }
        ok = ok && out->write("fact", 4) && out->writeInt(4) &&
             out->writeInt(static_cast<int>(large ? unknownSize : static_cast<std::uint32_t>(frames)));
        ok = ok && out->write("data", 4) &&
             out->writeInt(static_cast<int>(large ? unknownSize : static_cast<std::uint32_t>(dataBytes)));
        failed = !ok;
    }

    bool write(const float* const* channels, int count)
    {
        interleaved.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(channelCount));
        auto* next = interleaved.data();
        for (int sample = 0; sample < count; ++sample)
            for (int channel = 0; channel < channelCount; ++channel)
            {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &channels[channel][sample], sizeof bits);
                *next++ = juce::ByteOrder::swapIfBigEndian(bits);
            }
        failed = failed || !out->write(interleaved.data(), interleaved.size() * sizeof(std::uint32_t));
        return !failed;
    }

    bool finish()
    {
        out->flush();
        out.reset();
        return !failed;
    }

    // Whether the header is RF64 (the data outgrows 4 GiB).
    bool rf64 = false;

private:
    std::unique_ptr<juce::OutputStream> out;
    int channelCount;
    std::vector<std::uint32_t> interleaved;
    bool failed = false;
};

std::optional<AudioFileWriter::Container> AudioFileWriter::containerFor(const juce::File& file)
{
    const auto extension = lowerExtension(file);
    if (extension.isEmpty() || extension == ".wav" || extension == ".wave")
        return Container::wav;
    if (extension == ".aif" || extension == ".aiff")
        return Container::aiff;
    if (extension == ".flac")
        return Container::flac;
    return std::nullopt;
}

std::string AudioFileWriter::containerChoices()
{
    return "a .wav, .aiff or .flac name (WAV for a name without an extension)";
}

std::string AudioFileWriter::describe(Container container)
{
    switch (container)
    {
    case Container::aiff:
        return std::to_string(integerBits) + "-bit AIFF";
    case Container::flac:
        return std::to_string(integerBits) + "-bit FLAC";
    case Container::wav:
        break;
    }
    return std::to_string(floatBits) + "-bit float WAV";
}

std::string AudioFileWriter::rf64Description()
{
    return std::to_string(floatBits) + "-bit float RF64 (WAV beyond 4 GiB)";
}

bool AudioFileWriter::writesSpeakerMask(const AudioFiles::WavLayout& layout)
{
    return layout.hasSpeakerMask && layout.fileChannels.size() > 2;
}

bool AudioFileWriter::keepsOvers(Container container)
{
    return container == Container::wav;
}

AudioFileWriter::AudioFileWriter(const juce::File& target, double sampleRate, AudioFiles::WavLayout wavLayout,
                                 std::int64_t frames)
    : file(target), layout(std::move(wavLayout)), totalFrames(frames), channels(layout.layoutChannelOf.size())
{
    const auto chosen = containerFor(file);
    if (!chosen)
        throw HostError::usage("cannot write " + HostError::quoted(file) + ": give " + containerChoices());
    container = *chosen;
    if (static_cast<int>(layout.layoutChannelOf.size()) != layout.fileChannels.size() || channels.empty())
        throw HostError::failure("cannot write " + HostError::quoted(file) +
                                 ": the channel layout does not fit the audio");

    // What libFLAC encodes at most.
    constexpr std::size_t flacChannels = 8;
    if (container == Container::flac && channels.size() > flacChannels)
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": FLAC holds at most " +
                                 std::to_string(flacChannels) + " channels, this render has " +
                                 std::to_string(channels.size()) + " (a .wav holds them)");

    // The framework's writers go back to their header when they finish; the WAV needs no seeking.
    output = std::make_unique<OutputFile>(file, container != Container::wav);
    auto stream = output->takeStream();
    if (container == Container::wav)
    {
        wav = std::make_unique<FloatWav>(std::move(stream), sampleRate, layout, totalFrames);
        rf64 = wav->rf64;
        return;
    }
    std::unique_ptr<juce::AudioFormat> format;
    if (container == Container::aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
    {
        format = std::make_unique<juce::FlacAudioFormat>();
        if (const auto mask = flacMask(layout))
            stream = std::make_unique<FlacCommentStream>(std::move(stream), AudioFileHeader::flacMaskComment(*mask));
    }
    framework.reset(format->createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(channels.size()),
                                            integerBits, {}, 0));
    if (framework == nullptr)
        throw HostError::failure("cannot write " + HostError::quoted(file) + " as " + describe(container) +
                                 " at this rate and channel count");
    stream.release(); // the writer owns it now
}

AudioFileWriter::~AudioFileWriter() = default;

void AudioFileWriter::write(const juce::AudioBuffer<float>& block, int start, int count)
{
    if (count <= 0 || (wav == nullptr && framework == nullptr))
        return;
    for (std::size_t channel = 0; channel < channels.size(); ++channel)
        channels[channel] = block.getReadPointer(layout.layoutChannelOf[channel], start);
    const auto written =
        wav != nullptr ? wav->write(channels.data(), count)
                       : framework->writeFromFloatArrays(channels.data(), static_cast<int>(channels.size()), count);
    failed = failed || !written;
    framesWritten += count;
}

void AudioFileWriter::finish()
{
    if (wav != nullptr)
    {
        failed = !wav->finish() || failed;
        wav.reset();
    }
    // The framework's writers complete their header when they go; what they write then is checked
    // by the output's stream.
    framework.reset();
    if (failed)
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": " +
                                 output->writeError().value_or("the writer failed"));
    if (framesWritten != totalFrames)
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": " + std::to_string(framesWritten) +
                                 " frames came of the " + std::to_string(totalFrames) + " announced");
    output->commit();
}
} // namespace bv::host
