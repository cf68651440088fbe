/*
 * Pins the channel layout catalogue: numeric values, names, channel counts, LFE positions and
 * channel names, and how the multichannel and ambisonic orders rearrange them. The tables
 * layoutCases and ambisonicCases hold the expected answers, and the tests loop over them and
 * compare whole name lists as joined strings. The remaining tests cover custom formats, index
 * lists with and without the LFE, and values outside the enums, whose failure texts are read
 * through failureOf. Index lists count from zero, either in the catalogue's own order or in the
 * requested MultichannelOrder, and the two must not be mixed.
 */
#include "bv/audio/audio_formats/AudioFormats.h"

#include "FailureText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using bv::audio::AmbisonicsChannelOrder;
using bv::audio::AmbisonicSettings;
using bv::audio::AudioFormat;
using bv::audio::ChannelLayout;
using bv::audio::CustomSettings;
using bv::audio::MultichannelOrder;
using bv::audio::MultichannelSettings;
using bv::audio::testing::failureOf;
using testing::ElementsAre;
using testing::HasSubstr;

// Joins with a space, although some short names contain spaces themselves: "Mono 1 Mono 2" is two
// channels. The joined text therefore does not prove how many names there are, so the layout test
// compares the count as well.
std::string joinShortNames(const std::vector<bv::audio::ChannelName>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : " ") + name.shortName;
    return text;
}

// Uses a bar as separator because long names such as "Left Surround" contain spaces.
std::string joinLongNames(const std::vector<bv::audio::ChannelName>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : "|") + name.longName;
    return text;
}

// The LFE mode is fixed to Drop, which does not remove the LFE from the names: 5.1 still lists it
// as its fourth channel.
AudioFormat multichannel(ChannelLayout layout, MultichannelOrder order = MultichannelOrder::Smpte)
{
    return {layout, MultichannelSettings{order, bv::audio::LfeMode::Drop}};
}

struct LayoutCase
{
    ChannelLayout layout;
    // Written out as a number besides the enumerator, so that renumbering the enum makes the test
    // fail.
    std::int64_t value;
    const char* name;
    std::uint64_t channelCount;
    // Zero-based positions in the catalogue's own order, in agreement with shortNames: NHK 22.2
    // has LFE1 at 3 and LFE2 at 9.
    std::vector<std::uint64_t> lfeIndices;
    // The short names as joinShortNames joins them, in the order that MultichannelOrder::Smpte
    // must also return.
    const char* shortNames;
};

