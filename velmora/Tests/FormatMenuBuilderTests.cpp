/*
 * Checks how the input and output format menus are put together: which rows there are, in what
 * order, which are disabled and which one is ticked. A test describes one side in a MenuState,
 * lets the fixture's FormatMenuBuilder fill an ItemMenu from it and compares the menu, flattened
 * to strings by rowsOf, with lists spelled out here. The builder works on the product's table of
 * formats, sorted into five groups. The last tests need no fixture: they call the comparison, the
 * grouping and the meter order menu directly.
 */
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/wrapper/FormatMenuBuilder.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using bv::plugin::audio::render::FormatType;
using bv::plugin::audio::render::getRenderFormatName;
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::gui::ItemMenu;
using bv::plugin::wrapper::compareRenderFormats;
using bv::plugin::wrapper::FormatMenuBuilder;
using bv::plugin::wrapper::moveFormatToFront;

// The rows as a reader sees them: "-" for a separator, disabled rows in brackets.
std::vector<std::string> rowsOf(const ItemMenu& menu)
{
    std::vector<std::string> rows;
    const auto& separators = menu.separatorPositions();
    const auto& items = menu.allItems();
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        // A separator position is the index of the item it stands above, so the position 1 with
        // the items Mono and Stereo gives Mono, -, Stereo. The dash is an entry of its own: from
        // the first separator on, a place in the result is no longer an item index.
        if (std::find(separators.begin(), separators.end(), static_cast<std::int64_t>(i)) != separators.end())
            rows.push_back("-");
        // Brackets stand for enabled alone. A row that is enabled but not selectable, such as
        // Reset in the meter order menu, comes out bare, so selectable needs a check of its own.
        rows.push_back(items[i].enabled ? items[i].text : "[" + items[i].text + "]");
    }
    return rows;
}

std::vector<std::string> namesOf(const std::vector<RenderFormat>& formats)
{
    std::vector<std::string> names;
    for (const RenderFormat format : formats)
        names.push_back(getRenderFormatName(format));
    return names;
}

