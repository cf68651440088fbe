/*
 * Holds the channel layout of each speaker and stereo format: labels, directions and the order of
 * the meters. The layouts are written as rows put together from shared channel groups, and
 * buildTables turns them once into an array indexed by the format's value, with angles in radians.
 * The accessors look an entry up and hand out views or references into that array, which does not
 * change after it is built. Ambisonic formats have no row, so they get empty spans, or an
 * exception where labels are asked for. For NHK 22.2 a separate map leads from buffer order to
 * host order.
 */
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <array>
#include <initializer_list>
#include <stdexcept>

namespace bv::plugin::audio::render
{
namespace
{
using ::bv::audio::SpeakerPosition;

// Used to turn the tables' degrees into radians.
constexpr double pi = 3.14159265358979323846;

// One channel as the tables list it: its label and, unless it is an LFE channel, its direction in
// degrees.
struct Channel
{
    // The text also marks the channel's kind: buildTables compares it with the LFE label to decide
    // whether the channel gets a position.
    const char* label;
    // Negative is left and positive is right of the front, with 180 straight behind.
    double azimuth = 0.0;
    double elevation = 0.0;
};

struct FormatRow
{
    // Decides where the row lands in the built array, so the order of the rows is free. A format
    // must have one row only, since a second one would append its channels to the first.
    RenderFormat format;
    // In buffer order. The number of channels has to agree with the format's count in
    // RenderFormat.cpp.
    std::vector<Channel> channels;
    std::vector<uint64_t> meterSlots; // empty without a film channel order
};

// Shared by the layouts with an LFE; its zero angles are never turned into a position.
const Channel lfe{"LFE"};

// What the accessors read for one format. An entry that no row filled keeps present false.
struct FormatEntry
{
    bool present = false;
    // Has no element for an LFE, so it is not indexed by channel: in 5.1, Ls is channel 4 but
    // position 3.
    std::vector<SpeakerPosition> positions;
    std::vector<std::string> labels;
    // Element i is the meter slot of buffer channel i.
    std::vector<uint64_t> meterSlots;
};

using Tables = std::array<FormatEntry, static_cast<size_t>(renderFormatCount)>;

using Group = std::vector<Channel>;

// Appends the groups in the order given, which becomes the channel order of the buffer. The
// pointers are read only during the call and the channels are copied.
Group join(std::initializer_list<const Group*> groups)
{
    Group joined;
    for (const auto* group : groups)
        joined.insert(joined.end(), group->begin(), group->end());
    return joined;
}

Tables buildTables()
{
    using RF = RenderFormat;
    // clang-format off
    // Channel groups in the order in which the layouts list them.
    const Group stereoPair{{"L", -30}, {"R", 30}};
    // Layouts that start with this group and continue with lfeChannel have their LFE at index 3,
    // the index getLfeChannelIndex reports.
    const Group front{{"L", -30}, {"R", 30}, {"C", 0}};
    const Group lfeChannel{lfe};
    const Group surrounds{{"Ls", -110}, {"Rs", 110}};
    const Group rearSurround{{"S", 180}};
    const Group sevenSurrounds{{"Lss", -100}, {"Rss", 100}, {"Lrs", -150}, {"Rrs", 150}};
    const Group nineSurrounds{{"Lw", -65}, {"Rw", 65}, {"Lss", -110}, {"Rss", 110}, {"Lrs", -150}, {"Rrs", 150}};
    const Group elevenSurrounds{{"Lw", -65}, {"Rw", 65}, {"Ls", -90}, {"Rs", 90}, {"Ls1", -122}, {"Rs1", 122},
                                {"Lrs", -150}, {"Rrs", 150}};
    const Group auroSurrounds{{"Ls", -100}, {"Rs", 100}, {"Lb", -150}, {"Rb", 150}};
    // The side tops sit at 45 degrees here but at 55 in sixTops, so the two groups do not share
    // those channels.
    const Group twoTops{{"Lts", -90, 45}, {"Rts", 90, 45}};
    const Group fourTops{{"Ltf", -45, 45}, {"Rtf", 45, 45}, {"Ltr", -135, 45}, {"Rtr", 135, 45}};
    const Group sixTops{{"Ltf", -45, 45}, {"Rtf", 45, 45}, {"Lts", -90, 55}, {"Rts", 90, 55}, {"Ltr", -135, 45},
                        {"Rtr", 135, 45}};
    const Group eightTops{{"Lfh", -30, 25}, {"Rfh", 30, 25}, {"Ltf", -45, 45}, {"Rtf", 45, 45}, {"Ltr", -135, 45},
                          {"Rtr", 135, 45}, {"Lrh", -160, 25}, {"Rrh", 160, 25}};
    const Group auroHeights{{"HL", -30, 30}, {"HR", 30, 30}, {"HLs", -110, 30}, {"HRs", 110, 30}, {"HC", 0, 30},
                            {"T", 0, 90}};

    // The third member maps a buffer channel to its meter slot. For 5.1 the buffer holds L, R, C,
    // LFE, Ls, Rs, and {0, 2, 1, 5, 3, 4} shows them as L, C, R, Ls, Rs, LFE. With tops, the LFE
    // comes after the surrounds and before the tops, as in 7.1.2 with the LFE in slot 7 and the
    // tops in 8 and 9. Each list has to be a permutation of the row's channel indices.
    const std::vector<FormatRow> rows = {
        {RF::Mono, {{"M", 0}}, {}},
        {RF::Stereo, {{"L", -90}, {"R", 90}}, {}},
        {RF::StereoVBAP, stereoPair, {}},
        {RF::XY, {{"L", -45}, {"R", 45}}, {}},
        {RF::MS, {{"L", -55}, {"R", 55}}, {}},
        {RF::Blumlein, {{"L", -45}, {"R", 45}}, {}},
        {RF::Binaural, stereoPair, {}},
        {RF::M5_0, join({&front, &surrounds}), {0, 2, 1, 3, 4}},
        {RF::M5_1, join({&front, &lfeChannel, &surrounds}), {0, 2, 1, 5, 3, 4}},
        {RF::M7_0, join({&front, &sevenSurrounds}), {0, 2, 1, 3, 4, 5, 6}},
        {RF::M7_1, join({&front, &lfeChannel, &sevenSurrounds}), {0, 2, 1, 7, 3, 4, 5, 6}},
        {RF::M7_0_2, join({&front, &sevenSurrounds, &twoTops}), {0, 2, 1, 3, 4, 5, 6, 7, 8}},
        {RF::M7_1_2, join({&front, &lfeChannel, &sevenSurrounds, &twoTops}), {0, 2, 1, 7, 3, 4, 5, 6, 8, 9}},
        {RF::M7_1_4, join({&front, &lfeChannel, &sevenSurrounds, &fourTops}), {0, 2, 1, 7, 3, 4, 5, 6, 8, 9, 10, 11}},
        {RF::M9_0, join({&front, &nineSurrounds}), {0, 2, 1, 3, 4, 5, 6, 7, 8}},
        {RF::M9_1, join({&front, &lfeChannel, &nineSurrounds}), {0, 2, 1, 9, 3, 4, 5, 6, 7, 8}},
        {RF::M9_1_4, join({&front, &lfeChannel, &nineSurrounds, &fourTops}),
         {0, 2, 1, 9, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13}},
        {RF::M9_1_6, join({&front, &lfeChannel, &nineSurrounds, &sixTops}),
         {0, 2, 1, 9, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}},
        {RF::M11_1, join({&front, &lfeChannel, &surrounds, &auroHeights}), {}},
        {RF::M12_0, {{"FC", 0}, {"FL", -25}, {"FR", 25}, {"SL", -90}, {"SR", 90}, {"RL", -140}, {"RR", 140},
                     {"UFC", 0, 20}, {"UFL", -45, 45}, {"UFR", 45, 45}, {"URL", -135, 45}, {"URR", 135, 45}}, {}},
        {RF::M13_1, join({&front, &lfeChannel, &auroSurrounds, &auroHeights}), {}},
        {RF::M22_2, {{"FL", -52.5}, {"FR", 52.5}, {"FC", 0}, {"BL", -122.5}, {"BR", 122.5}, {"FLc", -26.25},
                     {"FRc", 26.25}, {"BC", 180}, {"SL", -90}, {"SR", 90}, {"TpFL", -52.5, 37.5},
                     {"TpFR", 52.5, 37.5}, {"TpFC", 0, 37.5}, {"TpC", 0, 90}, {"TpBL", -122.5, 37.5},
                     {"TpBR", 122.5, 37.5}, {"TpSL", -90, 37.5}, {"TpSR", 90, 37.5}, {"TpBC", 180, 37.5},
                     {"BtFC", 0, -20}, {"BtFL", -52.5, -20}, {"BtFR", 52.5, -20}, lfe, lfe}, {}},
        {RF::LCR, front, {0, 2, 1}},
        {RF::LCRS, join({&front, &rearSurround}), {0, 2, 1, 3}},
        {RF::Quad, {{"Lf", -45}, {"Rf", 45}, {"Lr", -135}, {"Rr", 135}}, {}},
        {RF::M4_0, join({&stereoPair, &surrounds}), {}},
        {RF::M5_0_2, join({&front, &surrounds, &twoTops}), {0, 2, 1, 3, 4, 5, 6}},
        {RF::M5_1_2, join({&front, &lfeChannel, &surrounds, &twoTops}), {0, 2, 1, 5, 3, 4, 6, 7}},
        {RF::M5_0_4, join({&front, &surrounds, &fourTops}), {0, 2, 1, 3, 4, 5, 6, 7, 8}},
        {RF::M5_1_4, join({&front, &lfeChannel, &surrounds, &fourTops}), {0, 2, 1, 5, 3, 4, 6, 7, 8, 9}},
        {RF::M7_0_4, join({&front, &sevenSurrounds, &fourTops}), {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10}},
        {RF::M7_0_6, join({&front, &sevenSurrounds, &sixTops}), {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {RF::M7_1_6, join({&front, &lfeChannel, &sevenSurrounds, &sixTops}),
         {0, 2, 1, 7, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}},
        {RF::M9_0_8, join({&front, &nineSurrounds, &eightTops}),
         {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {RF::M9_1_8, join({&front, &lfeChannel, &nineSurrounds, &eightTops}),
         {0, 2, 1, 9, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17}},
        {RF::M11_1_8, join({&front, &lfeChannel, &elevenSurrounds, &eightTops}),
         {0, 2, 1, 11, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19}},
    };
    // clang-format on

    Tables tables;
    for (const auto& row : rows)
    {
        // Formats without a row keep their default entry, which findEntry reports as missing.
        auto& entry = tables[static_cast<size_t>(row.format)];
        entry.present = true;
        for (const auto& channel : row.channels)
        {
            entry.labels.emplace_back(channel.label);
            // The left side is a std::string, so this compares the text and not the pointers.
            // Every channel gets a label, but only those other than LFE get a position; -30
            // degrees becomes about -0.524 radians.
            if (entry.labels.back() != lfe.label)
                entry.positions.push_back({1.0, channel.azimuth * pi / 180.0, channel.elevation * pi / 180.0});
        }
        entry.meterSlots = row.meterSlots;
    }
    return tables;
}

const Tables& tables()
{
    // A local static is built by the first call, and the language makes concurrent first calls
    // wait for it. Later calls return the same array, so the views handed out stay valid while the
    // library is loaded.
    static const Tables built = buildTables();
    return built;
}

// Builds the tables while the library loads, before any audio thread can ask for them.
const bool tablesBuiltAtLoad = (tables(), true);

// Null for a value outside the enumeration and for a format without a row. The validity test comes
// before the cast, which would otherwise index past the array.
const FormatEntry* findEntry(RenderFormat format) noexcept
{
    if (!isValidRenderFormat(format))
        return nullptr;
    const auto& entry = tables()[static_cast<size_t>(format)];
    return entry.present ? &entry : nullptr;
}
} // namespace

gsl::span<const SpeakerPosition> getSpeakerPositions(RenderFormat format) noexcept
{
    const auto* entry = findEntry(format);
    if (entry == nullptr)
        return {};
    // The span points into the table itself, so nothing is copied or allocated.
    return entry->positions;
}

const std::vector<std::string>& getChannelLabels(RenderFormat format)
{
    const auto* entry = findEntry(format);
    // The function returns a reference and has no empty result to give, so a missing entry throws
    // here where the span accessors return an empty span.
    if (entry == nullptr)
        throw std::out_of_range("no channel labels for this render format");
    return entry->labels;
}

namespace
{
// FL FR FC BL BR FLc FRc BC SiL SiR TpFL TpFR TpFC TpC TpBL TpBR TpSiL TpSiR TpBC BtFC BtFL BtFR LFE1
// LFE2 in the buffer; FL FR FC LFE1 BL BR FLc FRc BC LFE2 SiL SiR ... BtFR at the host.
constexpr int64_t nhkHostChannels[] = {0,  1,  2,  4,  5,  6,  7,  8,  10, 11, 12, 13,
                                       14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 3,  9};
} // namespace

// Element i is the host channel of buffer channel i: buffer channel 3 goes to host channel 4, and
// the two LFE channels 22 and 23 go to 3 and 9. An empty span means that the host's order is the
// buffer's.
gsl::span<const int64_t> getHostChannels(RenderFormat format) noexcept
{
    if (format == RenderFormat::M22_2)
        return nhkHostChannels;
    return {};
}

std::vector<std::string> getHostChannelLabels(RenderFormat format)
{
    // A copy, since the labels are renumbered below and the table must stay as it is. Throws for
    // formats without labels, as getChannelLabels does.
    auto labels = getChannelLabels(format);
    const auto hostChannels = getHostChannels(format);
    // Layouts in the same order as the host's return here with a plain "LFE"; only reordered ones
    // get numbers.
    if (hostChannels.empty())
        return labels;
    // The LFE channels numbered in buffer order, which is theirs (LFE1 first).
    int lfe = 0;
    // Numbering has to come before the reordering below, while the labels are still in buffer
    // order. In this function lfe is the counter, which hides the table's channel of that name.
    for (auto& label : labels)
        if (label == "LFE")
            label += std::to_string(++lfe);
    std::vector<std::string> hostLabels(labels.size());
    // Writes each label to its host position: "LFE1" from buffer channel 22 lands at 3 and "LFE2"
    // from 23 at 9.
    for (size_t channel = 0; channel < labels.size() && channel < hostChannels.size(); ++channel)
        hostLabels[static_cast<size_t>(hostChannels[channel])] = labels[channel];
    return hostLabels;
}

// Empty for formats without a film channel order as well as for those without an entry;
// getMeterSlot treats both as no reordering.
gsl::span<const uint64_t> getMeterSlots(RenderFormat format) noexcept
{
    const auto* entry = findEntry(format);
    if (entry == nullptr)
        return {};
    return entry->meterSlots;
}

size_t getMeterSlot(RenderFormat format, size_t channel, bool filmOrder) noexcept
{
    if (!filmOrder)
        return channel;
    const auto slots = getMeterSlots(format);
    // A channel beyond the list keeps its own index, which also covers formats with an empty list.
    // In 5.1, channel 3 goes to slot 5.
    return channel < slots.size() ? static_cast<size_t>(slots.data()[channel]) : channel;
}
} // namespace bv::plugin::audio::render