// Every speaker layout of the catalogue with its channels in the catalogue's own order.
const std::vector<LayoutCase> layoutCases{
    {ChannelLayout::Mono, 1, "Mono", 1, {}, "M"},
    {ChannelLayout::DualMono, 100, "Dual Mono", 2, {}, "Mono 1 Mono 2"},
    {ChannelLayout::Stereo, 101, "Stereo", 2, {}, "L R"},
    {ChannelLayout::Binaural, 102, "Binaural", 2, {}, "L R"},
    {ChannelLayout::LCR, 200, "LCR", 3, {}, "L C R"},
    {ChannelLayout::LCRS, 201, "LCRS", 4, {}, "L C R S"},
    {ChannelLayout::Surround5_0, 202, "5.0", 5, {}, "L R C Ls Rs"},
    {ChannelLayout::Surround5_1, 203, "5.1", 6, {3}, "L R C LFE Ls Rs"},
    {ChannelLayout::Surround6_1, 204, "6.1", 7, {3}, "L R C LFE Ls Rs Bs"},
    {ChannelLayout::Surround7_0, 205, "7.0", 7, {}, "L R C Lss Rss Lsr Rsr"},
    {ChannelLayout::Surround7_1, 206, "7.1", 8, {3}, "L R C LFE Lss Rss Lsr Rsr"},
    {ChannelLayout::Surround7_1SDDS, 207, "7.1 (SDDS)", 8, {7}, "L Lc C Rc R Ls Rs LFE"},
    {ChannelLayout::Surround9_1, 208, "9.1", 10, {3}, "L R C LFE Lsf Rsf Lss Rss Lsr Rsr"},
    {ChannelLayout::Surround7_0_2, 209, "7.0.2", 9, {}, "L R C Lss Rss Lsr Rsr Lts Rts"},
    {ChannelLayout::Surround4_0, 210, "4.0", 4, {}, "L R Ls Rs"},
    {ChannelLayout::Surround9_0, 211, "9.0", 9, {}, "L R C Lsf Rsf Lss Rss Lsr Rsr"},
    {ChannelLayout::Quad, 212, "Quad", 4, {}, "Lss Rss Lsr Rsr"},
    {ChannelLayout::LRC, 213, "LRC", 3, {}, "L R C"},
    {ChannelLayout::LRCS, 214, "LRCS", 4, {}, "L R C S"},
    {ChannelLayout::Auro11_1, 300, "Auro 11.1", 12, {3}, "L R C LFE Ls Rs HL HR HLs HRs HC T"},
    {ChannelLayout::Auro13_1, 301, "Auro 13.1", 14, {3}, "L R C LFE Ls Rs Lb Rb HL HR HLs HRs HC T"},
    {ChannelLayout::Imax12_0, 302, "IMAX 12.0", 12, {}, "FC FL FR SL SR RL RR UFc UFl UFr URl URr"},
    {ChannelLayout::Surround5_1_2, 303, "5.1.2", 8, {3}, "L R C LFE Ls Rs Lts Rts"},
    {ChannelLayout::Surround5_1_4, 304, "5.1.4", 10, {3}, "L R C LFE Ls Rs Ltf Rtf Ltr Rtr"},
    {ChannelLayout::Surround7_1_2, 305, "7.1.2", 10, {3}, "L R C LFE Lss Rss Lsr Rsr Lts Rts"},
    {ChannelLayout::Surround7_1_4, 306, "7.1.4", 12, {3}, "L R C LFE Lss Rss Lsr Rsr Ltf Rtf Ltr Rtr"},
    {ChannelLayout::Surround7_1_6, 307, "7.1.6", 14, {3}, "L R C LFE Lss Rss Lsr Rsr Ltf Rtf Ltm Rtm Ltr Rtr"},
    {ChannelLayout::Surround9_1_2, 308, "9.1.2", 12, {3}, "L R C LFE Lsf Rsf Lss Rss Lsr Rsr Lts Rts"},
    {ChannelLayout::Surround9_1_4, 309, "9.1.4", 14, {3}, "L R C LFE Lsf Rsf Lss Rss Lsr Rsr Ltf Rtf Ltr Rtr"},
    {ChannelLayout::Surround9_1_6, 310, "9.1.6", 16, {3}, "L R C LFE Lsf Rsf Lss Rss Lsr Rsr Ltf Rtf Ltm Rtm Ltr Rtr"},
    {ChannelLayout::Nhk22_2,
     311,
     "NHK 22.2",
     24,
     {3, 9},
     "FL FR FC LFE1 BL BR FLc FRc BC LFE2 SiL SiR TpFL TpFR TpFC TpC TpBL TpBR TpSiL TpSiR TpBC BtFC BtFL BtFR"},
    {ChannelLayout::Surround5_0_2, 312, "5.0.2", 7, {}, "L R C Ls Rs Lts Rts"},
    {ChannelLayout::Surround5_0_4, 313, "5.0.4", 9, {}, "L R C Ls Rs Ltf Rtf Ltr Rtr"},
    {ChannelLayout::Surround7_0_4, 314, "7.0.4", 11, {}, "L R C Lss Rss Lsr Rsr Ltf Rtf Ltr Rtr"},
    {ChannelLayout::Surround7_0_6, 315, "7.0.6", 13, {}, "L R C Lss Rss Lsr Rsr Ltf Rtf Ltm Rtm Ltr Rtr"},
    {ChannelLayout::Surround9_0_8,
     316,
     "9.0.8",
     17,
     {},
     "L R C Lsf Rsf Lss Rss Lsr Rsr Lfh Rfh Ltf Rtf Ltr Rtr Lrh Rrh"},
    {ChannelLayout::Surround9_1_8,
     317,
     "9.1.8",
     18,
     {3},
     "L R C LFE Lsf Rsf Lss Rss Lsr Rsr Lfh Rfh Ltf Rtf Ltr Rtr Lrh Rrh"},
    {ChannelLayout::Surround11_1_8,
     318,
     "11.1.8",
     20,
     {3},
     "L R C LFE Lsf Rsf Ls Rs Ls1 Rs1 Lsr Rsr Lfh Rfh Ltf Rtf Ltr Rtr Lrh Rrh"},
    {ChannelLayout::AmbisonicsAFormat, 409, "Ambisonics (A-Format)", 4, {}, "LFU RFD LBD RBU"},
};

