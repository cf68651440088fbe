/*
 * Checks how a MultichannelSpatializer derives speaker directions from an audio format and how it
 * maps input channels onto those speakers. The direction tests read the positions back in degrees
 * through directionsOf and compare them with fixed lists or with the ranges of BS.2051. The signal
 * tests put one value per channel into sample 0, let prepareOutput shape the output, run process
 * and read sample 0 again, so a channel's gain shows directly. The output's channel count matters
 * to process: with equal counts it copies the channels, otherwise it has to find the LFE.
 */
#include "bv/audio/audio_formats/AudioFormats.h"
#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/audio/converters/MultichannelSpatializer.h"

#include "FailureText.h"
#include "SpeakerLayouts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using bv::audio::AmbisonicSettings;
using bv::audio::AudioFormat;
using bv::audio::ChannelLayout;
using bv::audio::CustomSettings;
using bv::audio::LfeMode;
using bv::audio::MultichannelOrder;
using bv::audio::MultichannelSettings;
using bv::audio::SpeakerPosition;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;
using bv::audio::converters::MultichannelSpatializer;
using bv::audio::testing::failureOf;
using testing::HasSubstr;

constexpr double pi = 3.141592653589793;
// Absolute margin for sample values and for the BS.2051 limits; gains such as 1/7 and the trip
// from degrees to radians and back leave small rounding errors.
constexpr double tolerance = 1e-12;

AudioFormat formatOf(ChannelLayout layout, LfeMode lfeMode, MultichannelOrder order = MultichannelOrder::Smpte)
{
    return {layout, MultichannelSettings{order, lfeMode}};
}

// Azimuth and elevation in degrees, read back from the radians the spatialiser holds.
struct Direction
{
    double azimuth;
    double elevation;
};

// Index i of the result belongs to channel i of the arranged format. The unit distance is checked
// with EXPECT because an ASSERT macro returns without a value and would not compile here.
std::vector<Direction> directionsOf(const AudioFormat& format)
{
    std::vector<Direction> directions;
    const MultichannelSpatializer spatializer(format);
    for (const auto& position : spatializer.getSpeakerPositions())
    {
        EXPECT_EQ(position.distance, 1.0);
        directions.push_back({position.azimuth * 180.0 / pi, position.elevation * 180.0 / pi});
    }
    return directions;
}

void expectDirections(const AudioFormat& format, const std::vector<Direction>& expected)
{
    const auto actual = directionsOf(format);
    // Must hold before the loop, which indexes both vectors with the same i. A failed ASSERT
    // leaves just this helper, so the calling test goes on with its next layout.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(actual[i].azimuth, expected[i].azimuth, 1e-9) << "speaker " << i;
        EXPECT_NEAR(actual[i].elevation, expected[i].elevation, 1e-9) << "speaker " << i;
    }
}

// EXPECT_EQ allows no rounding difference, so the expected side repeats the converter's operations
// in their order; -30.0 * (pi / 180.0) may differ in the last bit.
TEST(MultichannelSpatializer, DegreesBecomeRadiansAsDegreesTimesPiOver180)
{
    const MultichannelSpatializer spatializer(formatOf(ChannelLayout::Surround5_1, LfeMode::Discrete));
    // Exactly the product with pi first, then the division by 180.
    EXPECT_EQ(spatializer.getSpeakerPosition(0).azimuth, -30.0 * pi / 180.0);
    EXPECT_EQ(spatializer.getSpeakerPosition(4).azimuth, -110.0 * pi / 180.0);
    EXPECT_EQ(spatializer.getSpeakerPosition(3).azimuth, 0.0);
    EXPECT_EQ(spatializer.getSpeakerPosition(3).elevation, 0.0);
}

