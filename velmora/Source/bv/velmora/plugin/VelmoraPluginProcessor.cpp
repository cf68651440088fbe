/*
 * Holds the plug-in's state and moves it between the host, presets and the voice effect. Parameter
 * values are kept by the base class, modes and slot enablement by the effect, and mutes, solos and
 * pad choices in atomics here. Saving gathers the three into one VelmoraPreset under the state
 * lock, and loading spreads a preset over them within one StateChange. For the sound,
 * updateSmoothers turns slot volumes, mutes and solos into gain targets. The effect must be in
 * place before a preset is applied, because both directions go through getVelmoraFX.
 */
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

#include "bv/core/files/Path.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/update/UpdateAddress.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/audio/VoiceLimits.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace bv::velmora::plugin
{
namespace
{
using bv::plugin::wrapper::BvPluginProcessor;

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinities give 0, because
// std::llround has no defined result for them.
int64_t roundHalfAwayFromZero(double value)
{
    return std::isfinite(value) ? std::llround(value) : 0;
}

constexpr double millisecondsPerSecond = 1000.0;
} // namespace

// The order matters: loadDefaultPreset writes to the voice effect, so that effect has to replace
// the base's one first. The default file is also written before it is looked for.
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

    // The base's effect goes; the voice effect takes its place.
    replaceAudioFx(std::make_unique<audio::VelmoraFX>(supportedFormats.get(), parameterTable.get(), getSmootherList(),
                                                      static_cast<int>(getGainParameterIndex())));

    // Only a missing file is written, so a default preset that the user has saved stays as it is.
    // An empty path skips the step.
    const std::string defaultFile = bv::plugin::wrapper::getDefaultPresetFile();
    if (!defaultFile.empty() && !core::files::Path(defaultFile).isFile())
        VelmoraPreset::makeDefault().saveToFile(defaultFile);

    // At once: a host may read the state, or render, right after creating the instance.
    loadDefaultPreset();
}

VelmoraPluginProcessor::~VelmoraPluginProcessor() = default;

// Callers get a reference and need no null check, because an effect of another type ends the
// process. That is why nothing may call this before the constructor has run replaceAudioFx.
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

// Translates the id into the base's numeric index; the qualified call picks the base's own
// function instead of this one.
bv::plugin::parameter::Parameter* VelmoraPluginProcessor::getParameter(ParameterId id) const
{
    return BvPluginProcessor::getParameter(static_cast<size_t>(toIndex(id)));
}

// The present value, read without the state lock, so getTailSeconds can use it. captureStateLocked
// goes through settledValueLocked instead.
double VelmoraPluginProcessor::valueOf(ParameterId id) const
{
    return getParameter(id)->getRealValue();
}

double VelmoraPluginProcessor::settledValueLocked(const StateLock& lock, ParameterId id) const
{
    return BvPluginProcessor::settledValueLocked(lock, static_cast<size_t>(toIndex(id)));
}

// value is in the parameter's own unit, so a delay of 0.1 seconds from a preset must arrive as
// 100.0. activateSlot, by contrast, works with normalised values.
void VelmoraPluginProcessor::moveLocked(StateChange& change, ParameterId id, double value, PresetTransition transition)
{
    moveParameterLocked(change, static_cast<size_t>(toIndex(id)), value, transition);
}

// The pad choices are held as plain integers so that they fit in an atomic, with noPadParameter
// standing for no choice. That number must never be a real parameter index, or the choice would
// read back as empty.
std::optional<int64_t> VelmoraPluginProcessor::unpackPad(int64_t stored)
{
    return stored == noPadParameter ? std::nullopt : std::optional<int64_t>(stored);
}

int64_t VelmoraPluginProcessor::packPad(std::optional<int64_t> index)
{
    return index.value_or(noPadParameter);
}

// Pads and slots ------------------------------------------------------------------------------------

std::optional<int64_t> VelmoraPluginProcessor::getPadXParameter(audio::PluginMode mode) const
{
    // Every mode other than Detune, Basic included, uses the Multipitch pair. The other three pad
    // functions choose in the same way.
    return unpackPad((mode == audio::PluginMode::Detune ? detunePadX : multipitchPadX).load());
}

