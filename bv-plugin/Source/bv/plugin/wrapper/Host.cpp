/*
 * Maps the framework's host type to the plug-in's own Host value, and that value to a display
 * name. detectHost asks ScopedHostOverride first and only without an override passes the
 * framework's answer through toHost. toHost and getHostName are plain switches without state, so
 * they can be used on their own with a value that was not detected here.
 */
#include "bv/plugin/wrapper/Host.h"

#include "bv/plugin/wrapper/ScopedHostOverride.h"

namespace bv::plugin
{
Host toHost(juce::PluginHostType::HostType hostType)
{
    using Type = juce::PluginHostType;
    switch (hostType)
    {
    case Type::AdobeAudition:
        return Host::AdobeAudition;
    case Type::BitwigStudio:
        return Host::BitwigStudio;
    case Type::SteinbergCubase4:
    case Type::SteinbergCubase5:
    case Type::SteinbergCubase5Bridged:
    case Type::SteinbergCubase6:
    case Type::SteinbergCubase7:
    case Type::SteinbergCubase8:
    case Type::SteinbergCubase8_5:
    case Type::SteinbergCubase9:
    case Type::SteinbergCubase9_5:
    case Type::SteinbergCubase10:
    case Type::SteinbergCubase10_5:
    case Type::SteinbergCubaseGeneric:
        return Host::Cubase;
    case Type::DigitalPerformer:
        return Host::DigitalPerformer;
    case Type::FruityLoops:
        return Host::FLStudio;
    case Type::SteinbergNuendo3:
    case Type::SteinbergNuendo4:
    case Type::SteinbergNuendo5:
    case Type::SteinbergNuendoGeneric:
        return Host::Nuendo;
    case Type::AbletonLive6:
    case Type::AbletonLive7:
    case Type::AbletonLive8:
    case Type::AbletonLive9:
    case Type::AbletonLive10:
    case Type::AbletonLive11:
    case Type::AbletonLiveGeneric:
        return Host::AbletonLive;
    case Type::AppleLogic:
        return Host::LogicPro;
    case Type::AvidProTools:
        return Host::ProTools;
    case Type::Reaper:
        return Host::Reaper;
    case Type::Reason:
        return Host::Reason;
    case Type::DaVinciResolve:
        return Host::DaVinciResolve;
    case Type::StudioOne:
        return Host::StudioOne;
    // The framework lists more hosts than the cases above, so the default label is needed: without
    // it such a type would run off the end of the function with no value returned.
    default:
        return Host::Other;
    }
}

Host detectHost()
{
    // The override is asked for on every call and nothing is cached here, so a change of override
    // shows in the next call. A host value stored elsewhere from an earlier call does not follow
    // it.
    if (const auto injected = ScopedHostOverride::currentHost())
        return *injected;
    return toHost(juce::PluginHostType().type);
}

std::string getHostName(Host host)
{
    switch (host)
    {
    case Host::ProToolsAudioSuite:
    case Host::ProTools:
        return "Pro Tools";
    case Host::AdobeAudition:
        return "Adobe Audition";
    case Host::AuvalTool:
        return "auvaltool";
    case Host::BitwigStudio:
        return "Bitwig Studio";
    case Host::Cubase:
        return "Cubase";
    case Host::DigitalPerformer:
        return "Digital Performer";
    case Host::FLStudio:
        return "FL Studio";
    case Host::Nuendo:
        return "Nuendo";
    case Host::AbletonLive:
        return "Ableton Live";
    case Host::LogicPro:
        return "Logic Pro";
    case Host::Reaper:
        return "Reaper";
    case Host::Reason:
        return "Reason";
    case Host::DaVinciResolve:
        return "DaVinci Resolve";
    case Host::StudioOne:
        return "Studio One";
    case Host::Other:
        // Other leaves the switch instead of returning, and there is no default label, so a
        // compiler that checks enum switches can point out a new Host that has no name yet. The
        // return below also answers a number outside the enum.
        break;
    }
    return "Other";
}
} // namespace bv::plugin
