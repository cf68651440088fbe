#include "bv/host/StreamedInput.h"

#include "bv/host/EncodedAudioReader.h"
#include "bv/host/HostError.h"
#include "bv/host/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

namespace bv::host
{
namespace
{
// What the header of a stream may take before its frames: a reader that looks further (the WAV
// reader seeks past the data chunk for the chunks behind it) finds the stream exhausted there.
constexpr std::int64_t headerBytes = std::int64_t(1) << 20;
// A stream kept whole for libsndfile holds no more than the largest input in 64-bit samples.
constexpr std::int64_t keptBytes = AudioFiles::maximumTotalSamples * 8 + headerBytes;
constexpr std::size_t readBytes = std::size_t(1) << 16;
} // namespace

// A descriptor read as a juce::InputStream: the bytes read are held, so that a reader may seek back
// within them, until the frames begin (forgetting: from then on only what lies ahead is held); a seek
// forward reads on when a read or isExhausted asks; nothing at or past the limit is read.
class StreamedInput::Stream : public juce::InputStream
{
public:
    Stream(int openDescriptor, bool ownsDescriptor) : descriptor(openDescriptor), owned(ownsDescriptor) {}
    ~Stream() override
    {
        if (owned)
            ::close(descriptor);
    }

    juce::int64 getTotalLength() override { return ended ? heldEnd() : -1; }
    bool isExhausted() override
    {
        if (position >= limit)
            return true;
        fill(position + 1);
        return position >= heldEnd();
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        if (newPosition < heldStart)
            return false;
        position = newPosition;
        return true;
    }

    int read(void* destination, int bytes) override
    {
        if (bytes <= 0 || position < heldStart)
            return 0;
        const auto end = std::min<std::int64_t>(position + bytes, limit);
        fill(end);
        const auto available = std::min(end, heldEnd()) - position;
        if (available <= 0)
            return 0;
        std::memcpy(destination, held.data() + (position - heldStart), static_cast<std::size_t>(available));
        position += available;
        if (forgetting && position - heldStart >= static_cast<std::int64_t>(readBytes))
        {
            held.erase(held.begin(), held.begin() + (position - heldStart));
            heldStart = position;
        }
        return static_cast<int>(available);
    }

    void setLimit(std::int64_t bytes) { limit = bytes; }
    // From now on the bytes behind the reading position go.
    void forgetBehind() { forgetting = true; }
    bool hasEnded() const { return ended; }
    const std::string& error() const { return failure; }

    // Everything from the stream's start, then the rest of the stream, into a descriptor; false on a
    // failed write or read, or past `most` bytes.
    bool copyAllInto(int target, std::int64_t most)
    {
        if (heldStart != 0)
            return false;
        for (;;)
        {
            fill(heldEnd() + static_cast<std::int64_t>(readBytes));
            for (std::size_t at = 0; at < held.size();)
            {
                const auto written = ::write(target, held.data() + at, held.size() - at);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                {
                    failure = std::strerror(errno);
                    return false;
                }
                at += static_cast<std::size_t>(written);
            }
            // What is held goes once written.
            heldStart = heldEnd();
            held.clear();
            if (ended)
                return failure.empty();
            if (heldStart >= most)
                return false;
        }
    }

private:
    int descriptor;
    bool owned;
    std::vector<char> held;
    std::int64_t heldStart = 0;
    std::int64_t position = 0;
    std::int64_t limit = headerBytes;
    bool ended = false;
    bool forgetting = false;
    std::string failure;

    std::int64_t heldEnd() const { return heldStart + static_cast<std::int64_t>(held.size()); }

    void fill(std::int64_t end)
    {
        while (!ended && heldEnd() < end)
        {
            const auto before = held.size();
            const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(end - heldEnd(), 1, readBytes));
            held.resize(before + want);
            const auto got = ::read(descriptor, held.data() + before, want);
            if (got < 0 && errno == EINTR)
            {
                held.resize(before);
                continue;
            }
            held.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got < 0)
                failure = std::strerror(errno);
            if (got <= 0)
                ended = true;
        }
    }
};

struct StreamedInput::Parsed
{
    std::string what;
    AudioFileHeader::Facts facts;
    // The framework's reader owns the stream once it is made.
    Stream* stream = nullptr;
    std::unique_ptr<Stream> ownedStream;
    std::unique_ptr<juce::AudioFormatReader> reader;
    // A FLAC stream, decoded by libsndfile from the stream (which outlives it).
    std::unique_ptr<EncodedAudioReader> flac;
    std::optional<std::int64_t> dataStart;
    juce::AudioChannelSet layout;
    // A stream of another kind, read whole as a file.
    std::optional<AudioFiles::Audio> whole;
    bool read = false;
};

