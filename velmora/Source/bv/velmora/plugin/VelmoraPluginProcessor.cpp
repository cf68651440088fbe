#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

#include "bv/core/files/Path.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/update/UpdateAddress.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/velmora/audio/VelmoraFX.h"

#include <cmath>
#include <exception>
#include <memory>

namespace bv::velmora::plugin
{
namespace
{
using bv::plugin::wrapper::BvPluginProcessor;

int64_t roundHalfAwayFromZero(double value)
{
    return std::isfinite(value) ? std::llround(value) : 0;
}

constexpr double millisecondsPerSecond = 1000.0;
} // namespace

VelmoraPluginProcessor::VelmoraPluginProcessor(const std::string& name, bv::plugin::Architecture architecture,
                                               bv::plugin::Host host,
                                               gsl::not_null<const SupportedFormatMap*> supportedFormats,
                                               gsl::not_null<const ParameterTable*> parameterTable)
    : BvPluginProcessor(name, architecture, host, supportedFormats, parameterTable, std::string(currentVersionText),
                        bv::plugin::getUpdateCheckUrl(productIdentifier), std::string(productIdentifier))
{
    for (int slot = 0; slot < slotCount; ++slot)
    {
        slotMutes[static_cast<size_t>(slot)].store(false);
        slotSolos[static_cast<size_t>(slot)].store(false);
    }

    // The base's effect goes; the voice effect gets the same formats-applied callback from the base.
    replaceAudioFx(std::make_unique<audio::VelmoraFX>(supportedFormats.get(), parameterTable.get(), getSmootherList(),
                                                      static_cast<int>(getGainParameterIndex())));

    const std::string defaultFile = bv::plugin::wrapper::getDefaultPresetFile();
    if (!defaultFile.empty() && !core::files::Path(defaultFile).isFile())
        VelmoraPreset::makeDefault().saveToFile(defaultFile);

    const std::optional<VelmoraPreset> loaded = VelmoraPreset::loadDefault();
    applyPreset(loaded ? *loaded : VelmoraPreset::makeDefault(), false);
}

VelmoraPluginProcessor::~VelmoraPluginProcessor() = default;

audio::VelmoraFX& VelmoraPluginProcessor::getVelmoraFX()
{
    auto* effect = dynamic_cast<audio::VelmoraFX*>(&getAudioFx());
    if (effect == nullptr)
        std::terminate();
    return *effect;
}

const audio::VelmoraFX& VelmoraPluginProcessor::getVelmoraFX() const
{
    const auto* effect = dynamic_cast<const audio::VelmoraFX*>(&getAudioFx());
    if (effect == nullptr)
        std::terminate();
    return *effect;
}

bv::plugin::parameter::Parameter* VelmoraPluginProcessor::getParameter(ParameterId id) const
{
    return BvPluginProcessor::getParameter(static_cast<size_t>(toIndex(id)));
}

double VelmoraPluginProcessor::valueOf(ParameterId id) const
{
    return getParameter(id)->getRealValue();
}

void VelmoraPluginProcessor::glide(ParameterId id, double value)
{
    rampParameter(static_cast<size_t>(toIndex(id)), value, presetGlideSeconds);
}

// Pads and slots ------------------------------------------------------------------------------------

std::optional<int64_t> VelmoraPluginProcessor::getPadXParameter(audio::PluginMode mode) const
{
    return mode == audio::PluginMode::Detune ? detunePadX : multipitchPadX;
}

std::optional<int64_t> VelmoraPluginProcessor::getPadYParameter(audio::PluginMode mode) const
{
    return mode == audio::PluginMode::Detune ? detunePadY : multipitchPadY;
}

void VelmoraPluginProcessor::setPadXParameter(std::optional<int64_t> index, audio::PluginMode mode)
{
    (mode == audio::PluginMode::Detune ? detunePadX : multipitchPadX) = index;
}

void VelmoraPluginProcessor::setPadYParameter(std::optional<int64_t> index, audio::PluginMode mode)
{
    (mode == audio::PluginMode::Detune ? detunePadY : multipitchPadY) = index;
}

bool VelmoraPluginProcessor::isSlotMuted(int slot) const
{
    return isSlot(slot) && slotMutes[static_cast<size_t>(slot)].load();
}

void VelmoraPluginProcessor::setSlotMuted(int slot, bool muted)
{
    if (isSlot(slot))
        slotMutes[static_cast<size_t>(slot)].exchange(muted);
}

bool VelmoraPluginProcessor::isSlotSoloed(int slot) const
{
    return isSlot(slot) && slotSolos[static_cast<size_t>(slot)].load();
}

void VelmoraPluginProcessor::setSlotSoloed(int slot, bool soloed)
{
    if (isSlot(slot))
        slotSolos[static_cast<size_t>(slot)].exchange(soloed);
}

bool VelmoraPluginProcessor::isAnySlotSoloed() const
{
    for (const auto& solo : slotSolos)
        if (solo.load())
            return true;
    return false;
}

void VelmoraPluginProcessor::clearSlot(int slot)
{
    if (!isSlot(slot))
        return;
    setSlotMuted(slot, false);
    setSlotSoloed(slot, false);
    getVelmoraFX().setSlotEnabled(slot, false);
}

void VelmoraPluginProcessor::activateSlot(int slot)
{
    if (!isSlot(slot))
        return;
    for (const ParameterId id : {slotPitch(slot), slotVoiceCount(slot), slotVolume(slot)})
    {
        auto* parameter = getParameter(id);
        setAndNotify(*parameter, parameter->getDefaultValue());
    }
    getVelmoraFX().setSlotEnabled(slot, true);
}

int64_t VelmoraPluginProcessor::getVoiceCount() const
{
    return roundHalfAwayFromZero(valueOf(ParameterId::voice_count));
}

int64_t VelmoraPluginProcessor::getSlotPitch(int slot) const
{
    return isSlot(slot) ? roundHalfAwayFromZero(valueOf(slotPitch(slot))) : 0;
}

int64_t VelmoraPluginProcessor::getSlotVoiceCount(int slot) const
{
    return isSlot(slot) ? roundHalfAwayFromZero(valueOf(slotVoiceCount(slot))) : 0;
}

// Presets and state ---------------------------------------------------------------------------------

VelmoraPreset VelmoraPluginProcessor::captureState() const
{
    const audio::VelmoraFX& effect = getVelmoraFX();
    VelmoraPreset preset;
    preset.name = getCurrentPresetName();
    preset.factory = false;
    preset.bypass = getSmoothBypass()->get();
    preset.zoom = getZoom();
    preset.gain = getGainParameter()->getRealValue();
    preset.inputFormat = effect.getInputFormat();
    preset.outputFormat = effect.getOutputFormat();
    preset.pluginMode = effect.getPluginMode();
    preset.ensemble = effect.getEnsemble();
    preset.addBass = effect.getAddBass();
    preset.inputGain = valueOf(ParameterId::input_gain);
    preset.voicesGain = valueOf(ParameterId::voices_gain);
    preset.detune = valueOf(ParameterId::detune);
    // Presets keep these two in seconds; the parameters show milliseconds.
    preset.grainSize = valueOf(ParameterId::grain_size) / millisecondsPerSecond;
    preset.delay = valueOf(ParameterId::delay) / millisecondsPerSecond;
    preset.dynamicRange = valueOf(ParameterId::dynamic_range);
    preset.voiceSpeed = valueOf(ParameterId::voice_speed);
    preset.voicesDivergence = valueOf(ParameterId::voices_divergence);
    preset.voiceCount = getVoiceCount();
    preset.detunePadXParam = detunePadX;
    preset.detunePadYParam = detunePadY;
    preset.multipitchPadXParam = multipitchPadX;
    preset.multipitchPadYParam = multipitchPadY;
    preset.voiceMovement = effect.getVoiceMovement();
    preset.grainType = effect.getGrainType();
    preset.fixDelay = effect.getFixDelay();
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const auto k = static_cast<size_t>(slot);
        preset.slotEnablements[k] = effect.isSlotEnabled(slot);
        preset.slotMutes[k] = isSlotMuted(slot);
        preset.slotSolos[k] = isSlotSoloed(slot);
        preset.slotVoiceCounts[k] = getSlotVoiceCount(slot);
        preset.slotDetunes[k] = getSlotPitch(slot);
        preset.slotGains[k] = valueOf(slotVolume(slot));
    }
    return preset;
}

