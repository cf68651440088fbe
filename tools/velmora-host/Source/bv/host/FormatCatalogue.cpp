#include "bv/host/FormatCatalogue.h"

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace bv::host
{
namespace
{
using plugin::audio::render::RenderFormat;
using Set = juce::AudioChannelSet;

Set withChannels(std::initializer_list<Set::ChannelType> types)
{
    Set set;
    for (const auto type : types)
        set.addChannel(type);
    return set;
}

// The layouts of the plug-in's formats. Formats without a speaker arrangement of their own in
// VST3 travel as discrete channels, and sixth-order ambisonics as 49 discrete channels.
Set layoutOf(RenderFormat format)
{
    using T = Set::ChannelType;
    constexpr auto L = T::left, R = T::right, C = T::centre, Lfe = T::LFE, Ls = T::leftSurround, Rs = T::rightSurround,
                   Cs = T::centreSurround, Lss = T::leftSurroundSide, Rss = T::rightSurroundSide,
                   Lsr = T::leftSurroundRear, Rsr = T::rightSurroundRear, Lw = T::wideLeft, Rw = T::wideRight,
                   Tfl = T::topFrontLeft, Tfr = T::topFrontRight, Tsl = T::topSideLeft, Tsr = T::topSideRight,
                   Trl = T::topRearLeft, Trr = T::topRearRight;
    switch (format)
    {
    case RenderFormat::Mono:
        return Set::mono();
    case RenderFormat::Stereo:
    case RenderFormat::StereoVBAP:
    case RenderFormat::XY:
    case RenderFormat::MS:
    case RenderFormat::Blumlein:
    case RenderFormat::Binaural:
        return Set::stereo();
    case RenderFormat::M5_0:
        return withChannels({L, R, C, Ls, Rs});
    case RenderFormat::M5_1:
        return withChannels({L, R, C, Lfe, Ls, Rs});
    case RenderFormat::M7_0:
        return withChannels({L, R, C, Lss, Rss, Lsr, Rsr});
    case RenderFormat::M7_1:
        return withChannels({L, R, C, Lfe, Lss, Rss, Lsr, Rsr});
    case RenderFormat::M7_0_2:
        return withChannels({L, R, C, Lss, Rss, Lsr, Rsr, Tsl, Tsr});
    case RenderFormat::M7_1_2:
        return withChannels({L, R, C, Lfe, Lss, Rss, Lsr, Rsr, Tsl, Tsr});
    case RenderFormat::M7_1_4:
        return withChannels({L, R, C, Lfe, Lss, Rss, Lsr, Rsr, Tfl, Tfr, Trl, Trr});
    case RenderFormat::M9_0:
        return withChannels({L, R, C, Lss, Rss, Lsr, Rsr, Lw, Rw});
    case RenderFormat::M9_1:
        return withChannels({L, R, C, Lfe, Lss, Rss, Lsr, Rsr, Lw, Rw});
    case RenderFormat::M9_1_4:
        return withChannels({L, R, C, Lfe, Lss, Rss, Lsr, Rsr, Lw, Rw, Tfl, Tfr, Trl, Trr});
    case RenderFormat::M9_1_6:
        return withChannels({L, R, C, Lfe, Lss, Rss, Lsr, Rsr, Lw, Rw, Tfl, Tfr, Tsl, Tsr, Trl, Trr});
    case RenderFormat::M11_1:
    case RenderFormat::M12_0:
        return Set::discreteChannels(12);
    case RenderFormat::M13_1:
        return Set::discreteChannels(14);
    case RenderFormat::M22_2:
        return Set::discreteChannels(24);
    case RenderFormat::AmbisonicsFirstOrder:
        return Set::ambisonic(1);
    case RenderFormat::AmbisonicsSecondOrder:
        return Set::ambisonic(2);
    case RenderFormat::AmbisonicsThirdOrder:
        return Set::ambisonic(3);
    case RenderFormat::AmbisonicsFourthOrder:
        return Set::ambisonic(4);
    case RenderFormat::AmbisonicsFifthOrder:
        return Set::ambisonic(5);
    case RenderFormat::AmbisonicsSixthOrder:
        return Set::discreteChannels(49);
    case RenderFormat::LCR:
        return withChannels({L, R, C});
    case RenderFormat::LCRS:
        return withChannels({L, R, C, Cs});
    case RenderFormat::Quad:
        return withChannels({L, R, Ls, Rs});
    case RenderFormat::M4_0:
        return Set::discreteChannels(4);
    case RenderFormat::M5_0_2:
        return Set::discreteChannels(7);
    case RenderFormat::M5_1_2:
        return withChannels({L, R, C, Lfe, Ls, Rs, Tsl, Tsr});
    case RenderFormat::M5_0_4:
        return withChannels({L, R, C, Ls, Rs, Tfl, Tfr, Trl, Trr});
    case RenderFormat::M5_1_4:
        return withChannels({L, R, C, Lfe, Ls, Rs, Tfl, Tfr, Trl, Trr});
    case RenderFormat::M7_0_4:
        return withChannels({L, R, C, Lss, Rss, Lsr, Rsr, Tfl, Tfr, Trl, Trr});
    case RenderFormat::M7_0_6:
        return Set::discreteChannels(13);
    case RenderFormat::M7_1_6:
        return withChannels({L, R, C, Lfe, Lss, Rss, Lsr, Rsr, Tfl, Tfr, Tsl, Tsr, Trl, Trr});
    case RenderFormat::M9_0_8:
        return Set::discreteChannels(17);
    case RenderFormat::M9_1_8:
        return Set::discreteChannels(18);
    case RenderFormat::M11_1_8:
        return Set::discreteChannels(20);
    }
    return Set::disabled();
}

// The product's output formats in the order of its menus: the channel-based list, then ambisonics.
constexpr RenderFormat menuOrder[] = {RenderFormat::XY,
                                      RenderFormat::MS,
                                      RenderFormat::Blumlein,
                                      RenderFormat::Binaural,
                                      RenderFormat::StereoVBAP,
                                      RenderFormat::LCR,
                                      RenderFormat::LCRS,
                                      RenderFormat::M4_0,
                                      RenderFormat::Quad,
                                      RenderFormat::M5_0,
                                      RenderFormat::M5_1,
                                      RenderFormat::M5_0_2,
                                      RenderFormat::M7_0,
                                      RenderFormat::M5_1_2,
                                      RenderFormat::M7_1,
                                      RenderFormat::M5_0_4,
                                      RenderFormat::M9_0,
                                      RenderFormat::M7_0_2,
                                      RenderFormat::M5_1_4,
                                      RenderFormat::M9_1,
                                      RenderFormat::M7_1_2,
                                      RenderFormat::M7_0_4,
                                      RenderFormat::M12_0,
                                      RenderFormat::M11_1,
                                      RenderFormat::M7_1_4,
                                      RenderFormat::M7_0_6,
                                      RenderFormat::M13_1,
                                      RenderFormat::M9_1_4,
                                      RenderFormat::M7_1_6,
                                      RenderFormat::M9_1_6,
                                      RenderFormat::M9_0_8,
                                      RenderFormat::M9_1_8,
                                      RenderFormat::M11_1_8,
                                      RenderFormat::M22_2,
                                      RenderFormat::AmbisonicsFirstOrder,
                                      RenderFormat::AmbisonicsSecondOrder,
                                      RenderFormat::AmbisonicsThirdOrder,
                                      RenderFormat::AmbisonicsFourthOrder,
                                      RenderFormat::AmbisonicsFifthOrder,
                                      RenderFormat::AmbisonicsSixthOrder};
} // namespace

const std::vector<OutputFormat>& FormatCatalogue::outputFormats()
{
    static const std::vector<OutputFormat> formats = []
    {
        std::vector<OutputFormat> list;
        for (const auto format : menuOrder)
            list.push_back({format, plugin::audio::render::getRenderFormatName(format), layoutOf(format)});
        return list;
    }();
    return formats;
}

const OutputFormat* FormatCatalogue::findOutputFormat(std::string_view name)
{
    const auto wanted = juce::String(std::string(name)).trim();
    for (const auto& entry : outputFormats())
        if (wanted.equalsIgnoreCase(juce::String(entry.name)))
            return &entry;
    return nullptr;
}

juce::AudioChannelSet FormatCatalogue::channelSetOf(RenderFormat format)
{
    return layoutOf(format);
}

std::optional<RenderFormat> FormatCatalogue::formatOf(const juce::AudioChannelSet& channels)
{
    // Two channels are the speaker pair, the one two-channel format the plug-in takes as input.
    if (channels == Set::stereo())
        return RenderFormat::StereoVBAP;
    // In value order, as the plug-in converts a layout back: twelve discrete channels are Auro 11.1.
    for (std::int32_t value = 0; value < plugin::audio::render::renderFormatCount; ++value)
        if (layoutOf(static_cast<RenderFormat>(value)) == channels)
            return static_cast<RenderFormat>(value);
    return std::nullopt;
}

std::string FormatCatalogue::outputFormatNames()
{
    std::string names;
    for (const auto& entry : outputFormats())
        names += (names.empty() ? "" : ", ") + entry.name;
    return names;
}
} // namespace bv::host