TEST(ChannelLayoutCatalogue, EveryLayoutHasItsNameCountChannelsAndLfePositions)
{
    for (const auto& expected : layoutCases)
    {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(static_cast<std::int64_t>(expected.layout), expected.value);
        EXPECT_EQ(bv::audio::getLayoutName(expected.layout), expected.name);
        EXPECT_EQ(bv::audio::getChannelCount(expected.layout), expected.channelCount);
        EXPECT_EQ(bv::audio::getLfeIndexTable(expected.layout), expected.lfeIndices);
        // The two LFE queries must agree: a layout has an LFE exactly when its index table is not
        // empty.
        EXPECT_EQ(bv::audio::hasLfe(expected.layout), !expected.lfeIndices.empty());

        const auto names = bv::audio::getChannelNames(multichannel(expected.layout));
        EXPECT_EQ(joinShortNames(names), expected.shortNames);
        // Needed besides the joined text, which cannot tell one name with a space in it from two
        // names.
        EXPECT_EQ(names.size(), expected.channelCount);
        for (const auto& name : names)
            EXPECT_FALSE(name.longName.empty()) << name.shortName;
    }
}

TEST(ChannelLayoutCatalogue, LongNamesComeFromTheGlossary)
{
    EXPECT_EQ(joinLongNames(bv::audio::getChannelNames(multichannel(ChannelLayout::Surround5_1))),
              "Left|Right|Center|LFE|Left Surround|Right Surround");
    EXPECT_EQ(joinLongNames(bv::audio::getChannelNames(multichannel(ChannelLayout::Auro11_1))),
              "Left|Right|Center|LFE|Left Surround|Right Surround|Height Left|Height Right|Height Left Surround|"
              "Height Right Surround|Height Center|Voice of God");
    EXPECT_EQ(joinLongNames(bv::audio::getChannelNames(multichannel(ChannelLayout::AmbisonicsAFormat))),
              "Left Front Up|Right Front Down|Left Back Down|Right Back Up");

    // "Side Left" is the long name of both SL (IMAX) and SiL (NHK 22.2).
    const auto imax = bv::audio::getChannelNames(multichannel(ChannelLayout::Imax12_0));
    // Positions are those of the catalogue order: SL is fourth in the IMAX list, SiL eleventh in
    // the NHK one, and the LFE names sit at 3 and 9 as in the index table. A long name therefore
    // cannot serve as a unique key for a short one.
    const auto nhk = bv::audio::getChannelNames(multichannel(ChannelLayout::Nhk22_2));
    EXPECT_EQ(imax[3].longName, "Side Left");
    EXPECT_EQ(nhk[10].longName, "Side Left");
    EXPECT_EQ(nhk[3].longName, "LFE-1");
    EXPECT_EQ(nhk[9].longName, "LFE-2");
    EXPECT_EQ(nhk[23].longName, "Bottom Front Right");
}

