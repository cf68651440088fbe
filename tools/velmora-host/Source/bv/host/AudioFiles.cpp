#include "bv/host/AudioFiles.h"

#include "bv/host/AudioFileHeader.h"
#include "bv/host/AudioFileWriter.h"
#include "bv/host/EncodedAudioReader.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/HostError.h"
#include "bv/plugin/wrapper/JuceProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace bv::host
{
namespace
{
// The zeroth-order modified Bessel function of the first kind, for the Kaiser window.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50 && term > 1e-12 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The WAV speaker of a channel type, as the framework's own WAV channel types (left .. topRearRight
// are WAV's mask bits in order); unknown where WAV has none. WAV has no top side pair: a layout whose
// one top pair is at the sides (5.1.2, 7.0.2, 7.1.2) names it as the top front pair, as such files
// are commonly masked.
juce::AudioChannelSet::ChannelType wavSpeakerOf(juce::AudioChannelSet::ChannelType type, bool topSidesAsFront)
{
    using Set = juce::AudioChannelSet;
    if (type >= Set::left && type <= Set::topRearRight)
        return type;
    if (type == Set::leftSurroundRear)
        return Set::leftSurround;
    if (type == Set::rightSurroundRear)
        return Set::rightSurround;
    if (topSidesAsFront && type == Set::topSideLeft)
        return Set::topFrontLeft;
    if (topSidesAsFront && type == Set::topSideRight)
        return Set::topFrontRight;
    return Set::unknown;
}

bool hasOnlyTopSides(const juce::AudioChannelSet& layout)
{
    using Set = juce::AudioChannelSet;
    for (const auto type : {Set::topFrontLeft, Set::topFrontRight, Set::topFrontCentre, Set::topMiddle,
                            Set::topRearLeft, Set::topRearRight, Set::topRearCentre})
        if (layout.getChannelIndexForType(type) >= 0)
            return false;
    return layout.getChannelIndexForType(Set::topSideLeft) >= 0 &&
           layout.getChannelIndexForType(Set::topSideRight) >= 0;
}

} // namespace

std::optional<std::int64_t> AudioFiles::sampleDataStart(juce::InputStream& in, std::int64_t limit)
{
    char kind[4] = {};
    char form[4] = {};
    if (in.read(kind, 4) != 4 || in.readInt() == 0 || in.read(form, 4) != 4)
        return std::nullopt;
    const auto is = [](const char* id, const char* name) { return std::memcmp(id, name, 4) == 0; };
    const auto riff = (is(kind, "RIFF") || is(kind, "RF64")) && is(form, "WAVE");
    const auto aiff = is(kind, "FORM") && (is(form, "AIFF") || is(form, "AIFC"));
    if (!riff && !aiff)
        return std::nullopt;
    for (auto position = in.getPosition(); position + 8 <= limit;)
    {
        char id[4] = {};
        if (!in.setPosition(position) || in.read(id, 4) != 4)
            return std::nullopt;
        const auto size = static_cast<std::uint32_t>(riff ? in.readInt() : in.readIntBigEndian());
        if (riff && is(id, "data"))
            return position + 8;
        if (aiff && is(id, "SSND"))
            // Past its offset and block size fields, then its own offset.
            return position + 16 + static_cast<std::uint32_t>(in.readIntBigEndian());
        position += 8 + static_cast<std::int64_t>(size) + (size & 1);
    }
    return std::nullopt;
}

namespace
{
// How many of the frames the reader's header promises the file holds: fewer when the file was cut
// short (its reader would give silence for the rest). The promise itself for a file of another
// kind or of samples that are not whole bytes.
std::int64_t framesPresent(const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto promised = reader.lengthInSamples;
    const auto bytesPerFrame = static_cast<std::int64_t>(reader.numChannels) * reader.bitsPerSample / 8;
    if (reader.bitsPerSample % 8 != 0 || bytesPerFrame <= 0)
        return promised;
    juce::FileInputStream in(file);
    const auto start = in.openedOk() ? AudioFiles::sampleDataStart(in, in.getTotalLength()) : std::nullopt;
    if (!start)
        return promised;
    return std::clamp<std::int64_t>((in.getTotalLength() - *start) / bytesPerFrame, 0, promised);
}
} // namespace

namespace
{
// One line for the user about a file that holds fewer frames than its header promises.
std::string cutShortWarning(const std::string& what, std::int64_t promised, std::int64_t present, double rate)
{
    const auto seconds = [rate](std::int64_t frames)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / rate);
        return std::string(text);
    };
    return what + " is cut short: its header promises " + seconds(promised) + ", it holds " + seconds(present) +
           "; only that is used";
}

