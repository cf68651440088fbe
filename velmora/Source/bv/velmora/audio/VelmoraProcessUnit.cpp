/*
 * Renders one unit's share of a block: voices first, then the input's dry signal. renderVoice
 * hands each voice's mono samples, directions and slot gains to the renderers; renderBlock then
 * finishes them, applies the overall voices gain, and brings in the LFE channels and the dry
 * signal. Slot gains are computed on first use and kept until clear() marks them stale, so clear()
 * has to come between blocks for a moving gain to be followed. A bypassed unit skips the voices
 * and passes the dry signal at unity.
 */
#include "bv/velmora/audio/VelmoraProcessUnit.h"

#include "bv/velmora/audio/VelmoraFX.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace bv::velmora::audio
{
using ::bv::plugin::audio::render::RenderFormat;

VelmoraProcessUnit::VelmoraProcessUnit(VelmoraFX* owner, std::shared_ptr<::bv::plugin::audio::render::HrtfUtility> hrtf)
    : ProcessUnit(owner, std::move(hrtf)), effect(owner)
{
    assert(effect != nullptr);
    // Every slot starts stale, so the first voice of a slot computes its gains instead of reading
    // an unfilled array.
    slotGainsStale.fill(true);
}

void VelmoraProcessUnit::prepare(int64_t sampleRate, int64_t blockSize, int64_t inputCount, int64_t outputCount,
                                 std::optional<int64_t> sourceCount)
{
    ProcessUnit::prepare(sampleRate, blockSize, inputCount, outputCount, sourceCount);
    // A negative block size leaves these arrays empty, and renderVoice then clamps its count to 0.
    for (auto& gains : slotGains)
        gains.assign(static_cast<size_t>(std::max<int64_t>(blockSize, 0)), 1.0);
    // The dry gain comes from the effect, sample by sample.
    getConverter().prepare(blockSize, ::bv::plugin::wrapper::FormatConverter::CallerGains);
}

void VelmoraProcessUnit::clear()
{
    ProcessUnit::clear();
    getRenderers().discardHeld();
    slotGainsStale.fill(true);
}

// The first voice of a slot to arrive fills the array, and the slot's other voices reuse it. The
// smoother is only read ahead, not advanced, so two units rendering the same block get the same
// ramp.
const std::vector<double>& VelmoraProcessUnit::slotGainsFor(int slot)
{
    std::vector<double>& gains = slotGains[static_cast<size_t>(slot)];
    if (slotGainsStale[static_cast<size_t>(slot)])
    {
        // Mute and solo are targets of -200 dB: below -120 dB a slot is exactly silent.
        const ::bv::plugin::smoothing::ValueSmoother& smoother = effect->getSlotGainSmoother(slot);
        // Bounded by the size given to prepare; entries past the current block keep older values.
        const int64_t n = std::min<int64_t>(effect->getCurrentBlockLength(), static_cast<int64_t>(gains.size()));
        if (smoother.isAtTarget())
        {
            // A slot at rest, as slots mostly are: one value for the whole block.
            std::fill(gains.begin(), gains.begin() + std::max<int64_t>(n, 0),
                      VelmoraFX::decibelsToGain(smoother.getValueAfter(0)));
        }
        else
        {
            for (int64_t i = 0; i < n; ++i)
                gains[static_cast<size_t>(i)] = VelmoraFX::decibelsToGain(smoother.getValueAfter(i));
        }
        slotGainsStale[static_cast<size_t>(slot)] = false;
    }
    return gains;
}

void VelmoraProcessUnit::renderVoice(int64_t voiceNumber, const double* samples,
                                     const core::math::Vector3DType<double>* directions, int64_t count)
{
    if (isBypassed() || count < 1)
        return;
    // With 25 voices to a slot, voice 60 gives 60 / 25 = slot 2 and voice 199 gives slot 7, the
    // last of eight.
    const int slot = static_cast<int>(std::clamp<int64_t>(voiceNumber / voicesPerSlot, 0, slotCount - 1));
    const std::vector<double>& gains = slotGainsFor(slot);
    count = std::min<int64_t>(count, static_cast<int64_t>(gains.size()));
    getRenderers().renderInto(gsl::span<const double>(samples, static_cast<size_t>(count)),
                              gsl::span<const core::math::Vector3DType<double>>(directions, static_cast<size_t>(count)),
                              static_cast<size_t>(voiceNumber),
                              ::bv::audio::buffers::AudioBufferView(getOutputBuffer(), 0, count),
                              gsl::span<const double>(gains.data(), static_cast<size_t>(count)));
}

void VelmoraProcessUnit::renderBlock()
{
    const int64_t n = effect->getCurrentBlockLength();
    const RenderFormat output = getOutputFormat();
    auto& buffer = getOutputBuffer();
    if (!isBypassed())
    {
        // The voices gain multiplies whatever the buffer holds, so this precedes the dry
        // conversion, which carries its own gain.
        getRenderers().finishInto(::bv::audio::buffers::AudioBufferView(buffer, 0, n));
        const std::vector<double>& voicesGain = effect->getVoicesGain();
        const int64_t samples = std::min<int64_t>(n, static_cast<int64_t>(voicesGain.size()));
        const int64_t channels = std::min(::bv::plugin::audio::render::getRenderFormatChannelCount(output, false),
                                          static_cast<int64_t>(buffer.getChannelCount()));
        for (int64_t c = 0; c < channels; ++c)
        {
            if (::bv::plugin::audio::render::isLfeChannel(output, c))
                continue;
            double* channel = buffer.getWritePointer(static_cast<size_t>(c));
            for (int64_t j = 0; j < samples; ++j)
                channel[j] *= voicesGain[static_cast<size_t>(j)];
        }
    }

    ::bv::plugin::wrapper::copyLfeChannels(effect->getDryBuffer(), getInputFormat(), getOutput(), output);

    // The mode is set on every block because bypass can change between blocks; otherwise a unit
    // leaving bypass would keep unity and ignore the dry gain.
    auto& converter = getConverter();
    if (isBypassed())
    {
        converter.setGainMode(::bv::plugin::wrapper::FormatConverter::Unity);
    }
    else
    {
        converter.setGainMode(::bv::plugin::wrapper::FormatConverter::CallerGains);
        converter.setGains(effect->getDryGain());
    }
    converter.convert(effect->getDryBuffer(), getInputFormat(), getOutput(), output);
}
} // namespace bv::velmora::audio
