/*
 * Checks how the framework's host and wrapper types are turned into the plug-in's own Host and
 * Architecture values, and how an override replaces what detection returns. The mapping tests call
 * pure conversions against tables written out here, so a changed mapping has to be changed in both
 * places. The enumerators' numeric values are pinned as well as their names. The override test
 * depends on scope: each override acts from its construction to the end of its block, and nested
 * ones unwind in reverse order.
 */
#include "bv/plugin/wrapper/Architecture.h"
#include "bv/plugin/wrapper/Host.h"
#include "bv/plugin/wrapper/ScopedHostOverride.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using bv::plugin::Architecture;
using bv::plugin::Host;
using HostType = juce::PluginHostType::HostType;

TEST(Host, EveryFrameworkHostTypeMapsToItsFamilyOrOther)
{
    using T = juce::PluginHostType;
    // Versions of one program collapse into one family, as SteinbergCubase4 and
    // SteinbergCubase10_5 both give Cubase. Only types with a family of their own are listed; the
    // loop below expects Other for the rest.
    const std::map<HostType, Host> families = {
        {T::AdobeAudition, Host::AdobeAudition},
        {T::BitwigStudio, Host::BitwigStudio},
        {T::SteinbergCubase4, Host::Cubase},
        {T::SteinbergCubase5, Host::Cubase},
        {T::SteinbergCubase5Bridged, Host::Cubase},
        {T::SteinbergCubase6, Host::Cubase},
        {T::SteinbergCubase7, Host::Cubase},
        {T::SteinbergCubase8, Host::Cubase},
        {T::SteinbergCubase8_5, Host::Cubase},
        {T::SteinbergCubase9, Host::Cubase},
        {T::SteinbergCubase9_5, Host::Cubase},
        {T::SteinbergCubase10, Host::Cubase},
        {T::SteinbergCubase10_5, Host::Cubase},
        {T::SteinbergCubaseGeneric, Host::Cubase},
        {T::DigitalPerformer, Host::DigitalPerformer},
        {T::FruityLoops, Host::FLStudio},
        {T::SteinbergNuendo3, Host::Nuendo},
        {T::SteinbergNuendo4, Host::Nuendo},
        {T::SteinbergNuendo5, Host::Nuendo},
        {T::SteinbergNuendoGeneric, Host::Nuendo},
        {T::AbletonLive6, Host::AbletonLive},
        {T::AbletonLive7, Host::AbletonLive},
        {T::AbletonLive8, Host::AbletonLive},
        {T::AbletonLive9, Host::AbletonLive},
        {T::AbletonLive10, Host::AbletonLive},
        {T::AbletonLive11, Host::AbletonLive},
        {T::AbletonLiveGeneric, Host::AbletonLive},
        {T::AppleLogic, Host::LogicPro},
        {T::AvidProTools, Host::ProTools},
        {T::Reaper, Host::Reaper},
        {T::Reason, Host::Reason},
        {T::DaVinciResolve, Host::DaVinciResolve},
        {T::StudioOne, Host::StudioOne},
    };

    // The framework's host types run contiguously from UnknownHost to WaveBurner.
    for (int value = T::UnknownHost; value <= T::WaveBurner; ++value)
    {
        const auto type = static_cast<HostType>(value);
        // A type without an entry is still checked: WaveBurner is not in the table, so it must
        // give Other. A new mapping in toHost therefore fails here until the table has it too.
        const auto family = families.find(type);
        const Host expected = family != families.end() ? family->second : Host::Other;
        EXPECT_EQ(bv::plugin::toHost(type), expected) << "framework host type " << value;
    }
    // Never detected, whatever the framework says.
    EXPECT_EQ(bv::plugin::toHost(T::AUVal), Host::Other);
    EXPECT_EQ(bv::plugin::toHost(T::UnknownHost), Host::Other);
}