TEST(MultichannelSpatializer, LfeModeAndChannelOrderArrangeThePositions)
{
    // lfe has the same angles as c, so only its place in a list tells them apart: Film moves it
    // from index 3 to index 5 and puts c between l and r.
    const Direction l{-30, 0}, r{30, 0}, c{0, 0}, lfe{0, 0};
    expectDirections(formatOf(ChannelLayout::Surround5_1, LfeMode::Discrete), {l, r, c, lfe, {-110, 0}, {110, 0}});
    // Drop and Fold give equal positions, since both remove the LFE's entry; they differ later, in
    // process.
    expectDirections(formatOf(ChannelLayout::Surround5_1, LfeMode::Drop), {l, r, c, {-110, 0}, {110, 0}});
    expectDirections(formatOf(ChannelLayout::Surround5_1, LfeMode::Fold), {l, r, c, {-110, 0}, {110, 0}});
    expectDirections(formatOf(ChannelLayout::Surround5_1, LfeMode::Discrete, MultichannelOrder::Film),
                     {l, c, r, {-110, 0}, {110, 0}, lfe});
    expectDirections(formatOf(ChannelLayout::Surround7_1, LfeMode::Discrete, MultichannelOrder::SwappedSurrounds),
                     {l, r, c, lfe, {-150, 0}, {150, 0}, {-100, 0}, {100, 0}});
    expectDirections(formatOf(ChannelLayout::Surround7_0, LfeMode::Discrete, MultichannelOrder::SwappedSurrounds),
                     {l, r, c, {-150, 0}, {150, 0}, {-100, 0}, {100, 0}});
    // The rotation moves the first pair of the range to its end.
    expectDirections(formatOf(ChannelLayout::Surround9_1, LfeMode::Discrete, MultichannelOrder::SwappedSurrounds),
                     {l, r, c, lfe, {-110, 0}, {110, 0}, {-150, 0}, {150, 0}, {-65, 0}, {65, 0}});
}

// Unlike 5.1 above, these layouts must give the same result under each order: SDDS keeps its LFE
// at index 7, Auro 11.1 at index 3.
TEST(MultichannelSpatializer, LayoutsWithAFixedOrderKeepTheirLfeWhereTheCatalogueHasIt)
{
    for (const auto order : {MultichannelOrder::Smpte, MultichannelOrder::Film, MultichannelOrder::SwappedSurrounds})
    {
        const MultichannelSpatializer sdds(formatOf(ChannelLayout::Surround7_1SDDS, LfeMode::Discrete, order));
        ASSERT_EQ(sdds.getSpeakerPositions().size(), 8u);
        EXPECT_EQ(sdds.getSpeakerPosition(7).azimuth, 0.0);
        EXPECT_EQ(sdds.getSpeakerPosition(0).azimuth, -45.0 * pi / 180.0);

        const MultichannelSpatializer auro(formatOf(ChannelLayout::Auro11_1, LfeMode::Discrete, order));
        ASSERT_EQ(auro.getSpeakerPositions().size(), 12u);
        EXPECT_EQ(auro.getSpeakerPosition(3).azimuth, 0.0);
        EXPECT_EQ(auro.getSpeakerPosition(4).azimuth, -110.0 * pi / 180.0);
    }

    const MultichannelSpatializer nhk(formatOf(ChannelLayout::Nhk22_2, LfeMode::Discrete));
    ASSERT_EQ(nhk.getSpeakerPositions().size(), 24u);
    // Both LFE channels sit at angle zero, and Fold removes both, so 24 positions become 22. The
    // checks at 4 and 23 show that the speakers around them have not shifted.
    for (const auto lfeIndex : {3u, 9u})
    {
        EXPECT_EQ(nhk.getSpeakerPosition(lfeIndex).azimuth, 0.0);
        EXPECT_EQ(nhk.getSpeakerPosition(lfeIndex).elevation, 0.0);
    }
    EXPECT_EQ(nhk.getSpeakerPosition(4).azimuth, -122.5 * pi / 180.0);
    EXPECT_EQ(nhk.getSpeakerPosition(23).elevation, -20.0 * pi / 180.0);
    EXPECT_EQ(directionsOf(formatOf(ChannelLayout::Nhk22_2, LfeMode::Fold)).size(), 22u);
}