bool VelmoraPluginProcessor::matchesPreset(const VelmoraPreset& preset) const
{
    if (!BvPluginProcessor::matchesPreset(preset))
        return false;
    if (!isNear(preset.detune, valueOf(ParameterId::detune), 0.001))
        return false;
    const audio::VelmoraFX& effect = getVelmoraFX();
    const audio::PluginMode mode = effect.getPluginMode();
    if (mode != preset.pluginMode)
        return false;

    if (mode == audio::PluginMode::Basic)
        return effect.getEnsemble() == preset.ensemble && effect.getAddBass() == preset.addBass;

    if (mode == audio::PluginMode::Multipitch)
    {
        for (int slot = 0; slot < slotCount; ++slot)
        {
            const auto k = static_cast<size_t>(slot);
            const bool enabled = effect.isSlotEnabled(slot);
            if (enabled != preset.slotEnablements[k])
                return false;
            if (!enabled)
                continue;
            if (isSlotMuted(slot) != preset.slotMutes[k] || isSlotSoloed(slot) != preset.slotSolos[k] ||
                getSlotVoiceCount(slot) != preset.slotVoiceCounts[k] || getSlotPitch(slot) != preset.slotDetunes[k] ||
                !isNear(valueOf(slotVolume(slot)), preset.slotGains[k], presetGainToleranceDb))
                return false;
        }
    }
    else if (getVoiceCount() != preset.voiceCount)
    {
        return false;
    }

    constexpr double valueTolerance = 0.01;
    constexpr double millisecondTolerance = 0.1;
    return effect.getVoiceMovement() == preset.voiceMovement && effect.getGrainType() == preset.grainType &&
           effect.getFixDelay() == preset.fixDelay &&
           isNear(preset.inputGain, valueOf(ParameterId::input_gain), valueTolerance) &&
           isNear(preset.voicesGain, valueOf(ParameterId::voices_gain), valueTolerance) &&
           isNear(preset.voiceSpeed, valueOf(ParameterId::voice_speed), valueTolerance) &&
           isNear(preset.voicesDivergence, valueOf(ParameterId::voices_divergence), valueTolerance) &&
           isNear(preset.grainSize * millisecondsPerSecond, valueOf(ParameterId::grain_size), millisecondTolerance) &&
           isNear(preset.dynamicRange, valueOf(ParameterId::dynamic_range), valueTolerance) &&
           isNear(preset.delay * millisecondsPerSecond, valueOf(ParameterId::delay), millisecondTolerance);
}

