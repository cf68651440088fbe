#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <string>

namespace bv::test
{
// The framework's speaker of each short label of the render formats' speaker tables: the reference a
// host's bus, which names speakers by the framework's types, is read by. Unknown for the labels of
// formats the framework carries as discrete channels.
inline juce::AudioChannelSet::ChannelType speakerOfLabel(const std::string& label)
{
    using Set = juce::AudioChannelSet;
    static const std::map<std::string, Set::ChannelType> speakers{
        {"M", Set::centre},
        {"L", Set::left},
        {"R", Set::right},
        {"C", Set::centre},
        {"LFE", Set::LFE},
        {"Ls", Set::leftSurround},
        {"Rs", Set::rightSurround},
        {"S", Set::centreSurround},
        {"Lss", Set::leftSurroundSide},
        {"Rss", Set::rightSurroundSide},
        {"Lrs", Set::leftSurroundRear},
        {"Rrs", Set::rightSurroundRear},
        {"Lw", Set::wideLeft},
        {"Rw", Set::wideRight},
        {"Ltf", Set::topFrontLeft},
        {"Rtf", Set::topFrontRight},
        {"Lts", Set::topSideLeft},
        {"Rts", Set::topSideRight},
        {"Ltr", Set::topRearLeft},
        {"Rtr", Set::topRearRight},
        {"Lf", Set::left},
        {"Rf", Set::right},
        {"Lr", Set::leftSurround},
        {"Rr", Set::rightSurround},
    };
    const auto found = speakers.find(label);
    return found != speakers.end() ? found->second : Set::unknown;
}
} // namespace bv::test