// The order is kept apart from the enumerator because the expected channel count and the last
// channel's name are calculated from it.
struct AmbisonicCase
{
    ChannelLayout layout;
    const char* name;
    std::uint64_t order;
};

const std::vector<AmbisonicCase> ambisonicCases{
    {ChannelLayout::Ambisonics1, "Ambisonics (1st order)", 1},
    {ChannelLayout::Ambisonics2, "Ambisonics (2nd order)", 2},
    {ChannelLayout::Ambisonics3, "Ambisonics (3rd order)", 3},
    {ChannelLayout::Ambisonics4, "Ambisonics (4th order)", 4},
    {ChannelLayout::Ambisonics5, "Ambisonics (5th order)", 5},
    {ChannelLayout::Ambisonics6, "Ambisonics (6th order)", 6},
};

TEST(ChannelLayoutCatalogue, AmbisonicOrdersHaveSquaredChannelCountsAndNoLfe)
{
    for (const auto& expected : ambisonicCases)
    {
        SCOPED_TRACE(expected.name);
        // Degree n adds 2n + 1 channels, which sums to (order + 1) squared: 4 channels for first
        // order, 16 for third and 49 for sixth.
        const auto count = (expected.order + 1) * (expected.order + 1);
        EXPECT_EQ(bv::audio::getLayoutName(expected.layout), expected.name);
        EXPECT_EQ(bv::audio::getChannelCount(expected.layout), count);
        EXPECT_FALSE(bv::audio::hasLfe(expected.layout));
        EXPECT_TRUE(bv::audio::getLfeIndexTable(expected.layout).empty());
        // With no LFE to skip, every channel is a main channel.
        EXPECT_EQ(bv::audio::getMainChannelIndices(expected.layout).size(), count);

        // FuMa is left out because it has no names above third order, so the count check below
        // would fail for the higher orders.
        for (const auto naming : {AmbisonicsChannelOrder::Acn, AmbisonicsChannelOrder::Sid})
        {
            const auto names = bv::audio::getChannelNames({expected.layout, AmbisonicSettings{naming}});
            ASSERT_EQ(names.size(), count);
            for (const auto& name : names)
                EXPECT_EQ(name.longName, name.shortName);
        }

        // The last ACN channel is (order, order) with index (order + 1)^2 - 1.
        const auto acn = bv::audio::getChannelNames({expected.layout, AmbisonicSettings{AmbisonicsChannelOrder::Acn}});
        // For third order the count is 16, so the last names are "ACN 15 (3,3)" and "SID 15
        // (3,0)": the same index, but a different component in each naming.
        const auto n = std::to_string(expected.order);
        EXPECT_EQ(acn.back().shortName, "ACN " + std::to_string(count - 1) + " (" + n + "," + n + ")");
        // The last SID channel of each degree is its zonal (m = 0) one.
        const auto sid = bv::audio::getChannelNames({expected.layout, AmbisonicSettings{AmbisonicsChannelOrder::Sid}});
        EXPECT_EQ(sid.back().shortName, "SID " + std::to_string(count - 1) + " (" + n + ",0)");
    }
    // Ninth order gives 10 * 10 = 100 channels, a three-digit count that the table above does not
    // reach.
    EXPECT_EQ(bv::audio::getChannelCount(ChannelLayout::Ambisonics9), 100u);
    EXPECT_EQ(bv::audio::getLayoutName(ChannelLayout::Ambisonics9), "Ambisonics (9th order)");
}

