#pragma once

#include "bv/host/ParameterSetting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bv::host
{
// A parameter and the normalised value to give it.
using ParameterValue = std::pair<juce::AudioProcessorParameter*, float>;

// Finding a plug-in's parameters by name and turning the command line's values into normalised
// values through the plug-in's own text conversion.
//
// Message thread.
class ParameterControl
{
public:
    // By name (case-insensitive) or by id; throws a usage HostError naming the parameters there are.
    static juce::AudioProcessorParameter& find(juce::AudioProcessor& plugin, std::string_view name);

    // The value in the parameter's own unit, with or without the unit written ("1" voice, "20" or
    // "20 cents", "250 ms", "-inf dB"), goes through the plug-in's text conversion and is accepted
    // only when the plug-in's text for the result agrees with it (the same number to the precision
    // the plug-in shows, the same unit), so that a typo or a value out of range is refused rather
    // than silently becoming something else. A bare number is in the unit the parameter shows at
    // the bottom of its range (cents for a detune). A normalised value must say so: "normalised:0.25".
    // Throws a usage HostError that says what the parameter takes.
    static float resolve(const juce::AudioProcessorParameter& parameter, std::string_view value);

    // The plug-in's text of a normalised value with the unit, as a user reads it: "-6.0 dB".
    static std::string displayText(const juce::AudioProcessorParameter& parameter, float normalisedValue);

    // The id the host knows the parameter by (the VST3 parameter id), or its index.
    static std::string identifier(const juce::AudioProcessorParameter& parameter);

    // Whether the user's text and the plug-in's text name the same value (see resolve).
    static bool textsAgree(std::string_view requested, std::string_view shown);
};
} // namespace bv::host
