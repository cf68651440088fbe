#pragma once

#include "bv/host/FormatCatalogue.h"
#include "bv/host/LayoutNegotiator.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/ProductState.h"
#include "bv/host/StateSetting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bv::host
{
// What the host sets through the plug-in's state rather than its parameters: a preset file, the
// mode, the render formats (several formats share one bus layout, so the layout alone cannot pick
// Binaural over Stereo) and the settings that have no parameter (StateSetting). The preset goes
// first; the mode, formats and settings are edited into the state the plug-in then gives back, and
// the state is read back once more (the product takes a host's state on before the call returns).
// Parameters are set only then, and read back too.
//
// Message thread; the plug-in must carry the negotiated layout (handed to it) and be released.
class ProductSettings
{
public:
    // A setting kept in the state and the stored value to give it.
    struct StateValue
    {
        const StateSetting* setting = nullptr;
        std::int64_t value = 0;
    };

    // What the --set options ask for: parameters, and settings kept in the state.
    struct Settings
    {
        std::vector<ParameterValue> parameters;
        std::vector<StateValue> state;
    };

    struct Request
    {
        std::optional<juce::File> preset;
        std::optional<std::int64_t> mode;
        const OutputFormat* outputFormat = nullptr;
        // The input format the user named (--input-format); without one, the input bus's own.
        const OutputFormat* inputFormat = nullptr;
        // Set with the mode and formats, and read back like them.
        std::vector<StateValue> stateValues;
        // Further edits of the state, made with the mode and formats (the slots that take part).
        std::function<void(ProductState&)> edit;
    };

    struct Outcome
    {
        // Whether anything was written to the plug-in's state.
        bool stateWritten = false;
        // Whether the plug-in's state has the product's shape; the values below are read back from it.
        bool productState = false;
        std::optional<std::int64_t> mode;
        std::optional<std::int64_t> inputFormat;
        std::optional<std::int64_t> outputFormat;
        // The whole product state as it was read back.
        std::optional<ProductState> state;
    };

    // How long a plug-in may take to report a parameter back as set.
    static constexpr int settleTimeoutMilliseconds = 3000;
    // How far a parameter the plug-in reports back may lie from what was set (float rounding).
    static constexpr float valueTolerance = 1.0e-6f;

    // Throws HostError for a bad preset file, for a mode or setting asked of a plug-in whose state has
    // none, and when the mode, the output format or a setting asked for does not read back from the
    // plug-in's state once it has settled. The plug-in must already carry the layout (LayoutNegotiator::handToPlugin).
    // The input format in the state is set to the one asked for; else to the input bus's format when
    // the bus names its speakers, or when the state's format does not match the bus's width.
    static Outcome apply(juce::AudioPluginInstance& plugin, const NegotiatedLayout& layout, const Request& request);

    // Each --set in turn, before anything is set (a typo costs no waiting): for a plug-in with the
    // product's state a setting kept there by its name, else a parameter (ParameterControl::find and
    // resolve). Throws a usage HostError that names the parameters and the settings there are.
    static Settings resolve(juce::AudioPluginInstance& plugin, const std::vector<ParameterSetting>& settings);

    // Each setting of --set by its name and the text of its value, as the plug-in now shows it.
    static std::vector<std::pair<std::string, std::string>> describe(const Settings& settings);

    // A line for each setting that was set but is not heard as the plug-in now stands: a slot's
    // parameter or setting while the slot is off or outside Multipitch, a setting of another mode.
    static std::vector<std::string> notes(const Outcome& outcome, const Settings& settings);

    // Sets the parameters (after apply) and serves the message queue until the plug-in reports every
    // one of them back as set. Throws a failure HostError naming the parameter that did not hold
    // after settleTimeoutMilliseconds.
    static void setParameters(juce::AudioPluginInstance& plugin, const std::vector<ParameterValue>& values);

    // The output format a preset file names, when it is one of the menus' formats; null otherwise.
    // Throws HostError for a file that is no preset of the plug-in.
    static const OutputFormat* outputFormatOfPreset(const juce::File& preset, const std::string& pluginName);

    // The product's state as it stands, without changing anything (for info).
    static Outcome read(juce::AudioPluginInstance& plugin);
};
} // namespace bv::host
