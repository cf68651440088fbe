#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace bv::plugin
{
// The host application, which selects the host-specific rules of the adapter and the processor core.
enum class Host : int
{
    ProToolsAudioSuite = 0, // never detected: the host adapter switches to it in AudioSuite mode
    AdobeAudition = 1,
    AuvalTool = 2, // never detected
    BitwigStudio = 3,
    Cubase = 4,
    DigitalPerformer = 5,
    FLStudio = 6,
    Nuendo = 7,
    AbletonLive = 8,
    LogicPro = 9,
    ProTools = 10,
    Reaper = 11,
    Reason = 12,
    DaVinciResolve = 13,
    StudioOne = 14,
    Other = 15
};

// The framework's host type as a Host; every version of a family gives the family's value, and every
// host not listed (including an unrecognised one) gives Host::Other.
Host toHost(juce::PluginHostType::HostType hostType);

// The host this library runs in: the framework's answer, or the one a ScopedHostOverride sets.
Host detectHost();

// The display name; both Pro Tools values are "Pro Tools".
std::string getHostName(Host host);
} // namespace bv::plugin