// Takes the names by value, so the brackets go onto a copy and the shared constants below stay as
// they are.
std::vector<std::string> disabled(std::vector<std::string> names)
{
    for (auto& name : names)
        name = "[" + name + "]";
    return names;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> rows;
    for (const auto& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// A side's state from its channel limit, the current input, the side's current format and the host's
// bus format, with no bus that overrides a choice.
FormatMenuBuilder::MenuState stateOf(std::int64_t limit, RenderFormat input, RenderFormat current,
                                     std::optional<RenderFormat> host)
{
    FormatMenuBuilder::MenuState state;
    state.channelLimit = limit;
    state.currentInput = input;
    state.current = current;
    state.hostFormat = host;
    return state;
}

// The order is part of the expectation, since the lists are compared element by element with the
// sorted groups: LCRS, Quad and 4.0 have four channels each and still have fixed places.
const std::vector<std::string> surroundNames{"LCR", "LCRS", "Quad", "4.0", "5.0", "5.1", "7.0", "7.1", "9.0", "9.1"};
const std::vector<std::string> immersiveNames{
    "5.0.2", "5.1.2", "5.0.4", "5.1.4", "7.0.2",  "7.1.2",     "7.0.4",     "7.1.4",     "7.0.6",   "7.1.6",
    "9.1.4", "9.1.6", "9.0.8", "9.1.8", "11.1.8", "Auro 11.1", "Auro 13.1", "IMAX 12.0", "NHK 22.2"};

class FormatMenuBuilderTest : public ::testing::Test
{
protected:
    // The menu is new for each call, so no row or tick of an earlier build can reach the result;
    // the builder is the same for all calls of one test.
    std::vector<std::string> build(bool output, FormatMenuBuilder::MenuState state)
    {
        ItemMenu menu(18.0);
        builder.buildFormatMenu(menu, output, state);
        return rowsOf(menu);
    }
    // Read from the builder rather than spelled out. The first test pins which formats group 4
    // holds and in what order, and the others lean on that.
    std::vector<std::string> ambisonicNames() const { return namesOf(builder.groups()[4]); }

    FormatMenuBuilder builder{bv::velmora::plugin::supportedRenderFormats()};
};

// The place of a group is fixed: 0 stereo, 1 binaural, 2 surround, 3 immersive, 4 ambisonic. A
// group added in between would shift the index that ambisonicNames() reads.
TEST_F(FormatMenuBuilderTest, TheProductTableFallsIntoFiveSortedGroups)
{
    const auto& groups = builder.groups();
    EXPECT_EQ(namesOf(groups[0]),
              (std::vector<std::string>{"Stereo", "Stereo (Blumlein)", "Stereo (MS)", "Stereo (XY)"}));
    // The name Stereo does not say which enumerator is behind it, so the front of the group is
    // checked as a value too.
    EXPECT_EQ(groups[0].front(), RenderFormat::StereoVBAP);
    EXPECT_EQ(namesOf(groups[1]), (std::vector<std::string>{"Binaural"}));
    EXPECT_EQ(namesOf(groups[2]), surroundNames);
    EXPECT_EQ(namesOf(groups[3]), immersiveNames);
    EXPECT_EQ(groups[4],
              (std::vector<RenderFormat>{RenderFormat::AmbisonicsFirstOrder, RenderFormat::AmbisonicsSecondOrder,
                                         RenderFormat::AmbisonicsThirdOrder, RenderFormat::AmbisonicsFourthOrder,
                                         RenderFormat::AmbisonicsFifthOrder, RenderFormat::AmbisonicsSixthOrder}));
}

// The two sides differ for the same two channels. The input lists Mono and Stereo and no Binaural,
// the output the four stereo decodings and Binaural but no Mono. Whatever needs more channels
// stays in the menu, in brackets.
TEST_F(FormatMenuBuilderTest, AStereoHostOffersMonoAndStereoInAndTheTwoChannelDecodingsOut)
{
    const auto stereo = stateOf(2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP, std::nullopt);
    EXPECT_EQ(build(false, stereo), joined({{"Mono", "-", "Stereo", "-"},
                                            disabled(surroundNames),
                                            {"-"},
                                            disabled(immersiveNames),
                                            {"-"},
                                            disabled(ambisonicNames())}));
    EXPECT_EQ(build(true, stereo),
              joined({{"Stereo", "Stereo (Blumlein)", "Stereo (MS)", "Stereo (XY)", "-", "Binaural", "-"},
                      disabled(surroundNames),
                      {"-"},
                      disabled(immersiveNames),
                      {"-"},
                      disabled(ambisonicNames())}));

    // Before the first prepare nothing fits, and only Mono can be chosen.
    const auto unprepared = build(false, stateOf(0, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP, std::nullopt));
    // Index 1 is the separator between the two, so Stereo is found at 2.
    EXPECT_EQ(unprepared[0], "Mono");
    EXPECT_EQ(unprepared[2], "[Stereo]");
}

// An ambisonic order n takes (n + 1) squared channels: 4, 9 and 16 fit, while 25, 36 and 49 do
// not, hence the three enabled orders in the loop. 9.1.6 adds up to exactly 16 and is enabled, so
// the limit is inclusive; 9.0.8 adds up to 17 and is not.
TEST_F(FormatMenuBuilderTest, ASixteenChannelOutputEnablesWhatFitsIntoSixteenChannels)
{
    const auto rows = build(true, stateOf(16, RenderFormat::StereoVBAP, RenderFormat::M9_1_6, std::nullopt));
    auto has = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    const auto ambisonic = ambisonicNames();
    for (std::size_t order = 0; order < 6; ++order)
        EXPECT_TRUE(has(order < 3 ? ambisonic[order] : "[" + ambisonic[order] + "]")) << ambisonic[order];
    EXPECT_TRUE(has("9.1.6"));
    EXPECT_TRUE(has("[9.0.8]"));
}

// The sixth order takes 49 channels, so a limit of 64 enables all six. The channel-based rows
// after them would fit as well, yet an ambisonic input disables them: the count of rows that are
// neither a separator nor in brackets has to be 0.
TEST_F(FormatMenuBuilderTest, AnAmbisonicInputOrAmbisonicHostBusPutsTheOrdersFirst)
{
    const auto ambisonic = ambisonicNames();
    const auto rows =
        build(true, stateOf(64, RenderFormat::AmbisonicsFirstOrder, RenderFormat::AmbisonicsFirstOrder, std::nullopt));
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 6), ambisonic);
    EXPECT_EQ(std::count_if(rows.begin() + 6, rows.end(),
                            [](const std::string& row) { return row != "-" && row.front() != '['; }),
              0);

    // A channel-based host bus of 7.1.4 leaves every ambisonic order disabled at the end.
    const auto hostRows =
        build(true, stateOf(12, RenderFormat::StereoVBAP, RenderFormat::M7_1_4, RenderFormat::M7_1_4));
    // The first order with 4 channels and the second with 9 would fit into the limit of 12, so
    // their brackets come from the host's bus format and not from the channel count.
    EXPECT_EQ(std::vector<std::string>(hostRows.end() - 6, hostRows.end()), disabled(ambisonic));
    EXPECT_EQ(hostRows[hostRows.size() - 7], "-");
}