void VelmoraPluginProcessor::applyPreset(const VelmoraPreset& preset, bool deferFormats)
{
    setAndNotify(*getSmoothBypass(), preset.bypass ? 1.0f : 0.0f);

    glide(ParameterId::gain, preset.gain);
    glide(ParameterId::input_gain, preset.inputGain);
    glide(ParameterId::voices_gain, preset.voicesGain);
    glide(ParameterId::detune, preset.detune);
    glide(ParameterId::grain_size, preset.grainSize * millisecondsPerSecond);
    glide(ParameterId::delay, preset.delay * millisecondsPerSecond);
    glide(ParameterId::dynamic_range, preset.dynamicRange);
    glide(ParameterId::voice_speed, preset.voiceSpeed);
    glide(ParameterId::voices_divergence, preset.voicesDivergence);
    glide(ParameterId::voice_count, static_cast<double>(preset.voiceCount));

    audio::VelmoraFX& effect = getVelmoraFX();
    effect.setPluginMode(preset.pluginMode);
    effect.setEnsemble(preset.ensemble);
    effect.setAddBass(preset.addBass);
    effect.setFixDelay(preset.fixDelay);
    effect.setVoiceMovement(preset.voiceMovement);
    effect.setGrainType(preset.grainType);

    detunePadX = preset.detunePadXParam;
    detunePadY = preset.detunePadYParam;
    multipitchPadX = preset.multipitchPadXParam;
    multipitchPadY = preset.multipitchPadYParam;

    for (int slot = 0; slot < slotCount; ++slot)
    {
        const auto k = static_cast<size_t>(slot);
        effect.setSlotEnabled(slot, preset.slotEnablements[k]);
        setSlotMuted(slot, preset.slotMutes[k]);
        setSlotSoloed(slot, preset.slotSolos[k]);
        glide(slotVoiceCount(slot), static_cast<double>(preset.slotVoiceCounts[k]));
        glide(slotPitch(slot), static_cast<double>(preset.slotDetunes[k]));
        glide(slotVolume(slot), preset.slotGains[k]);
    }

    applyPresetFormats(preset, deferFormats);
}

