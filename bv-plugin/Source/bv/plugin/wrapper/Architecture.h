#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bv::plugin
{
// The plug-in format the library was loaded as, which selects the format-specific rules.
enum class Architecture : int
{
    AAX = 0,
    AU = 1,
    AUv3 = 2,
    VST = 3, // no wrapper type maps to it
    VST3 = 4,
    Standalone = 5,
    Unknown = 6
};

// The framework's wrapper type as an Architecture; the types without a value of their own (undefined,
// VST version 2, Unity, LV2) give Architecture::Unknown.
Architecture toArchitecture(juce::AudioProcessor::WrapperType wrapperType);

// The format of a processor that the framework built with the given wrapper type, or the one a
// ScopedHostOverride sets.
Architecture detectArchitecture(juce::AudioProcessor::WrapperType wrapperType);
} // namespace bv::plugin