StreamedInput::StreamedInput(int descriptor, bool owned, std::string what) : parsed(std::make_unique<Parsed>())
{
    auto& p = *parsed;
    p.what = std::move(what);
    p.ownedStream = std::make_unique<Stream>(descriptor, owned);
    p.stream = p.ownedStream.get();
    p.facts = AudioFileHeader::read(*p.stream, headerBytes);
    const auto& facts = p.facts;
    if (!p.stream->error().empty())
        throw HostError::failure("cannot read " + p.what + ": " + p.stream->error());
    AudioFiles::checkHeader(p.what, facts);

    if (facts.kind == AudioFileHeader::Kind::flac)
    {
        // As a FLAC file is read (AudioFiles::read): the decoder says where the stream's audio ends.
        std::string reason;
        if (p.stream->setPosition(0))
            p.flac = EncodedAudioReader::open(*p.stream, AudioFiles::maximumChannels, reason);
        if (p.flac == nullptr)
            throw HostError::failure(p.what + " is not an audio file this host reads (WAV, RF64, AIFF, AIFC, FLAC, "
                                              "Ogg Vorbis): " +
                                     (p.stream->error().empty() ? reason : p.stream->error()));
        p.layout = AudioFileHeader::layoutFor(facts, juce::AudioChannelSet::canonicalChannelSet(p.flac->channels()),
                                              p.flac->channels());
        p.stream->setLimit(std::numeric_limits<std::int64_t>::max());
        p.stream->forgetBehind();
        return;
    }
    std::unique_ptr<juce::AudioFormat> format;
    if (facts.kind == AudioFileHeader::Kind::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else if (facts.kind == AudioFileHeader::Kind::aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    if (format != nullptr && p.stream->setPosition(0))
    {
        p.reader.reset(format->createReaderFor(p.stream, false));
        // Samples of a width that is not whole bytes (12 bits), which the framework's readers do not
        // step by, are read by libsndfile, as from a file; the stream stays this one's.
        if (p.reader != nullptr && p.reader->bitsPerSample % 8 != 0)
        {
            p.reader->input = nullptr;
            p.reader.reset();
        }
        if (p.reader != nullptr)
            p.ownedStream.release();
    }
    if (p.reader == nullptr)
    {
        // Read whole through a file: an unnamed temporary file, opened by its descriptor's name.
        OutputFile::Scratch kept(juce::File::getSpecialLocation(juce::File::tempDirectory));
        if (!p.stream->setPosition(0) || !p.stream->copyAllInto(kept.descriptor(), keptBytes))
            throw HostError::failure(
                "cannot keep " + p.what + " in a temporary file: " +
                (p.stream->error().empty() ? "it is larger than any input this host takes" : p.stream->error()));
        try
        {
            p.whole = AudioFiles::read(kept.path(), std::nullopt);
        }
        catch (const HostError& error)
        {
            // Named as the user named it, not by the temporary's name.
            auto message = juce::String(error.what())
                               .replace(juce::String(HostError::quoted(kept.path())), juce::String(p.what))
                               .toStdString();
            throw HostError(error.getKind(), message);
        }
        p.layout = p.whole->layout;
        return;
    }
    AudioFiles::checkReader(p.what, *p.reader);
    if (p.stream->setPosition(0))
        p.dataStart = AudioFiles::sampleDataStart(*p.stream, headerBytes);
    p.layout = AudioFileHeader::layoutFor(facts, p.reader->getChannelLayout(), static_cast<int>(p.reader->numChannels));
    p.stream->setLimit(std::numeric_limits<std::int64_t>::max());
    p.stream->forgetBehind();
}

StreamedInput::~StreamedInput() = default;

double StreamedInput::fileSampleRate() const
{
    if (parsed->flac != nullptr)
        return parsed->flac->sampleRate();
    return parsed->whole ? parsed->whole->fileSampleRate : parsed->reader->sampleRate;
}

const juce::AudioChannelSet& StreamedInput::layout() const
{
    return parsed->layout;
}

std::int64_t StreamedInput::framesFor(std::int64_t renderFrames, double renderRate, double fileRate)
{
    // The resampler reaches 32 zero crossings past a sample, at the lower of the two rates.
    const auto reach = 64.0 * std::max(1.0, fileRate / renderRate);
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(renderFrames) * fileRate / renderRate + reach));
}

