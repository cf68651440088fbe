/*
 * Sorts the supported render formats into groups once, then fills the format and meter-order menus
 * on demand. The constructor builds the groups, and buildFormatMenu walks them, adding formats
 * that fit the channel limit as enabled rows and wider ones as disabled rows. The host's bus, the
 * current input and what the effect would render narrow the enabled rows further. A format row has
 * the format's enum value as its id, by which it is later disabled or selected.
 */
#include "bv/plugin/wrapper/FormatMenuBuilder.h"

#include "bv/core/ui/Color.h"
#include "bv/plugin/gui/ItemMenu.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace bv::plugin::wrapper
{
namespace
{
using audio::render::FormatType;
using audio::render::getRenderFormatChannelCount;
using audio::render::getRenderFormatName;
using audio::render::RenderFormat;
using bv::core::ui::Color;

std::int64_t channelsOf(RenderFormat format)
{
    return getRenderFormatChannelCount(format, false);
}

bool startsWithDigit(const std::string& text)
{
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text.front())) != 0;
}

// The whole number at the start of the name, before its first point.
long leadingNumber(const std::string& name)
{
    // Call it only for a name that starts with a digit, since stol throws on text without a
    // number. With no point in the name, the whole of it is passed and stol stops after the
    // digits.
    return std::stol(name.substr(0, name.find('.')));
}

std::optional<std::size_t> groupOf(RenderFormat format)
{
    using FormatGroup = FormatMenuBuilder::FormatGroup;
    switch (format)
    {
    case RenderFormat::Stereo:
    case RenderFormat::StereoVBAP:
    case RenderFormat::XY:
    case RenderFormat::MS:
    case RenderFormat::Blumlein:
        return FormatGroup::StereoFamily;
    case RenderFormat::Binaural:
        return FormatGroup::BinauralGroup;
    case RenderFormat::M5_0:
    case RenderFormat::M5_1:
    case RenderFormat::M7_0:
    case RenderFormat::M7_1:
    case RenderFormat::M9_0:
    case RenderFormat::M9_1:
    case RenderFormat::LCR:
    case RenderFormat::LCRS:
    case RenderFormat::Quad:
    case RenderFormat::M4_0:
        return FormatGroup::Surround;
    case RenderFormat::M7_0_2:
    case RenderFormat::M7_1_2:
    case RenderFormat::M7_1_4:
    case RenderFormat::M9_1_4:
    case RenderFormat::M9_1_6:
    case RenderFormat::M11_1:
    case RenderFormat::M12_0:
    case RenderFormat::M13_1:
    case RenderFormat::M22_2:
    case RenderFormat::M5_0_2:
    case RenderFormat::M5_1_2:
    case RenderFormat::M5_0_4:
    case RenderFormat::M5_1_4:
    case RenderFormat::M7_0_4:
    case RenderFormat::M7_0_6:
    case RenderFormat::M7_1_6:
    case RenderFormat::M9_0_8:
    case RenderFormat::M9_1_8:
    case RenderFormat::M11_1_8:
        return FormatGroup::Immersive;
    default:
        // Mono and the ambisonic formats end here: the input menu adds Mono itself, and the
        // ambisonic ones have a list of their own.
        return std::nullopt;
    }
}

// Of the two-channel formats only the speaker pair can be an input; the others exist as decodings.
bool isOutputOnly(RenderFormat format)
{
    switch (format)
    {
    case RenderFormat::Stereo:
    case RenderFormat::XY:
    case RenderFormat::MS:
    case RenderFormat::Blumlein:
    case RenderFormat::Binaural:
        return true;
    default:
        return false;
    }
}

std::uint64_t idOf(RenderFormat format)
{
    return static_cast<std::uint64_t>(format);
}
} // namespace