std::vector<uint8_t> VelmoraPluginProcessor::getState()
{
    return captureState().toBytes();
}

void VelmoraPluginProcessor::setState(const std::vector<uint8_t>& state)
{
    const VelmoraPreset preset(state);
    setZoom(preset.zoom);
    applyPreset(preset, true);
}

void VelmoraPluginProcessor::savePresetToFile(const std::string& path)
{
    VelmoraPreset preset = captureState();
    preset.saveToFile(path);
    setCurrentPresetName(bv::plugin::wrapper::presetNameFromPath(path));
}

void VelmoraPluginProcessor::loadDefaultPreset(bool deferFormats)
{
    const std::optional<VelmoraPreset> loaded = VelmoraPreset::loadDefault();
    applyPreset(loaded ? *loaded : VelmoraPreset::makeDefault(), deferFormats);
}

// Audio ---------------------------------------------------------------------------------------------

void VelmoraPluginProcessor::prepare(PositiveValue sampleRate, PositiveValue blockSize, int64_t numInputs,
                                     int64_t numOutputs, std::optional<int64_t>)
{
    // A rate of 0 leaves the core not ready; the smoothers it would build could not ramp.
    if (sampleRate.get() > 0)
        getVelmoraFX().prepareSmoothers(sampleRate.get());
    BvPluginProcessor::prepare(sampleRate, blockSize, numInputs, numOutputs, voiceSources);
}

void VelmoraPluginProcessor::process(const AudioBufferView& block)
{
    getVelmoraFX().setHostSamplePosition(getTransportPosition());
    BvPluginProcessor::process(block);
}

void VelmoraPluginProcessor::transportStarted()
{
    getVelmoraFX().reset();
}

void VelmoraPluginProcessor::transportJumped(bool)
{
    getVelmoraFX().reset();
}

void VelmoraPluginProcessor::updateSmoothers(bool immediate)
{
    BvPluginProcessor::updateSmoothers(immediate);

    audio::VelmoraFX& effect = getVelmoraFX();
    const bool multipitch = effect.getPluginMode() == audio::PluginMode::Multipitch;
    const bool anySoloed = isAnySlotSoloed();
    // While a slot is soloed the dry input is silent too.
    if (multipitch && anySoloed)
        setSmootherTarget(static_cast<size_t>(toIndex(ParameterId::input_gain)), silentDecibels, false);

    for (int slot = 0; slot < slotCount; ++slot)
    {
        double decibels = 0.0;
        if (multipitch)
        {
            const bool silenced = isSlotMuted(slot) || (anySoloed && !isSlotSoloed(slot));
            decibels = silenced ? silentDecibels : valueOf(slotVolume(slot));
        }
        effect.setSlotGainTarget(slot, decibels);
    }
}
} // namespace bv::velmora::plugin