std::optional<int64_t> VelmoraPluginProcessor::getPadYParameter(audio::PluginMode mode) const
{
    return unpackPad((mode == audio::PluginMode::Detune ? detunePadY : multipitchPadY).load());
}

void VelmoraPluginProcessor::setPadXParameter(std::optional<int64_t> index, audio::PluginMode mode)
{
    (mode == audio::PluginMode::Detune ? detunePadX : multipitchPadX).store(packPad(index));
}

void VelmoraPluginProcessor::setPadYParameter(std::optional<int64_t> index, audio::PluginMode mode)
{
    (mode == audio::PluginMode::Detune ? detunePadY : multipitchPadY).store(packPad(index));
}

// A slot number out of range reads as not muted, and the setter ignores it.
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

// Leaves the mute alone: a slot can be both muted and soloed here, as when a preset says so. The
// editor's handlers keep the two apart.
void VelmoraPluginProcessor::setSlotSoloed(int slot, bool soloed)
{
    if (isSlot(slot))
        slotSolos[static_cast<size_t>(slot)].exchange(soloed);
}

// The flags are read one after another, not as a single snapshot. Code that needs one answer for
// several slots should ask once and keep it, as updateSmoothers does.
bool VelmoraPluginProcessor::isAnySlotSoloed() const
{
    for (const auto& solo : slotSolos)
        if (solo.load())
            return true;
    return false;
}

// The solo has to go together with the slot. If it stayed set on a disabled slot, isAnySlotSoloed
// would remain true and the other slots would be silenced with nothing to hear in their place. The
// three parameters keep their values until activateSlot resets them.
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
    // Covers the three parameters and the enabling, so a capture under the state lock can't fall
    // between them. Slot 1 resets ids 13, 14 and 15, to pitch 0, one voice and 0 dB.
    StateChange change(*this);
    for (const ParameterId id : {slotPitch(slot), slotVoiceCount(slot), slotVolume(slot)})
        setNormalisedLocked(change, static_cast<size_t>(toIndex(id)), getParameter(id)->getDefaultValue());
    // Enabled last, so the slot does not start with the pitch and volume of its previous use.
    getVelmoraFX().setSlotEnabled(slot, true);
}

int64_t VelmoraPluginProcessor::getVoiceCount() const
{
    return roundHalfAwayFromZero(valueOf(ParameterId::voice_count));
}

// Rounded to a whole step: -3.5 gives -4. A slot out of range gives 0, which can't be told from an
// unshifted slot.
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
    // Held across the whole capture, so that a preset being applied can't end up half in the
    // result.
    const StateLock lock = lockState();
    return captureStateLocked(lock);
}

// The caller holds the state lock and passes it as proof. savePresetToFile uses this form to read
// the preset name generation under the same lock.
VelmoraPreset VelmoraPluginProcessor::captureStateLocked(const StateLock& lock) const
{
    const audio::VelmoraFX& effect = getVelmoraFX();
    // The formats asked for: those the bus cannot carry yet are the session's all the same.
    const bv::plugin::wrapper::FormatSelection formats = effect.getRequestedFormats();
    // The two helpers carry the lock along. Whole-number fields use rounded, so a voice count of
    // 7.6 is saved as 8.
    const auto settledValueOf = [this, &lock](ParameterId id) { return settledValueLocked(lock, id); };
    const auto rounded = [&settledValueOf](ParameterId id) { return roundHalfAwayFromZero(settledValueOf(id)); };
    VelmoraPreset preset;
    preset.name = currentPresetNameLocked(lock);
    preset.factory = false;
    preset.bypass = getSmoothBypass()->get();
    preset.zoom = getZoom();
    preset.gain = settledValueOf(ParameterId::gain);
    preset.inputFormat = formats.input;
    preset.outputFormat = formats.output;
    preset.pluginMode = effect.getPluginMode();
    preset.ensemble = effect.getEnsemble();
    preset.addBass = effect.getAddBass();
    preset.inputGain = settledValueOf(ParameterId::input_gain);
    preset.voicesGain = settledValueOf(ParameterId::voices_gain);
    preset.detune = settledValueOf(ParameterId::detune);
    // Presets keep these two in seconds; the parameters show milliseconds.
    preset.grainSize = settledValueOf(ParameterId::grain_size) / millisecondsPerSecond;
    preset.delay = settledValueOf(ParameterId::delay) / millisecondsPerSecond;
    preset.dynamicRange = settledValueOf(ParameterId::dynamic_range);
    preset.voiceSpeed = settledValueOf(ParameterId::voice_speed);
    preset.voicesDivergence = settledValueOf(ParameterId::voices_divergence);
    preset.voiceCount = rounded(ParameterId::voice_count);
    preset.detunePadXParam = unpackPad(detunePadX.load());
    preset.detunePadYParam = unpackPad(detunePadY.load());
    preset.multipitchPadXParam = unpackPad(multipitchPadX.load());
    preset.multipitchPadYParam = unpackPad(multipitchPadY.load());
    preset.voiceMovement = effect.getVoiceMovement();
    preset.grainType = effect.getGrainType();
    preset.fixDelay = effect.getFixDelay();
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const auto k = static_cast<size_t>(slot);
        preset.slotEnablements[k] = effect.isSlotEnabled(slot);
        preset.slotMutes[k] = isSlotMuted(slot);
        preset.slotSolos[k] = isSlotSoloed(slot);
        preset.slotVoiceCounts[k] = rounded(slotVoiceCount(slot));
        // slotDetunes carries the slot pitch in whole steps, not a share of the detune parameter.
        // applyVelmoraPresetLocked and matchesPreset read it the same way.
        preset.slotDetunes[k] = rounded(slotPitch(slot));
        preset.slotGains[k] = settledValueOf(slotVolume(slot));
    }
    return preset;
}