// A ring of n speakers is spaced by 360 / n degrees starting straight ahead, so n = 4 gives steps
// of 90. A ring of zero is accepted and yields an empty list.
TEST(MultichannelSpatializer, AFormatAndCustomRings)
{
    expectDirections(formatOf(ChannelLayout::AmbisonicsAFormat, LfeMode::Discrete),
                     {{-45, 35}, {45, 35}, {-135, 35}, {135, 35}});
    // No wrapping: the fourth speaker of a ring of four stays at 270 degrees.
    expectDirections({ChannelLayout::Custom, CustomSettings{4}}, {{0, 0}, {90, 0}, {180, 0}, {270, 0}});
    EXPECT_TRUE(directionsOf({ChannelLayout::Custom, CustomSettings{0}}).empty());
}

// Ties the position tables to the channel catalogue: Discrete needs a position for each channel,
// Drop just for the main ones. A layout added to one side alone shows up here as a size mismatch.
TEST(MultichannelSpatializer, EveryLayoutHasOnePositionPerChannel)
{
    for (const auto layout : bv::audio::testing::speakerLayouts())
    {
        SCOPED_TRACE(bv::audio::getLayoutName(layout));
        EXPECT_EQ(directionsOf(formatOf(layout, LfeMode::Discrete)).size(), bv::audio::getChannelCount(layout));
        EXPECT_EQ(directionsOf(formatOf(layout, LfeMode::Drop)).size(),
                  bv::audio::getMainChannelIndices(layout).size());
    }
}

enum class Side
{
    Left,
    Right,
    // Used for azimuths of 0 and 180 degrees, where the sign says nothing about the side; the test
    // leaves it unchecked.
    Middle,
};

// One loudspeaker of ITU-R BS.2051: its side, the magnitude of its azimuth and its elevation as the
// nominal value or the allowed range, in degrees.
struct NominalSpeaker
{
    const char* shortName;
    Side side;
    // Both limits are inclusive, and a single nominal value is written as an equal pair, such as
    // 30, 30. Azimuths are magnitudes, so a speaker at -110 is tested as 110.
    double azimuthFrom, azimuthTo;
    double elevationFrom, elevationTo;
};

struct Bs2051Case
{
    ChannelLayout layout;
    const char* system;
    std::vector<NominalSpeaker> speakers;
};