bool compareRenderFormats(RenderFormat a, RenderFormat b)
{
    const std::string nameA = getRenderFormatName(a);
    const std::string nameB = getRenderFormatName(b);
    // Compares numbers as numbers: as text "11.1" would come before "9.1". With equal numbers the
    // format with fewer channels goes first, LFE counted, so 7 channels precede 8. If either name
    // lacks a leading digit, plain text order decides.
    if (startsWithDigit(nameA) && startsWithDigit(nameB))
    {
        const long numberA = leadingNumber(nameA);
        const long numberB = leadingNumber(nameB);
        if (numberA != numberB)
            return numberA < numberB;
        return channelsOf(a) < channelsOf(b);
    }
    return nameA < nameB;
}

void moveFormatToFront(std::vector<RenderFormat>& formats, RenderFormat format)
{
    const auto found = std::find(formats.begin(), formats.end(), format);
    // The rotation brings the one format to the front and shifts those before it back by one,
    // their order unchanged; a format not in the list changes nothing.
    if (found != formats.end())
        std::rotate(formats.begin(), found, found + 1);
}

FormatMenuBuilder::FormatMenuBuilder(const audio::render::SupportedFormatMap& supported)
    : formatGroups(buildFormatGroups(supported))
{
}

FormatMenuBuilder::Groups FormatMenuBuilder::buildFormatGroups(const audio::render::SupportedFormatMap& supported)
{
    const auto& ambisonic = supported.at(FormatType::Ambisonic);
    const auto& channelBased = supported.at(FormatType::ChannelBased);

    Groups groups;
    for (const RenderFormat format : channelBased)
        if (const auto group = groupOf(format))
            groups[*group].push_back(format);
    for (const RenderFormat format : ambisonic)
        groups[AmbisonicGroup].push_back(format);

    // Stable, so that two formats of one name keep the table's order on every build.
    for (const std::size_t group : {StereoFamily, Surround, Immersive})
        std::stable_sort(groups[group].begin(), groups[group].end(), compareRenderFormats);
    // Each move goes to the very front, so the last one named ends up first: LCR, LCRS, Quad, then
    // the sorted rest.
    for (const RenderFormat front : {RenderFormat::Quad, RenderFormat::LCRS, RenderFormat::LCR})
        moveFormatToFront(groups[Surround], front);
    return groups;
}

// fitting chooses which part of the group is added and also whether its rows are enabled, so a
// call with true and one with false together list each format once. A limit of 0 with fitting
// false adds the whole group disabled, as any format has more than 0 channels.
void FormatMenuBuilder::addFormatItems(const std::vector<RenderFormat>& group, bool output, gui::ItemMenu& menu,
                                       std::int64_t channelLimit, bool fitting)
{
    for (const RenderFormat format : group)
    {
        if (!output && isOutputOnly(format))
            continue;
        const bool fits = channelsOf(format) <= channelLimit;
        if (fits == fitting)
            menu.addItem(getRenderFormatName(format), idOf(format), fitting, true);
    }
}