// Compares only what counts in the current mode, with the mode itself checked early. The pad
// choices take no part in the comparisons here, so assigning a pad does not make the state differ
// from its preset.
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

    // Basic mode stops here: a different grain size or delay still matches, just as getTailSeconds
    // uses fixed values for both in this mode.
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
            // A slot that is off on both sides is equal whatever pitch, volume or mute it still
            // carries.
            if (!enabled)
                continue;
            // Voice count and pitch are whole numbers after rounding and must be equal, while the
            // gain is allowed a tolerance in decibels.
            if (isSlotMuted(slot) != preset.slotMutes[k] || isSlotSoloed(slot) != preset.slotSolos[k] ||
                getSlotVoiceCount(slot) != preset.slotVoiceCounts[k] || getSlotPitch(slot) != preset.slotDetunes[k] ||
                !isNear(valueOf(slotVolume(slot)), preset.slotGains[k], presetGainToleranceDb))
                return false;
        }
    }
    else if (getVoiceCount() != preset.voiceCount)
    {
        // Reached in Detune mode only: Multipitch has a voice count for each slot and has compared
        // those above.
        return false;
    }

    constexpr double valueTolerance = 0.01;
    // Both times are compared in milliseconds, so a preset delay of 0.1 seconds becomes 100.0 and
    // a parameter at 100.05 still counts as equal.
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

void VelmoraPluginProcessor::applyPreset(const VelmoraPreset& preset, PresetTransition transition)
{
    StateChange change(*this);
    applyVelmoraPresetLocked(change, preset, transition);
}

