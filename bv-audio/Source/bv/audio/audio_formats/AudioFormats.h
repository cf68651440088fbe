#pragma once

#include "bv/audio/audio_formats/AudioFormat.h"
#include "bv/audio/audio_formats/ChannelLayout.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The catalogue of channel layouts: stateless answers about every ChannelLayout, callable from
// any thread. A layout outside the catalogue raises the unreachable-code failure
// "missing ChannelLayout enum case" where a function has no sensible empty answer.
namespace bv::audio
{
std::uint64_t getChannelCount(ChannelLayout layout);
std::string_view getLayoutName(ChannelLayout layout);
bool hasLfe(ChannelLayout layout);

// The LFE indices in the catalogue's own channel order; empty for layouts without an LFE and for
// values outside the catalogue.
const std::vector<std::uint64_t>& getLfeIndexTable(ChannelLayout layout);
// The LFE indices under a channel order; "unsupported multichannel order" for an unknown order.
std::vector<std::uint64_t> getLfeChannelIndices(ChannelLayout layout, MultichannelOrder order);
// 0 .. count - 1 without the LFE indices of the catalogue's own order, whatever order a caller uses.
std::vector<std::uint64_t> getMainChannelIndices(ChannelLayout layout);

// The names of every channel of a format, in the format's channel order. A settings alternative
// that does not belong to the layout is read as that family's defaults.
std::vector<ChannelName> getChannelNames(const AudioFormat& format);
std::vector<ChannelName> getCustomChannelNames(std::uint64_t channelCount);
// "missing AmbisonicsChannelOrder enum case" for an unknown naming.
std::vector<ChannelName> getAmbisonicChannelNames(const AmbisonicSettings& settings, std::uint64_t order);
std::vector<ChannelName> getAcnChannelNames(std::uint64_t order);
// Empty above order 3: the letter naming stops at 16 channels.
std::vector<ChannelName> getFuMaChannelNames(std::uint64_t order);
std::vector<ChannelName> getSidChannelNames(std::uint64_t order);
// Applies the channel order of the format's MultichannelSettings to names in the catalogue's order.
std::vector<ChannelName> reorderChannelNames(const AudioFormat& format, std::vector<ChannelName> names);
} // namespace bv::audio