TEST(MultichannelSpatializer, LayoutsMatchTheNominalAnglesOfBs2051)
{
    using S = Side;
    const std::vector<NominalSpeaker> front{
        {"L", S::Left, 30, 30, 0, 0}, {"R", S::Right, 30, 30, 0, 0}, {"C", S::Middle, 0, 0, 0, 0}};
    const std::vector<NominalSpeaker> surrounds5{{"Ls", S::Left, 100, 120, 0, 15}, {"Rs", S::Right, 100, 120, 0, 15}};
    const std::vector<NominalSpeaker> front7{
        {"L", S::Left, 30, 45, 0, 0}, {"R", S::Right, 30, 45, 0, 0}, {"C", S::Middle, 0, 0, 0, 0}};
    const std::vector<NominalSpeaker> surrounds7{{"Lss", S::Left, 85, 110, 0, 0},
                                                 {"Rss", S::Right, 85, 110, 0, 0},
                                                 {"Lsr", S::Left, 120, 150, 0, 0},
                                                 {"Rsr", S::Right, 120, 150, 0, 0}};
    // Takes the first list by value, so front and front7 stay intact for later cases; the third
    // list may be left out where a system has no upper speakers.
    const auto joined = [](std::vector<NominalSpeaker> first, const std::vector<NominalSpeaker>& second,
                           const std::vector<NominalSpeaker>& third = {})
    {
        first.insert(first.end(), second.begin(), second.end());
        first.insert(first.end(), third.begin(), third.end());
        return first;
    };

    const std::vector<Bs2051Case> cases{
        {ChannelLayout::Stereo, "0+2+0", {{"L", S::Left, 30, 30, 0, 0}, {"R", S::Right, 30, 30, 0, 0}}},
        {ChannelLayout::Surround5_1, "0+5+0", joined(front, surrounds5)},
        {ChannelLayout::Surround5_1_4, "4+5+0",
         joined(front, surrounds5,
                {{"Ltf", S::Left, 30, 45, 30, 55},
                 {"Rtf", S::Right, 30, 45, 30, 55},
                 {"Ltr", S::Left, 100, 135, 30, 55},
                 {"Rtr", S::Right, 100, 135, 30, 55}})},
        {ChannelLayout::Surround7_1, "0+7+0", joined(front7, surrounds7)},
        {ChannelLayout::Surround7_1_4, "4+7+0",
         joined(front7, surrounds7,
                {{"Ltf", S::Left, 30, 45, 30, 55},
                 {"Rtf", S::Right, 30, 45, 30, 55},
                 {"Ltr", S::Left, 100, 150, 30, 55},
                 {"Rtr", S::Right, 100, 150, 30, 55}})},
        {ChannelLayout::Nhk22_2,
         "9+10+3",
         {{"FL", S::Left, 45, 60, 0, 5},         {"FR", S::Right, 45, 60, 0, 5},
          {"FC", S::Middle, 0, 0, 0, 5},         {"BL", S::Left, 110, 135, 0, 15},
          {"BR", S::Right, 110, 135, 0, 15},     {"FLc", S::Left, 22.5, 30, 0, 5},
          {"FRc", S::Right, 22.5, 30, 0, 5},     {"BC", S::Middle, 180, 180, 0, 15},
          {"SiL", S::Left, 90, 90, 0, 15},       {"SiR", S::Right, 90, 90, 0, 15},
          {"TpFL", S::Left, 45, 60, 30, 45},     {"TpFR", S::Right, 45, 60, 30, 45},
          {"TpFC", S::Middle, 0, 0, 30, 45},     {"TpC", S::Middle, 0, 0, 90, 90},
          {"TpBL", S::Left, 110, 135, 30, 45},   {"TpBR", S::Right, 110, 135, 30, 45},
          {"TpSiL", S::Left, 90, 90, 30, 45},    {"TpSiR", S::Right, 90, 90, 30, 45},
          {"TpBC", S::Middle, 180, 180, 30, 45}, {"BtFC", S::Middle, 0, 0, -30, -15},
          {"BtFL", S::Left, 45, 60, -30, -15},   {"BtFR", S::Right, 45, 60, -30, -15}}},
    };

    for (const auto& system : cases)
    {
        SCOPED_TRACE(system.system);
        const auto format = formatOf(system.layout, LfeMode::Discrete);
        const auto names = bv::audio::getChannelNames(format);
        const auto directions = directionsOf(format);
        ASSERT_EQ(names.size(), directions.size());

        // Counts the pairs found, because a renamed or missing channel would otherwise skip its
        // checks unnoticed. For 5.1, five of the six channels must match; the LFE has no entry in
        // the table.
        std::size_t matched = 0;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            for (const auto& speaker : system.speakers)
            {
                if (names[i].shortName != speaker.shortName)
                    continue;
                SCOPED_TRACE(speaker.shortName);
                ++matched;
                const auto azimuth = directions[i].azimuth;
                const auto magnitude = std::abs(azimuth);
                // Where both limits are 30, an angle that comes back from radians slightly off
                // would fail, so each end is widened by tolerance.
                EXPECT_GE(magnitude, speaker.azimuthFrom - tolerance);
                EXPECT_LE(magnitude, speaker.azimuthTo + tolerance);
                // This system's azimuths grow to the right; the left side is negative.
                if (speaker.side == Side::Left)
                {
                    EXPECT_LT(azimuth, 0.0);
                }
                else if (speaker.side == Side::Right)
                {
                    EXPECT_GT(azimuth, 0.0);
                }
                EXPECT_GE(directions[i].elevation, speaker.elevationFrom - tolerance);
                EXPECT_LE(directions[i].elevation, speaker.elevationTo + tolerance);
            }
        }
        EXPECT_EQ(matched, system.speakers.size());
    }
}