// Runs inside the caller's StateChange, so everything set here belongs to one change. It does not
// set the preset's zoom; setState does that itself, and applyPreset leaves the zoom alone.
void VelmoraPluginProcessor::applyVelmoraPresetLocked(StateChange& change, const VelmoraPreset& preset,
                                                      PresetTransition transition)
{
    setBypassLocked(change, preset.bypass);

    moveLocked(change, ParameterId::gain, preset.gain, transition);
    moveLocked(change, ParameterId::input_gain, preset.inputGain, transition);
    moveLocked(change, ParameterId::voices_gain, preset.voicesGain, transition);
    moveLocked(change, ParameterId::detune, preset.detune, transition);
    moveLocked(change, ParameterId::grain_size, preset.grainSize * millisecondsPerSecond, transition);
    moveLocked(change, ParameterId::delay, preset.delay * millisecondsPerSecond, transition);
    moveLocked(change, ParameterId::dynamic_range, preset.dynamicRange, transition);
    moveLocked(change, ParameterId::voice_speed, preset.voiceSpeed, transition);
    moveLocked(change, ParameterId::voices_divergence, preset.voicesDivergence, transition);
    moveLocked(change, ParameterId::voice_count, static_cast<double>(preset.voiceCount), transition);

    audio::VelmoraFX& effect = getVelmoraFX();
    // The transition goes to the parameter moves only; these settings take none.
    effect.setPluginMode(preset.pluginMode);
    effect.setEnsemble(preset.ensemble);
    effect.setAddBass(preset.addBass);
    effect.setFixDelay(preset.fixDelay);
    effect.setVoiceMovement(preset.voiceMovement);
    effect.setGrainType(preset.grainType);

    detunePadX.store(packPad(preset.detunePadXParam));
    detunePadY.store(packPad(preset.detunePadYParam));
    multipitchPadX.store(packPad(preset.multipitchPadXParam));
    multipitchPadY.store(packPad(preset.multipitchPadYParam));

    // Disabled slots are written too, so no mute, solo or value from the state before is left to
    // surface when a slot is enabled. It also clears old solos, which would count even on a
    // disabled slot.
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const auto k = static_cast<size_t>(slot);
        effect.setSlotEnabled(slot, preset.slotEnablements[k]);
        setSlotMuted(slot, preset.slotMutes[k]);
        setSlotSoloed(slot, preset.slotSolos[k]);
        moveLocked(change, slotVoiceCount(slot), static_cast<double>(preset.slotVoiceCounts[k]), transition);
        moveLocked(change, slotPitch(slot), static_cast<double>(preset.slotDetunes[k]), transition);
        moveLocked(change, slotVolume(slot), preset.slotGains[k], transition);
    }

    applyPresetFormatsLocked(change.lock(), preset);
}

// The lock is released when captureState returns, so turning the preset into bytes does not hold
// up other users of the state.
std::vector<uint8_t> VelmoraPluginProcessor::getState()
{
    return captureState().toBytes();
}

void VelmoraPluginProcessor::setState(const std::vector<uint8_t>& state)
{
    // A state read in part would reopen a session with some of its settings silently changed: one
    // that fails anywhere is refused whole, and the instance stays as it was.
    const std::optional<VelmoraPreset> read = VelmoraPreset::fromHostState(state);
    if (!read)
    {
        refuseHostState();
        return;
    }
    const VelmoraPreset& preset = *read;
    {
        // The inner block ends the change before announceZoom runs, so the zoom is announced after
        // the state is complete and no longer held.
        StateChange change(*this);
        setZoomValue(preset.zoom);
        applyVelmoraPresetLocked(change, preset, PresetTransition::atOnce);
    }
    announceZoom();
}

// The generation is read under the same lock as the state, so both describe one moment. Passing it
// on lets nameSavedPreset tell whether the name has moved on while the file was being written.
void VelmoraPluginProcessor::savePresetToFile(const std::string& path)
{
    VelmoraPreset preset;
    uint64_t generation = 0;
    {
        const StateLock lock = lockState();
        preset = captureStateLocked(lock);
        generation = presetNameGenerationLocked(lock);
    }
    // Written, synced and the folder tidied with no lock held: a host reading the state meanwhile
    // does not wait for the disk. A preset that could not be written does not name the state.
    if (preset.saveToFile(path))
        nameSavedPreset(generation, preset.name);
}

void VelmoraPluginProcessor::loadDefaultPreset()
{
    std::string problem;
    const std::optional<VelmoraPreset> loaded = VelmoraPreset::loadDefault(problem);
    // A problem and a missing preset are handled separately: with no preset and no problem text,
    // the built-in defaults are applied without a notice.
    if (!problem.empty())
        addNotice(problem + ": the defaults are used.");
    StateChange change(*this);
    applyVelmoraPresetLocked(change, loaded ? *loaded : VelmoraPreset::makeDefault(), PresetTransition::atOnce);
}

