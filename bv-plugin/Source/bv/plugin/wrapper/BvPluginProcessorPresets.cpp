// The processor core's glides, presets, zoom and meter order, and the settings they keep.
#include "bv/plugin/wrapper/BvPluginProcessor.h"

#include "bv/core/io/SettingsStore.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/wrapper/BvPluginProcessorDelegate.h"
#include "bv/plugin/wrapper/Preset.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

namespace bv::plugin::wrapper
{
namespace
{
// Far below any move a host or a user makes, far above the rounding of a value's round trip.
constexpr float movedTolerance = 1.0e-5f;

int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Values outside the range go to the nearer end (1.2 gives 1, -0.1 gives 0), but a NaN or an
// infinity gives 0, positive infinity included.
double normalisedInRange(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// A number written as text (settings imported from the older XML file), read the same whatever the
// process's locale: leading blanks, then a number that must reach the end of the text. The empty
// text reads as 0.
std::optional<double> parseWholeNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r' || text.front() == '\f' || text.front() == '\v'))
        text.remove_prefix(1);
    if (text.empty())
        return 0.0;
    // from_chars takes no plus sign, which the C library's reading would.
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that cannot belong to the number, so "1.5x" leaves end
    // short and gives none, as does a number too large for a double.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}
} // namespace

// Releases the state lock before telling listeners, because a listener may call straight back into
// a method that takes it. The value is read as each message goes out, so of several sets only the
// latest is heard.
BvPluginProcessor::StateChange::~StateChange()
{
    held.unlock();
    // Once per parameter, however often the change set it.
    for (auto each = moved.begin(); each != moved.end(); ++each)
        if (std::find(moved.begin(), each, *each) == each)
            (*each)->sendValueChangedMessageToListeners((*each)->getValue());
}

// setValue alone tells no listener, so the parameter is noted here and the destructor sends the
// message once the lock is free.
void BvPluginProcessor::StateChange::set(juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue(normalised);
    moved.push_back(&parameter);
}

// A normalised value comes without an exact real one, so the stored exact value is dropped. Any
// glide is erased too, or stepGlides would carry on with it after a move smaller than
// movedTolerance.
void BvPluginProcessor::setNormalisedLocked(StateChange& change, size_t index, double normalised)
{
    ramps.erase(index);
    exactValues[index].valid = false;
    change.set(*parameters[index], static_cast<float>(normalisedInRange(normalised)));
}

void BvPluginProcessor::setValueLocked(StateChange& change, size_t index, double value)
{
    const auto normalised = static_cast<float>(normalisedInRange(parameters[index]->toNormalised(value)));
    ramps.erase(index);
    // The exact value is kept beside the float it was rounded to: settledValueLocked hands it back
    // while the parameter still holds that very float, which avoids the loss of a round trip.
    exactValues[index] = {true, normalised, value};
    change.set(*parameters[index], normalised);
}

void BvPluginProcessor::setParameterNormalised(size_t index, double normalised)
{
    // An index past the end is ignored; a non-finite value is not, and lands at 0 through
    // normalisedInRange.
    if (index >= parameters.size())
        return;
    StateChange change(*this);
    setNormalisedLocked(change, index, normalised);
}

void BvPluginProcessor::setParameterValue(size_t index, double value)
{
    if (index >= parameters.size() || !std::isfinite(value))
        return;
    StateChange change(*this);
    setValueLocked(change, index, value);
}

void BvPluginProcessor::resetParameter(size_t index)
{
    if (index >= parameters.size())
        return;
    setParameterNormalised(index, parameters[index]->getDefaultValue());
}

// Both branches work under the lock the change already holds. The first sets and records the
// parameter now; a glide only stores a ramp, so nothing is announced until stepGlides moves it.
void BvPluginProcessor::moveParameterLocked(StateChange& change, size_t index, double value,
                                            PresetTransition transition)
{
    if (index >= parameters.size() || !std::isfinite(value))
        return;
    if (transition == PresetTransition::atOnce)
        setValueLocked(change, index, value);
    else
        startGlideLocked(change.lock(), index, parameters[index]->toNormalised(value), presetGlideSeconds, value);
}

double BvPluginProcessor::getSettledValue(size_t index) const
{
    if (index >= parameters.size())
        return 0.0;
    const StateLock lock = lockState();
    return settledValueLocked(lock, index);
}

// Gives the value the parameter is heading for, not the one it is passing through. Take a glide
// from 0.2 to 0.8 that last wrote 0.5: while the parameter still reads 0.5 the answer is the
// target, but if it reads 0.6 something else has moved it, and 0.6 is converted instead.
double BvPluginProcessor::settledValueLocked(const StateLock&, size_t index) const
{
    const parameter::Parameter& parameter = *parameters[index];
    const float present = parameter.getValue();
    if (const auto found = ramps.find(index); found != ramps.end())
    {
        const ParameterRamp& ramp = found->second;
        if (std::abs(present - ramp.lastWritten) <= movedTolerance)
            return ramp.hasTargetValue ? ramp.targetValue : parameter.getConverter().toValue(ramp.targetNormalised);
    }
    else if (const ExactValue& exact = exactValues[index]; exact.valid && exact.normalised == present)
    {
        return exact.value;
    }
    return parameter.getConverter().toValue(static_cast<double>(present));
}

void BvPluginProcessor::rampParameter(size_t index, double value, double durationSeconds)
{
    if (index >= parameters.size() || !std::isfinite(value))
        return;
    const StateLock lock = lockState();
    startGlideLocked(lock, index, parameters[index]->toNormalised(value), durationSeconds, value);
}

void BvPluginProcessor::rampParameterNormalised(size_t index, double normalisedTarget, double durationSeconds)
{
    if (index >= parameters.size())
        return;
    const StateLock lock = lockState();
    // No real target value is known here, so the end of this glide leaves no exact value and the
    // settled one is converted from the normalised target.
    startGlideLocked(lock, index, normalisedTarget, durationSeconds, std::nullopt);
}

// Starts from wherever the parameter stands, so a glide that replaces one under way continues
// without a jump.
void BvPluginProcessor::startGlideLocked(const StateLock&, size_t index, double normalisedTarget,
                                         double durationSeconds, std::optional<double> targetValue)
{
    ParameterRamp ramp;
    ramp.startNormalised = static_cast<double>(parameters[index]->getValue());
    ramp.targetNormalised = normalisedInRange(normalisedTarget);
    // A negative, NaN or infinite duration becomes 0, which stepGlides treats as already over, so
    // it never divides by 0.
    ramp.durationSeconds = std::isfinite(durationSeconds) ? std::max(durationSeconds, 0.0) : 0.0;
    ramp.startTimeMs = steadyMilliseconds();
    ramp.lastWritten = parameters[index]->getValue();
    ramp.hasTargetValue = targetValue.has_value();
    ramp.targetValue = targetValue.value_or(0.0);
    ramps[index] = ramp;
    // The old exact value no longer tells where the parameter will settle; stepGlides stores a new
    // one at the end if the target has one.
    exactValues[index].valid = false;
}

bool BvPluginProcessor::isRamping(size_t index) const
{
    const StateLock lock = lockState();
    return ramps.count(index) != 0;
}

void BvPluginProcessor::startAnnouncementTimer()
{
    announceTimer.startOnceMs(announcementDelayMs);
}

void BvPluginProcessor::timerCallback(::bv::gui::time::Timer* timer)
{
    if (timer == &glideTimer)
        stepGlides();
    else if (timer == &announceTimer)
        announceParameters();
}

void BvPluginProcessor::stepGlides()
{
    // The steps are worked out and stored under the state lock, so that a state a host sets on
    // another thread comes wholly before or wholly after them; the host hears of them once the lock
    // is released, since it may call back into the core, or wait for a thread that does.
    StateChange change(*this);
    if (ramps.empty())
        return;
    const int64_t now = steadyMilliseconds();
    for (auto entry = ramps.begin(); entry != ramps.end();)
    {
        ParameterRamp& ramp = entry->second;
        juce::AudioProcessorParameter& parameter = *parameters[entry->first];
        // The parameter is no longer where the last step left it, so something else has taken it
        // over and the glide gives way.
        if (std::abs(parameter.getValue() - ramp.lastWritten) > movedTolerance)
        {
            entry = ramps.erase(entry);
            continue;
        }
        const auto elapsedMs = static_cast<double>(now - ramp.startTimeMs);
        const double durationMs = ramp.durationSeconds * 1000.0;
        // Tested before the division below, so a zero duration ends here. The end writes the
        // target itself, not an interpolated value that rounding could leave just beside it.
        if (elapsedMs >= durationMs)
        {
            const auto target = static_cast<float>(ramp.targetNormalised);
            change.set(parameter, target);
            // Valid only for a glide that was given a real value; settledValueLocked then goes on
            // answering with it after the ramp is gone.
            exactValues[entry->first] = {ramp.hasTargetValue, target, ramp.targetValue};
            entry = ramps.erase(entry);
            continue;
        }
        // A straight line in normalised terms: from 0.2 to 0.8 over 100 ms, 25 ms in gives 0.6 *
        // 25 / 100 + 0.2 = 0.35.
        const double value =
            (ramp.targetNormalised - ramp.startNormalised) * elapsedMs / durationMs + ramp.startNormalised;
        ramp.lastWritten = static_cast<float>(value);
        change.set(parameter, ramp.lastWritten);
        ++entry;
    }
}

// Opens and at once closes a gesture on each parameter without setting a value, so listeners get
// the gesture calls though nothing has moved.
void BvPluginProcessor::announceParameters()
{
    for (parameter::Parameter* parameter : parameters)
    {
        parameter->beginChangeGesture();
        parameter->endChangeGesture();
    }
    smoothBypass->beginChangeGesture();
    smoothBypass->endChangeGesture();
}

// Presets -------------------------------------------------------------------------------------------

void BvPluginProcessor::applyPreset(const Preset& preset, PresetTransition transition)
{
    // One change spans the whole preset, so listeners hear of bypass and gain only after the
    // formats and the name are in place.
    StateChange change(*this);
    applyPresetLocked(change, preset, transition);
}

// Only the gain follows the transition: bypass, formats and name switch at once even when it
// glides. A negative gain index means there is no gain parameter, and the cast to size_t must not
// see it.
void BvPluginProcessor::applyPresetLocked(StateChange& change, const Preset& preset, PresetTransition transition)
{
    setBypassLocked(change, preset.bypass);
    if (gainParameterIndex >= 0)
        moveParameterLocked(change, static_cast<size_t>(gainParameterIndex), preset.gain, transition);
    applyPresetFormatsLocked(change.lock(), preset);
}

void BvPluginProcessor::setBypassLocked(StateChange& change, bool bypass)
{
    change.set(*smoothBypass, bypass ? 1.0f : 0.0f);
}

void BvPluginProcessor::applyPresetFormatsLocked(const StateLock& lock, const Preset& preset)
{
    FormatSelection selection = audioFx->getFormats();
    selection.input = preset.inputFormat;
    selection.output = preset.outputFormat;
    audioFx->setFormats(selection);
    setCurrentPresetNameLocked(lock, preset.name);
}

void BvPluginProcessor::loadDefaultPreset()
{
    Preset defaults;
    defaults.name.clear();
    defaults.factory = true;
    defaults.bypass = false;
    defaults.zoom = 1.0;
    defaults.gain = 0.0;
    defaults.inputFormat = RenderFormat::Mono;
    defaults.outputFormat = RenderFormat::StereoVBAP;
    applyPreset(defaults, PresetTransition::atOnce);
}

bool BvPluginProcessor::matchesPreset(const Preset& preset) const
{
    if (const parameter::Parameter* gain = getGainParameter())
        if (!isNear(gain->getRealValue(), preset.gain, presetGainToleranceDb))
            return false;
    const bool bypassed = smoothBypass->get();
    // The formats asked for: on a bus that names its speakers, or a wider one than mono, the
    // rendered ones are the bus's, and a preset that asked for others is still the one in effect.
    const FormatSelection requested = audioFx->getRequestedFormats();
    return bypassed == preset.bypass && requested.input == preset.inputFormat &&
           requested.output == preset.outputFormat;
}

std::string BvPluginProcessor::getCurrentPresetName() const
{
    const StateLock lock = lockState();
    return currentPresetNameLocked(lock);
}

std::string BvPluginProcessor::currentPresetNameLocked(const StateLock&) const
{
    return currentPresetName;
}

void BvPluginProcessor::setCurrentPresetNameLocked(const StateLock&, std::string presetName)
{
    currentPresetName = std::move(presetName);
    // Counts every assignment, even of the same name, so that nameSavedPreset can tell whether a
    // name was set in the meantime.
    ++presetNameGeneration;
}

uint64_t BvPluginProcessor::presetNameGenerationLocked(const StateLock&) const
{
    return presetNameGeneration;
}

// Applies the name only if none was set since the caller read the generation. If it read 7 and a
// preset applied meanwhile made it 8, the saved preset's name is dropped and the newer one stays.
void BvPluginProcessor::nameSavedPreset(uint64_t generation, std::string presetName)
{
    const StateLock lock = lockState();
    if (presetNameGeneration == generation)
        setCurrentPresetNameLocked(lock, std::move(presetName));
}

void BvPluginProcessor::clearCurrentPresetName()
{
    const StateLock lock = lockState();
    // This raises the generation too, so a save still under way will not bring its name back.
    setCurrentPresetNameLocked(lock, {});
}

// Zoom and meter order ------------------------------------------------------------------------------

double BvPluginProcessor::sanitisedZoom(double value)
{
    // A value out of range falls back to the default zoom, not to the nearer limit.
    return std::isfinite(value) && value >= minimumZoom && value <= maximumZoom ? value : defaultZoom;
}

void BvPluginProcessor::setZoomValue(double value)
{
    zoom.store(sanitisedZoom(value));
}

void BvPluginProcessor::setZoom(double value)
{
    setZoomValue(value);
    announceZoom();
}

void BvPluginProcessor::announceZoom()
{
    const std::lock_guard<std::recursive_mutex> lock(delegateMutex);
    if (delegate != nullptr)
        delegate->zoomChangeRequest(zoom.load());
}

bool BvPluginProcessor::saveDefaultZoom()
{
    settings->values[std::string(defaultZoomKey)] = zoom.load();
    return saveSettings();
}

void BvPluginProcessor::setVuOrder(int order)
{
    // An unknown order, or the one already in use, returns before the settings are written.
    if ((order != 0 && order != 1) || order == audioFx->getMeterOrder())
        return;
    audioFx->setMeterOrder(order);
    settings->values[std::string(vuOrderKey)] = order == 1;
    saveSettings();
}

bool BvPluginProcessor::saveSettings()
{
    const bool saved = settings->save();
    addSettingsNotice(settings->takeNotice());
    return saved;
}

void BvPluginProcessor::loadSettings()
{
    double storedZoom = defaultZoom;
    const auto& values = settings->values;
    if (const auto found = values.find(std::string(defaultZoomKey)); found != values.end())
    {
        // A number is taken as it stands and text is parsed; text that does not parse, or a value
        // of another type, leaves the default.
        if (const auto* number = std::get_if<double>(&found->second))
            storedZoom = *number;
        else if (const auto* text = std::get_if<std::string>(&found->second))
            storedZoom = parseWholeNumber(*text).value_or(defaultZoom);
    }
    zoom.store(sanitisedZoom(storedZoom));

    int meterOrder = 0;
    if (const auto found = values.find(std::string(vuOrderKey)); found != values.end())
    {
        // Matches the flag setVuOrder stores, where true is order 1. As text only "1" counts, so
        // "true" reads as order 0.
        if (const auto* flag = std::get_if<bool>(&found->second))
            meterOrder = *flag ? 1 : 0;
        else if (const auto* text = std::get_if<std::string>(&found->second))
            meterOrder = *text == "1" ? 1 : 0;
    }
    audioFx->setMeterOrder(meterOrder);
}
} // namespace bv::plugin::wrapper