AudioFiles::Audio StreamedInput::read(std::optional<std::int64_t> frames, std::optional<double> targetSampleRate)
{
    auto& p = *parsed;
    if (p.read)
        throw HostError::failure(p.what + " is read once");
    p.read = true;
    AudioFiles::Audio audio;
    if (p.whole)
    {
        audio = std::move(*p.whole);
        if (frames && *frames < audio.samples.getNumSamples())
            audio.samples.setSize(audio.samples.getNumChannels(), static_cast<int>(*frames), true);
    }
    else if (p.flac != nullptr)
    {
        const auto growth = targetSampleRate ? std::max(1.0, *targetSampleRate / p.flac->sampleRate()) : 1.0;
        // One frame past the hour shows that the stream passes it.
        auto wanted = static_cast<std::int64_t>(AudioFiles::maximumSeconds * p.flac->sampleRate()) + 1;
        if (frames)
            wanted = std::min(wanted, *frames);
        std::string reason;
        auto decoded = p.flac->read(
            wanted, static_cast<std::int64_t>(static_cast<double>(AudioFiles::maximumTotalSamples) / growth), reason);
        if (!p.stream->error().empty())
            throw HostError::failure("cannot read " + p.what + ": " + p.stream->error());
        if (!decoded)
            // "it is too large ..." said of the stream by its name.
            throw HostError::failure(p.what + " " + (reason.rfind("it ", 0) == 0 ? reason.substr(3) : reason));
        // A stream ends where its writer stops, whatever its header promised.
        return AudioFiles::takeEncoded(p.what, p.facts, std::move(*decoded), targetSampleRate, false);
    }
    else
    {
        auto& reader = *p.reader;
        const auto channels = static_cast<int>(reader.numChannels);
        const auto growth = targetSampleRate ? std::max(1.0, *targetSampleRate / reader.sampleRate) : 1.0;
        const auto hour = static_cast<std::int64_t>(AudioFiles::maximumSeconds * reader.sampleRate);
        const auto largest =
            static_cast<std::int64_t>(static_cast<double>(AudioFiles::maximumTotalSamples) / channels / growth);
        // One frame past a bound shows that the stream passes it.
        auto wanted = std::min<std::int64_t>(reader.lengthInSamples, std::min(hour, largest) + 1);
        if (frames)
            wanted = std::min(wanted, *frames);
        const auto bytesPerFrame = static_cast<std::int64_t>(channels) * reader.bitsPerSample / 8;
        audio.samples.setSize(channels, static_cast<int>(std::min<std::int64_t>(wanted, 1 << 16)));
        std::int64_t got = 0;
        while (got < wanted)
        {
            const auto count = static_cast<int>(std::min<std::int64_t>(wanted - got, 1 << 16));
            if (got + count > audio.samples.getNumSamples())
                audio.samples.setSize(
                    channels,
                    static_cast<int>(std::min<std::int64_t>(
                        wanted, std::max<std::int64_t>(got + count, 2 * audio.samples.getNumSamples()))),
                    true, false, true);
            if (!reader.read(&audio.samples, static_cast<int>(got), count, got, true, true))
                throw HostError::failure("cannot read the audio of " + p.what);
            got += count;
            if (p.stream->hasEnded())
            {
                if (!p.stream->error().empty())
                    throw HostError::failure("cannot read " + p.what + ": " + p.stream->error());
                // The frames the stream held: the reader gives silence past them.
                if (p.dataStart && bytesPerFrame > 0 && reader.bitsPerSample % 8 == 0)
                    got = std::clamp<std::int64_t>((p.stream->getTotalLength() - *p.dataStart) / bytesPerFrame, 0, got);
                break;
            }
        }
        if (got < 1)
            throw HostError::failure(p.what + " holds no audio");
        if (got > hour)
            throw HostError::failure(p.what + " is longer than an hour");
        if (got > largest)
            throw HostError::failure(p.what + " is too large for this host (it holds more than " +
                                     std::to_string(AudioFiles::maximumTotalSamples) + " samples in all its channels)");
        audio.samples.setSize(channels, static_cast<int>(got), true);
        audio.layout = p.layout;
        audio.fileSampleRate = reader.sampleRate;
        audio.sampleRate = reader.sampleRate;
    }
    if (targetSampleRate && *targetSampleRate != audio.sampleRate)
    {
        audio.samples = AudioFiles::resample(audio.samples, audio.sampleRate, *targetSampleRate);
        audio.sampleRate = *targetSampleRate;
    }
    return audio;
}
} // namespace bv::host