void FormatMenuBuilder::buildFormatMenu(gui::ItemMenu& menu, bool output, const MenuState& state) const
{
    menu.clear();
    const bool ambisonicInput = output && audio::render::isAmbisonic(state.currentInput);
    const bool hostAmbisonic = state.hostFormat && audio::render::isAmbisonic(*state.hostFormat);
    const bool hostChannelBased = state.hostFormat && !hostAmbisonic;
    const auto limit = state.channelLimit;

    if (state.busFormat && *state.busFormat == state.current)
    {
        menu.addItem("Set by the host's bus", busRowId, false, false);
        menu.addSeparator();
    }
    if (!output)
    {
        menu.addItem(getRenderFormatName(RenderFormat::Mono), idOf(RenderFormat::Mono), !hostAmbisonic, true);
        menu.addSeparator();
    }

    const auto& ambisonic = formatGroups[AmbisonicGroup];
    if (hostAmbisonic || ambisonicInput)
    {
        addFormatItems(ambisonic, output, menu, limit, true);
        menu.addSeparator();
        addFormatItems(ambisonic, output, menu, limit, false);
        menu.addSeparator();
        for (std::size_t group = 0; group < AmbisonicGroup; ++group)
        {
            menu.addSeparator();
            // Channel-based formats cannot be chosen beside an ambisonic bus or input, so the
            // limit of 0 lists them all as disabled.
            addFormatItems(formatGroups[group], output, menu, 0, false);
        }
    }
    else
    {
        // A channel-based host bus leaves the ambisonic formats disabled, at the end.
        const std::size_t offered = hostChannelBased ? static_cast<std::size_t>(AmbisonicGroup) : groupCount;
        // The fitting formats of all offered groups come first, then the wider ones in the same
        // group order.
        for (const bool fitting : {true, false})
            for (std::size_t group = 0; group < offered; ++group)
            {
                menu.addSeparator();
                addFormatItems(formatGroups[group], output, menu, limit, fitting);
            }
        if (hostChannelBased)
        {
            menu.addSeparator();
            addFormatItems(ambisonic, output, menu, 0, false);
        }
    }

    // Before a prepare the effect knows no bus (nothing fits but Mono), and nothing overrides a choice.
    if (state.renderedFor && limit > 0)
    {
        // Collected first and disabled afterwards, so that the list is not changed while it is
        // being walked.
        std::vector<std::uint64_t> overridden;
        for (const auto& item : menu.allItems())
            if (item.enabled && item.id < static_cast<std::uint64_t>(audio::render::renderFormatCount))
            {
                const auto format = static_cast<RenderFormat>(item.id);
                // A choice the effect would replace has its row disabled: if renderedFor answers
                // Quad for StereoVBAP, StereoVBAP cannot be picked.
                if (state.renderedFor(format) != format)
                    overridden.push_back(item.id);
            }
        for (const auto id : overridden)
            menu.disableItem(id);
    }

    styleMenu(menu);
    // Comes last because the row must exist by then; the current format is selected even if its
    // row was disabled.
    menu.selectItemWithId(idOf(state.current));
}

void FormatMenuBuilder::buildVUOrderMenu(gui::ItemMenu& menu, RenderFormat format, int meterOrder)
{
    menu.clear();
    menu.addItem("Reset", 0, true, false);
    menu.addSeparator();
    // Ids here belong to this menu alone and are not enum values: 0 is the reset row, and a format
    // with a single order has just row 1.
    std::uint64_t selected = 1;
    const std::string name = getRenderFormatName(format);
    if (format == RenderFormat::Mono)
        menu.addItem("Mono", 1, true, true);
    else if (audio::render::isStereoFamily(format) || format == RenderFormat::Binaural)
        menu.addItem("Stereo", 1, true, true);
    else if (audio::render::isAmbisonic(format))
        menu.addItem("Ambi. ACN", 1, true, false);
    else if (audio::render::hasFilmChannelOrder(format))
    {
        menu.addItem(name + " (Film)", 1, true, true);
        menu.addItem(name + " (SMPTE)", 2, true, true);
        // Meter order 1 selects id 1; any other value, 0 included, selects id 2.
        selected = meterOrder == 1 ? 1 : 2;
    }
    else
        menu.addItem(name, 1, true, false);
    styleMenu(menu);
    menu.selectItemWithId(selected);
}

// Shared by both menus so that they look alike. Colour components run from 0 to 1, so 179.0 /
// 255.0 is about 0.70.
void FormatMenuBuilder::styleMenu(gui::ItemMenu& menu)
{
    menu.setTextColour(Color(179.0 / 255.0, 179.0 / 255.0, 183.0 / 255.0, 1.0));
    menu.setBackgroundColour(Color(47.0 / 255.0, 47.0 / 255.0, 54.0 / 255.0, 1.0));
    menu.setHighlightColour(Color(0.05, 0.4, 0.55, 1.0));
    menu.setAccentColour(Color(76.0 / 255.0, 76.0 / 255.0, 87.0 / 255.0, 1.0));
    menu.setShowsCheckmark(true);
}
} // namespace bv::plugin::wrapper
