/*
 * Carries the command line's settings into a loaded plug-in and checks that they arrived. Names
 * and texts are first resolved into state settings and parameter values. These take two routes:
 * mode, formats and state settings are edited into the plug-in's state chunk, while parameters are
 * set on the plug-in directly and waited for. On both routes what was asked for is compared with
 * what the plug-in reports back, and a mismatch throws a HostError. The resolved settings and the
 * state read back then give the text for the user: what was set, and what of it will not be heard.
 */
#include "bv/host/ProductSettings.h"

#include "bv/host/CommandSupport.h"
#include "bv/host/ComponentState.h"
#include "bv/host/HostError.h"
#include "bv/host/MessagePump.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/PresetFile.h"
#include "bv/host/ProductState.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace bv::host
{
namespace
{
using plugin::audio::render::RenderFormat;

constexpr int pollMilliseconds = 50;

// The mode, the formats and the state itself are filled in only when there is a state; each of the
// three numbers can still be empty if the state lacks its key.
ProductSettings::Outcome outcomeOf(const std::optional<ProductState>& state, bool written)
{
    ProductSettings::Outcome outcome;
    outcome.stateWritten = written;
    if (state)
    {
        outcome.productState = true;
        outcome.mode = state->getInteger(ProductState::modeKey);
        outcome.inputFormat = state->getInteger(ProductState::inputFormatKey);
        outcome.outputFormat = state->getInteger(ProductState::outputFormatKey);
        outcome.state = state;
    }
    return outcome;
}

// Empty both when the plug-in gives no chunk and when its chunk does not read as a product state;
// callers treat the two alike.
std::optional<ProductState> readProductState(juce::AudioPluginInstance& plugin)
{
    const auto chunk = ComponentState::read(plugin);
    return chunk ? ProductState::fromBytes(*chunk) : std::nullopt;
}

// The -1 for a number outside the format table equals no bus size, so apply() takes such a stored
// format as one that does not fit.
std::int64_t channelCountOf(std::int64_t format)
{
    if (format < 0 || format >= plugin::audio::render::renderFormatCount)
        return -1;
    return plugin::audio::render::getRenderFormatChannelCount(static_cast<RenderFormat>(format), false);
}
} // namespace

// Null when the preset has no readable output format and also when the catalogue does not list the
// one it has. A file that cannot be read as a preset throws from readChunk instead.
const OutputFormat* ProductSettings::outputFormatOfPreset(const juce::File& preset, const std::string& pluginName)
{
    const auto state = ProductState::fromBytes(PresetFile::readChunk(preset, pluginName));
    const auto format = state ? state->getInteger(ProductState::outputFormatKey) : std::nullopt;
    if (!format)
        return nullptr;
    for (const auto& entry : FormatCatalogue::outputFormats())
        if (static_cast<std::int64_t>(entry.format) == *format)
            return &entry;
    return nullptr;
}

// Sets all the values in the order given, then pumps messages until the plug-in reports each of
// them back within valueTolerance, or throws once settleTimeoutMilliseconds have been waited.
void ProductSettings::setParameters(juce::AudioPluginInstance& plugin, const std::vector<ParameterValue>& values)
{
    for (const auto& [parameter, value] : values)
        parameter->setValueNotifyingHost(value);
    if (values.empty())
        return;

    // The values the plug-in reports back must be the last set of each parameter.
    std::vector<ParameterValue> last;
    // One entry per parameter: set to 0.2 and later to 0.6, it is kept once, with 0.6. A leftover
    // 0.2 would be waited for although the plug-in rightly holds 0.6.
    for (const auto& entry : values)
    {
        const auto same = std::find_if(last.begin(), last.end(),
                                       [&entry](const ParameterValue& kept) { return kept.first == entry.first; });
        if (same != last.end())
            same->second = entry.second;
        else
            last.push_back(entry);
    }
    // Gives the first parameter still off its value, in the order they were first set, or null
    // when all have settled. The pointer is into last, which must not change while it is used.
    const auto differing = [&last]() -> const ParameterValue*
    {
        for (const auto& entry : last)
            if (std::abs(entry.first->getValue() - entry.second) > valueTolerance)
                return &entry;
        return nullptr;
    };
    MessagePump::dispatchPending();
    // The time is counted in polls asked for, not by a clock. The values are compared again before
    // the limit is tested, so one that settles during the final poll still passes.
    for (int waited = 0; differing() != nullptr; waited += pollMilliseconds)
    {
        if (waited >= settleTimeoutMilliseconds)
        {
            const auto& [parameter, value] = *differing();
            throw HostError::failure(plugin.getName().toStdString() + " did not keep " +
                                     parameter->getName(1024).toStdString() + " at " +
                                     ParameterControl::displayText(*parameter, value) + ": it reads " +
                                     ParameterControl::displayText(*parameter, parameter->getValue()) + " after " +
                                     std::to_string(settleTimeoutMilliseconds / 1000) + " s");
        }
        MessagePump::runFor(pollMilliseconds);
    }
}

ProductSettings::Outcome ProductSettings::read(juce::AudioPluginInstance& plugin)
{
    return outcomeOf(readProductState(plugin), false);
}

// Works in a fixed order: preset, read the state, edit it, write it once, read it back, compare.
// Throws a HostError when the plug-in did not take something that was asked for by name.
ProductSettings::Outcome ProductSettings::apply(juce::AudioPluginInstance& plugin, const NegotiatedLayout& layout,
                                                const Request& request)
{
    const auto pluginName = plugin.getName().toStdString();
    bool written = false;
    if (request.preset)
    {
        // The preset goes in before the state is read, so that the requested mode, formats and
        // values are edits on top of it and win over what it holds.
        ComponentState::write(plugin, PresetFile::readChunk(*request.preset, pluginName));
        written = true;
    }

    auto chunk = ComponentState::read(plugin);
    auto state = chunk ? ProductState::fromBytes(*chunk) : std::nullopt;
    // Without a product state a requested mode or state value is refused, since there is nowhere
    // to write it; a preset already handed over still counts as written.
    if (!state)
    {
        if (request.mode)
            throw HostError::failure(pluginName + " has no mode a host can set (its state has none)");
        if (!request.stateValues.empty())
            throw HostError::failure(pluginName + " has no " + request.stateValues.front().setting->name +
                                     " a host can set (its state has none)");
        if (written)
            MessagePump::dispatchPending();
        return outcomeOf(std::nullopt, written);
    }

    std::map<std::string, std::int64_t> expected;
    if (request.mode)
        expected[std::string(ProductState::modeKey)] = *request.mode;
    if (request.outputFormat != nullptr)
        expected[std::string(ProductState::outputFormatKey)] = static_cast<std::int64_t>(request.outputFormat->format);
    const auto inputFormat = FormatCatalogue::formatOf(layout.input);
    // Read before any edit, so this is the format the plug-in or the preset brought along.
    const auto storedInput = state->getInteger(ProductState::inputFormatKey);
    // The plug-in fits the input format to the bus's width; an ambisonic bus says which family.
    const auto familyOf = [](std::int64_t format)
    {
        return format >= 0 && format < plugin::audio::render::renderFormatCount &&
               plugin::audio::render::isAmbisonic(static_cast<RenderFormat>(format));
    };
    // A bus that names its speakers is the input format the plug-in renders on it; the host writes
    // that one into the state too, so that the state reads what is rendered.
    const auto busNamesInput = layout.input.size() > 2 && !layout.input.isDiscreteLayout();
    // A requested format wins. Otherwise the bus's own format replaces the stored one only where
    // they conflict: on a stereo bus a stored one-channel format gives 1 against 2 and is
    // replaced, while a two-channel one of the same family stays. A six-channel bus with named
    // speakers is written in any case.
    if (request.inputFormat != nullptr)
        expected[std::string(ProductState::inputFormatKey)] = static_cast<std::int64_t>(request.inputFormat->format);
    else if (inputFormat && (busNamesInput || !storedInput || channelCountOf(*storedInput) != layout.input.size() ||
                             familyOf(*storedInput) != familyOf(static_cast<std::int64_t>(*inputFormat))))
        expected[std::string(ProductState::inputFormatKey)] = static_cast<std::int64_t>(*inputFormat);

    // The order matters where two edits touch the same key: state values overwrite the mode and
    // formats, and the caller's edit has the last word. The checks below still compare with the
    // request.
    for (const auto& [key, value] : expected)
        state->setInteger(key, value);
    for (const auto& [setting, value] : request.stateValues)
        if (!setting->write(*state, value))
            throw HostError::failure("the state of " + pluginName + " holds no " + setting->name);
    if (request.edit)
        request.edit(*state);
    const auto edited = state->toBytes();
    // Unchanged bytes are not written back, so stateWritten stays false for a request that changes
    // nothing and brings no preset.
    if (edited != *chunk)
    {
        ComponentState::write(plugin, edited);
        written = true;
        MessagePump::dispatchPending();
    }
    // Read anew from the plug-in, because the local state would only repeat what was just written
    // into it.
    const auto outcome = outcomeOf(readProductState(plugin), written);

    // What was asked for must be what the plug-in now renders: a render in another format under the
    // requested name would be worse than none. (The input format is the plug-in's to fit to its bus.)
    if (request.mode && outcome.mode != request.mode)
        throw HostError::failure(pluginName + " did not take the mode " + CommandSupport::modeName(*request.mode) +
                                 "; its state reads " +
                                 (outcome.mode ? CommandSupport::modeName(*outcome.mode) : "none"));
    // An empty optional is unequal to any value, so a state that no longer holds the key is
    // refused too, and the message says "none".
    if (request.outputFormat != nullptr &&
        outcome.outputFormat != static_cast<std::int64_t>(request.outputFormat->format))
        throw HostError::failure(pluginName + " did not take the output format " + request.outputFormat->name +
                                 " on its " + std::to_string(layout.output.size()) + "-channel bus; its state reads " +
                                 (outcome.outputFormat ? CommandSupport::formatName(*outcome.outputFormat) : "none"));
    // Checked only when it was asked for; a format taken from the bus above may read back
    // differently.
    if (request.inputFormat != nullptr && outcome.inputFormat != static_cast<std::int64_t>(request.inputFormat->format))
        throw HostError::failure(pluginName + " did not take the input format " + request.inputFormat->name +
                                 " on its " + std::to_string(layout.input.size()) + "-channel bus; its state reads " +
                                 (outcome.inputFormat ? CommandSupport::formatName(*outcome.inputFormat) : "none"));
    for (const auto& [setting, value] : request.stateValues)
    {
        const auto stored = outcome.state ? setting->read(*outcome.state) : std::nullopt;
        if (stored != value)
            throw HostError::failure(pluginName + " did not take " + setting->name + " = " + setting->valueName(value) +
                                     "; its state reads " + (stored ? setting->valueName(*stored) : "none"));
    }
    return outcome;
}

// Changes nothing in the plug-in: it only looks up names and converts values, so a bad setting
// throws before any of them is applied. The parameter pointers in the result belong to the plug-in
// and must not outlive it.
ProductSettings::Settings ProductSettings::resolve(juce::AudioPluginInstance& plugin,
                                                   const std::vector<ParameterSetting>& settings)
{
    Settings resolved;
    if (settings.empty())
        return resolved;
    const auto productState = readProductState(plugin).has_value();
    for (const auto& [name, value] : settings)
    {
        // State settings are looked up first, so one that shares its name with a parameter hides
        // that parameter. Without a product state the name can only be a parameter.
        if (const auto* setting = productState ? StateSetting::find(name) : nullptr)
        {
            resolved.state.push_back({setting, setting->valueOf(value)});
            continue;
        }
        juce::AudioProcessorParameter* parameter = nullptr;
        // Only the name lookup is inside the try. A bad value for a parameter that was found keeps
        // its own message and does not get the list of state settings added.
        try
        {
            parameter = &ParameterControl::find(plugin, name);
        }
        catch (const HostError& error)
        {
            if (!productState)
                throw;
            throw HostError::usage(std::string(error.what()) + "; nor is it one of the settings kept in its state (" +
                                   StateSetting::names() + ")");
        }
        resolved.parameters.emplace_back(parameter, ParameterControl::resolve(*parameter, value));
    }
    return resolved;
}

// State settings come first, then parameters; the command line's order holds within each group but
// not across them.
std::vector<std::pair<std::string, std::string>> ProductSettings::describe(const Settings& settings)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [setting, value] : settings.state)
        lines.emplace_back(setting->name, setting->valueName(value));
    for (const auto& [parameter, value] : settings.parameters)
        lines.emplace_back(parameter->getName(1024).toStdString(), ParameterControl::displayText(*parameter, value));
    return lines;
}