// The constructor itself has to throw, before any audio is involved. The expected text starts at
// "): ", which leaves open what stands before it in the message.
TEST(MultichannelSpatializer, FormatsWithoutSpeakerTablesFail)
{
    for (const auto layout : {ChannelLayout::Ambisonics1, ChannelLayout::Ambisonics9, static_cast<ChannelLayout>(215)})
        EXPECT_THAT(failureOf(
                        [&] {
                            MultichannelSpatializer spatializer({layout, AmbisonicSettings{}});
                        }),
                    HasSubstr("): Unsupported audio format"));
    // The positions of 5.1 depend on the order, so an unknown one fails at construction. For Auro
    // 11.1 and stereo, construction succeeds and process fails instead, with a different message.
    EXPECT_THAT(failureOf(
                    []
                    {
                        MultichannelSpatializer spatializer(
                            formatOf(ChannelLayout::Surround5_1, LfeMode::Drop, static_cast<MultichannelOrder>(3)));
                    }),
                HasSubstr("): unsupported channel order"));
}

// An input buffer whose channel c holds c + 1 in sample 0 and then zeros (a unit-impulse of
// channel-specific height), or the given values in sample 0.
AudioBuffer impulses(const std::vector<double>& heights, std::int64_t sampleCount = 4)
{
    AudioBuffer buffer(48000, heights.size(), sampleCount);
    for (std::size_t channel = 0; channel < heights.size(); ++channel)
        buffer.getWritePointer(channel)[0] = heights[channel];
    return buffer;
}

std::vector<double> firstSamples(const AudioBuffer& buffer)
{
    std::vector<double> values;
    for (std::size_t channel = 0; channel < buffer.getChannelCount(); ++channel)
        values.push_back(buffer.getReadPointer(channel)[0]);
    return values;
}

MATCHER_P(NearlyEquals, expected, "")
{
    // Decided before the loop, which indexes arg up to the length of expected.
    if (arg.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::abs(arg[i] - expected[i]) > tolerance)
            return false;
    return true;
}

TEST(MultichannelSpatializer, PrepareOutputSizesOneSilentChannelPerSpeaker)
{
    const MultichannelSpatializer spatializer(formatOf(ChannelLayout::Surround5_1, LfeMode::Drop));
    auto input = impulses({1, 2, 3, 4, 5, 6}, 32);
    // Starts with another rate, channel count and length and a stray 7.0, to show that
    // prepareOutput replaces each of them. Six input channels give five because Drop removes the
    // LFE.
    AudioBuffer output(44100, 2, 8);
    output.getWritePointer(0)[0] = 7.0;
    spatializer.prepareOutput(input, output);
    EXPECT_EQ(output.getChannelCount(), 5u);
    EXPECT_EQ(output.getSampleCount(), 32);
    EXPECT_EQ(output.getSampleRate(), 48000);
    for (std::size_t channel = 0; channel < 5; ++channel)
        for (std::int64_t s = 0; s < 32; ++s)
            ASSERT_EQ(output.getReadPointer(channel)[s], 0.0);
}

struct ConversionCase
{
    const char* name;
    AudioFormat format;
    // One height per input channel, the LFE included; expectedOutput has one per remaining speaker
    // and is shorter by the number of LFE channels.
    std::vector<double> input;
    std::vector<double> expectedOutput;
};

