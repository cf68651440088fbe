/*
 * Turns the owner's dry signal into this unit's own output buffer, one block at a time. prepare
 * sizes the buffer, the silence and the renderers; process then either converts the dry signal to
 * the output format, when bypassed, or copies its channels straight across. The block length is
 * read from the owner on each call, so the owner has to set it first and keep it within the
 * prepared block size.
 */
#include "bv/plugin/wrapper/ProcessUnit.h"

#include "bv/plugin/wrapper/AudioFXProcessor.h"

#include <algorithm>
#include <cassert>

namespace bv::plugin::wrapper
{
using ::bv::audio::buffers::AudioBufferView;
using ::bv::audio::buffers::PositiveValue;

ProcessUnit::ProcessUnit(AudioFXProcessor* owner_, std::shared_ptr<audio::render::HrtfUtility> hrtf)
    : owner(owner_), renderers(std::move(hrtf))
{
    assert(owner != nullptr);
}

void ProcessUnit::prepare(int64_t sampleRate, int64_t blockSize, int64_t inputCount, int64_t outputCount,
                          std::optional<int64_t> sourceCount)
{
    // Negative counts are raised to 0 before the cast, which would otherwise wrap them to huge
    // sizes.
    outputBuffer.resize(PositiveValue(sampleRate), static_cast<size_t>(std::max<int64_t>(outputCount, 0)),
                        PositiveValue(blockSize));
    silence.assign(static_cast<size_t>(std::max<int64_t>(blockSize, 0)), 0.0);
    converter.prepare(blockSize, FormatConverter::Unity);
    // Without a source count there is one source per input channel: 2 inputs and no count prepare
    // 2 sources, while a count of 8 prepares 8.
    renderers.prepare(blockSize, sampleRate,
                      static_cast<size_t>(std::max<int64_t>(sourceCount.value_or(inputCount), 0)),
                      static_cast<size_t>(std::max<int64_t>(outputCount, 0)));
}

void ProcessUnit::setOutputFormat(RenderFormat format)
{
    // The output buffer keeps its size from prepare, so the loops below limit the format's channel
    // count by the buffer's.
    outputFormat = format;
    renderers.select(format);
}

void ProcessUnit::process()
{
    if (bypass)
    {
        converter.convert(owner->getDryBuffer(), inputFormat, getOutput(), outputFormat);
        return;
    }
    const int64_t n = owner->getCurrentBlockLength();
    const auto& dry = owner->getDryBufferStorage();
    // The smallest count wins, so no buffer is overrun. Mono into a 2-channel output copies
    // channel 0 only; channel 1 is not written and keeps what it held.
    const int64_t channels =
        std::min({audio::render::getRenderFormatChannelCount(inputFormat, false),
                  static_cast<int64_t>(dry.getChannelCount()), static_cast<int64_t>(outputBuffer.getChannelCount())});
    for (int64_t c = 0; c < channels; ++c)
    {
        const double* in = dry.getReadPointer(static_cast<size_t>(c));
        std::copy(in, in + n, outputBuffer.getWritePointer(static_cast<size_t>(c)));
    }
}

void ProcessUnit::clear()
{
    getOutput().clear();
}

void ProcessUnit::applyGainRamp(gsl::span<const double> gains)
{
    // With fewer gains than samples the rest of the block stays unscaled: 256 gains on a
    // 512-sample block leave samples 256 to 511 as they are.
    const int64_t n = std::min<int64_t>(owner->getCurrentBlockLength(), static_cast<int64_t>(gains.size()));
    const int64_t channels = std::min(audio::render::getRenderFormatChannelCount(outputFormat, false),
                                      static_cast<int64_t>(outputBuffer.getChannelCount()));
    for (int64_t c = 0; c < channels; ++c)
    {
        double* samples = outputBuffer.getWritePointer(static_cast<size_t>(c));
        for (int64_t j = 0; j < n; ++j)
            samples[j] *= gains[static_cast<size_t>(j)];
    }
}

AudioBufferView ProcessUnit::getOutput()
{
    return AudioBufferView(outputBuffer, 0, owner->getCurrentBlockLength());
}

const double* ProcessUnit::getChannel(int64_t channel) const
{
    // The fallback points at as many zeros as the prepared block size, so a caller can read a
    // whole block for any channel number.
    if (channel < 0 || channel >= static_cast<int64_t>(outputBuffer.getChannelCount()))
        return silence.data();
    return outputBuffer.getReadPointer(static_cast<size_t>(channel));
}
} // namespace bv::plugin::wrapper
