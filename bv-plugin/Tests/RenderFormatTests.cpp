/*
 * Pins down the rules for render formats: names, channel counts, LFE positions, families, and the
 * choice of a format for a given bus. Some tests walk every enumerator and check that separate
 * queries agree with one another, while others compare against fixed tables. The selection tests
 * share one table of supported formats whose order decides between formats that fit equally well.
 * The last test combines these rules by choosing an input and an output format together from
 * requests, channel counts and bus kinds.
 */
#include "bv/plugin/audio/render/RenderFormat.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace bv::plugin::audio::render;

namespace
{
using RF = RenderFormat;

// The product's table, in its order of preference.
const SupportedFormatMap productFormats{
    {FormatType::ChannelBased,
     {RF::XY,     RF::MS,     RF::Blumlein, RF::Binaural, RF::StereoVBAP, RF::LCR,   RF::LCRS,
      RF::M4_0,   RF::Quad,   RF::M5_0,     RF::M5_1,     RF::M5_0_2,     RF::M7_0,  RF::M5_1_2,
      RF::M7_1,   RF::M5_0_4, RF::M9_0,     RF::M7_0_2,   RF::M5_1_4,     RF::M9_1,  RF::M7_1_2,
      RF::M7_0_4, RF::M12_0,  RF::M11_1,    RF::M7_1_4,   RF::M7_0_6,     RF::M13_1, RF::M9_1_4,
      RF::M7_1_6, RF::M9_1_6, RF::M9_0_8,   RF::M9_1_8,   RF::M11_1_8,    RF::M22_2}},
    {FormatType::Ambisonic,
     {RF::AmbisonicsFirstOrder, RF::AmbisonicsSecondOrder, RF::AmbisonicsThirdOrder, RF::AmbisonicsFourthOrder,
      RF::AmbisonicsFifthOrder, RF::AmbisonicsSixthOrder}}};

// Casts without a range check on purpose: loops use it to visit every enumerator, and other tests
// to make values outside the enumeration, such as -1 or 99.
RF formatOf(int value)
{
    return static_cast<RF>(value);
}
} // namespace

TEST(RenderFormat, NamesAndChannelCounts)
{
    struct Case
    {
        RF format;
        // Names are not unique: Stereo and StereoVBAP both read "Stereo", so a name cannot be
        // mapped back to one format.
        const char* name;
        int64_t channels;
        // The count when the second argument is true. 22.2 drops from 24 to 22 because it has two
        // LFE channels, while formats without one keep their count, such as 49 for sixth order, (6
        // + 1) squared.
        int64_t withoutLfe;
    };
    const Case cases[] = {
        {RF::Mono, "Mono", 1, 1},
        {RF::Stereo, "Stereo", 2, 2},
        {RF::StereoVBAP, "Stereo", 2, 2},
        {RF::Blumlein, "Stereo (Blumlein)", 2, 2},
        {RF::M5_1, "5.1", 6, 5},
        {RF::M7_1_4, "7.1.4", 12, 11},
        {RF::M11_1, "Auro 11.1", 12, 11},
        {RF::M22_2, "NHK 22.2", 24, 22},
        {RF::AmbisonicsFirstOrder, "1st Order Ambisonics", 4, 4},
        {RF::AmbisonicsSixthOrder, "6th Order Ambisonics", 49, 49},
        {RF::LCR, "LCR", 3, 3},
        {RF::M11_1_8, "11.1.8", 20, 19},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getRenderFormatName(c.format), c.name);
        EXPECT_EQ(getRenderFormatChannelCount(c.format, false), c.channels);
        EXPECT_EQ(getRenderFormatChannelCount(c.format, true), c.withoutLfe);
    }
}

TEST(RenderFormat, ValuesOutsideTheEnumerationThrowFromNameAndCount)
{
    // One value below the enumeration and one above it, so both ends of the range check are
    // exercised.
    for (const int value : {-1, 42})
    {
        // Caught by hand because EXPECT_THROW checks only the type, and the message matters here
        // too. FAIL returns from the test, so a missing exception ends it at once.
        try
        {
            getRenderFormatName(formatOf(value));
            FAIL() << "no failure for " << value;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find("Format not implemented"), std::string::npos);
        }
        EXPECT_THROW(getRenderFormatChannelCount(formatOf(value), true), std::runtime_error);
        // Unlike the name and the count, these queries answer false or zero for an unknown value
        // and must not throw.
        EXPECT_FALSE(isAmbisonic(formatOf(value)));
        EXPECT_FALSE(renderFormatHasLfe(formatOf(value)));
        EXPECT_EQ(getLfeCount(formatOf(value)), 0);
    }
}

