#include "BlendedResponses.h"
#include "ConvolutionReference.h"
#include "HrtfTestSets.h"

#include "bv/plugin/audio/render/binaural/EmbeddedHrirData.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"
#include "bv/plugin/audio/render/binaural/HrtfUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

namespace hrtf_utility_tests
{

namespace
{
using namespace bv::plugin::audio::render;
using Vector3D = HrtfUtility::Vector3D;
using namespace convolution_test;

constexpr double sqrtHalf = 0.7071067811865476;

// Sample i of record r's left (ear 0) or right (ear 1) response, read straight from the embedded blob.
double embeddedSample(std::int64_t record, int ear, std::int64_t i)
{
    std::int64_t stride, length;
    std::memcpy(&stride, embedded::hrirSet + 8, 8);
    std::memcpy(&length, embedded::hrirSet + 16, 8);
    float sample;
    std::memcpy(&sample, embedded::hrirSet + 24 + record * stride + 24 + (ear * length + i) * 4, 4);
    return sample;
}

Vector3D directionOf(const HrtfTables& tables, std::int64_t record)
{
    return tables.directions[static_cast<std::size_t>(record)];
}

TEST(HrtfUtility, ResponseLengthsFollowTheHostRate)
{
    HrtfUtility utility(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    Samples left, right;
    utility.getImpulseResponses(Vector3D(0.0, 1.0, 0.0), left, right);
    EXPECT_TRUE(left.empty()) << "nothing before the first prepare";

    // 96 kHz is the set's own rate; the last step goes back to it from a resampled rate.
    for (const auto& [rate, length] :
         {std::pair<std::int64_t, std::size_t>{96000, 512}, {48000, 256}, {44100, 236}, {192000, 1024}, {96000, 512}})
    {
        utility.prepare(rate);
        EXPECT_EQ(utility.getImpulseResponseLength(rate), static_cast<std::int64_t>(length));
        utility.getImpulseResponses(Vector3D(0.3, 0.8, 0.1), left, right);
        EXPECT_EQ(left.size(), length) << rate;
        EXPECT_EQ(right.size(), length) << rate;
        EXPECT_GT(largest(left), 0.0) << rate;
    }
}

TEST(HrtfUtility, AMeasuredDirectionReturnsItsRecordAtHalfLevel)
{
    const HrtfTables& tables = HrtfTables::embedded();
    HrtfUtility utility(embeddedHrtfDatabaseId, &tables);
    utility.prepare(96000);
    const auto records = static_cast<std::int64_t>(tables.getRecordCount());
    Samples left, right;
    for (const std::int64_t record : {std::int64_t{0}, std::int64_t{1}, records / 3, records / 2, records - 2})
    {
        utility.getImpulseResponses(directionOf(tables, record), left, right);
        Samples expectedLeft(512), expectedRight(512);
        for (std::int64_t i = 0; i < 512; ++i)
        {
            expectedLeft[static_cast<std::size_t>(i)] = 0.5 * embeddedSample(record, 0, i);
            expectedRight[static_cast<std::size_t>(i)] = 0.5 * embeddedSample(record, 1, i);
        }
        expectSamplesNear(left, expectedLeft, "record " + std::to_string(record) + " left");
        expectSamplesNear(right, expectedRight, "record " + std::to_string(record) + " right");
        const auto weights = utility.findBlend(directionOf(tables, record)).weights;
        EXPECT_NEAR(std::max({weights[0], weights[1], weights[2]}), 1.0, 1e-12);
    }

    // The zenith is the last record.
    utility.getImpulseResponses(Vector3D(0.0, 0.0, 1.0), left, right);
    Samples zenith(512);
    for (std::int64_t i = 0; i < 512; ++i)
        zenith[static_cast<std::size_t>(i)] = 0.5 * embeddedSample(records - 1, 0, i);
    expectSamplesNear(left, zenith, "zenith");
}

// Both ends weigh the square root of a half; the sum of the two is brought back by the ear's gain
// to the mean power of the two ends, which neighbouring (largely coherent) responses would exceed.
TEST(HrtfUtility, AnEdgeMidpointWeightsBothEndsWithTheSquareRootOfAHalf)
{
    const HrtfTables& tables = HrtfTables::embedded();
    HrtfUtility utility(embeddedHrtfDatabaseId, &tables);
    utility.prepare(96000);
    Samples left, right;
    for (const std::size_t triangle :
         {std::size_t{0}, std::size_t{100}, tables.triangles.size() / 2, tables.triangles.size() - 1})
    {
        const std::int64_t a = tables.triangles[triangle][0], b = tables.triangles[triangle][1];
        const Vector3D& da = tables.directions[static_cast<std::size_t>(a)];
        const Vector3D& db = tables.directions[static_cast<std::size_t>(b)];
        const Vector3D midpoint((da.x + db.x) / 2, (da.y + db.y) / 2, (da.z + db.z) / 2);
        const auto blend = utility.findMeasuredBlend(midpoint);
        std::array<double, 3> sorted = blend.weights;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_NEAR(sorted[0], 0.0, 1e-12);
        EXPECT_NEAR(sorted[1], sqrtHalf, 1e-12);
        EXPECT_NEAR(sorted[2], sqrtHalf, 1e-12);
        EXPECT_GT(blend.earGains[1], 0.5);
        EXPECT_LT(blend.earGains[1], 1.0) << "the two ends add partly in phase";
        utility.getImpulseResponses(midpoint, left, right);
        Samples expected(512);
        for (std::int64_t i = 0; i < 512; ++i)
            expected[static_cast<std::size_t>(i)] =
                blend.earGains[1] * sqrtHalf * 0.5 * (embeddedSample(a, 1, i) + embeddedSample(b, 1, i));
        expectSamplesNear(right, expected, "edge of triangle " + std::to_string(triangle));
    }
}

// The measured lookup adds the gains of the responses as measured to the blend the renderers take,
// which it leaves as it is.
TEST(HrtfUtility, TheMeasuredLookupFindsTheRenderersBlend)
{
    HrtfUtility utility(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    utility.prepare(48000);
    const std::array<Vector3D, 5> directions{Vector3D(0.3, 0.8, 0.1), Vector3D(-1.0, 0.2, -0.4),
                                             Vector3D(0.0, 0.0, 1.0), Vector3D(0.5, -0.5, 0.7),
                                             Vector3D(0.0, 0.0, 0.0)};
    for (const auto& direction : directions)
    {
        const auto blend = utility.findBlend(direction);
        const auto measured = utility.findMeasuredBlend(direction);
        EXPECT_EQ(measured.members, blend.members);
        EXPECT_EQ(measured.weights, blend.weights);
        EXPECT_EQ(measured.alignedGains, blend.alignedGains);
        EXPECT_EQ(measured.delays, blend.delays);
        for (const double gain : measured.earGains)
            if (blend.isSilent())
                EXPECT_EQ(gain, 0.0);
            else
                EXPECT_TRUE(gain > 0.5 && gain <= 1.0) << gain;
    }
}

TEST(HrtfUtility, TheZeroVectorGivesSilence)
{
    HrtfUtility utility(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    utility.prepare(48000);
    Samples left, right;
    utility.getImpulseResponses(Vector3D(0.0, 0.0, 0.0), left, right);
    ASSERT_EQ(left.size(), 256u);
    EXPECT_EQ(largest(left), 0.0);
    EXPECT_EQ(largest(right), 0.0);
}

TEST(HrtfUtility, ALeftSourceIsLouderInTheLeftEar)
{
    HrtfUtility utility(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    utility.prepare(48000);
    Samples left, right;
    utility.getImpulseResponses(Vector3D(-1.0, 0.0, 0.0), left, right);
    const auto energy = [](const Samples& s) { return std::inner_product(s.begin(), s.end(), s.begin(), 0.0); };
    EXPECT_GT(energy(left), 4.0 * energy(right));
}

class OctahedronUtility : public testing::Test
{
protected:
    OctahedronUtility()
    {
        EXPECT_EQ(loadHrtfTables(tables, octahedron.set.data, octahedron.triangulation.data.data(),
                                 octahedron.triangulation.data.size()),
                  HrtfLoadStatus::ok);
    }

    // A catalogue entry with the octahedron's rate and length does not exist; set 4 (96 kHz, 512
    // samples) describes it by rate, and its 64-sample responses are resampled as they are.
    hrtf_test::Octahedron octahedron;
    HrtfTables tables;
};

TEST_F(OctahedronUtility, ResamplingKeepsTheGainAtZeroHertz)
{
    HrtfUtility utility(embeddedHrtfDatabaseId, &tables);
    for (const std::int64_t rate : {48000, 44100, 192000})
    {
        utility.prepare(rate);
        Samples left, right;
        for (const std::int64_t record : {0, 1, 2, 4, 5})
        {
            const auto& d = octahedron.directions[static_cast<std::size_t>(record)];
            utility.getImpulseResponses(Vector3D(d[0], d[1], d[2]), left, right);
            double sum = 0.0;
            for (const double value : left)
                sum += value;
            EXPECT_NEAR(sum, tables.responseSums[static_cast<std::size_t>(record)][0], 1e-12)
                << "record " << record << " at " << rate;
        }
    }
}

TEST_F(OctahedronUtility, AResponseWithoutDcIsScaledByTheRatesInstead)
{
    HrtfUtility utility(embeddedHrtfDatabaseId, &tables);
    utility.prepare(192000);
    Samples left, right;
    const auto& back = octahedron.directions[3];
    utility.getImpulseResponses(Vector3D(back[0], back[1], back[2]), left, right);
    ASSERT_EQ(left.size(), 1024u);
    for (const double value : left)
        ASSERT_TRUE(std::isfinite(value));
    // Upsampled by two, the doublet keeps its shape at half the height per sample.
    EXPECT_NEAR(left[0], 0.5 * 0.5, 0.02);
    EXPECT_LT(largest(left), 0.5);
}

TEST_F(OctahedronUtility, DirectionsBetweenVerticesBlendInPower)
{
    HrtfUtility utility(embeddedHrtfDatabaseId, &tables);
    utility.prepare(96000);
    Samples left, right;
    // Between front (record 1), left (2) and zenith (5), equally far from all three.
    utility.getImpulseResponses(Vector3D(-1.0, 1.0, 1.0), left, right);
    const double third = std::sqrt(1.0 / 3.0);
    for (const double weight : utility.findBlend(Vector3D(-1.0, 1.0, 1.0)).weights)
        EXPECT_NEAR(weight, third, 1e-15);
    // The three responses have one shape at 2, 3 and 6 times its size: their sum with these weights
    // would have the power of (2 + 3 + 6)^2 / 3; the ear's gain brings it to the mean of their
    // powers, (2^2 + 3^2 + 6^2) / 3, so the first sample is half (stored) of 7 / sqrt(3). The shapes
    // agree to the rounding of their 32-bit samples.
    EXPECT_NEAR(left[0], 0.5 * 7.0 / std::sqrt(3.0), 1e-7);
    // A direction that is not finite lies in no triangle: silence.
    utility.getImpulseResponses(Vector3D(std::nan(""), 0.0, 0.0), left, right);
    EXPECT_EQ(largest(left), 0.0);
}

TEST(HrtfUtility, EmptyTablesGiveSilenceOfTheRightLength)
{
    const HrtfTables empty;
    HrtfUtility utility(embeddedHrtfDatabaseId, &empty);
    utility.prepare(48000);
    Samples left, right;
    utility.getImpulseResponses(Vector3D(0.0, 1.0, 0.0), left, right);
    EXPECT_EQ(left, Samples(256, 0.0));
    EXPECT_THROW(HrtfUtility(99, &empty), std::out_of_range);
}
} // namespace
} // namespace hrtf_utility_tests