TEST(Host, DisplayNames)
{
    // The entries stand in the order of the enumerators' values, because the loop uses the index
    // as the expected value. Two hosts share the name Pro Tools, so a name does not identify a
    // host.
    const std::pair<Host, std::string> names[] = {
        {Host::ProToolsAudioSuite, "Pro Tools"},
        {Host::AdobeAudition, "Adobe Audition"},
        {Host::AuvalTool, "auvaltool"},
        {Host::BitwigStudio, "Bitwig Studio"},
        {Host::Cubase, "Cubase"},
        {Host::DigitalPerformer, "Digital Performer"},
        {Host::FLStudio, "FL Studio"},
        {Host::Nuendo, "Nuendo"},
        {Host::AbletonLive, "Ableton Live"},
        {Host::LogicPro, "Logic Pro"},
        {Host::ProTools, "Pro Tools"},
        {Host::Reaper, "Reaper"},
        {Host::Reason, "Reason"},
        {Host::DaVinciResolve, "DaVinci Resolve"},
        {Host::StudioOne, "Studio One"},
        {Host::Other, "Other"},
    };
    for (int value = 0; value < 16; ++value)
    {
        // Pins the number behind each enumerator: Cubase is entry 4 and must equal 4. Inserting or
        // reordering a host shifts the later values and fails here.
        EXPECT_EQ(static_cast<int>(names[value].first), value);
        EXPECT_EQ(bv::plugin::getHostName(names[value].first), names[value].second) << "host " << value;
    }
}

TEST(Architecture, WrapperTypesMapByTheTable)
{
    using P = juce::AudioProcessor;
    // VST has an Architecture value, yet the wrapper type VST is expected to give Unknown, as are
    // Unity and LV2.
    const std::pair<P::WrapperType, Architecture> cases[] = {
        {P::wrapperType_AAX, Architecture::AAX},
        {P::wrapperType_AudioUnit, Architecture::AU},
        {P::wrapperType_AudioUnitv3, Architecture::AUv3},
        {P::wrapperType_VST3, Architecture::VST3},
        {P::wrapperType_Standalone, Architecture::Standalone},
        {P::wrapperType_Undefined, Architecture::Unknown},
        {P::wrapperType_VST, Architecture::Unknown},
        {P::wrapperType_Unity, Architecture::Unknown},
        {P::wrapperType_LV2, Architecture::Unknown},
    };
    for (const auto& [wrapperType, expected] : cases)
        EXPECT_EQ(bv::plugin::toArchitecture(wrapperType), expected) << "wrapper type " << wrapperType;

    // The values must run from 0 for AAX to 6 for Unknown in this order, VST included although no
    // wrapper type above maps to it.
    const int values[] = {static_cast<int>(Architecture::AAX),    static_cast<int>(Architecture::AU),
                          static_cast<int>(Architecture::AUv3),   static_cast<int>(Architecture::VST),
                          static_cast<int>(Architecture::VST3),   static_cast<int>(Architecture::Standalone),
                          static_cast<int>(Architecture::Unknown)};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(values[i], i);
}

TEST(ScopedHostOverride, InjectsHostAndFormatWhileItLives)
{
    // Taken before any override exists, so the end of the test can compare against it.
    const Host framework = bv::plugin::detectHost();
    EXPECT_EQ(framework, Host::Other); // a test program is no known host
    EXPECT_EQ(bv::plugin::detectArchitecture(juce::AudioProcessor::wrapperType_VST3), Architecture::VST3);

    {
        const bv::plugin::ScopedHostOverride proTools(Host::ProTools, Architecture::AAX);
        EXPECT_EQ(bv::plugin::detectHost(), Host::ProTools);
        // The wrapper type passed in says VST3, but the override's format wins over the argument.
        EXPECT_EQ(bv::plugin::detectArchitecture(juce::AudioProcessor::wrapperType_VST3), Architecture::AAX);
        {
            // Given a host alone, the inner override replaces just the host; the format stays the
            // AAX of the outer one.
            const bv::plugin::ScopedHostOverride audition(Host::AdobeAudition);
            EXPECT_EQ(bv::plugin::detectHost(), Host::AdobeAudition);
            EXPECT_EQ(bv::plugin::detectArchitecture(juce::AudioProcessor::wrapperType_VST3), Architecture::AAX);
        }
        // The inner override's end brings back the outer one's host, not the framework's.
        EXPECT_EQ(bv::plugin::detectHost(), Host::ProTools);
    }

    EXPECT_EQ(bv::plugin::detectHost(), framework);
    EXPECT_EQ(bv::plugin::detectArchitecture(juce::AudioProcessor::wrapperType_VST3), Architecture::VST3);
}