// Fold spreads the LFE over its receiving speakers with a gain of one over their number, added to
// what each already carries. An LFE of 5 in 5.1 adds 5 / 5 = 1, so {1, 2, 3, 4, 6} becomes {2, 3,
// 4, 5, 7}. Drop passes the main channels on unchanged.
TEST(MultichannelSpatializer, ConvertsUnitImpulsesWithTheLfeDroppedOrFolded)
{
    const double fifth = 1.0 / 5.0;
    const double seventh = 1.0 / 7.0;
    const double eighth = 1.0 / 8.0;
    std::vector<double> nhkImpulse(24, 0.0);
    nhkImpulse[3] = 1.0;
    std::vector<double> nhkFolded(22, 0.0);
    // These are output indices, counted after inputs 3 and 9 are gone: output 3 is input 4, output
    // 8 is input 10. Eight receiving speakers give the gain of 1/8; the others must stay at zero.
    for (const auto left : {0, 3, 5, 8, 10, 14, 16, 20})
        nhkFolded[static_cast<std::size_t>(left)] = eighth;
    // Each main channel carries its index plus one, which exposes a shift: output 3 must hold 5
    // and output 8 must hold 11.
    std::vector<double> nhkSpeakers(24), nhkSpeakersOut;
    for (std::size_t c = 0; c < 24; ++c)
    {
        nhkSpeakers[c] = (c == 3 || c == 9) ? 0.0 : static_cast<double>(c + 1);
        if (c != 3 && c != 9)
            nhkSpeakersOut.push_back(static_cast<double>(c + 1));
    }

    const std::vector<ConversionCase> cases{
        {"5.1 dropping its LFE",
         formatOf(ChannelLayout::Surround5_1, LfeMode::Drop),
         {1, 2, 3, 1, 5, 6},
         {1, 2, 3, 5, 6}},
        {"5.1 folding a unit LFE impulse",
         formatOf(ChannelLayout::Surround5_1, LfeMode::Fold),
         {0, 0, 0, 1, 0, 0},
         {fifth, fifth, fifth, fifth, fifth}},
        {"5.1 folding an LFE of 5",
         formatOf(ChannelLayout::Surround5_1, LfeMode::Fold),
         {1, 2, 3, 5, 4, 6},
         {2, 3, 4, 5, 7}},
        {"5.1 in film order folding its last channel",
         formatOf(ChannelLayout::Surround5_1, LfeMode::Fold, MultichannelOrder::Film),
         {0, 0, 0, 0, 0, 1},
         {fifth, fifth, fifth, fifth, fifth}},
        {"7.1 folding a unit LFE impulse",
         formatOf(ChannelLayout::Surround7_1, LfeMode::Fold),
         {0, 0, 0, 1, 0, 0, 0, 0},
         {seventh, seventh, seventh, seventh, seventh, seventh, seventh}},
        {"7.1 (SDDS) dropping its last channel",
         formatOf(ChannelLayout::Surround7_1SDDS, LfeMode::Drop),
         {1, 2, 3, 4, 5, 6, 7, 9},
         {1, 2, 3, 4, 5, 6, 7}},
        {"NHK 22.2 LFE-1 to the left-hand speakers", formatOf(ChannelLayout::Nhk22_2, LfeMode::Fold), nhkImpulse,
         nhkFolded},
        {"NHK 22.2 main channels skip both LFE channels", formatOf(ChannelLayout::Nhk22_2, LfeMode::Drop), nhkSpeakers,
         nhkSpeakersOut},
    };
    for (const auto& conversion : cases)
    {
        SCOPED_TRACE(conversion.name);
        const MultichannelSpatializer spatializer(conversion.format);
        auto input = impulses(conversion.input);
        AudioBuffer output;
        // Gives the empty output its channel count and length, from which process then works.
        spatializer.prepareOutput(input, output);
        ASSERT_EQ(output.getChannelCount(), conversion.expectedOutput.size());
        spatializer.process(AudioBufferView(input), output);
        EXPECT_THAT(firstSamples(output), NearlyEquals(conversion.expectedOutput));
    }
}