TEST(RenderFormat, LfeChannelsAgreeWithTheChannelCounts)
{
    for (int value = 0; value < renderFormatCount; ++value)
    {
        const auto format = formatOf(value);
        SCOPED_TRACE(value);
        // Counted channel by channel, this total is the yardstick for three other answers: the LFE
        // count, the difference between the two channel counts, and the yes-or-no query. A new
        // format has to be entered consistently in all of them.
        int64_t lfeChannels = 0;
        for (int64_t channel = 0; channel < getRenderFormatChannelCount(format, false); ++channel)
            lfeChannels += isLfeChannel(format, channel) ? 1 : 0;
        EXPECT_EQ(lfeChannels, getLfeCount(format));
        EXPECT_EQ(getRenderFormatChannelCount(format, false) - getRenderFormatChannelCount(format, true), lfeChannels);
        EXPECT_EQ(renderFormatHasLfe(format), lfeChannels > 0);
    }
    // Indices count from zero, so 5.1 has its LFE in the fourth channel. The flag selects the
    // second LFE: 22.2 has them at 22 and 23, the last two of its 24 channels. A format without an
    // LFE gives an empty result.
    EXPECT_EQ(getLfeChannelIndex(RF::M5_1, false), 3);
    EXPECT_EQ(getLfeChannelIndex(RF::M22_2, false), 22);
    EXPECT_EQ(getLfeChannelIndex(RF::M22_2, true), 23);
    EXPECT_FALSE(getLfeChannelIndex(RF::M7_0, false).has_value());
}

TEST(RenderFormat, Families)
{
    int stereo = 0, layouts = 0, ambisonic = 0, film = 0, height = 0;
    for (int value = 0; value < renderFormatCount; ++value)
    {
        const auto format = formatOf(value);
        stereo += isStereoFamily(format);
        layouts += isSpeakerLayout(format);
        ambisonic += isAmbisonic(format);
        film += hasFilmChannelOrder(format);
        height += hasHeightLayer(format);
        EXPECT_EQ(getFormatType(format) == FormatType::Ambisonic, isAmbisonic(format));
    }
    // These totals cover the whole enumeration, so adding a format or moving it between families
    // means updating them.
    EXPECT_EQ(stereo, 6);
    EXPECT_EQ(layouts, 29);
    EXPECT_EQ(ambisonic, 6);
    EXPECT_EQ(film, 23);
    EXPECT_EQ(height, 19);
    EXPECT_FALSE(hasFilmChannelOrder(RF::M11_1));
    EXPECT_TRUE(hasFilmChannelOrder(RF::LCRS));
    EXPECT_FALSE(hasHeightLayer(RF::M7_1));
    EXPECT_EQ(getAmbisonicOrder(RF::AmbisonicsFourthOrder), 4);
    // Order zero stands for a format that is not ambisonic.
    EXPECT_EQ(getAmbisonicOrder(RF::M5_1), 0);
}

TEST(RenderFormat, AmbisonicFormatForChannelCount)
{
    // Order n needs (n + 1) squared channels, and the highest order that fits is taken: 8 channels
    // still give first order (4), and 9 give second. The result stays within first to sixth order,
    // so 0 channels give first and 64 give sixth.
    const std::pair<int64_t, RF> cases[] = {
        {0, RF::AmbisonicsFirstOrder},   {8, RF::AmbisonicsFirstOrder},  {9, RF::AmbisonicsSecondOrder},
        {15, RF::AmbisonicsSecondOrder}, {16, RF::AmbisonicsThirdOrder}, {25, RF::AmbisonicsFourthOrder},
        {48, RF::AmbisonicsFifthOrder},  {49, RF::AmbisonicsSixthOrder}, {64, RF::AmbisonicsSixthOrder},
    };
    for (const auto& [channels, expected] : cases)
        EXPECT_EQ(getAmbisonicFormatForChannelCount(channels), expected) << channels;
}

TEST(RenderFormat, FormatForChannelCountWithTheProductTable)
{
    // Among speaker formats of equal size the later one in the table wins: M11_1 and M7_1_4 both
    // have 12 channels, and M7_1_4 is chosen. Sixteen channels give a speaker layout although
    // third order would fit exactly; from 25 on, ambisonics takes over.
    const std::pair<int64_t, RF> cases[] = {
        {2, RF::StereoVBAP},
        {3, RF::LCR},
        {4, RF::Quad},
        {5, RF::M5_0},
        {6, RF::M5_1},
        {9, RF::M7_0_2},
        {12, RF::M7_1_4},
        {16, RF::M9_1_6},
        {24, RF::M22_2},
        {25, RF::AmbisonicsFourthOrder},
        {48, RF::AmbisonicsFifthOrder},
        {64, RF::AmbisonicsSixthOrder},
    };
    for (const auto& [channels, expected] : cases)
        EXPECT_EQ(findFormatForChannelCount(channels, productFormats), expected) << channels;
    // The table has nothing that fits a single channel, and the result is empty rather than a
    // fallback to Mono.
    EXPECT_FALSE(findFormatForChannelCount(1, productFormats).has_value());
    EXPECT_FALSE(findFormatForChannelCount(0, productFormats).has_value());
}

