/*
 * Answers what a channel layout contains: its name, how many channels it has, which of them are
 * LFE, and what the channels are called in a given stream order. Speaker layouts are looked up in
 * one constant table, while ambisonic orders are recognised by their enum value and computed.
 * Callers therefore test for an ambisonic order before asking the table, which has no rows for
 * them. Channel names are first built in the catalogue's order from the row's comma-separated list
 * and a glossary, then rearranged if the format's settings ask for it. The only shared state is
 * constant tables and function-local statics.
 */
#include "bv/audio/audio_formats/AudioFormats.h"

#include "bv/core/Unreachable.h"

#include <array>
#include <string>
#include <utility>

namespace bv::audio
{
namespace
{
// Stands for zero-based channel indices in the catalogue's order, which lfeList spells out. An
// order other than the catalogue's moves channels, so getLfeChannelIndices works out the positions
// for those.
enum class LfePlacement
{
    None,
    // Index 3, after L, R and C.
    Fourth,
    // Index 7, the end of an eight-channel layout. The index is fixed, not derived from
    // channelCount, so a row of another length needs a placement of its own.
    Last,
    // Two LFE channels, at indices 3 and 9.
    Nhk,
};

// One row of the catalogue. channelCount and shortNames must agree, since getChannelCount answers
// from the one and getChannelNames from the other. The lfe placement must likewise match where the
// LFE names stand in shortNames.
struct LayoutEntry
{
    ChannelLayout layout;
    // Views a string literal, so the view that getLayoutName returns stays valid for the whole
    // run.
    std::string_view name;
    // 0 for Custom, whose real count is in the format's CustomSettings.
    std::uint64_t channelCount;
    LfePlacement lfe;
    // Whether the channel order of the format's MultichannelSettings applies to the names.
    bool reordered;
    // Short names in the catalogue's own order, separated by commas.
    std::string_view shortNames;
};

using L = ChannelLayout;
using P = LfePlacement;

// Ambisonic orders 1 to 9 are computed, not listed; Custom has numbered channels.
constexpr LayoutEntry layoutTable[] = {
    {L::Custom, "Custom", 0, P::None, false, ""},
    {L::Mono, "Mono", 1, P::None, false, "M"},
    {L::DualMono, "Dual Mono", 2, P::None, false, "Mono 1,Mono 2"},
    {L::Stereo, "Stereo", 2, P::None, false, "L,R"},
    {L::Binaural, "Binaural", 2, P::None, false, "L,R"},
    {L::LCR, "LCR", 3, P::None, false, "L,C,R"},
    {L::LCRS, "LCRS", 4, P::None, false, "L,C,R,S"},
    {L::Surround5_0, "5.0", 5, P::None, true, "L,R,C,Ls,Rs"},
    {L::Surround5_1, "5.1", 6, P::Fourth, true, "L,R,C,LFE,Ls,Rs"},
    {L::Surround6_1, "6.1", 7, P::Fourth, true, "L,R,C,LFE,Ls,Rs,Bs"},
    {L::Surround7_0, "7.0", 7, P::None, true, "L,R,C,Lss,Rss,Lsr,Rsr"},
    {L::Surround7_1, "7.1", 8, P::Fourth, true, "L,R,C,LFE,Lss,Rss,Lsr,Rsr"},
    {L::Surround7_1SDDS, "7.1 (SDDS)", 8, P::Last, true, "L,Lc,C,Rc,R,Ls,Rs,LFE"},
    {L::Surround9_1, "9.1", 10, P::Fourth, true, "L,R,C,LFE,Lsf,Rsf,Lss,Rss,Lsr,Rsr"},
    {L::Surround7_0_2, "7.0.2", 9, P::None, true, "L,R,C,Lss,Rss,Lsr,Rsr,Lts,Rts"},
    {L::Surround4_0, "4.0", 4, P::None, false, "L,R,Ls,Rs"},
    {L::Surround9_0, "9.0", 9, P::None, true, "L,R,C,Lsf,Rsf,Lss,Rss,Lsr,Rsr"},
    {L::Quad, "Quad", 4, P::None, false, "Lss,Rss,Lsr,Rsr"},
    {L::LRC, "LRC", 3, P::None, false, "L,R,C"},
    {L::LRCS, "LRCS", 4, P::None, false, "L,R,C,S"},
    {L::Auro11_1, "Auro 11.1", 12, P::Fourth, true, "L,R,C,LFE,Ls,Rs,HL,HR,HLs,HRs,HC,T"},
    {L::Auro13_1, "Auro 13.1", 14, P::Fourth, true, "L,R,C,LFE,Ls,Rs,Lb,Rb,HL,HR,HLs,HRs,HC,T"},
    {L::Imax12_0, "IMAX 12.0", 12, P::None, false, "FC,FL,FR,SL,SR,RL,RR,UFc,UFl,UFr,URl,URr"},
    {L::Surround5_1_2, "5.1.2", 8, P::Fourth, true, "L,R,C,LFE,Ls,Rs,Lts,Rts"},
    {L::Surround5_1_4, "5.1.4", 10, P::Fourth, true, "L,R,C,LFE,Ls,Rs,Ltf,Rtf,Ltr,Rtr"},
    {L::Surround7_1_2, "7.1.2", 10, P::Fourth, true, "L,R,C,LFE,Lss,Rss,Lsr,Rsr,Lts,Rts"},
    {L::Surround7_1_4, "7.1.4", 12, P::Fourth, true, "L,R,C,LFE,Lss,Rss,Lsr,Rsr,Ltf,Rtf,Ltr,Rtr"},
    {L::Surround7_1_6, "7.1.6", 14, P::Fourth, true, "L,R,C,LFE,Lss,Rss,Lsr,Rsr,Ltf,Rtf,Ltm,Rtm,Ltr,Rtr"},
    {L::Surround9_1_2, "9.1.2", 12, P::Fourth, true, "L,R,C,LFE,Lsf,Rsf,Lss,Rss,Lsr,Rsr,Lts,Rts"},
    {L::Surround9_1_4, "9.1.4", 14, P::Fourth, true, "L,R,C,LFE,Lsf,Rsf,Lss,Rss,Lsr,Rsr,Ltf,Rtf,Ltr,Rtr"},
    {L::Surround9_1_6, "9.1.6", 16, P::Fourth, true, "L,R,C,LFE,Lsf,Rsf,Lss,Rss,Lsr,Rsr,Ltf,Rtf,Ltm,Rtm,Ltr,Rtr"},
    {L::Nhk22_2, "NHK 22.2", 24, P::Nhk, true,
     "FL,FR,FC,LFE1,BL,BR,FLc,FRc,BC,LFE2,SiL,SiR,TpFL,TpFR,TpFC,TpC,TpBL,TpBR,TpSiL,TpSiR,TpBC,BtFC,BtFL,BtFR"},
    {L::Surround5_0_2, "5.0.2", 7, P::None, true, "L,R,C,Ls,Rs,Lts,Rts"},
    {L::Surround5_0_4, "5.0.4", 9, P::None, true, "L,R,C,Ls,Rs,Ltf,Rtf,Ltr,Rtr"},
    {L::Surround7_0_4, "7.0.4", 11, P::None, true, "L,R,C,Lss,Rss,Lsr,Rsr,Ltf,Rtf,Ltr,Rtr"},
    {L::Surround7_0_6, "7.0.6", 13, P::None, true, "L,R,C,Lss,Rss,Lsr,Rsr,Ltf,Rtf,Ltm,Rtm,Ltr,Rtr"},
    {L::Surround9_0_8, "9.0.8", 17, P::None, true, "L,R,C,Lsf,Rsf,Lss,Rss,Lsr,Rsr,Lfh,Rfh,Ltf,Rtf,Ltr,Rtr,Lrh,Rrh"},
    {L::Surround9_1_8, "9.1.8", 18, P::Fourth, true,
     "L,R,C,LFE,Lsf,Rsf,Lss,Rss,Lsr,Rsr,Lfh,Rfh,Ltf,Rtf,Ltr,Rtr,Lrh,Rrh"},
    {L::Surround11_1_8, "11.1.8", 20, P::Fourth, true,
     "L,R,C,LFE,Lsf,Rsf,Ls,Rs,Ls1,Rs1,Lsr,Rsr,Lfh,Rfh,Ltf,Rtf,Ltr,Rtr,Lrh,Rrh"},
    {L::AmbisonicsAFormat, "Ambisonics (A-Format)", 4, P::None, false, "LFU,RFD,LBD,RBU"},
};

// Indexed by order minus one, so its length must match the range from firstAmbisonicValue to
// lastAmbisonicValue.
constexpr std::array<std::string_view, 9> ambisonicNames{
    "Ambisonics (1st order)", "Ambisonics (2nd order)", "Ambisonics (3rd order)",
    "Ambisonics (4th order)", "Ambisonics (5th order)", "Ambisonics (6th order)",
    "Ambisonics (7th order)", "Ambisonics (8th order)", "Ambisonics (9th order)",
};

// Short name, long name.
constexpr std::pair<std::string_view, std::string_view> glossary[] = {
    {"M", "Mono"},
    {"Mono 1", "Mono 1"},
    {"Mono 2", "Mono 2"},
    {"L", "Left"},
    {"R", "Right"},
    {"C", "Center"},
    {"S", "Surround"},
    {"Ls", "Left Surround"},
    {"Rs", "Right Surround"},
    {"LFE", "LFE"},
    {"Bs", "Rear Surround"},
    {"Lss", "Left Surround Side"},
    {"Rss", "Right Surround Side"},
    {"Lsr", "Left Surround Rear"},
    {"Rsr", "Right Surround Rear"},
    {"Lc", "Left Center"},
    {"Rc", "Right Center"},
    {"Lsf", "Left Surround Front"},
    {"Rsf", "Right Surround Front"},
    {"Lts", "Left Top Surround"},
    {"Rts", "Right Top Surround"},
    {"HL", "Height Left"},
    {"HR", "Height Right"},
    {"HLs", "Height Left Surround"},
    {"HRs", "Height Right Surround"},
    {"HC", "Height Center"},
    {"T", "Voice of God"},
    {"Lb", "Left Back"},
    {"Rb", "Right Back"},
    {"FC", "Front Center"},
    {"FL", "Front Left"},
    {"FR", "Front Right"},
    {"SL", "Side Left"},
    {"SR", "Side Right"},
    {"RL", "Rear Left"},
    {"RR", "Rear Right"},
    {"UFc", "Upper Front Center"},
    {"UFl", "Upper Front Left"},
    {"UFr", "Upper Front Right"},
    {"URl", "Upper Rear Left"},
    {"URr", "Upper Rear Right"},
    {"Ltf", "Left Top Front"},
    {"Rtf", "Right Top Front"},
    {"Ltr", "Left Top Rear"},
    {"Rtr", "Right Top Rear"},
    {"Ltm", "Left Top Middle"},
    {"Rtm", "Right Top Middle"},
    {"LFE1", "LFE-1"},
    {"BL", "Back Left"},
    {"BR", "Back Right"},
    {"FLc", "Front Left Center"},
    {"FRc", "Front Right Center"},
    {"BC", "Back Center"},
    {"LFE2", "LFE-2"},
    {"SiL", "Side Left"},
    {"SiR", "Side Right"},
    {"TpFL", "Top Front Left"},
    {"TpFR", "Top Front Right"},
    {"TpFC", "Top Front Center"},
    {"TpC", "Top Center"},
    {"TpBL", "Top Back Left"},
    {"TpBR", "Top Back Right"},
    {"TpSiL", "Top Side Left"},
    {"TpSiR", "Top Side Right"},
    {"TpBC", "Top Back Center"},
    {"BtFC", "Bottom Front Center"},
    {"BtFL", "Bottom Front Left"},
    {"BtFR", "Bottom Front Right"},
    {"Lfh", "Left Front Height"},
    {"Rfh", "Right Front Height"},
    {"Lrh", "Left Rear Height"},
    {"Rrh", "Right Rear Height"},
    {"Ls1", "Left Surround 1"},
    {"Rs1", "Right Surround 1"},
    {"LFU", "Left Front Up"},
    {"RFD", "Right Front Down"},
    {"LBD", "Left Back Down"},
    {"RBU", "Right Back Up"},
};

// The ambisonic orders are told apart by arithmetic on the enum value: 400 is order 1 and 408 is
// order 9. The values in between must stay consecutive.
constexpr std::int64_t firstAmbisonicValue = 400;
constexpr std::int64_t lastAmbisonicValue = 408;

std::int64_t valueOf(ChannelLayout layout)
{
    return static_cast<std::int64_t>(layout);
}

bool isAmbisonicOrder(ChannelLayout layout)
{
    return valueOf(layout) >= firstAmbisonicValue && valueOf(layout) <= lastAmbisonicValue;
}

// Needs a layout that isAmbisonicOrder accepts. 402 gives 402 - 400 + 1 = 3; a value below 399
// would turn negative and wrap to a huge unsigned order.
std::uint64_t ambisonicOrderOf(ChannelLayout layout)
{
    return static_cast<std::uint64_t>(valueOf(layout) - firstAmbisonicValue + 1);
}

// Linear search that returns null for a layout without a row, which includes the ambisonic orders.
// getLfeIndexTable relies on the null to mean "no LFE"; entryOrFail treats it as an error.
const LayoutEntry* findEntry(ChannelLayout layout)
{
    for (const auto& entry : layoutTable)
        if (entry.layout == layout)
            return &entry;
    return nullptr;
}

// Marked noreturn because entryOrFail dereferences its pointer right after the null test.
[[noreturn]] void failMissingLayout()
{
    BV_UNREACHABLE("missing ChannelLayout enum case");
}

// For callers that have already dealt with the ambisonic orders: passing one here fails just as an
// unknown layout does.
const LayoutEntry& entryOrFail(ChannelLayout layout)
{
    const auto* entry = findEntry(layout);
    if (entry == nullptr)
        failMissingLayout();
    return *entry;
}

// A short name has one meaning across the whole catalogue, so "Ls" reads the same in 5.1 as in
// Auro 11.1. A new row in layoutTable whose short names are not in the glossary ends in the
// failure below.
std::string_view longNameOf(std::string_view shortName)
{
    for (const auto& [shortText, longText] : glossary)
        if (shortText == shortName)
            return longText;
    BV_UNREACHABLE("channel without a glossary entry");
}

// Cuts the row's list at its commas and pairs each piece with its long name. "L,R,C" yields L,
// then R from "R,C", then C; an empty list yields no names.
std::vector<ChannelName> tableChannelNames(const LayoutEntry& entry)
{
    std::vector<ChannelName> names;
    names.reserve(entry.channelCount);
    auto remaining = entry.shortNames;
    while (!remaining.empty())
    {
        const auto comma = remaining.find(',');
        // For the last name comma is npos, and substr then takes everything that is left.
        const auto shortName = remaining.substr(0, comma);
        names.push_back({std::string(longNameOf(shortName)), std::string(shortName)});
        // npos has to be tested for: npos + 1 wraps to 0, so substr would hand back the last name
        // again and the loop would not end.
        remaining = comma == std::string_view::npos ? std::string_view{} : remaining.substr(comma + 1);
    }
    return names;
}

ChannelName sameNames(std::string text)
{
    return {text, text};
}

std::string degreeAndIndex(std::string_view prefix, std::uint64_t k, std::int64_t l, std::int64_t m)
{
    return std::string(prefix) + " " + std::to_string(k) + " (" + std::to_string(l) + "," + std::to_string(m) + ")";
}

// "<prefix> k (l,m)" for (0,0) and then, degree by degree, the orders m that harmonicsOfDegree hands
// to its add function; k counts the channels from 0.
template <typename HarmonicsOfDegree>
std::vector<ChannelName> numberedHarmonics(std::string_view prefix, std::uint64_t order,
                                           HarmonicsOfDegree&& harmonicsOfDegree)
{
    std::vector<ChannelName> names;
    // Degree l has 2l + 1 harmonics, which sum to (order + 1) squared: 1 + 3 + 5 + 7 = 16 for
    // order 3.
    names.reserve((order + 1) * (order + 1));
    std::uint64_t k = 0;
    // k is captured by reference and rises with each call, so the numbering follows the sequence
    // in which harmonicsOfDegree calls add.
    const auto add = [&](std::int64_t l, std::int64_t m)
    { names.push_back(sameNames(degreeAndIndex(prefix, k++, l, m))); };
    add(0, 0);
    for (std::int64_t l = 1; l <= static_cast<std::int64_t>(order); ++l)
        harmonicsOfDegree(l, add);
    return names;
}

// The lists are static so that getLfeIndexTable can pass the reference on to its callers without
// copying. They are in the catalogue's order.
const std::vector<std::uint64_t>& lfeList(LfePlacement placement)
{
    static const std::vector<std::uint64_t> none;
    static const std::vector<std::uint64_t> fourth{3};
    static const std::vector<std::uint64_t> last{7};
    static const std::vector<std::uint64_t> nhk{3, 9};
    switch (placement)
    {
    case LfePlacement::Fourth:
        return fourth;
    case LfePlacement::Last:
        return last;
    case LfePlacement::Nhk:
        return nhk;
    case LfePlacement::None:
        break;
    }
    return none;
}
} // namespace

// Order n has (n + 1) squared channels, so the third order has 16. Custom reports 0 here, because
// a layout alone does not carry the count of its settings.
std::uint64_t getChannelCount(ChannelLayout layout)
{
    if (isAmbisonicOrder(layout))
    {
        const auto order = ambisonicOrderOf(layout);
        return (order + 1) * (order + 1);
    }
    return entryOrFail(layout).channelCount;
}

std::string_view getLayoutName(ChannelLayout layout)
{
    if (isAmbisonicOrder(layout))
        return ambisonicNames[ambisonicOrderOf(layout) - 1];
    return entryOrFail(layout).name;
}

// The ambisonic test comes first because entryOrFail has no row to find for those layouts.
bool hasLfe(ChannelLayout layout)
{
    if (isAmbisonicOrder(layout))
        return false;
    return entryOrFail(layout).lfe != LfePlacement::None;
}

// Accepts a layout without a row and returns an empty list for it, where hasLfe and
// getChannelCount would fail. The reference stays valid for the rest of the run.
const std::vector<std::uint64_t>& getLfeIndexTable(ChannelLayout layout)
{
    const auto* entry = findEntry(layout);
    return lfeList(entry != nullptr ? entry->lfe : LfePlacement::None);
}

// Gives the LFE positions after reordering, as a fresh vector, whereas getLfeIndexTable keeps to
// the catalogue's order.
std::vector<std::uint64_t> getLfeChannelIndices(ChannelLayout layout, MultichannelOrder order)
{
    switch (order)
    {
    case MultichannelOrder::Smpte:
        return getLfeIndexTable(layout);
    case MultichannelOrder::Film:
    {
        // Layouts whose LFE sits fourth move it to the end; SDDS, Auro and NHK 22.2 are not reordered.
        const auto* entry = findEntry(layout);
        const bool movesToEnd = entry != nullptr && entry->lfe == LfePlacement::Fourth &&
                                layout != ChannelLayout::Auro11_1 && layout != ChannelLayout::Auro13_1;
        // Taking the LFE from the fourth place and appending it leaves it at the last index: 5 for
        // 5.1, 11 for 7.1.4.
        if (movesToEnd)
            return {entry->channelCount - 1};
        return {};
    }
    case MultichannelOrder::SwappedSurrounds:
        // The exchange touches indices 4 to 7, so the LFE of 7.1 keeps index 3.
        if (layout == ChannelLayout::Surround7_1)
            return {3};
        return {};
    }
    BV_UNREACHABLE("unsupported multichannel order");
}

// Everything but the LFE, ascending and in the catalogue's order: 5.1 gives 0, 1, 2, 4, 5. Custom
// gives an empty list, since its layout count is 0.
std::vector<std::uint64_t> getMainChannelIndices(ChannelLayout layout)
{
    const auto count = getChannelCount(layout);
    const auto& lfeIndices = getLfeIndexTable(layout);
    std::vector<std::uint64_t> indices;
    indices.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        bool isLfe = false;
        for (const auto lfeIndex : lfeIndices)
            isLfe = isLfe || lfeIndex == i;
        if (!isLfe)
            indices.push_back(i);
    }
    return indices;
}

