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
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}
} // namespace

void BvPluginProcessor::setAndNotify(juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue(normalised);
    parameter.sendValueChangedMessageToListeners(normalised);
}

void BvPluginProcessor::setParameterNormalised(size_t index, double normalised)
{
    if (index >= parameters.size())
        return;
    setAndNotify(*parameters[index], static_cast<float>(normalisedInRange(normalised)));
}

void BvPluginProcessor::resetParameter(size_t index)
{
    if (index >= parameters.size())
        return;
    setAndNotify(*parameters[index], parameters[index]->getDefaultValue());
}

void BvPluginProcessor::rampParameter(size_t index, double value, double durationSeconds)
{
    if (index >= parameters.size() || !std::isfinite(value))
        return;
    rampParameterNormalised(index, parameters[index]->toNormalised(value), durationSeconds);
}

void BvPluginProcessor::rampParameterNormalised(size_t index, double normalisedTarget, double durationSeconds)
{
    if (index >= parameters.size())
        return;
    ParameterRamp ramp;
    ramp.startNormalised = static_cast<double>(parameters[index]->getValue());
    ramp.targetNormalised = normalisedInRange(normalisedTarget);
    ramp.durationSeconds = std::isfinite(durationSeconds) ? std::max(durationSeconds, 0.0) : 0.0;
    ramp.startTimeMs = steadyMilliseconds();
    ramp.lastWritten = parameters[index]->getValue();
    const std::lock_guard<std::mutex> lock(presetMutex);
    ramps[index] = ramp;
}

bool BvPluginProcessor::isRamping(size_t index) const
{
    const std::lock_guard<std::mutex> lock(presetMutex);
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
    // The steps are worked out under the lock and applied after it: setting a value reaches the host,
    // which may call back into the core (a new glide, a state) on this or another thread.
    std::vector<std::pair<size_t, float>> steps;
    {
        const std::lock_guard<std::mutex> lock(presetMutex);
        if (ramps.empty())
            return;
        const int64_t now = steadyMilliseconds();
        steps.reserve(ramps.size());
        for (auto entry = ramps.begin(); entry != ramps.end();)
        {
            ParameterRamp& ramp = entry->second;
            if (std::abs(parameters[entry->first]->getValue() - ramp.lastWritten) > movedTolerance)
            {
                entry = ramps.erase(entry);
                continue;
            }
            const auto elapsedMs = static_cast<double>(now - ramp.startTimeMs);
            const double durationMs = ramp.durationSeconds * 1000.0;
            if (elapsedMs >= durationMs)
            {
                steps.emplace_back(entry->first, static_cast<float>(ramp.targetNormalised));
                entry = ramps.erase(entry);
                continue;
            }
            const double value =
                (ramp.targetNormalised - ramp.startNormalised) * elapsedMs / durationMs + ramp.startNormalised;
            ramp.lastWritten = static_cast<float>(value);
            steps.emplace_back(entry->first, ramp.lastWritten);
            ++entry;
        }
    }
    for (const auto& [index, value] : steps)
        setAndNotify(*parameters[index], value);
}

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

void BvPluginProcessor::applyPreset(const Preset& preset, bool deferFormats)
{
    setAndNotify(*smoothBypass, preset.bypass ? 1.0f : 0.0f);
    if (gainParameterIndex >= 0)
        rampParameter(static_cast<size_t>(gainParameterIndex), preset.gain, presetGlideSeconds);
    applyPresetFormats(preset, deferFormats);
}

void BvPluginProcessor::applyPresetFormats(const Preset& preset, bool deferFormats)
{
    FormatSelection selection = audioFx->getFormats();
    selection.input = preset.inputFormat;
    selection.output = preset.outputFormat;
    if (deferFormats)
    {
        setPendingPresetName(preset.name);
        audioFx->setFormatsDeferred(selection);
    }
    else
    {
        audioFx->setFormats(selection);
        setCurrentPresetName(preset.name);
    }
}