TEST(ChannelLayoutCatalogue, AmbisonicNamingsListTheirChannelsInTheirOwnOrder)
{
    // The argument is the ambisonic order, not a channel count: 1 gives four names and 2 gives
    // nine. The ACN index is n * n + n + m, so (2,-1) is 4 + 2 - 1 = 5, and within each degree m
    // rises from -n to n.
    EXPECT_EQ(joinShortNames(bv::audio::getAcnChannelNames(1)), "ACN 0 (0,0) ACN 1 (1,-1) ACN 2 (1,0) ACN 3 (1,1)");
    EXPECT_EQ(joinLongNames(bv::audio::getAcnChannelNames(2)),
              "ACN 0 (0,0)|ACN 1 (1,-1)|ACN 2 (1,0)|ACN 3 (1,1)|ACN 4 (2,-2)|ACN 5 (2,-1)|ACN 6 (2,0)|ACN 7 (2,1)|"
              "ACN 8 (2,2)");
    // SID goes through a degree from the outside in, with the positive m before the negative one
    // and zero last: degree 2 runs 2, -2, 1, -1, 0. Index 1 is thus (1,1) here but (1,-1) in ACN,
    // so an index means nothing without its naming.
    EXPECT_EQ(joinLongNames(bv::audio::getSidChannelNames(1)), "SID 0 (0,0)|SID 1 (1,1)|SID 2 (1,-1)|SID 3 (1,0)");
    EXPECT_EQ(joinLongNames(bv::audio::getSidChannelNames(2)),
              "SID 0 (0,0)|SID 1 (1,1)|SID 2 (1,-1)|SID 3 (1,0)|SID 4 (2,2)|SID 5 (2,-2)|SID 6 (2,1)|SID 7 (2,-1)|"
              "SID 8 (2,0)");

    const AmbisonicSettings fuMa{AmbisonicsChannelOrder::FuMa};
    EXPECT_EQ(joinShortNames(bv::audio::getChannelNames({ChannelLayout::Ambisonics1, fuMa})), "W X Y Z");
    // Sixteen letters for the sixteen channels of third order. The first four are the same as in
    // first order, so a higher order only appends.
    EXPECT_EQ(joinShortNames(bv::audio::getChannelNames({ChannelLayout::Ambisonics3, fuMa})),
              "W X Y Z R S T U V K L M N O P Q");
    // The letters run out after third order although the layout has 25 channels.
    EXPECT_TRUE(bv::audio::getChannelNames({ChannelLayout::Ambisonics4, fuMa}).empty());
}

TEST(ChannelLayoutCatalogue, CustomFormatsHaveNumberedChannels)
{
    // Zero channels is a valid custom format with an empty name list, not a failure.
    EXPECT_TRUE(bv::audio::getChannelNames({ChannelLayout::Custom, CustomSettings{0}}).empty());
    const auto names = bv::audio::getChannelNames({ChannelLayout::Custom, CustomSettings{3}});
    ASSERT_EQ(names.size(), 3u);
    // ChannelName takes the long name first, then the short one. The numbers shown start at 1
    // while the index starts at 0.
    EXPECT_EQ(names[0], (bv::audio::ChannelName{"Channel 1", "1"}));
    EXPECT_EQ(names[2], (bv::audio::ChannelName{"Channel 3", "3"}));
    // The layout alone does not know the size of a custom format, so this is 0 even though three
    // names were just returned for one. The number of channels has to come from CustomSettings.
    EXPECT_EQ(bv::audio::getChannelCount(ChannelLayout::Custom), 0u);
    EXPECT_EQ(bv::audio::getLayoutName(ChannelLayout::Custom), "Custom");
}

// One layout under one channel order, with the joined short names expected from that pair.
struct ReorderCase
{
    ChannelLayout layout;
    MultichannelOrder order;
    const char* shortNames;
};