// Numbered from 1, unlike the harmonics, which count from 0. A count of 0 gives an empty list.
std::vector<ChannelName> getCustomChannelNames(std::uint64_t channelCount)
{
    std::vector<ChannelName> names;
    names.reserve(channelCount);
    for (std::uint64_t i = 1; i <= channelCount; ++i)
        names.push_back({"Channel " + std::to_string(i), std::to_string(i)});
    return names;
}

// Within a degree m rises from -l to l, which makes the running number equal l * l + l + m: (1,-1)
// is 1, (1,0) is 2 and (1,1) is 3.
std::vector<ChannelName> getAcnChannelNames(std::uint64_t order)
{
    return numberedHarmonics("ACN", order,
                             [](std::int64_t l, const auto& add)
                             {
                                 for (std::int64_t m = -l; m <= l; ++m)
                                     add(l, m);
                             });
}

// Takes the first (order + 1) squared letters: W X Y Z for order 1, W to V for order 2.
std::vector<ChannelName> getFuMaChannelNames(std::uint64_t order)
{
    static const std::array<std::string, 16> letters{"W", "X", "Y", "Z", "R", "S", "T", "U",
                                                     "V", "K", "L", "M", "N", "O", "P", "Q"};
    // The sixteen letters reach as far as order 3; order 4 would index up to 24. Callers get an
    // empty list for higher orders, not a list as long as getChannelCount says.
    if (order > 3)
        return {};

    std::vector<ChannelName> names;
    const auto count = (order + 1) * (order + 1);
    names.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i)
        names.push_back(sameNames(letters[i]));
    return names;
}