// A FLAC file, or one of an encoding the framework does not read (64-bit float, mu-law, A-law,
// AIFC), through libsndfile; refused with its reason when that does not read it either.
AudioFiles::Audio readEncoded(const juce::File& file, const AudioFileHeader::Facts& facts,
                              std::optional<double> targetSampleRate)
{
    std::string reason;
    auto encoded = EncodedAudioReader::read(file, AudioFiles::maximumChannels, AudioFiles::maximumTotalSamples, reason);
    if (!encoded)
        throw HostError::failure(
            HostError::quoted(file) +
            " is not an audio file this host reads (WAV, RF64, AIFF, AIFC, FLAC, Ogg Vorbis): " + reason);
    return AudioFiles::takeEncoded(HostError::quoted(file), facts, std::move(*encoded), targetSampleRate, true);
}
} // namespace

AudioFiles::Audio AudioFiles::takeEncoded(const std::string& what, const AudioFileHeader::Facts& facts,
                                          EncodedAudioReader::Audio encoded, std::optional<double> targetSampleRate,
                                          bool warnCutShort)
{
    if (static_cast<double>(encoded.samples.getNumSamples()) > AudioFiles::maximumSeconds * encoded.sampleRate)
        throw HostError::failure(what + " is longer than an hour");
    AudioFiles::Audio audio;
    const auto channels = encoded.samples.getNumChannels();
    // A FLAC file names its speakers in a comment of its own, which the host reads.
    audio.layout = facts.kind == AudioFileHeader::Kind::flac
                       ? AudioFileHeader::layoutFor(facts, juce::AudioChannelSet::canonicalChannelSet(channels), channels)
                       : encoded.layout;
    audio.fileSampleRate = encoded.sampleRate;
    audio.sampleRate = encoded.sampleRate;
    if (warnCutShort && encoded.promisedFrames && *encoded.promisedFrames > encoded.samples.getNumSamples())
        audio.warning =
            cutShortWarning(what, *encoded.promisedFrames, encoded.samples.getNumSamples(), encoded.sampleRate);
    audio.samples = std::move(encoded.samples);
    if (targetSampleRate && *targetSampleRate != audio.sampleRate)
    {
        if (static_cast<double>(audio.samples.getNumSamples()) * audio.samples.getNumChannels() *
                std::max(1.0, *targetSampleRate / audio.sampleRate) >
            static_cast<double>(AudioFiles::maximumTotalSamples))
            throw HostError::failure(what + " is too large for this host at that rate");
        audio.samples = AudioFiles::resample(audio.samples, audio.sampleRate, *targetSampleRate);
        audio.sampleRate = *targetSampleRate;
    }
    return audio;
}

void AudioFiles::checkHeader(const std::string& what, const AudioFileHeader::Facts& facts)
{
    // A rate no reader takes: the framework's readers hold it in a signed 32-bit number.
    if (facts.sampleRate && (*facts.sampleRate == 0 || *facts.sampleRate > 0x7fffffffu))
        throw HostError::failure(what + " has a sample rate of " + std::to_string(*facts.sampleRate) +
                                 " Hz in its header: it is damaged or not an audio file");
    if (facts.channels && *facts.channels == 0)
        throw HostError::failure(what + " has 0 channels in its header: it is damaged or not an audio file");
    if (facts.channels && *facts.channels > maximumChannels)
        throw HostError::failure(what + " has " + std::to_string(*facts.channels) +
                                 " channels; this host takes at most " + std::to_string(maximumChannels));
}

void AudioFiles::checkReader(const std::string& what, const juce::AudioFormatReader& reader)
{
    if (reader.sampleRate <= 0.0 || reader.numChannels < 1)
        throw HostError::failure(what + " has no usable sample rate or channels");
    if (reader.numChannels > static_cast<unsigned int>(maximumChannels))
        throw HostError::failure(what + " has " + std::to_string(reader.numChannels) +
                                 " channels; this host takes at most " + std::to_string(maximumChannels));
}