TEST(ChannelLayoutCatalogue, ChannelOrdersRearrangeTheNamesOfReorderedLayouts)
{
    // Film moves C between L and R and the LFE to the end: "L R C LFE Ls Rs" becomes "L C R Ls Rs
    // LFE". The swapped order exchanges positions 4 and 5 with 6 and 7 and leaves the front and
    // the LFE alone. For NHK 22.2 only LFE1 goes to the end; LFE2 keeps its place after BC.
    const std::vector<ReorderCase> cases{
        {ChannelLayout::Surround5_1, MultichannelOrder::Film, "L C R Ls Rs LFE"},
        {ChannelLayout::Surround5_0, MultichannelOrder::Film, "L C R Ls Rs"},
        {ChannelLayout::Surround7_1, MultichannelOrder::SwappedSurrounds, "L R C LFE Lsr Rsr Lss Rss"},
        // Only lists of exactly eight names change under the swapped order.
        {ChannelLayout::Surround7_0, MultichannelOrder::SwappedSurrounds, "L R C Lss Rss Lsr Rsr"},
        {ChannelLayout::Surround5_1, MultichannelOrder::SwappedSurrounds, "L R C LFE Ls Rs"},
        {ChannelLayout::Nhk22_2, MultichannelOrder::Film,
         "FL FC FR BL BR FLc FRc BC LFE2 SiL SiR TpFL TpFR TpFC TpC TpBL TpBR TpSiL TpSiR TpBC BtFC BtFL BtFR LFE1"},
        // Layouts outside the reordered set keep the catalogue's order.
        {ChannelLayout::LCR, MultichannelOrder::Film, "L C R"},
        {ChannelLayout::Quad, MultichannelOrder::Film, "Lss Rss Lsr Rsr"},
    };
    for (const auto& expected : cases)
    {
        // The trace names the layout only, so for the two 5.1 cases the expected string tells
        // which order failed.
        SCOPED_TRACE(bv::audio::getLayoutName(expected.layout));
        EXPECT_EQ(joinShortNames(bv::audio::getChannelNames(multichannel(expected.layout, expected.order))),
                  expected.shortNames);
    }
}

TEST(ChannelLayoutCatalogue, LfeIndicesFollowTheChannelOrder)
{
    using bv::audio::getLfeChannelIndices;
    // The LFE of 5.1 stands at 3 in "L R C LFE Ls Rs" and at 5 once Film has put it last. In the
    // same way 11.1.8, with 20 channels, gives 19 under Film. The swap in 7.1 happens behind the
    // LFE, so its index stays 3.
    EXPECT_THAT(getLfeChannelIndices(ChannelLayout::Surround5_1, MultichannelOrder::Smpte), ElementsAre(3u));
    EXPECT_THAT(getLfeChannelIndices(ChannelLayout::Surround5_1, MultichannelOrder::Film), ElementsAre(5u));
    EXPECT_TRUE(getLfeChannelIndices(ChannelLayout::Surround5_1, MultichannelOrder::SwappedSurrounds).empty());
    EXPECT_THAT(getLfeChannelIndices(ChannelLayout::Surround7_1, MultichannelOrder::SwappedSurrounds), ElementsAre(3u));
    EXPECT_THAT(getLfeChannelIndices(ChannelLayout::Surround11_1_8, MultichannelOrder::Film), ElementsAre(19u));
    EXPECT_THAT(getLfeChannelIndices(ChannelLayout::Nhk22_2, MultichannelOrder::Smpte), ElementsAre(3u, 9u));
    // An empty answer does not mean that the layout has no LFE: of these only Stereo has none, and
    // 5.1 under SwappedSurrounds is empty too. Use hasLfe to ask whether a layout has one.
    for (const auto layout : {ChannelLayout::Surround7_1SDDS, ChannelLayout::Auro11_1, ChannelLayout::Auro13_1,
                              ChannelLayout::Nhk22_2, ChannelLayout::Stereo})
        EXPECT_TRUE(getLfeChannelIndices(layout, MultichannelOrder::Film).empty()) << bv::audio::getLayoutName(layout);

    // Outside the catalogue the known orders answer an empty list; an unknown order fails for every layout.
    EXPECT_TRUE(getLfeChannelIndices(static_cast<ChannelLayout>(999), MultichannelOrder::Smpte).empty());
    // The order is checked even for layouts without an LFE, which therefore cannot simply return
    // an empty list early.
    for (const auto& layoutCase : layoutCases)
        EXPECT_THAT(failureOf([&] { getLfeChannelIndices(layoutCase.layout, static_cast<MultichannelOrder>(3)); }),
                    HasSubstr("): unsupported multichannel order"));
}

