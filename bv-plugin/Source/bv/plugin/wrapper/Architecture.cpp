/*
 * Translates the framework's wrapper type into an Architecture with a plain switch.
 * detectArchitecture asks ScopedHostOverride first, and the wrapper type counts only when no
 * override is set.
 */
#include "bv/plugin/wrapper/Architecture.h"

#include "bv/plugin/wrapper/ScopedHostOverride.h"

namespace bv::plugin
{
Architecture toArchitecture(juce::AudioProcessor::WrapperType wrapperType)
{
    switch (wrapperType)
    {
    case juce::AudioProcessor::wrapperType_AAX:
        return Architecture::AAX;
    case juce::AudioProcessor::wrapperType_AudioUnit:
        return Architecture::AU;
    case juce::AudioProcessor::wrapperType_AudioUnitv3:
        return Architecture::AUv3;
    case juce::AudioProcessor::wrapperType_VST3:
        return Architecture::VST3;
    case juce::AudioProcessor::wrapperType_Standalone:
        return Architecture::Standalone;
    // A wrapper type without a case above ends here, so a new format needs its own case and enum
    // value.
    default:
        return Architecture::Unknown;
    }
}

Architecture detectArchitecture(juce::AudioProcessor::WrapperType wrapperType)
{
    if (const auto injected = ScopedHostOverride::currentArchitecture())
        return *injected;
    return toArchitecture(wrapperType);
}
} // namespace bv::plugin