namespace
{
// The parameters that some mode does not use: Basic's voices stand still and play grains of a fixed
// length, and only Detune counts its voices by Voices Nr. (Multipitch counts each slot's). Every
// other parameter is heard in every mode: Basic's fixed delay and gain ranges leave the Delay Range
// and Dynamic Range in its compensation, and its voices diverge.
const std::vector<std::int64_t>* modesHearingParameter(const std::string& name)
{
    // Static because the function hands out pointers to these lists. Null means that the parameter
    // is heard in every mode.
    static const std::vector<std::int64_t> detuneOnly = {ProductState::detuneMode};
    static const std::vector<std::int64_t> moving = {ProductState::detuneMode, ProductState::multipitchMode};
    if (name == "Voices Nr.")
        return &detuneOnly;
    if (name == "Grain Size" || name == "Voice Speed")
        return &moving;
    return nullptr;
}
} // namespace

// Lists the settings that were taken but will not be heard as the user may expect. It judges by
// the state read back, so it gives nothing when that state or its mode is missing.
std::vector<std::string> ProductSettings::notes(const Outcome& outcome, const Settings& settings)
{
    if (!outcome.state || !outcome.mode)
        return {};
    std::vector<std::string> lines;
    const auto mode = *outcome.mode;
    // Adds at most one line per setting. The mode is tested first, since a setting that is unheard
    // in the mode stays so whether its slot is on or off.
    const auto note = [&](const std::string& name, const std::vector<std::int64_t>& heardIn, std::optional<int> slot,
                          const StateValue* stateValue)
    {
        if (std::find(heardIn.begin(), heardIn.end(), mode) == heardIn.end())
        {
            std::string modes;
            for (std::size_t index = 0; index < heardIn.size(); ++index)
                modes += (index == 0 ? "" : " and ") + CommandSupport::modeName(heardIn[index]);
            lines.push_back(name + " has no effect in " + CommandSupport::modeName(mode) + " mode (it is heard in " +
                            modes + ")");
            return;
        }
        // The switch that turns a slot on or off is left out, or setting a slot to off would be
        // reported as having no effect.
        if (!slot || (stateValue != nullptr && stateValue->setting->key == ProductState::slotEnablementsKey))
            return;
        // Slots count from 0 here and from 1 in names: slot 2 is looked up as "Slot 3 Enabled".
        const auto number = std::to_string(*slot + 1);
        const auto slotName = "Slot " + number + " Enabled";
        const auto* enabled = StateSetting::find(slotName);
        // Only a stored 0 means off. An empty reading is unequal to 0 and returns here, so an
        // unknown switch gives no note.
        if (enabled == nullptr || enabled->read(*outcome.state) != 0)
            return;
        const auto turnOn = " (--set \"" + slotName + "=On\" turns it on)";
        if (stateValue != nullptr && stateValue->setting->key == ProductState::slotSolosKey)
        {
            // A solo counts whether its slot is on or not: it silences the other slots and the input.
            if (stateValue->value != 0)
                lines.push_back(name + " silences the other slots and the dry input while slot " + number +
                                " itself is off" + turnOn);
            return;
        }
        lines.push_back(name + " has no effect: slot " + number + " is off" + turnOn);
    };
    for (const auto& stateValue : settings.state)
        note(stateValue.setting->name, stateValue.setting->heardInModes, stateValue.setting->slot, &stateValue);
    for (const auto& [parameter, value] : settings.parameters)
    {
        const auto name = parameter->getName(1024).toStdString();
        // A name that belongs to a slot is taken as heard in Multipitch only, and the table of
        // other names is then not asked.
        if (const auto slot = StateSetting::slotOfName(name))
            note(name, {ProductState::multipitchMode}, slot, nullptr);
        else if (const auto* modes = modesHearingParameter(name))
            note(name, *modes, std::nullopt, nullptr);
    }
    return lines;
}
} // namespace bv::host