TEST(MultichannelSpatializer, NhkLfe2FoldsIntoTheRightHandSpeakers)
{
    const MultichannelSpatializer spatializer(formatOf(ChannelLayout::Nhk22_2, LfeMode::Fold));
    std::vector<double> heights(24, 0.0);
    // A height of 8 over eight speakers gives 1 each. The receiving indices are the left-hand ones
    // plus one, so no speaker gets both LFE channels, and outputs such as 2 and 7 get neither.
    heights[9] = 8.0;
    auto input = impulses(heights);
    AudioBuffer output;
    spatializer.prepareOutput(input, output);
    spatializer.process(AudioBufferView(input), output);
    std::vector<double> expected(22, 0.0);
    for (const auto right : {1, 4, 6, 9, 11, 15, 17, 21})
        expected[static_cast<std::size_t>(right)] = 1.0;
    EXPECT_THAT(firstSamples(output), NearlyEquals(expected));
}

TEST(MultichannelSpatializer, EqualChannelCountsCopyTheRangeThroughBothChannelOrders)
{
    const MultichannelSpatializer spatializer(formatOf(ChannelLayout::Stereo, LfeMode::Drop));
    // Filled before its order is swapped: the first stored channel holds 10 to 17, the second 20
    // to 27.
    AudioBuffer input(48000, 2, 8);
    for (std::size_t channel = 0; channel < 2; ++channel)
        for (std::int64_t s = 0; s < 8; ++s)
            input.getWritePointer(channel)[s] = 10.0 * static_cast<double>(channel + 1) + static_cast<double>(s);
    ASSERT_TRUE(input.setChannelOrder({1, 0}));
    // Logical channel 0 is now the one holding 20, 21, ...

    AudioBuffer output(48000, 2, 8);
    ASSERT_TRUE(output.setChannelOrder({1, 0}));
    for (std::size_t channel = 0; channel < 2; ++channel)
        for (std::int64_t s = 0; s < 8; ++s)
            output.getWritePointer(channel)[s] = -1.0;

    // The view starts at sample 2 and spans 3 samples, so logical channel 0 yields 22, 23, 24.
    // They land at the start of the output, not at sample 2, and the other five samples keep their
    // -1.
    spatializer.process(AudioBufferView(input, 2, 3), output);
    const auto* left = output.getReadPointer(0);
    const auto* right = output.getReadPointer(1);
    EXPECT_THAT(std::vector<double>(left, left + 8), testing::ElementsAre(22, 23, 24, -1, -1, -1, -1, -1));
    EXPECT_THAT(std::vector<double>(right, right + 8), testing::ElementsAre(12, 13, 14, -1, -1, -1, -1, -1));
}

TEST(MultichannelSpatializer, AnUnknownOrderFailsOnlyWhenTheLfeMustBeFound)
{
    const MultichannelSpatializer auro(
        formatOf(ChannelLayout::Auro11_1, LfeMode::Drop, static_cast<MultichannelOrder>(3)));
    auto input = impulses(std::vector<double>(12, 1.0));
    AudioBuffer sameShape(48000, 12, 4);
    // Twelve channels in and twelve out take the copying path, so channel 11 arrives even under
    // Drop and the unknown order does no harm.
    auro.process(AudioBufferView(input), sameShape);
    EXPECT_EQ(sameShape.getReadPointer(11)[0], 1.0);

    AudioBuffer speakers;
    // Accepts the order too, but leaves fewer channels than the input has; process must now locate
    // the LFE to skip it, and throws.
    auro.prepareOutput(input, speakers);
    EXPECT_THAT(failureOf([&] { auro.process(AudioBufferView(input), speakers); }),
                HasSubstr("): unsupported multichannel order"));

    // The same holds for a layout without an LFE channel.
    const MultichannelSpatializer stereo(
        formatOf(ChannelLayout::Stereo, LfeMode::Drop, static_cast<MultichannelOrder>(3)));
    // Twelve input channels against one output channel rule out the copying path, which is enough
    // to make the order matter.
    AudioBuffer mono(48000, 1, 4);
    EXPECT_THAT(failureOf([&] { stereo.process(AudioBufferView(input), mono); }),
                HasSubstr("): unsupported multichannel order"));
}
} // namespace
