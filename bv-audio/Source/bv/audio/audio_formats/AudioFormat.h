#pragma once

#include "bv/audio/audio_formats/ChannelLayout.h"

#include <cstdint>
#include <string>
#include <variant>

namespace bv::audio
{
// How the channels of a speaker layout are arranged in a stream.
enum class MultichannelOrder : std::int32_t
{
    // The catalogue's own order: L R C LFE Ls Rs for 5.1.
    Smpte = 0,
    // Centre second and LFE last: L C R Ls Rs LFE.
    Film = 1,
    // As Smpte, with the side and rear pairs of 7.1 exchanged: L R C LFE Lsr Rsr Lss Rss.
    SwappedSurrounds = 2,
};

// What becomes of the LFE channel when a stream is converted to speakers.
enum class LfeMode : std::int32_t
{
    Drop = 0,
    Fold = 1,
    Discrete = 2,
};

enum class AmbisonicsChannelOrder : std::int32_t
{
    Acn = 0,
    FuMa = 1,
    Sid = 2,
};

struct MultichannelSettings
{
    MultichannelOrder order = MultichannelOrder::Smpte;
    LfeMode lfeMode = LfeMode::Drop;
};

struct AmbisonicSettings
{
    AmbisonicsChannelOrder channelOrder = AmbisonicsChannelOrder::Acn;
};

struct CustomSettings
{
    std::uint64_t channelCount = 0;
};

// A concrete stream format: a layout and the settings of its family (MultichannelSettings for the
// speaker layouts and A-format, AmbisonicSettings for the ambisonic orders, CustomSettings for
// Custom). The alternatives keep this order; it is part of the type.
struct AudioFormat
{
    ChannelLayout layout = ChannelLayout::Stereo;
    std::variant<MultichannelSettings, AmbisonicSettings, CustomSettings> settings;
};

// Every channel carries a long name ("Left Surround") and a short one ("Ls").
struct ChannelName
{
    std::string longName;
    std::string shortName;

    bool operator==(const ChannelName& other) const
    {
        return longName == other.longName && shortName == other.shortName;
    }
    bool operator!=(const ChannelName& other) const { return !(*this == other); }
};
} // namespace bv::audio
