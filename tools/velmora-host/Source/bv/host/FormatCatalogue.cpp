/*
 * Builds two lists of formats from one order of menus, each entry pairing a format with its
 * display name and the channel set that carries it, and looks formats up by name or by channel
 * set. The output list is made first, and the input list is filtered from it with Mono put in
 * front, so a change to the order shows in both. Names are searched and joined by helpers that
 * both lists share. Every channel set comes from the plug-in's own conversion, except Mono's entry
 * in the input list and the two-channel case of the reverse lookup, which are settled here.
 */
#include "bv/host/FormatCatalogue.h"

#include "bv/plugin/wrapper/JuceProcessor.h"

#include <juce_core/juce_core.h>

namespace bv::host
{
namespace
{
using plugin::audio::render::RenderFormat;
using Set = juce::AudioChannelSet;

// The layouts the plug-in's host adapter gives its formats, so the host asks for what the plug-in
// offers: formats without a speaker arrangement of their own in VST3 travel as discrete channels.
Set layoutOf(RenderFormat format)
{
    return plugin::wrapper::JuceProcessor::toAudioChannelSet(format);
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

// A format missing from menuOrder cannot be found by name, yet formatOf can still answer it,
// because that search runs over the enumeration's values and not over this list.
const std::vector<OutputFormat>& FormatCatalogue::outputFormats()
{
    // The initialiser runs on the first call only, and the list is not changed after it, so
    // pointers to its entries stay valid until the program ends.
    static const std::vector<OutputFormat> formats = []
    {
        std::vector<OutputFormat> list;
        for (const auto format : menuOrder)
            list.push_back({format, plugin::audio::render::getRenderFormatName(format), layoutOf(format)});
        return list;
    }();
    return formats;
}

namespace
{
// Answers a pointer into the list it is given, so that list has to outlive the answer; both
// callers pass a function-local static. Where two entries had the same name, the earlier one would
// win.
const OutputFormat* findIn(const std::vector<OutputFormat>& formats, std::string_view name)
{
    // The view need not end in a null character, so it is copied into a std::string before the
    // framework reads it. Only the wanted name is trimmed; the entries are compared as they stand.
    const auto wanted = juce::String(std::string(name)).trim();
    for (const auto& entry : formats)
        if (wanted.equalsIgnoreCase(juce::String(entry.name)))
            return &entry;
    return nullptr;
}

// The separator goes in front of every name but the first: "A" and "B" give "A, B", one name
// stands alone, and an empty list gives an empty text.
std::string namesOf(const std::vector<OutputFormat>& formats)
{
    std::string names;
    for (const auto& entry : formats)
        names += (names.empty() ? "" : ", ") + entry.name;
    return names;
}
} // namespace

const OutputFormat* FormatCatalogue::findOutputFormat(std::string_view name)
{
    return findIn(outputFormats(), name);
}

const std::vector<OutputFormat>& FormatCatalogue::inputFormats()
{
    // This initialiser calls outputFormats, which must never call back here: entering a static's
    // initialisation again while it is still running is undefined behaviour.
    static const std::vector<OutputFormat> formats = []
    {
        // Mono is no entry of menuOrder, so it is added by hand, and first, which is where the
        // input menu has it.
        std::vector<OutputFormat> list{
            {RenderFormat::Mono, plugin::audio::render::getRenderFormatName(RenderFormat::Mono), Set::mono()}};
        // The virtual-microphone pairs and binaural are ways of rendering, not of recording.
        for (const auto& entry : outputFormats())
            if (!plugin::audio::render::isStereoFamily(entry.format) || entry.format == RenderFormat::StereoVBAP)
                list.push_back(entry);
        return list;
    }();
    return formats;
}

const OutputFormat* FormatCatalogue::findInputFormat(std::string_view name)
{
    return findIn(inputFormats(), name);
}

std::string FormatCatalogue::inputFormatNames()
{
    return namesOf(inputFormats());
}

juce::AudioChannelSet FormatCatalogue::channelSetOf(RenderFormat format)
{
    return layoutOf(format);
}

// The reverse of channelSetOf, but not an exact one: formats that share a channel set all come
// back as a single format. The loop casts plain integers, so it relies on the enumeration running
// from 0 to renderFormatCount - 1 without gaps.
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
    return namesOf(outputFormats());
}
} // namespace bv::host