double VelmoraPluginProcessor::getTailSeconds() const
{
    // Lock-free (some hosts ask on the audio thread): the parameters' present values, which a
    // host's state sets at once.
    const audio::VelmoraFX& effect = getVelmoraFX();
    const audio::PluginMode mode = effect.getPluginMode();
    const double detune = valueOf(ParameterId::detune);
    // Basic mode keeps these fixed values; the other modes replace them with the delay and grain
    // size parameters, converted to seconds.
    double delaySeconds = audio::basicDelayRangeSeconds;
    double grainSeconds = audio::basicGrainSeconds;
    double pitch = detune;
    bool reverse = false;
    if (mode != audio::PluginMode::Basic)
    {
        delaySeconds = valueOf(ParameterId::delay) / millisecondsPerSecond;
        grainSeconds = valueOf(ParameterId::grain_size) / millisecondsPerSecond;
        // Any grain type other than Regular counts as reverse for the tail.
        reverse = effect.getGrainType() != audio::GrainType::Regular;
        if (mode == audio::PluginMode::Multipitch)
        {
            // Starts at the lowest shift so that slots pitched down are counted properly: slots at
            // -12 and -5 give -5, where a start of 0 would give 0. Muted slots count as well. With
            // a detune of 0.2 the pitch passed on is -4.8.
            double highest = -audio::maximumShiftSemitones;
            for (int slot = 0; slot < slotCount; ++slot)
                if (effect.isSlotEnabled(slot))
                    highest = std::max(highest, static_cast<double>(getSlotPitch(slot)));
            pitch = highest + detune;
        }
    }
    return effect.tailSecondsFor(delaySeconds, grainSeconds, pitch, reverse);
}

// Audio ---------------------------------------------------------------------------------------------

void VelmoraPluginProcessor::prepare(PositiveValue sampleRate, PositiveValue blockSize, int64_t numInputs,
                                     int64_t numOutputs, std::optional<int64_t>)
{
    // The slot gain and compensation smoothers for the rate, before the base takes the state lock:
    // only prepare and the audio thread touch them, and their first targets, the values of one whole
    // state, are set under the lock by the base's updateSmoothers. A rate of 0 leaves the core not
    // ready; the smoothers it would build could not ramp.
    if (sampleRate.get() > 0)
        getVelmoraFX().prepareSmoothers(sampleRate.get());
    // The last argument from the caller is unnamed and ignored; the base is given voiceSources in
    // its place.
    BvPluginProcessor::prepare(sampleRate, blockSize, numInputs, numOutputs, voiceSources);
}

void VelmoraPluginProcessor::process(const AudioBufferView& block)
{
    // Set before the base runs, so the effect has this block's position when it renders and not
    // the previous one's.
    getVelmoraFX().setHostSamplePosition(getTransportPosition());
    BvPluginProcessor::process(block);
}

void VelmoraPluginProcessor::transportStarted()
{
    getVelmoraFX().reset();
}

// The flag makes no difference: each jump resets the effect, as a start does.
void VelmoraPluginProcessor::transportJumped(bool)
{
    getVelmoraFX().reset();
}

void VelmoraPluginProcessor::updateSmoothers(bool immediate)
{
    // The base goes first because it sets the input gain target from the parameter. Run
    // afterwards, it would overwrite the silence set below for a solo. Once the solo ends, its
    // next pass brings the normal input gain back.
    BvPluginProcessor::updateSmoothers(immediate);

    audio::VelmoraFX& effect = getVelmoraFX();
    const bool multipitch = effect.getPluginMode() == audio::PluginMode::Multipitch;
    // Asked once, so the input gain and the eight slots follow the same answer even if a solo
    // changes during the loop.
    const bool anySoloed = isAnySlotSoloed();
    // While a slot is soloed the dry input is silent too.
    if (multipitch && anySoloed)
        setSmootherTarget(static_cast<size_t>(toIndex(ParameterId::input_gain)), silentDecibels, immediate);

    for (int slot = 0; slot < slotCount; ++slot)
    {
        // Outside Multipitch the slot gains rest at 0 dB, which is unity, so mutes and solos left
        // from that mode change nothing.
        double decibels = 0.0;
        if (multipitch)
        {
            // A mute wins over a solo. With slot 1 soloed, slot 0 gets silentDecibels and slot 1
            // its own volume; if slot 1 is muted as well, both are silent.
            const bool silenced = isSlotMuted(slot) || (anySoloed && !isSlotSoloed(slot));
            decibels = silenced ? silentDecibels : valueOf(slotVolume(slot));
        }
        effect.setSlotGainTarget(slot, decibels, immediate);
    }
}
} // namespace bv::velmora::plugin