TEST(RenderFormat, LargestFittingScansFromTheEnd)
{
    // The list is deliberately out of order. With 5 channels the scan from the end stops at M4_0,
    // although M5_0 would fit as well, so a table must list larger formats later for the result to
    // be the largest.
    const std::vector<RF> formats{RF::M5_0, RF::Quad, RF::M4_0};
    EXPECT_EQ(findLargestFormatFitting(4, formats), RF::M4_0);
    EXPECT_EQ(findLargestFormatFitting(5, formats), RF::M4_0);
    EXPECT_FALSE(findLargestFormatFitting(3, formats).has_value());
    EXPECT_TRUE(isSupportedFormat(RF::XY, productFormats));
    // Being a valid enumerator is not enough; only formats listed in the table count as supported.
    EXPECT_FALSE(isSupportedFormat(RF::Stereo, productFormats));
    EXPECT_FALSE(isSupportedFormat(RF::Mono, productFormats));
    EXPECT_TRUE(isSupportedFormat(RF::AmbisonicsThirdOrder, productFormats));
}

TEST(RenderFormat, ChooseRenderFormats)
{
    struct Case
    {
        const char* what;
        // Requests may lie outside the enumeration, as 99 and -3 do below; they are replaced by a
        // format that suits the bus.
        RF requestedInput, requestedOutput;
        int64_t inputs, outputs;
        // Marks a bus as ambisonic. Such a bus turns a speaker request into the order that fits,
        // 36 channels giving fifth, and falls back to plain Stereo when it has fewer than the 4
        // channels of first order.
        bool ambisonicInputBus, ambisonicOutputBus;
        RF expectedInput, expectedOutput;
    };
    // A supported request that fits is kept: 22.2 stays on 25 channels. One that is too large
    // shrinks to the bus, so 7.1 on 6 channels becomes 5.1. Input and output are mostly chosen
    // apart, but an ambisonic input on an ordinary bus also pulls a speaker output to ambisonics.
    // Mono input is accepted although the table lacks it.
    const Case cases[] = {
        {"defaults stay", RF::StereoVBAP, RF::StereoVBAP, 2, 2, false, false, RF::StereoVBAP, RF::StereoVBAP},
        {"one input channel is mono", RF::M5_1, RF::XY, 1, 2, false, false, RF::Mono, RF::XY},
        {"mono request", RF::Mono, RF::StereoVBAP, 6, 6, false, false, RF::Mono, RF::StereoVBAP},
        {"quad bus", RF::StereoVBAP, RF::M5_1, 4, 4, false, false, RF::StereoVBAP, RF::Quad},
        {"too large for the bus", RF::M7_1, RF::M22_2, 6, 16, false, false, RF::M5_1, RF::M9_1_6},
        {"unsupported pan law", RF::Stereo, RF::Stereo, 2, 2, false, false, RF::StereoVBAP, RF::StereoVBAP},
        {"25 channels", RF::M22_2, RF::M22_2, 25, 25, false, false, RF::M22_2, RF::M22_2},
        {"25 channels of 4th order", RF::AmbisonicsFourthOrder, RF::Binaural, 25, 25, false, false,
         RF::AmbisonicsFourthOrder, RF::AmbisonicsFourthOrder},
        {"ambisonic input, speaker output", RF::AmbisonicsThirdOrder, RF::StereoVBAP, 16, 16, false, false,
         RF::AmbisonicsThirdOrder, RF::AmbisonicsThirdOrder},
        {"ambisonic bus of 2 channels", RF::StereoVBAP, RF::StereoVBAP, 2, 2, true, false, RF::Stereo, RF::StereoVBAP},
        {"ambisonic buses keep a fitting request", RF::AmbisonicsSecondOrder, RF::AmbisonicsFirstOrder, 16, 9, true,
         true, RF::AmbisonicsSecondOrder, RF::AmbisonicsFirstOrder},
        {"ambisonic buses replace a speaker request", RF::M5_1, RF::M7_1, 36, 49, true, true, RF::AmbisonicsFifthOrder,
         RF::AmbisonicsSixthOrder},
        {"ambisonic bus too small", RF::AmbisonicsFirstOrder, RF::AmbisonicsSixthOrder, 4, 3, false, true,
         RF::AmbisonicsFirstOrder, RF::Stereo},
        {"buses without channels", RF::M5_1, RF::M5_1, 0, 0, false, false, RF::StereoVBAP, RF::StereoVBAP},
        {"invalid requests", formatOf(99), formatOf(-3), 2, 6, false, false, RF::StereoVBAP, RF::M5_1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto [input, output] = chooseRenderFormats(c.requestedInput, c.requestedOutput, c.inputs, c.outputs,
                                                         c.ambisonicInputBus, c.ambisonicOutputBus, productFormats);
        EXPECT_EQ(input, c.expectedInput);
        EXPECT_EQ(output, c.expectedOutput);
    }
}