AudioFiles::WavLayout AudioFiles::plainChannels(int channels)
{
    WavLayout wav;
    wav.fileChannels = juce::AudioChannelSet::discreteChannels(channels);
    for (int channel = 0; channel < channels; ++channel)
        wav.layoutChannelOf.push_back(channel);
    return wav;
}

AudioFiles::WavLayout AudioFiles::plainChannelsOf(const juce::AudioChannelSet& layout)
{
    auto wav = plainChannels(layout.size());
    // A set keeps its channels in the framework's speaker order; a file of a format holds them in
    // the format's own order (as its speaker table lists them).
    const auto format = FormatCatalogue::formatOf(layout);
    const auto types = format ? plugin::wrapper::JuceProcessor::channelTypesOf(*format)
                              : std::vector<juce::AudioChannelSet::ChannelType>{};
    if (!layout.isDiscreteLayout() && static_cast<int>(types.size()) == layout.size())
        for (std::size_t channel = 0; channel < types.size(); ++channel)
            wav.layoutChannelOf[channel] = layout.getChannelIndexForType(types[channel]);
    return wav;
}

AudioFiles::WavLayout AudioFiles::wavLayoutFor(const juce::AudioChannelSet& layout)
{
    if (layout == juce::AudioChannelSet::mono() || layout == juce::AudioChannelSet::stereo())
    {
        auto wav = plainChannels(layout.size());
        wav.fileChannels = layout;
        wav.hasSpeakerMask = true;
        return wav;
    }
    const auto topSidesAsFront = hasOnlyTopSides(layout);
    juce::AudioChannelSet speakers;
    for (int channel = 0; channel < layout.size(); ++channel)
    {
        const auto speaker = wavSpeakerOf(layout.getTypeOfChannel(channel), topSidesAsFront);
        if (speaker == juce::AudioChannelSet::unknown || speakers.getChannelIndexForType(speaker) >= 0)
            return plainChannelsOf(layout);
        speakers.addChannel(speaker);
    }
    WavLayout wav;
    wav.fileChannels = speakers;
    wav.hasSpeakerMask = true;
    // The set keeps its channels in mask order; find where each came from.
    for (int fileChannel = 0; fileChannel < speakers.size(); ++fileChannel)
        for (int channel = 0; channel < layout.size(); ++channel)
            if (wavSpeakerOf(layout.getTypeOfChannel(channel), topSidesAsFront) ==
                speakers.getTypeOfChannel(fileChannel))
                wav.layoutChannelOf.push_back(channel);
    return wav;
}

juce::AudioBuffer<float> AudioFiles::resample(const juce::AudioBuffer<float>& samples, double fromRate, double toRate)
{
    // Band-limited interpolation with a Kaiser-windowed sinc: its cut-off sits just below the lower
    // of the two Nyquist frequencies, so that lowering the rate folds nothing back, and output
    // sample n lies exactly at input position n * fromRate / toRate.
    constexpr double zeroCrossings = 32.0;
    constexpr double kaiserBeta = 9.0;
    constexpr double passBand = 0.95;
    const auto step = fromRate / toRate;
    const auto cutoff = passBand * std::min(1.0, toRate / fromRate); // of the input's Nyquist frequency
    const auto halfWidth = zeroCrossings / cutoff;                   // in input samples
    const auto windowNorm = besselI0(kaiserBeta);
    const auto inputLength = samples.getNumSamples();
    const auto outputLength = static_cast<int>(std::ceil(inputLength / step));

    juce::AudioBuffer<float> result(samples.getNumChannels(), outputLength);
    std::vector<double> weights;
    for (int n = 0; n < outputLength; ++n)
    {
        const auto position = n * step;
        const auto first = std::max(0, static_cast<int>(std::ceil(position - halfWidth)));
        const auto last = std::min(inputLength - 1, static_cast<int>(std::floor(position + halfWidth)));
        weights.clear();
        for (int k = first; k <= last; ++k)
        {
            const auto distance = position - k;
            const auto x = cutoff * distance;
            const auto sinc = std::abs(x) < 1e-12 ? 1.0
                                                  : std::sin(juce::MathConstants<double>::pi * x) /
                                                        (juce::MathConstants<double>::pi * x);
            const auto ratio = distance / halfWidth;
            const auto window = besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / windowNorm;
            weights.push_back(cutoff * sinc * window);
        }
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        {
            const auto* input = samples.getReadPointer(channel);
            double sum = 0.0;
            for (int k = first; k <= last; ++k)
                sum += weights[static_cast<std::size_t>(k - first)] * input[k];
            result.setSample(channel, n, static_cast<float>(sum));
        }
    }
    return result;
}