TEST_F(FormatMenuBuilderTest, TheCurrentFormatIsTheCheckedRow)
{
    ItemMenu menu(18.0);
    builder.buildFormatMenu(menu, true, stateOf(8, RenderFormat::StereoVBAP, RenderFormat::M5_1, std::nullopt));
    // Without the separators 5.1 is the eleventh row, so the id 8 is not a row position and must
    // not be used as an index.
    EXPECT_EQ(menu.selectedItemId(), std::optional<std::uint64_t>(8));
    EXPECT_EQ(menu.selectedItemText(), std::optional<std::string>("5.1"));
}

TEST(CompareRenderFormats, NumbersFirstThenChannelsThenNames)
{
    EXPECT_FALSE(compareRenderFormats(RenderFormat::M5_1, RenderFormat::M5_0));
    EXPECT_TRUE(compareRenderFormats(RenderFormat::M5_0, RenderFormat::M5_1));
    // The leading numbers are compared as numbers. Compared as text, 11 would come before 9.
    EXPECT_TRUE(compareRenderFormats(RenderFormat::M9_1_8, RenderFormat::M11_1_8));
    // The smaller number does not win here: IMAX 12.0 stands behind Auro 13.1, as in the list of
    // immersive names above.
    EXPECT_FALSE(compareRenderFormats(RenderFormat::M12_0, RenderFormat::M13_1));
    EXPECT_TRUE(compareRenderFormats(RenderFormat::StereoVBAP, RenderFormat::Blumlein));

    std::vector<RenderFormat> formats{RenderFormat::M5_0, RenderFormat::Quad, RenderFormat::LCR};
    // The formats that are not moved keep their order among themselves. One that is not in the
    // list, M22_2 below, is not inserted.
    moveFormatToFront(formats, RenderFormat::Quad);
    EXPECT_EQ(formats, (std::vector<RenderFormat>{RenderFormat::Quad, RenderFormat::M5_0, RenderFormat::LCR}));
    moveFormatToFront(formats, RenderFormat::M22_2);
    EXPECT_EQ(formats.size(), 3u);
}

TEST(FormatGroups, TiesKeepTheTableOrderAndAMissingListIsRefused)
{
    bv::plugin::audio::render::SupportedFormatMap table{
        {FormatType::ChannelBased, {RenderFormat::StereoVBAP, RenderFormat::XY, RenderFormat::Stereo}},
        {FormatType::Ambisonic, {}}};
    // XY moves behind Stereo, while StereoVBAP and Stereo tie and stay as the table has them. A
    // sort that is not stable could swap the two.
    EXPECT_EQ(FormatMenuBuilder::buildFormatGroups(table)[0],
              (std::vector<RenderFormat>{RenderFormat::StereoVBAP, RenderFormat::Stereo, RenderFormat::XY}));
    // The empty ambisonic list was accepted a moment ago; only the missing key throws. A table
    // therefore has to name both types, even one it has no formats for.
    table.erase(FormatType::Ambisonic);
    EXPECT_THROW(FormatMenuBuilder::buildFormatGroups(table), std::out_of_range);
}

// The selected index counts items, not rows, with Reset at 0 and the separator left out. Where
// both orders are offered, a meter order of 1 ticks Film and 0 ticks SMPTE: 5.1 with 1 gives index
// 1, LCR with 0 gives index 2. A format with a single row gives 1 for either value.
TEST(VUOrderMenu, FilmOrderFormatsOfferBothOrdersOthersOneFixedRow)
{
    struct Case
    {
        RenderFormat format;
        int meterOrder;
        std::vector<std::string> rows;
        // One entry per item, so one fewer than in rows, which also holds the separator.
        std::vector<bool> selectable;
        std::uint64_t selected;
    };
    for (const Case& c :
         {Case{RenderFormat::M5_1, 1, {"Reset", "-", "5.1 (Film)", "5.1 (SMPTE)"}, {false, true, true}, 1},
          Case{RenderFormat::LCR, 0, {"Reset", "-", "LCR (Film)", "LCR (SMPTE)"}, {false, true, true}, 2},
          Case{RenderFormat::Quad, 1, {"Reset", "-", "Quad"}, {false, false}, 1},
          Case{RenderFormat::Binaural, 0, {"Reset", "-", "Stereo"}, {false, true}, 1},
          Case{RenderFormat::Mono, 0, {"Reset", "-", "Mono"}, {false, true}, 1},
          Case{RenderFormat::AmbisonicsSecondOrder, 0, {"Reset", "-", "Ambi. ACN"}, {false, false}, 1}})
    {
        ItemMenu menu(18.0);
        FormatMenuBuilder::buildVUOrderMenu(menu, c.format, c.meterOrder);
        EXPECT_EQ(rowsOf(menu), c.rows);
        std::vector<bool> selectable;
        for (const auto& item : menu.allItems())
            selectable.push_back(item.selectable);
        EXPECT_EQ(selectable, c.selectable);
        EXPECT_EQ(menu.getSelectedIndex(), static_cast<std::int64_t>(c.selected));
    }
}
} // namespace