// Within a degree m falls from l to 1, each followed by its negative, and 0 comes last. Degree 1
// is therefore (1,1), (1,-1), (1,0), numbered 1 to 3.
std::vector<ChannelName> getSidChannelNames(std::uint64_t order)
{
    return numberedHarmonics("SID", order,
                             [](std::int64_t l, const auto& add)
                             {
                                 for (std::int64_t m = l; m >= 1; --m)
                                 {
                                     add(l, m);
                                     add(l, -m);
                                 }
                                 add(l, 0);
                             });
}

std::vector<ChannelName> getAmbisonicChannelNames(const AmbisonicSettings& settings, std::uint64_t order)
{
    switch (settings.channelOrder)
    {
    case AmbisonicsChannelOrder::Acn:
        return getAcnChannelNames(order);
    case AmbisonicsChannelOrder::FuMa:
        return getFuMaChannelNames(order);
    case AmbisonicsChannelOrder::Sid:
        return getSidChannelNames(order);
    }
    BV_UNREACHABLE("missing AmbisonicsChannelOrder enum case");
}

// Takes the names by value, rearranges them in place and returns them. With Smpte order, or
// settings of another family, they come back as they were.
std::vector<ChannelName> reorderChannelNames(const AudioFormat& format, std::vector<ChannelName> names)
{
    const auto* settings = std::get_if<MultichannelSettings>(&format.settings);
    const auto order = settings != nullptr ? settings->order : MultichannelOrder::Smpte;

    if (order == MultichannelOrder::SwappedSurrounds && names.size() == 8)
    {
        // In 7.1 this turns Lss, Rss, Lsr, Rsr at indices 4 to 7 into Lsr, Rsr, Lss, Rss.
        std::swap(names[4], names[6]);
        std::swap(names[5], names[7]);
    }
    else if (order == MultichannelOrder::Film && names.size() >= 3)
    {
        // Brings the centre forward: L R C becomes L C R. Index 3 is untouched, so the LFE step
        // below can still count on it.
        std::swap(names[1], names[2]);
        // Without the LFE test, 5.0 would have its Ls, which sits at index 3, sent to the end.
        if (hasLfe(format.layout) && names.size() > 3)
        {
            // Moved out before the erase, which shifts the later names down by one. For 5.1, L C R
            // LFE Ls Rs becomes L C R Ls Rs LFE.
            auto moved = std::move(names[3]);
            names.erase(names.begin() + 3);
            names.push_back(std::move(moved));
        }
    }
    return names;
}

// Custom and the ambisonic orders are handled before the table: the Custom row has no names to
// give and the ambisonic orders have no row.
std::vector<ChannelName> getChannelNames(const AudioFormat& format)
{
    if (format.layout == ChannelLayout::Custom)
    {
        const auto* settings = std::get_if<CustomSettings>(&format.settings);
        // A format whose settings are not CustomSettings gets no names. That includes a
        // default-constructed variant, which holds MultichannelSettings.
        return getCustomChannelNames(settings != nullptr ? settings->channelCount : 0);
    }
    if (isAmbisonicOrder(format.layout))
    {
        const auto* settings = std::get_if<AmbisonicSettings>(&format.settings);
        // Without AmbisonicSettings the names fall back to the default channel order, Acn.
        return getAmbisonicChannelNames(settings != nullptr ? *settings : AmbisonicSettings{},
                                        ambisonicOrderOf(format.layout));
    }

    const auto& entry = entryOrFail(format.layout);
    auto names = tableChannelNames(entry);
    // Rows not marked keep their order whatever the settings say. LCR already has its centre
    // second, and the Film swap would turn it into L R C.
    if (entry.reordered)
        names = reorderChannelNames(format, std::move(names));
    return names;
}
} // namespace bv::audio