AudioFiles::Audio AudioFiles::read(const juce::File& file, std::optional<double> targetSampleRate)
{
    if (file.isDirectory())
        throw HostError::failure(HostError::quoted(file) + " is a folder, not an audio file");
    if (!file.existsAsFile())
        throw HostError::failure("no input file at " + HostError::quoted(file));

    AudioFileHeader::Facts facts;
    {
        juce::FileInputStream in(file);
        if (in.openedOk())
            facts = AudioFileHeader::read(in, in.getTotalLength());
    }
    checkHeader(HostError::quoted(file), facts);
    // FLAC through libsndfile, whose decoder says where a file cut short ends.
    if (facts.kind == AudioFileHeader::Kind::flac)
        return readEncoded(file, facts, targetSampleRate);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    // Samples of a width that is not whole bytes (12 bits) lie in containers of whole bytes, which
    // the framework's readers do not step by.
    if (reader == nullptr || reader->bitsPerSample % 8 != 0)
        return readEncoded(file, facts, targetSampleRate);
    checkReader(HostError::quoted(file), *reader);
    if (reader->lengthInSamples < 1)
        throw HostError::failure(HostError::quoted(file) + " holds no audio");
    const auto present = framesPresent(file, *reader);
    std::optional<std::string> cutShort;
    if (present < reader->lengthInSamples)
    {
        cutShort = cutShortWarning(HostError::quoted(file), reader->lengthInSamples, present, reader->sampleRate);
        if (present < 1)
            throw HostError::failure(HostError::quoted(file) + " holds no audio (it is cut short before its first "
                                                               "sample)");
        reader->lengthInSamples = present;
    }
    if (static_cast<double>(reader->lengthInSamples) > maximumSeconds * reader->sampleRate)
        throw HostError::failure(HostError::quoted(file) + " is longer than an hour (" +
                                 std::to_string(reader->lengthInSamples) + " frames at " +
                                 std::to_string(static_cast<long long>(reader->sampleRate)) + " Hz)");
    const auto growth = targetSampleRate ? std::max(1.0, *targetSampleRate / reader->sampleRate) : 1.0;
    if (static_cast<double>(reader->lengthInSamples) * reader->numChannels * growth >
        static_cast<double>(maximumTotalSamples))
        throw HostError::failure(HostError::quoted(file) + " is too large for this host (it holds more than " +
                                 std::to_string(maximumTotalSamples) + " samples in all its channels)");

    Audio audio;
    audio.warning = cutShort;
    if (facts.kind == AudioFileHeader::Kind::aiff)
        facts.channelMap = EncodedAudioReader::channelMap(file, static_cast<int>(reader->numChannels));
    audio.layout = AudioFileHeader::layoutFor(facts, reader->getChannelLayout(), static_cast<int>(reader->numChannels));
    audio.fileSampleRate = reader->sampleRate;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    if (!reader->read(&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true))
        throw HostError::failure("cannot read the audio of " + HostError::quoted(file));

    if (targetSampleRate && *targetSampleRate != reader->sampleRate)
    {
        audio.samples = resample(audio.samples, reader->sampleRate, *targetSampleRate);
        audio.sampleRate = *targetSampleRate;
    }
    return audio;
}

void AudioFiles::writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                               const WavLayout& layout)
{
    if (static_cast<int>(layout.layoutChannelOf.size()) != samples.getNumChannels())
        throw HostError::failure("cannot write '" + file.getFullPathName().toStdString() +
                                 "': the channel layout does not fit the audio");
    AudioFileWriter writer(file, sampleRate, layout, samples.getNumSamples());
    writer.write(samples, 0, samples.getNumSamples());
    writer.finish();
}
} // namespace bv::host
