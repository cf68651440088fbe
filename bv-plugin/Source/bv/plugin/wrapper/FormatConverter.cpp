/*
 * Adds audio in one render format into a buffer in another. A shared table of gain matrices is
 * filled once, by panning a unit signal from each input speaker through the renderers and reading
 * what reaches each output channel. convert notes both views, fits the length to the block and
 * both ranges, then copies channels within one family or mixes through the pair's matrix. prepare
 * must come first, since the block size caps the length and starts at 0. LFE channels stay out of
 * the conversion and are carried by a separate function.
 */
#include "bv/plugin/wrapper/FormatConverter.h"

#include "bv/plugin/audio/render/AmbisonicsRenderer.h"
#include "bv/plugin/audio/render/MultichannelRenderer.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::wrapper
{
namespace
{
using audio::render::RenderFormat;
using ::bv::audio::buffers::AudioBuffer;
using ::bv::audio::buffers::AudioBufferView;
using ::bv::audio::buffers::PositiveValue;

bool isSpeakerLayoutKey(RenderFormat format)
{
    return audio::render::isSpeakerLayout(format);
}

// The key a format uses in the table, or none.
std::optional<RenderFormat> inputKey(RenderFormat format)
{
    if (format == RenderFormat::Mono || isSpeakerLayoutKey(format))
        return format;
    if (audio::render::isStereoFamily(format))
        return RenderFormat::StereoVBAP;
    return std::nullopt;
}

// Differs from inputKey in two ways: ambisonic formats are allowed and Mono is not, so a
// conversion to Mono finds no matrix.
std::optional<RenderFormat> outputKey(RenderFormat format)
{
    if (isSpeakerLayoutKey(format) || audio::render::isAmbisonic(format))
        return format;
    if (audio::render::isStereoFamily(format))
        return RenderFormat::StereoVBAP;
    return std::nullopt;
}

// Buffer channel of the k-th non-LFE channel of a format.
int64_t nonLfeChannel(RenderFormat format, int64_t index)
{
    // seen counts the non-LFE channels passed so far, from -1 so that the first has index 0. In a
    // six-channel format whose LFE is channel 3, index 3 gives channel 4. An index past the last
    // one gives -1, which mixWithMatrix skips.
    int64_t seen = -1;
    const int64_t total = audio::render::getRenderFormatChannelCount(format, false);
    for (int64_t c = 0; c < total; ++c)
        if (!audio::render::isLfeChannel(format, c) && ++seen == index)
            return c;
    return -1;
}
} // namespace

const FormatConversionTable& FormatConversionTable::instance()
{
    // The first caller builds the table while other threads wait at this line, so it cannot be
    // built twice or seen half filled.
    static const FormatConversionTable table;
    return table;
}

FormatConversionTable::FormatConversionTable() : slots(static_cast<size_t>(formatCount * formatCount))
{
    audio::render::MultichannelRenderer multichannel;
    multichannel.prepare(1, 48000, 1, 24);
    audio::render::AmbisonicsRenderer ambisonics;
    ambisonics.prepare(1, 48000, 1, 49);
    // Wide enough for the 49 channels the ambisonics renderer is prepared with, and one sample
    // long, as each gain is read from a single sample.
    AudioBuffer rendered(PositiveValue(48000), 49, PositiveValue(1));
    const double one = 1.0;

    for (int i = 0; i < formatCount; ++i)
    {
        const auto input = static_cast<RenderFormat>(i);
        if (inputKey(input) != input)
            continue; // the stereo variants share StereoVBAP's matrices
        const auto speakers = audio::render::getSpeakerPositions(input);
        const auto rows = audio::render::getRenderFormatChannelCount(input, true);
        for (int o = 0; o < formatCount; ++o)
        {
            const auto output = static_cast<RenderFormat>(o);
            if (o == i || outputKey(output) != output)
                continue;
            const auto columns = audio::render::getRenderFormatChannelCount(output, true);
            Slot& slot = slots[static_cast<size_t>(i * formatCount + o)];
            // Kept as an offset and not as a pointer, because a later resize may move the gains.
            slot.offset = static_cast<int64_t>(gains.size());
            slot.rows = rows;
            slot.columns = columns;
            gains.resize(gains.size() + static_cast<size_t>(rows * columns), 0.0);
            ++matrixCount;

            audio::render::RendererInterface& renderer =
                audio::render::isAmbisonic(output) ? static_cast<audio::render::RendererInterface&>(ambisonics)
                                                   : static_cast<audio::render::RendererInterface&>(multichannel);
            renderer.setFormat(output);
            // Should there be fewer positions than rows, the remaining rows keep the zeros the
            // resize wrote, and those speakers add nothing.
            for (int64_t s = 0; s < rows && s < static_cast<int64_t>(speakers.size()); ++s)
            {
                const auto& position = speakers[static_cast<size_t>(s)];
                const double cosElevation = std::cos(position.elevation);
                // Turns angles in radians into Cartesian coordinates. At distance 1, azimuth and
                // elevation 0 give (0, 1, 0), and an azimuth of a quarter turn gives (1, 0, 0).
                const audio::render::Vector3D direction(position.distance * cosElevation * std::sin(position.azimuth),
                                                        position.distance * cosElevation * std::cos(position.azimuth),
                                                        position.distance * std::sin(position.elevation));
                renderer.render(gsl::span<const double>(&one, 1), gsl::span<const audio::render::Vector3D>(&direction, 1),
                                0);
                // addToOutput adds, so without the clear a speaker's row would also hold the gains
                // of the speakers before it.
                AudioBufferView(rendered).clear();
                renderer.addToOutput(AudioBufferView(rendered, 0, 1));
                double* row = gains.data() + slot.offset + s * columns;
                // Matrix columns leave out LFE channels while the rendered buffer has them, so
                // each column is mapped to its buffer channel.
                for (int64_t j = 0; j < columns; ++j)
                    row[j] = rendered.getReadPointer(static_cast<size_t>(nonLfeChannel(output, j)))[0];
            }
        }
    }
}

FormatConversionTable::Matrix FormatConversionTable::lookup(RenderFormat input, RenderFormat output) const
{
    const auto in = inputKey(input);
    const auto out = outputKey(output);
    if (!in || !out)
        return {};
    const Slot& slot = slots[static_cast<size_t>(static_cast<int>(*in) * formatCount + static_cast<int>(*out))];
    // Reached for pairs such as Stereo to StereoVBAP, where both keys are the same and the
    // constructor filled no slot.
    if (slot.offset < 0)
        return {};
    return {gains.data() + slot.offset, slot.rows, slot.columns};
}

// Fetching the table here means it is built before any convert, so the audio thread does not bear
// the cost of the first use.
FormatConverter::FormatConverter() : table(&FormatConversionTable::instance()) {}

// Holds one gain per sample, each 1 until setGains. As convert caps the length at blockSize,
// indexing the gains by sample stays in range.
void FormatConverter::prepare(int64_t blockSize_, int gainMode_)
{
    blockSize = std::max<int64_t>(blockSize_, 0);
    gains.assign(static_cast<size_t>(blockSize), 1.0);
    gainMode = gainMode_;
}

// If fewer gains come than the block holds, the later ones keep their old values; surplus ones are
// ignored. In Unity mode convert writes 1 over those it uses.
void FormatConverter::setGains(gsl::span<const double> newGains)
{
    const size_t count = std::min(newGains.size(), gains.size());
    std::copy(newGains.begin(), newGains.begin() + static_cast<std::ptrdiff_t>(count), gains.begin());
}

void FormatConverter::convert(AudioBufferView input, RenderFormat inputFormat_, AudioBufferView output,
                              RenderFormat outputFormat_)
{
    inputBuffer = &input.getBuffer();
    const auto inputRange = input.getRange();
    inputStart = inputRange.begin;
    // With a block of 512, an input of 600 samples and an output of 480, the length becomes 512
    // here and 480 below.
    inputLength = std::min<int64_t>(inputRange.size(), blockSize);
    inputFormat = inputFormat_;
    outputBuffer = &output.getBuffer();
    const auto outputRange = output.getRange();
    outputStart = outputRange.begin;
    // Never past the end of the destination.
    inputLength = std::min<int64_t>(inputLength, outputRange.size());
    outputFormat = outputFormat_;
    // Refills only the samples this call uses, replacing whatever an earlier setGains left there.
    if (gainMode == Unity && inputLength > 0)
        std::fill(gains.begin(), gains.begin() + inputLength, 1.0);
    process();
}

void FormatConverter::process()
{
    const int64_t count = inputLength;
    if (count < 1 || inputBuffer == nullptr || outputBuffer == nullptr)
        return;
    // This test must come before the matrix path, since the table has nothing for ambisonic inputs
    // or for a format to itself, and mixing would then add silence.
    const bool sameFamily = inputFormat == outputFormat ||
                            (audio::render::isStereoFamily(inputFormat) && audio::render::isStereoFamily(outputFormat)) ||
                            (audio::render::isAmbisonic(inputFormat) && audio::render::isAmbisonic(outputFormat));
    if (sameFamily)
        copyChannels(count);
    else
        mixWithMatrix(count);
}

void FormatConverter::copyChannels(int64_t count)
{
    // The smallest count of both formats and both buffers: a 4-channel ambisonic input into a
    // 9-channel output adds to the first four channels and leaves the other five alone.
    const int64_t channels = std::min({audio::render::getRenderFormatChannelCount(inputFormat, false),
                                       audio::render::getRenderFormatChannelCount(outputFormat, false),
                                       static_cast<int64_t>(inputBuffer->getChannelCount()),
                                       static_cast<int64_t>(outputBuffer->getChannelCount())});
    for (int64_t c = 0; c < channels; ++c)
    {
        if (audio::render::isLfeChannel(inputFormat, c))
            continue;
        const double* in = inputBuffer->getReadPointer(static_cast<size_t>(c)) + inputStart;
        double* out = outputBuffer->getWritePointer(static_cast<size_t>(c)) + outputStart;
        for (int64_t k = 0; k < count; ++k)
            out[k] += gains[static_cast<size_t>(k)] * in[k];
    }
}

void FormatConverter::mixWithMatrix(int64_t count)
{
    // Pairs without a matrix (an ambisonic input to a channel-based output, a Mono output) add nothing.
    const FormatConversionTable::Matrix matrix = table->lookup(inputFormat, outputFormat);
    if (!matrix.exists())
        return;
    // Rows and columns count non-LFE channels, so both go through nonLfeChannel before they touch
    // a buffer; a channel the buffer lacks is skipped.
    for (int64_t i = 0; i < matrix.rows; ++i)
    {
        const int64_t inChannel = nonLfeChannel(inputFormat, i);
        if (inChannel < 0 || inChannel >= static_cast<int64_t>(inputBuffer->getChannelCount()))
            continue;
        const double* in = inputBuffer->getReadPointer(static_cast<size_t>(inChannel)) + inputStart;
        for (int64_t j = 0; j < matrix.columns; ++j)
        {
            const double g = matrix.at(i, j);
            if (g == 0.0)
                continue;
            const int64_t outChannel = nonLfeChannel(outputFormat, j);
            if (outChannel < 0 || outChannel >= static_cast<int64_t>(outputBuffer->getChannelCount()))
                continue;
            double* out = outputBuffer->getWritePointer(static_cast<size_t>(outChannel)) + outputStart;
            for (int64_t k = 0; k < count; ++k)
                out[k] += g * in[k] * gains[static_cast<size_t>(k)];
        }
    }
}

void copyLfeChannels(AudioBufferView source, RenderFormat sourceFormat, AudioBufferView destination,
                     RenderFormat destinationFormat)
{
    const int64_t sourceLfes = audio::render::getLfeCount(sourceFormat);
    const int64_t destinationLfes = audio::render::getLfeCount(destinationFormat);
    if (sourceLfes < 1 || destinationLfes < 1)
        return;
    AudioBuffer& from = source.getBuffer();
    AudioBuffer& to = destination.getBuffer();
    const auto sourceRange = source.getRange();
    const auto destinationRange = destination.getRange();
    const int64_t count = std::min(sourceRange.size(), destinationRange.size());
    if (count < 1)
        return;
    const auto channelOk = [](const AudioBuffer& buffer, int64_t channel) {
        return channel >= 0 && channel < static_cast<int64_t>(buffer.getChannelCount());
    };

    // Two source channels go into one: samples of 0.25 and 0.5 raise the target by 0.75. This adds
    // to what the target already holds, while the loop at the end overwrites.
    if (sourceLfes > destinationLfes)
    {
        const int64_t target = *audio::render::getLfeChannelIndex(destinationFormat, false);
        if (!channelOk(to, target))
            return;
        double* out = to.getWritePointer(static_cast<size_t>(target)) + destinationRange.begin;
        for (const bool second : {false, true})
        {
            const int64_t channel = *audio::render::getLfeChannelIndex(sourceFormat, second);
            if (!channelOk(from, channel))
                continue;
            const double* in = from.getReadPointer(static_cast<size_t>(channel)) + sourceRange.begin;
            for (int64_t k = 0; k < count; ++k)
                out[k] += in[k];
        }
        return;
    }

    for (int64_t rank = 0; rank < destinationLfes; ++rank)
    {
        const int64_t target = *audio::render::getLfeChannelIndex(destinationFormat, rank == 1);
        // The second rank reads the source's second LFE only if there is one, so from one channel
        // to two both ranks read the first.
        const int64_t channel = *audio::render::getLfeChannelIndex(sourceFormat, rank == 1 && sourceLfes > 1);
        if (!channelOk(to, target) || !channelOk(from, channel))
            continue;
        const double* in = from.getReadPointer(static_cast<size_t>(channel)) + sourceRange.begin;
        std::copy(in, in + count, to.getWritePointer(static_cast<size_t>(target)) + destinationRange.begin);
    }
}
} // namespace bv::plugin::wrapper
