/*
 * Checks how a speaker setup turns a channel layout into main, LFE and virtual speakers, and then
 * into a triangulated sphere with the tables that panning needs. The tests build a setup from a
 * layout, or from single speakers followed by update(), then read the tables directly or pan
 * through them with a small reference panner. Serialisation tests write a setup to a node, read it
 * back and compare the result exactly, rebuilt tables included. The parameterised grid repeats the
 * panning checks for each layout with more than three main speakers, since smaller setups have no
 * triangles.
 */
#include "bv/audio/audio_formats/AudioFormats.h"
#include "bv/audio/model/SpeakerSetupConfiguration.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializationContext.h"
#include "bv/core/io/SerializedNode.h"

#include "FailureText.h"
#include "SpeakerLayouts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace speaker_setup_configuration_tests
{

namespace
{
using bv::audio::ChannelLayout;
using bv::audio::SpeakerPosition;
using bv::audio::testing::failureOf;
using bv::core::io::SerializationContext;
using bv::core::io::SerializedNode;
using SpeakerSetup = bv::audio::model::SpeakerSetupConfiguration<double>;
using Speaker = bv::audio::model::SpeakerConfiguration<double>;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr double pi = 3.141592653589793;

// Multiplies before dividing. Tests compare the result with the setup's stored angles by exact
// equality, so another order of operations could differ in the last bit and fail them.
double radians(double degrees)
{
    return degrees * pi / 180.0;
}

using Direction = std::array<double, 3>;

// Azimuth 0 points along +y and grows towards +x, the right-hand side; elevation lifts towards +z.
// For example, azimuth 30 and elevation 0 give about (0.5, 0.866, 0), and azimuth -30 gives the
// same with x = -0.5.
Direction directionOf(double azimuthDegrees, double elevationDegrees)
{
    const double az = radians(azimuthDegrees);
    const double el = radians(elevationDegrees);
    return {std::sin(az) * std::cos(el), std::cos(az) * std::cos(el), std::sin(el)};
}

// Takes the Cartesian coordinates the speaker stores instead of computing them again from its
// angles, so a comparison of directions also tests those stored values.
Direction directionOf(const Speaker& speaker)
{
    return {speaker.x, speaker.y, speaker.z};
}

// The panning gains of one direction over the setup's main speakers, from the triangle that holds
// the direction best (the largest smallest vertex weight; on a shared edge both give the same
// gains): its weights clipped at 0 and normalised (zero stays zero), and the share of a virtual
// vertex spread over the main speakers by its row of weights, adding powers. All zero when no
// triangle holds the direction.
std::vector<double> panningGains(const SpeakerSetup& setup, const Direction& direction,
                                 std::size_t* chosenTriangle = nullptr)
{
    const auto mainCount = setup.getMainSpeakers().size();
    const auto& bases = setup.getInverseBases();
    const auto& triangles = setup.getTriangles();
    // Each triangle owns nine consecutive entries, one row of three per vertex. If the direction
    // is the sum of g[j] times vertex j, row j of the inverse basis recovers g[j]. A negative
    // weight means the direction lies outside the triangle, across the edge facing that vertex.
    const auto weightsIn = [&](std::size_t t)
    {
        std::array<double, 3> g{};
        for (std::size_t j = 0; j < 3; ++j)
        {
            const auto* row = &bases[9 * t + 3 * j];
            g[j] = row[0] * direction[0] + row[1] * direction[1] + row[2] * direction[2];
        }
        return g;
    };

    // The triangle count is one past the last index and stands for "none found"; callers that ask
    // for the chosen triangle get the same value.
    std::size_t best = setup.getTriangleCount();
    double bestSmallest = -1.0e300;
    for (std::size_t t = 0; t < setup.getTriangleCount(); ++t)
    {
        // A singular triangle has an all-zero basis and holds no direction.
        if (std::all_of(bases.begin() + 9 * t, bases.begin() + 9 * t + 9, [](double entry) { return entry == 0.0; }))
            continue;
        const auto g = weightsIn(t);
        const double smallest = *std::min_element(g.begin(), g.end());
        // The strict comparison keeps the first of several equal triangles, so the choice on a
        // shared edge depends on triangle order, apart from rounding.
        if (smallest > bestSmallest)
        {
            bestSmallest = smallest;
            best = t;
        }
    }
    std::vector<double> gains(mainCount, 0.0);
    if (chosenTriangle != nullptr)
        *chosenTriangle = best;
    if (best == setup.getTriangleCount())
        return gains;

    auto g = weightsIn(best);
    double length = 0.0;
    for (auto& value : g)
    {
        // Rounding can leave a tiny negative weight on an edge, and a direction that only a
        // skipped singular triangle would cover has a clearly negative one. Clipping keeps the
        // gains from going below zero.
        value = std::max(value, 0.0);
        length += value * value;
    }
    length = std::sqrt(length);
    for (auto& value : g)
        value = length > 0.0 ? value / length : 0.0;

    // Shares are summed as squares because a speaker can be fed twice, once as a vertex of the
    // triangle and once through a virtual vertex. The square root is taken only after all shares
    // are in.
    std::vector<double> power(mainCount, 0.0);
    for (std::size_t j = 0; j < 3; ++j)
    {
        const auto vertex = triangles[3 * best + j];
        // Vertex numbers below mainCount are main speakers; virtual ones follow, so vertex -
        // mainCount is the row in the weight table.
        if (vertex < mainCount)
        {
            power[vertex] += g[j] * g[j];
            continue;
        }
        for (std::size_t k = 0; k < mainCount; ++k)
        {
            // With a source exactly on a pole, g[j] is 1 for it, and a row of four weights of 0.5
            // adds 0.25 to each power, which gives four gains of 0.5. Because a row has unit
            // power, spreading keeps the total power at 1.
            const double share = g[j] * setup.getVirtualWeights()[(vertex - mainCount) * mainCount + k];
            power[k] += share * share;
        }
    }
    for (std::size_t k = 0; k < mainCount; ++k)
        gains[k] = std::sqrt(power[k]);
    return gains;
}

// The squares of the gains add up to the total power, so a norm of 1 means unit power, and a norm
// of 0 means that no speaker plays.
double norm(const std::vector<double>& values)
{
    double sum = 0.0;
    for (const auto value : values)
        sum += value * value;
    return std::sqrt(sum);
}

std::vector<std::string> descriptionsOf(const std::vector<Speaker>& speakers)
{
    std::vector<std::string> descriptions;
    for (const auto& speaker : speakers)
        descriptions.push_back(speaker.channelDescription);
    return descriptions;
}

// Binds to the list inside speakerLayouts(), so no copy is made and the reference stays valid
// while the tests run.
const auto& everyLayout = bv::audio::testing::speakerLayouts();

// Setting a layout also derives the tables, so callers can read triangles at once. Setups built
// with addMainSpeaker() need an explicit update() first.
SpeakerSetup setupOf(ChannelLayout layout)
{
    SpeakerSetup setup;
    setup.setChannelLayout(layout);
    return setup;
}

// Five main speakers and two poles make 7 vertices, hence 7 * 3 = 21 direction entries and 2 * 7 -
// 4 = 10 triangles. The LFE speaker is no vertex and adds to neither number.
TEST(SpeakerSetupConfiguration, FiveOneHasFiveMainSpeakersOneLfeAndBothPoles)
{
    const auto setup = setupOf(ChannelLayout::Surround5_1);
    EXPECT_EQ(setup.getDescription(), "5.1");
    EXPECT_THAT(descriptionsOf(setup.getMainSpeakers()),
                ElementsAre("Left", "Right", "Center", "Left Surround", "Right Surround"));
    const double expectedAzimuths[] = {-30, 30, 0, -110, 110};
    for (std::size_t k = 0; k < 5; ++k)
    {
        // Exact equality is intended: the setup must hold the same doubles that radians()
        // computes.
        EXPECT_EQ(setup.getMainSpeakers()[k].azimuth, radians(expectedAzimuths[k]));
        EXPECT_EQ(setup.getMainSpeakers()[k].elevation, 0.0);
        EXPECT_EQ(setup.getMainSpeakers()[k].radius, 1.0);
    }
    ASSERT_EQ(setup.getLfeSpeakers().size(), 1u);
    EXPECT_EQ(setup.getLfeSpeakers()[0].channelDescription, "LFE");
    EXPECT_EQ(setup.getLfeSpeakers()[0].azimuth, 0.0);
    EXPECT_EQ(setup.getLfeSpeakers()[0].elevation, 0.0);

    // The top pole comes first: (0, 0, 1) at azimuth pi/2, elevation pi/2, then the bottom one.
    ASSERT_EQ(setup.getVirtualSpeakers().size(), 2u);
    // Also exact. A pole computed from its angles would have x and y of about 6e-17, because the
    // cosine of the double nearest pi/2 is not 0, and would fail here.
    EXPECT_EQ(directionOf(setup.getVirtualSpeakers()[0]), (Direction{0, 0, 1}));
    EXPECT_EQ(setup.getVirtualSpeakers()[0].azimuth, pi / 2.0);
    EXPECT_EQ(setup.getVirtualSpeakers()[0].elevation, pi / 2.0);
    EXPECT_EQ(setup.getVirtualSpeakers()[0].radius, 1.0);
    EXPECT_EQ(directionOf(setup.getVirtualSpeakers()[1]), (Direction{0, 0, -1}));
    EXPECT_EQ(setup.getVirtualSpeakers()[1].elevation, -pi / 2.0);
    EXPECT_EQ(setup.getDirections().size(), 21u);
    EXPECT_EQ(setup.getTriangleCount(), 10u);
}

// With three or fewer main speakers no sphere is triangulated, and no poles are added either. The
// main count equals the channel count here because none of these three layouts has an LFE channel.
TEST(SpeakerSetupConfiguration, SmallSetupsHaveNoPanningTables)
{
    for (const auto layout : {ChannelLayout::Mono, ChannelLayout::Stereo, ChannelLayout::LCR})
    {
        SCOPED_TRACE(bv::audio::getLayoutName(layout));
        const auto setup = setupOf(layout);
        EXPECT_EQ(setup.getMainSpeakers().size(), bv::audio::getChannelCount(layout));
        EXPECT_TRUE(setup.getLfeSpeakers().empty());
        EXPECT_TRUE(setup.getVirtualSpeakers().empty());
        EXPECT_TRUE(setup.getTriangles().empty());
        EXPECT_TRUE(setup.getInverseBases().empty());
        EXPECT_TRUE(setup.getVirtualWeights().empty());
        EXPECT_TRUE(setup.getDirections().empty());
    }
}

// The layout has speakers enough around the sphere to enclose the listener without poles. Its 22
// vertices give 2 * 22 - 4 = 40 triangles, and with no virtual speakers there is no weight row.
TEST(SpeakerSetupConfiguration, NhkHasTwentyTwoMainSpeakersTwoLfeAndNoPoles)
{
    const auto setup = setupOf(ChannelLayout::Nhk22_2);
    EXPECT_EQ(setup.getMainSpeakers().size(), 22u);
    EXPECT_THAT(descriptionsOf(setup.getLfeSpeakers()), ElementsAre("LFE-1", "LFE-2"));
    EXPECT_EQ(setup.getMainSpeakers()[3].channelDescription, "Back Left");
    EXPECT_TRUE(setup.getVirtualSpeakers().empty());
    EXPECT_TRUE(setup.getVirtualWeights().empty());
    EXPECT_EQ(setup.getTriangleCount(), 40u);
}

TEST(SpeakerSetupConfiguration, PolesCloseTheSphereWhereNoSpeakerIs)
{
    struct PoleCase
    {
        ChannelLayout layout;
        std::vector<double> poleZ;
    };
    // Where both poles are needed, the top one comes first. The comparison covers order as well as
    // number, because the weight rows and the vertex numbers of virtual speakers follow this
    // order.
    const std::vector<PoleCase> cases{
        {ChannelLayout::Surround4_0, {1, -1}},
        {ChannelLayout::Surround7_1, {1, -1}},
        {ChannelLayout::Surround7_1_4, {-1}},
        {ChannelLayout::Auro11_1, {-1}},
        {ChannelLayout::AmbisonicsAFormat, {-1}},
        {ChannelLayout::Imax12_0, {-1}},
        {ChannelLayout::Nhk22_2, {}},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(bv::audio::getLayoutName(expected.layout));
        const auto setup = setupOf(expected.layout);
        std::vector<double> poleZ;
        for (const auto& pole : setup.getVirtualSpeakers())
            poleZ.push_back(pole.z);
        EXPECT_EQ(poleZ, expected.poleZ);
    }
}

// On a closed surface of triangles V - E + F = 2, and each edge is shared by two triangles, so 3F
// = 2E and F = 2V - 4. A quad with two poles has 6 vertices and so 8 triangles.
TEST(SpeakerSetupConfiguration, ClosedHullsHaveTwoTrianglesPerVertexLessFour)
{
    for (const auto layout : everyLayout)
    {
        const auto setup = setupOf(layout);
        const auto mainCount = setup.getMainSpeakers().size();
        // Setups this small have no tables, so the formula does not apply to them.
        if (mainCount <= 3)
            continue;
        SCOPED_TRACE(bv::audio::getLayoutName(layout));
        const auto vertices = mainCount + setup.getVirtualSpeakers().size();
        EXPECT_EQ(setup.getTriangleCount(), 2 * vertices - 4);
        EXPECT_EQ(setup.getInverseBases().size(), 9 * setup.getTriangleCount());
        EXPECT_EQ(setup.getDirections().size(), 3 * vertices);

        // The listener is inside: seen from the centre every triangle winds the same way.
        const auto& directions = setup.getDirections();
        for (std::size_t t = 0; t < setup.getTriangleCount(); ++t)
        {
            const auto* a = &directions[3 * setup.getTriangles()[3 * t]];
            const auto* b = &directions[3 * setup.getTriangles()[3 * t + 1]];
            const auto* c = &directions[3 * setup.getTriangles()[3 * t + 2]];
            // The triple product a · (b × c) is positive when a, b, c run counterclockwise seen
            // from outside. Its distance from 0 also shows that the plane of the triangle misses
            // the centre, without which its basis could not be inverted.
            const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                               a[2] * (b[0] * c[1] - b[1] * c[0]);
            EXPECT_GT(det, 1e-9) << "triangle " << t;
        }

        // Every edge belongs to exactly two triangles, which run it in opposite directions.
        std::map<std::pair<std::uint64_t, std::uint64_t>, int> edges;
        const auto& triangles = setup.getTriangles();
        // Edges are stored with their direction: triangle (0, 1, 2) adds 0-1, 1-2 and 2-0. On a
        // closed, consistently wound surface each such pair occurs once and its reverse occurs
        // once in the neighbouring triangle. A hole leaves an edge without its reverse, and a
        // flipped triangle repeats a pair.
        for (std::size_t t = 0; t < setup.getTriangleCount(); ++t)
            for (std::size_t j = 0; j < 3; ++j)
                ++edges[{triangles[3 * t + j], triangles[3 * t + (j + 1) % 3]}];
        for (const auto& [edge, count] : edges)
        {
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
        }
    }
}

// Row i times vertex j must be 1 for i = j and 0 otherwise. This is what lets panningGains give a
// source on a vertex the weights (0, 1, 0) or similar, with nothing on the other two. Layouts
// without triangles pass through the loops unchecked.
TEST(SpeakerSetupConfiguration, InverseBasesTurnEachVertexIntoItsUnitVector)
{
    for (const auto layout : everyLayout)
    {
        const auto setup = setupOf(layout);
        SCOPED_TRACE(bv::audio::getLayoutName(layout));
        const auto& bases = setup.getInverseBases();
        const auto& triangles = setup.getTriangles();
        const auto& directions = setup.getDirections();
        for (std::size_t t = 0; t < setup.getTriangleCount(); ++t)
        {
            for (std::size_t vertex = 0; vertex < 3; ++vertex)
            {
                const auto* p = &directions[3 * triangles[3 * t + vertex]];
                for (std::size_t row = 0; row < 3; ++row)
                {
                    const auto* r = &bases[9 * t + 3 * row];
                    EXPECT_NEAR(r[0] * p[0] + r[1] * p[1] + r[2] * p[2], row == vertex ? 1.0 : 0.0, 1e-9)
                        << "triangle " << t;
                }
            }
        }
    }
}

TEST(SpeakerSetupConfiguration, PoleWeightsGoToTheNeighbouringSpeakersWithUnitPower)
{
    const auto quad = setupOf(ChannelLayout::Surround4_0);
    ASSERT_EQ(quad.getVirtualSpeakers().size(), 2u);
    EXPECT_EQ(quad.getTriangleCount(), 8u);
    // Two poles with one weight for each of the four main speakers, stored pole by pole, which is
    // why the loop below reads pole * 4 + k.
    ASSERT_EQ(quad.getVirtualWeights().size(), 8u);
    for (std::size_t pole = 0; pole < 2; ++pole)
    {
        double power = 0.0;
        for (std::size_t k = 0; k < 4; ++k)
        {
            const double weight = quad.getVirtualWeights()[pole * 4 + k];
            EXPECT_GT(weight, 0.0);
            power += weight * weight;
        }
        EXPECT_NEAR(power, 1.0, 1e-12);
    }

    // 7.1.4: the bottom pole's share goes to the seven ear-level speakers, none to the heights.
    const auto height = setupOf(ChannelLayout::Surround7_1_4);
    ASSERT_EQ(height.getMainSpeakers().size(), 11u);
    ASSERT_EQ(height.getVirtualWeights().size(), 11u);
    double power = 0.0;
    for (std::size_t k = 0; k < 11; ++k)
    {
        const double weight = height.getVirtualWeights()[k];
        // The first seven main speakers are the ear-level ring and the last four are the heights.
        // Zero is compared exactly, since a speaker that is no neighbour of the pole must get no
        // share at all.
        if (k < 7)
            EXPECT_GT(weight, 0.0) << k;
        else
            EXPECT_EQ(weight, 0.0) << k;
        power += weight * weight;
    }
    EXPECT_NEAR(power, 1.0, 1e-12);
}

TEST(SpeakerSetupConfiguration, ARepeatedDirectionIsNoVertex)
{
    SpeakerSetup setup;
    // The last azimuth repeats the second, so speaker 5 lies on speaker 1. It stays in the list of
    // main speakers but must not become a second vertex at the same point, which would give
    // triangles without area.
    for (const double azimuth : {-30.0, 30.0, 0.0, -110.0, 110.0, 30.0})
        setup.addMainSpeaker({1.0, radians(azimuth), 0.0}, "Speaker");
    // Adding speakers leaves the tables alone; only the update() below builds them.
    EXPECT_TRUE(setup.getTriangles().empty());
    setup.update();
    // Six points without the repeated one: the five speakers and both poles.
    EXPECT_EQ(setup.getTriangleCount(), 10u);
    for (const auto vertex : setup.getTriangles())
        EXPECT_NE(vertex, 5u);
    // The first speaker in that direction takes the whole signal. The gains still have six
    // entries, with 0 for the repeated speaker.
    EXPECT_THAT(panningGains(setup, directionOf(30, 0)),
                testing::Pointwise(testing::DoubleNear(1e-12), std::vector<double>{0, 1, 0, 0, 0, 0}));
}

// The call fails, yet the setup does not keep its old 5.1 state: the description is the new one
// and the speakers and triangles are gone. Starting from a filled setup is what makes this
// visible.
TEST(SpeakerSetupConfiguration, AmbisonicLayoutsHaveNoSpeakers)
{
    SpeakerSetup setup = setupOf(ChannelLayout::Surround5_1);
    EXPECT_THAT(failureOf([&] { setup.setChannelLayout(ChannelLayout::Ambisonics3); }),
                HasSubstr("): Unsupported audio format"));
    EXPECT_EQ(setup.getDescription(), "Ambisonics (3rd order)");
    EXPECT_TRUE(setup.getMainSpeakers().empty());
    EXPECT_TRUE(setup.getLfeSpeakers().empty());
    EXPECT_TRUE(setup.getVirtualSpeakers().empty());
    EXPECT_TRUE(setup.getTriangles().empty());
    // A value outside the catalogue fails with a different message from a known but unsupported
    // layout. Each expected text starts at the closing bracket, which leaves the text in front of
    // it open.
    EXPECT_THAT(failureOf([&] { setup.setChannelLayout(static_cast<ChannelLayout>(215)); }),
                HasSubstr("): missing ChannelLayout enum case"));
}

// Compares doubles exactly, because copying and serialising must not change a bit; a NaN in any of
// the numbers would therefore fail. The size check returns from this helper alone, before anything
// is indexed, and the calling test goes on.
void expectSameSpeakers(const std::vector<Speaker>& actual, const std::vector<Speaker>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(expected[k].channelDescription);
        EXPECT_EQ(actual[k].channelDescription, expected[k].channelDescription);
        EXPECT_EQ(actual[k].azimuth, expected[k].azimuth);
        EXPECT_EQ(actual[k].elevation, expected[k].elevation);
        EXPECT_EQ(actual[k].radius, expected[k].radius);
        EXPECT_EQ(directionOf(actual[k]), directionOf(expected[k]));
        EXPECT_EQ(actual[k].lfeAttenuation, expected[k].lfeAttenuation);
        EXPECT_EQ(actual[k].lfeCutFrequency, expected[k].lfeCutFrequency);
    }
}

// Includes the derived tables. For a setup that was read from a node, equality shows that they
// were rebuilt with the same values and in the same order, since triangle order affects which
// triangle a panner picks.
void expectSameSetups(const SpeakerSetup& actual, const SpeakerSetup& expected)
{
    EXPECT_EQ(actual.getDescription(), expected.getDescription());
    expectSameSpeakers(actual.getMainSpeakers(), expected.getMainSpeakers());
    expectSameSpeakers(actual.getLfeSpeakers(), expected.getLfeSpeakers());
    expectSameSpeakers(actual.getVirtualSpeakers(), expected.getVirtualSpeakers());
    EXPECT_EQ(actual.getTriangles(), expected.getTriangles());
    EXPECT_EQ(actual.getInverseBases(), expected.getInverseBases());
    EXPECT_EQ(actual.getVirtualWeights(), expected.getVirtualWeights());
    EXPECT_EQ(actual.getDirections(), expected.getDirections());
}

// The node through its flat byte form, as it reaches a file and comes back.
SerializedNode throughBytes(const SerializedNode& node)
{
    return SerializedNode::fromByteVector(node.toByteVector());
}

// Joins name and index, as in "main_speakers.value@4", so that repeated names can be told apart in
// one flat list.
std::vector<std::string> entryNames(const SerializedNode& node)
{
    std::vector<std::string> names;
    for (const auto& entry : node.getEntries())
        names.push_back(entry.getName() + "@" + std::to_string(entry.getIndex()));
    return names;
}

TEST(SpeakerSetupSerialisation, RoundTripsTheCurrentVersion)
{
    for (const auto layout :
         {ChannelLayout::Surround5_1, ChannelLayout::Surround7_1_4, ChannelLayout::Nhk22_2, ChannelLayout::Stereo})
    {
        SCOPED_TRACE(bv::audio::getLayoutName(layout));
        auto original = setupOf(layout);
        // Changes a field through the mutable speaker list, so the round trip has to carry this
        // value for a main speaker and not just for an LFE speaker.
        original.getMainSpeakers()[0].lfeCutFrequency = 80.0;
        original.update();
        SerializedNode node;
        original.serialize(SerializationContext{}, node);
        EXPECT_EQ(node.getVersion(), 2u);

        // Not const, because reading reports its errors on the node itself, as the check after
        // deserialize() relies on.
        auto read = throughBytes(node);
        SpeakerSetup copy;
        copy.deserialize(SerializationContext{}, read);
        EXPECT_FALSE(read.hasError());
        expectSameSetups(copy, original);
    }
}

// The exact list pins names, indices and order. Poles and tables are absent: they follow from the
// main speakers and are derived again on reading, so a change to how they are computed needs no
// change to the stored form.
TEST(SpeakerSetupSerialisation, StoresOnlyTheDescriptionAndTheRealSpeakers)
{
    SerializedNode node;
    setupOf(ChannelLayout::Surround5_1).serialize(SerializationContext{}, node);
    EXPECT_THAT(entryNames(node),
                ElementsAre("000_version@0", "description@0", "main_speakers.size@0", "main_speakers.value@0",
                            "main_speakers.value@1", "main_speakers.value@2", "main_speakers.value@3",
                            "main_speakers.value@4", "lfe_speakers.size@0", "lfe_speakers.value@0"));
}

// A node in the earlier layout, holding the given speakers; each may leave out its child.
SerializedNode versionOneNode(const std::string& description, const std::vector<Speaker>& mainSpeakers,
                              std::uint64_t mainCount, const std::vector<std::size_t>& missingMainChildren,
                              const std::vector<Speaker>& lfeSpeakers)
{
    // No version is set here, and such a node reports version 1 once it is read back. The main
    // count is a separate argument so that a test can store one that disagrees with the speakers.
    SerializedNode node;
    node.writeString("setupDescription", 0, description);
    bv::core::io::writeValue(node, mainCount, "_mainSpeakers.count");
    for (std::size_t i = 0; i < mainSpeakers.size(); ++i)
    {
        // The other children keep their own index, so leaving one out makes a gap instead of
        // moving the later ones down.
        if (std::find(missingMainChildren.begin(), missingMainChildren.end(), i) != missingMainChildren.end())
            continue;
        auto child = std::make_unique<SerializedNode>();
        mainSpeakers[i].serialize(SerializationContext{}, *child);
        node.writeChild(std::move(child), "_mainSpeakers", i);
    }
    bv::core::io::writeValue(node, static_cast<std::uint64_t>(lfeSpeakers.size()), "_lfeSpeakers.count");
    for (std::size_t i = 0; i < lfeSpeakers.size(); ++i)
    {
        auto child = std::make_unique<SerializedNode>();
        lfeSpeakers[i].serialize(SerializationContext{}, *child);
        node.writeChild(std::move(child), "_lfeSpeakers", i);
    }
    return node;
}

// The earlier form holds no tables either, so comparing whole setups shows that reading it derives
// them too.
TEST(SpeakerSetupSerialisation, ReadsTheEarlierVersion)
{
    const auto expected = setupOf(ChannelLayout::Surround5_1);
    auto node = throughBytes(versionOneNode("5.1", expected.getMainSpeakers(), 5, {}, expected.getLfeSpeakers()));
    ASSERT_EQ(node.getVersion(), 1u);

    SpeakerSetup read;
    read.deserialize(SerializationContext{}, node);
    EXPECT_FALSE(node.hasError());
    expectSameSetups(read, expected);
}

TEST(SpeakerSetupSerialisation, TheEarlierVersionStopsAtTheFirstMissingSpeaker)
{
    const auto layout = setupOf(ChannelLayout::Surround5_1);
    const std::vector<Speaker> three(layout.getMainSpeakers().begin(), layout.getMainSpeakers().begin() + 3);
    // The count says 3, but the child at index 1 is absent. Speaker 2 is present in the node and
    // still must not be read, because reading ends at the gap.
    auto node = throughBytes(versionOneNode("Broken", three, 3, {1}, layout.getLfeSpeakers()));

    SpeakerSetup read;
    read.deserialize(SerializationContext{}, node);
    EXPECT_TRUE(node.hasError());
    EXPECT_EQ(read.getDescription(), "Broken");
    // Only the speaker before the gap is kept, and the LFE speakers are not read after the failure.
    expectSameSpeakers(read.getMainSpeakers(), {three[0]});
    EXPECT_TRUE(read.getLfeSpeakers().empty());
}

// The stored count is 2^60 while only five children exist. Reading must find the end by the first
// missing child, index 5, and must not reserve memory by the count, which no machine could supply.
// The five speakers are kept and their triangles built, although the node reports an error.
TEST(SpeakerSetupSerialisation, TheEarlierVersionBelievesACountOnlyAsFarAsItsSpeakers)
{
    const auto layout = setupOf(ChannelLayout::Surround5_1);
    auto node = throughBytes(
        versionOneNode("Crafted", layout.getMainSpeakers(), std::uint64_t{1} << 60, {}, layout.getLfeSpeakers()));
    SpeakerSetup read;
    read.deserialize(SerializationContext{}, node);
    EXPECT_TRUE(node.hasError());
    expectSameSpeakers(read.getMainSpeakers(), layout.getMainSpeakers());
    EXPECT_EQ(read.getTriangleCount(), layout.getTriangleCount());
}

TEST(SpeakerSetupSerialisation, AnUnknownVersionReadsNothing)
{
    SerializedNode node;
    node.setVersion(3);
    node.writeString("description", 0, "Later");
    // Starts from a filled setup to show what a refused version leaves behind: the old description
    // stays, while the main speakers and triangles are emptied.
    auto setup = setupOf(ChannelLayout::Surround5_1);
    setup.deserialize(SerializationContext{}, node);
    EXPECT_TRUE(node.hasError());
    EXPECT_EQ(setup.getDescription(), "5.1");
    EXPECT_TRUE(setup.getMainSpeakers().empty());
    EXPECT_TRUE(setup.getTriangles().empty());
}

// Covers both copy construction and copy assignment. Neither copy calls update(), so the tables
// must come across with the speakers.
TEST(SpeakerSetupConfiguration, CopiesCarryTheDerivedTables)
{
    const auto original = setupOf(ChannelLayout::Surround7_1_4);
    const SpeakerSetup copy(original);
    expectSameSetups(copy, original);
    SpeakerSetup assigned;
    assigned = original;
    expectSameSetups(assigned, original);
}

// Tries 13 elevations times 24 azimuths, 312 directions in all. It asks for finite gains of at
// least 0 but not for unit power, because a setup with singular triangles can leave directions
// that no usable triangle holds, and these may give silence.
void expectEveryTableFinite(const SpeakerSetup& setup)
{
    for (const auto* table : {&setup.getInverseBases(), &setup.getVirtualWeights()})
        for (const auto value : *table)
            ASSERT_TRUE(std::isfinite(value));
    for (int elevation = -90; elevation <= 90; elevation += 15)
        for (int azimuth = -180; azimuth < 180; azimuth += 15)
            for (const auto gain : panningGains(setup, directionOf(azimuth, elevation)))
                ASSERT_TRUE(std::isfinite(gain) && gain >= 0.0) << azimuth << ", " << elevation;
}

TEST(SpeakerSetupConfiguration, ASpeakerWithoutADirectionIsNoVertex)
{
    SpeakerSetup setup;
    for (const double azimuth : {-30.0, 30.0, 0.0, -110.0, 110.0})
        setup.addMainSpeaker({1.0, radians(azimuth), 0.0}, "Speaker");
    // Takes index 5 with an azimuth that is NaN. One such value in a basis or weight row would
    // spread to the gains, so the speaker has to be left out before the hull is built; the other
    // five and both poles give the 10 triangles.
    setup.addMainSpeaker({1.0, std::nan(""), 0.0}, "Broken");
    setup.update();
    EXPECT_EQ(setup.getTriangleCount(), 10u);
    for (const auto vertex : setup.getTriangles())
        EXPECT_NE(vertex, 5u);
    expectEveryTableFinite(setup);
}

TEST(SpeakerSetupConfiguration, SpeakersOnOneSideGiveFiniteTables)
{
    // Every speaker in front: the hull holds triangles through both poles whose bases are singular.
    SpeakerSetup setup;
    for (const double azimuth : {-20.0, -10.0, 0.0, 10.0, 20.0})
        setup.addMainSpeaker({1.0, radians(azimuth), 0.0}, "Front");
    setup.update();
    const auto& bases = setup.getInverseBases();
    std::size_t singular = 0;
    // Adds 1 for each triangle whose nine entries are exactly 0. A triangle of both poles and one
    // speaker is such a case: (0, 0, 1) and (0, 0, -1) are opposite, so the three directions lie
    // in one plane through the centre and have no inverse.
    for (std::size_t t = 0; t < setup.getTriangleCount(); ++t)
        singular += std::all_of(bases.begin() + 9 * t, bases.begin() + 9 * t + 9, [](double e) { return e == 0.0; });
    EXPECT_GT(singular, 0u);
    expectEveryTableFinite(setup);
    // Between two of the speakers, panning still works.
    EXPECT_NEAR(panningGains(setup, directionOf(0, 0))[2], 1.0, 1e-9);
}

// Panning over the triangulated sphere, for every layout and a grid of directions every 5 degrees.
class PanningGrid : public testing::TestWithParam<ChannelLayout>
{
};

// Covers 37 elevations times 72 azimuths. Azimuth 180 is left out because it is the same direction
// as -180. Unit power also proves that a triangle was found, since the gains would otherwise all
// be 0.
TEST_P(PanningGrid, GainsAreFiniteNonNegativeAndOfUnitPower)
{
    const auto setup = setupOf(GetParam());
    for (int elevation = -90; elevation <= 90; elevation += 5)
    {
        for (int azimuth = -180; azimuth < 180; azimuth += 5)
        {
            const auto gains = panningGains(setup, directionOf(azimuth, elevation));
            for (const auto gain : gains)
            {
                ASSERT_TRUE(std::isfinite(gain)) << azimuth << ", " << elevation;
                ASSERT_GE(gain, 0.0) << azimuth << ", " << elevation;
            }
            ASSERT_NEAR(norm(gains), 1.0, 1e-9) << azimuth << ", " << elevation;
        }
    }
}

// This holds only while each main speaker of a layout has a direction of its own: two speakers at
// one point would get the same gains, and both could not play alone.
TEST_P(PanningGrid, ASourceOnASpeakerPlaysFromThatSpeakerAlone)
{
    const auto setup = setupOf(GetParam());
    const auto& speakers = setup.getMainSpeakers();
    for (std::size_t k = 0; k < speakers.size(); ++k)
    {
        const auto gains = panningGains(setup, directionOf(speakers[k]));
        for (std::size_t other = 0; other < speakers.size(); ++other)
            EXPECT_NEAR(gains[other], other == k ? 1.0 : 0.0, 1e-9)
                << speakers[k].channelDescription << " heard on " << speakers[other].channelDescription;
    }
}

TEST_P(PanningGrid, ASourceMidwayBetweenTwoNeighbouringSpeakersPlaysFromBothEqually)
{
    const auto setup = setupOf(GetParam());
    const auto& speakers = setup.getMainSpeakers();
    const auto& triangles = setup.getTriangles();
    // Two equal gains with a total power of 1 carry 0.5 each, so each gain is the square root of
    // 0.5, about 0.7071.
    const double half = std::sqrt(0.5);
    int edgesChecked = 0;
    for (std::size_t t = 0; t < setup.getTriangleCount(); ++t)
    {
        for (std::size_t j = 0; j < 3; ++j)
        {
            const auto a = triangles[3 * t + j];
            const auto b = triangles[3 * t + (j + 1) % 3];
            // Skips edges that touch a pole, whose share is spread over other speakers. The two
            // triangles at an edge run it in opposite directions, so keeping only a < b checks
            // each edge once.
            if (a >= speakers.size() || b >= speakers.size() || a > b)
                continue;
            const auto pa = directionOf(speakers[a]);
            const auto pb = directionOf(speakers[b]);
            // The sum of two unit vectors bisects the angle between them. For speakers 30 degrees
            // apart its length is 2 * cos(15°), about 1.932, so both weights are 1 / 1.932, about
            // 0.518, and normalising raises them to 0.7071. The third vertex gets 0.
            Direction midway{pa[0] + pb[0], pa[1] + pb[1], pa[2] + pb[2]};
            const double length = std::sqrt(midway[0] * midway[0] + midway[1] * midway[1] + midway[2] * midway[2]);
            for (auto& component : midway)
                component /= length;

            const auto gains = panningGains(setup, midway);
            for (std::size_t k = 0; k < speakers.size(); ++k)
                EXPECT_NEAR(gains[k], k == a || k == b ? half : 0.0, 1e-9)
                    << "between " << speakers[a].channelDescription << " and " << speakers[b].channelDescription
                    << ", heard on " << speakers[k].channelDescription;
            ++edgesChecked;
        }
    }
    // Guards against passing without a single comparison, as would happen if there were no
    // triangles or if each edge touched a pole.
    EXPECT_GT(edgesChecked, 0);
}

// Azimuth -15 lies halfway between Left at -30, index 0, and Center at 0, index 2, which fixes the
// panning result by known numbers instead of by the setup's own edges.
TEST(SpeakerSetupConfiguration, MidwayBetweenLeftAndCentreOfFiveZero)
{
    const auto gains = panningGains(setupOf(ChannelLayout::Surround5_0), directionOf(-15, 0));
    const double half = std::sqrt(0.5);
    EXPECT_THAT(gains, testing::Pointwise(testing::DoubleNear(1e-12), std::vector<double>{half, 0, half, 0, 0}));
}

// The main speaker at the mirrored direction of each main speaker, when every speaker has one.
std::optional<std::vector<std::size_t>> mirrorSpeakers(const SpeakerSetup& setup)
{
    const auto& speakers = setup.getMainSpeakers();
    std::vector<std::size_t> mirrors;
    for (const auto& speaker : speakers)
    {
        const auto found = std::find_if(speakers.begin(), speakers.end(),
                                        [&](const Speaker& other)
                                        {
                                            // Mirroring left to right negates x and keeps y and z.
                                            // The tolerance absorbs rounding in the stored
                                            // coordinates. A speaker in the middle plane finds
                                            // itself, so 5.1 gives the list 1, 0, 2, 4, 3.
                                            return std::abs(other.x + speaker.x) < 1e-12 &&
                                                   std::abs(other.y - speaker.y) < 1e-12 &&
                                                   std::abs(other.z - speaker.z) < 1e-12;
                                        });
        if (found == speakers.end())
            return std::nullopt;
        mirrors.push_back(static_cast<std::size_t>(found - speakers.begin()));
    }
    return mirrors;
}

// Whether a triangle shares an edge with a triangle in its own plane: four speakers on one flat face
// of the hull, which the triangulation splits along one diagonal or the other depending on the order
// the speakers come in, so that panning across that face cannot be mirror symmetric.
bool liesOnAFlatQuad(const SpeakerSetup& setup, std::size_t triangle)
{
    // The triangle number must be below the triangle count, which holds for the one panningGains
    // reports whenever it finds a triangle. Vertices of all triangles are tried, not just of
    // neighbours: on a convex hull, a vertex in the plane of a face belongs to that same flat
    // face.
    const auto& triangles = setup.getTriangles();
    const auto& directions = setup.getDirections();
    const auto point = [&](std::uint64_t vertex) -> Direction {
        return {directions[3 * vertex], directions[3 * vertex + 1], directions[3 * vertex + 2]};
    };
    const auto a = point(triangles[3 * triangle]);
    const auto b = point(triangles[3 * triangle + 1]);
    const auto c = point(triangles[3 * triangle + 2]);
    for (std::size_t other = 0; other < setup.getTriangleCount(); ++other)
    {
        for (std::size_t j = 0; j < 3; ++j)
        {
            const auto d = point(triangles[3 * other + j]);
            const Direction u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const Direction v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const Direction w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            // The triple product of the three edges from a is six times the volume of the solid a,
            // b, c, d. It is 0 when d lies in the plane of the triangle.
            const double volume = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                                  u[2] * (v[0] * w[1] - v[1] * w[0]);
            // The triangle's own corners always give volume 0 and must not count. Exact comparison
            // works because equal vertex numbers read the same stored doubles.
            const bool isVertexOfTriangle = d == a || d == b || d == c;
            if (!isVertexOfTriangle && std::abs(volume) < 1e-9)
                return true;
        }
    }
    return false;
}

TEST_P(PanningGrid, MirroredDirectionsGiveMirroredGainsWhereTheTriangulationIsUnique)
{
    const auto setup = setupOf(GetParam());
    const auto mirrors = mirrorSpeakers(setup);
    if (!mirrors)
        GTEST_SKIP() << "not a left/right symmetric layout";
    for (int elevation = -90; elevation <= 90; elevation += 5)
    {
        for (int azimuth = -180; azimuth < 180; azimuth += 5)
        {
            std::size_t triangle = 0;
            std::size_t mirroredTriangle = 0;
            const auto gains = panningGains(setup, directionOf(azimuth, elevation), &triangle);
            const auto mirrored = panningGains(setup, directionOf(-azimuth, elevation), &mirroredTriangle);
            // Either side of the mirror can meet a flat face, so both chosen triangles are tested
            // before the gains are compared.
            if (liesOnAFlatQuad(setup, triangle) || liesOnAFlatQuad(setup, mirroredTriangle))
                continue;
            // Speaker k for the source must match its mirror speaker for the mirrored source. In
            // 5.0, the gain of Left at azimuth -15 is compared with that of Right at azimuth 15.
            for (std::size_t k = 0; k < gains.size(); ++k)
                ASSERT_NEAR(gains[k], mirrored[(*mirrors)[k]], 1e-9)
                    << azimuth << ", " << elevation << ": " << setup.getMainSpeakers()[k].channelDescription;
        }
    }
}

std::string layoutTestName(const testing::TestParamInfo<ChannelLayout>& info)
{
    std::string name;
    // Test names may hold only letters, digits and underscores, so "5.1" becomes "5_1". Two layout
    // names that differ only in punctuation would collide. The cast matters because isalnum is
    // undefined for negative char values.
    for (const char c : bv::audio::getLayoutName(info.param))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Keeps layouts with more than three main channels, the same limit below which a setup has no
// triangles. Without this filter a stereo layout would get all-zero gains and fail the unit power
// test.
std::vector<ChannelLayout> layoutsWithPanning()
{
    std::vector<ChannelLayout> layouts;
    for (const auto layout : everyLayout)
        if (bv::audio::getMainChannelIndices(layout).size() > 3)
            layouts.push_back(layout);
    return layouts;
}

// Runs the four grid tests once for each layout that passes the filter, with the layout's name in
// the test name so that a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(EveryLayout, PanningGrid, testing::ValuesIn(layoutsWithPanning()), layoutTestName);
} // namespace
} // namespace speaker_setup_configuration_tests