void BvPluginProcessor::loadDefaultPreset(bool deferFormats)
{
    Preset defaults;
    defaults.name.clear();
    defaults.factory = true;
    defaults.bypass = false;
    defaults.zoom = 1.0;
    defaults.gain = 0.0;
    defaults.inputFormat = RenderFormat::Mono;
    defaults.outputFormat = RenderFormat::StereoVBAP;
    applyPreset(defaults, deferFormats);
}

bool BvPluginProcessor::matchesPreset(const Preset& preset) const
{
    if (const parameter::Parameter* gain = getGainParameter())
        if (!isNear(gain->getRealValue(), preset.gain, presetGainToleranceDb))
            return false;
    const bool bypassed = smoothBypass->get();
    return bypassed == preset.bypass && audioFx->getInputFormat() == preset.inputFormat &&
           audioFx->getOutputFormat() == preset.outputFormat;
}

std::string BvPluginProcessor::getCurrentPresetName() const
{
    const std::lock_guard<std::mutex> lock(presetMutex);
    return currentPresetName;
}

std::string BvPluginProcessor::getPendingPresetName() const
{
    const std::lock_guard<std::mutex> lock(presetMutex);
    return pendingPresetName;
}

void BvPluginProcessor::setCurrentPresetName(std::string presetName)
{
    const std::lock_guard<std::mutex> lock(presetMutex);
    currentPresetName = std::move(presetName);
}

void BvPluginProcessor::setPendingPresetName(std::string presetName)
{
    const std::lock_guard<std::mutex> lock(presetMutex);
    pendingPresetName = std::move(presetName);
}

void BvPluginProcessor::clearCurrentPresetName()
{
    setCurrentPresetName({});
}

void BvPluginProcessor::commitPendingPresetName()
{
    const std::lock_guard<std::mutex> lock(presetMutex);
    currentPresetName = pendingPresetName;
}

// Zoom and meter order ------------------------------------------------------------------------------

double BvPluginProcessor::sanitisedZoom(double value)
{
    return std::isfinite(value) && value >= minimumZoom && value <= maximumZoom ? value : defaultZoom;
}

void BvPluginProcessor::setZoomValue(double value)
{
    zoom.store(sanitisedZoom(value));
}

void BvPluginProcessor::setZoom(double value)
{
    setZoomValue(value);
    const std::lock_guard<std::recursive_mutex> lock(delegateMutex);
    if (delegate != nullptr)
        delegate->zoomChangeRequest(zoom.load());
}

bool BvPluginProcessor::saveDefaultZoom()
{
    settings->values[std::string(defaultZoomKey)] = zoom.load();
    return settings->save();
}

void BvPluginProcessor::setVuOrder(int order)
{
    if ((order != 0 && order != 1) || order == audioFx->getMeterOrder())
        return;
    audioFx->setMeterOrder(order);
    settings->values[std::string(vuOrderKey)] = order == 1;
    settings->save();
}

void BvPluginProcessor::loadSettings()
{
    double storedZoom = defaultZoom;
    const auto& values = settings->values;
    if (const auto found = values.find(std::string(defaultZoomKey)); found != values.end())
    {
        if (const auto* number = std::get_if<double>(&found->second))
            storedZoom = *number;
        else if (const auto* text = std::get_if<std::string>(&found->second))
            storedZoom = parseWholeNumber(*text).value_or(defaultZoom);
    }
    zoom.store(sanitisedZoom(storedZoom));

    int meterOrder = 0;
    if (const auto found = values.find(std::string(vuOrderKey)); found != values.end())
    {
        if (const auto* flag = std::get_if<bool>(&found->second))
            meterOrder = *flag ? 1 : 0;
        else if (const auto* text = std::get_if<std::string>(&found->second))
            meterOrder = *text == "1" ? 1 : 0;
    }
    audioFx->setMeterOrder(meterOrder);
}
} // namespace bv::plugin::wrapper