TEST(ChannelLayoutCatalogue, MainChannelsSkipTheLfeOfTheCatalogueOrder)
{
    // The result holds positions in the full channel list, not a new numbering: 5.1 leaves a gap
    // at 3. In the SDDS layout the LFE comes last, at 7, so there the indices run from 0 to 6
    // without a gap.
    EXPECT_THAT(bv::audio::getMainChannelIndices(ChannelLayout::Surround5_1), ElementsAre(0u, 1u, 2u, 4u, 5u));
    EXPECT_THAT(bv::audio::getMainChannelIndices(ChannelLayout::Surround7_1SDDS),
                ElementsAre(0u, 1u, 2u, 3u, 4u, 5u, 6u));
    const auto nhk = bv::audio::getMainChannelIndices(ChannelLayout::Nhk22_2);
    // 24 channels less two LFEs leave 22, yet the last index is still 23 because the gaps at 3 and
    // 9 stay.
    ASSERT_EQ(nhk.size(), 22u);
    EXPECT_THAT(nhk, testing::Not(testing::Contains(3u)));
    EXPECT_THAT(nhk, testing::Not(testing::Contains(9u)));
    EXPECT_EQ(nhk.back(), 23u);
    // Agrees with the count of 0 that getChannelCount gives for Custom.
    EXPECT_TRUE(bv::audio::getMainChannelIndices(ChannelLayout::Custom).empty());
}

TEST(ChannelLayoutCatalogue, ValuesOutsideTheCatalogueFail)
{
    // Each positive value lies just past the end of a run in layoutCases: 2 after Mono, 215 after
    // LRCS, 319 after 11.1.8 and 410 after the A-Format. The last one covers negative numbers.
    for (const auto value : {2, 215, 319, 410, -1})
    {
        const auto layout = static_cast<ChannelLayout>(value);
        SCOPED_TRACE(value);
        // Starts at the closing parenthesis because the text between the parentheses is not pinned
        // here; the last check of this test covers how the message begins.
        const std::string expected = "): missing ChannelLayout enum case";
        EXPECT_THAT(failureOf([&] { bv::audio::getChannelCount(layout); }), HasSubstr(expected));
        EXPECT_THAT(failureOf([&] { bv::audio::getLayoutName(layout); }), HasSubstr(expected));
        EXPECT_THAT(failureOf([&] { bv::audio::hasLfe(layout); }), HasSubstr(expected));
        EXPECT_THAT(failureOf([&] { bv::audio::getChannelNames(multichannel(layout)); }), HasSubstr(expected));
        EXPECT_THAT(failureOf([&] { bv::audio::getMainChannelIndices(layout); }), HasSubstr(expected));
        // The index table is the one query here that answers an unknown layout with an empty list
        // instead of failing, so it cannot be used to detect one.
        EXPECT_TRUE(bv::audio::getLfeIndexTable(layout).empty());
    }
    // The ambisonic order 1 is valid, so only the unknown naming can cause this failure.
    EXPECT_THAT(
        failureOf(
            [] { bv::audio::getAmbisonicChannelNames(AmbisonicSettings{static_cast<AmbisonicsChannelOrder>(3)}, 1); }),
        HasSubstr("): missing AmbisonicsChannelOrder enum case"));
    EXPECT_THAT(failureOf([] { bv::audio::getChannelCount(static_cast<ChannelLayout>(2)); }),
                testing::StartsWith("Unreachable code violation("));
}
} // namespace
