/*
 * Checks a speaker description that turns its angles into a unit direction on construction and can
 * be stored in a SerializedNode and read back. The first tests compare x, y and z with known
 * directions; the later ones write a speaker to a node, rebuild it, and look at what happens when
 * an entry is absent or has the wrong size. Reading follows the order in which the keys are
 * written, so an early failure decides which members keep their former values.
 */
#include "bv/audio/model/SpeakerConfiguration.h"
#include "bv/core/io/SerializationContext.h"
#include "bv/core/io/SerializedNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace speaker_configuration_tests
{

namespace
{
using bv::audio::SpeakerPosition;
using bv::core::io::SerializationContext;
using bv::core::io::SerializedNode;
using Speaker = bv::audio::model::SpeakerConfiguration<double>;

constexpr double pi = 3.141592653589793;

std::vector<std::string> entryNames(const SerializedNode& node)
{
    std::vector<std::string> names;
    for (const auto& entry : node.getEntries())
        names.push_back(entry.getName());
    return names;
}

void writeDouble(SerializedNode& node, const char* key, double value)
{
    node.write(&value, 8, key, 0);
}

TEST(SpeakerConfiguration, DefaultsPointStraightAhead)
{
    const Speaker speaker;
    EXPECT_EQ(speaker.azimuth, 0.0);
    EXPECT_EQ(speaker.elevation, 0.0);
    EXPECT_EQ(speaker.radius, 1.0);
    // x may carry a rounding error, while y and z must be exact.
    EXPECT_NEAR(speaker.x, 0.0, 1e-15);
    EXPECT_EQ(speaker.y, 1.0);
    EXPECT_EQ(speaker.z, 0.0);
    EXPECT_EQ(speaker.channelDescription, "Speaker");
    EXPECT_EQ(speaker.lfeAttenuation, -10.0);
    EXPECT_EQ(speaker.lfeCutFrequency, 120.0);
}

struct DirectionCase
{
    double azimuthDegrees;
    double elevationDegrees;
    double x, y, z;
};

// The expected values follow x = sin(azimuth) * cos(elevation), y = cos(azimuth) * cos(elevation),
// z = sin(elevation). For 90 and 45 degrees that is 1 * 0.707, 0 * 0.707 and 0.707. The margin of
// 1e-15 is needed because pi is rounded, so cos(pi / 2) is not exactly zero.
TEST(SpeakerConfiguration, AnglesGiveTheCartesianDirection)
{
    // Azimuth grows to the right (+x); elevation points up (+z).
    const double half = std::sqrt(0.5);
    const std::vector<DirectionCase> cases{
        {90, 0, 1, 0, 0},
        {-90, 0, -1, 0, 0},
        {180, 0, 0, -1, 0},
        {0, 90, 0, 0, 1},
        {0, -90, 0, 0, -1},
        {45, 0, half, half, 0},
        {-30, 0, -0.5, std::sqrt(0.75), 0},
        {90, 45, half, 0, half},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(testing::Message() << expected.azimuthDegrees << ", " << expected.elevationDegrees);
        const Speaker speaker(expected.azimuthDegrees * pi / 180.0, expected.elevationDegrees * pi / 180.0, "S");
        EXPECT_NEAR(speaker.x, expected.x, 1e-15);
        EXPECT_NEAR(speaker.y, expected.y, 1e-15);
        EXPECT_NEAR(speaker.z, expected.z, 1e-15);
        EXPECT_EQ(speaker.channelDescription, "S");
    }
}

// The distance of 2.0 affects neither the radius nor the length of the direction vector; both stay
// 1.
TEST(SpeakerConfiguration, APositionsDistanceIsNotTakenOver)
{
    const Speaker speaker(SpeakerPosition{2.0, pi / 3.0, pi / 6.0}, "Far");
    EXPECT_EQ(speaker.radius, 1.0);
    EXPECT_EQ(speaker.azimuth, pi / 3.0);
    EXPECT_EQ(speaker.elevation, pi / 6.0);
    EXPECT_NEAR(std::sqrt(speaker.x * speaker.x + speaker.y * speaker.y + speaker.z * speaker.z), 1.0, 1e-15);
}

TEST(SpeakerConfiguration, SerialisesItsKeysInOrderUnderVersionOne)
{
    Speaker speaker(-pi / 6.0, 0.1, "Left");
    speaker.lfeAttenuation = -6.0;
    SerializedNode node;
    speaker.serialize(SerializationContext{}, node);

    EXPECT_EQ(node.getVersion(), 1u);
    EXPECT_THAT(entryNames(node),
                testing::ElementsAre("000_version", "channelDescription", "lfeAttenuation", "lfeCutFrequency",
                                     "_azimuth", "_elevation", "_radius", "_x", "_y", "_z"));
    double stored = 0.0;
    // The byte count is asserted first, so that stored is not compared after a failed read.
    ASSERT_EQ(node.read(&stored, "lfeAttenuation", 0, 8), 8);
    EXPECT_EQ(stored, -6.0);
    ASSERT_EQ(node.read(&stored, "_azimuth", 0, 8), 8);
    EXPECT_EQ(stored, -pi / 6.0);
}

TEST(SpeakerConfiguration, ReadsBackTheStoredDirectionAsWritten)
{
    Speaker speaker(pi / 2.0, 0.0, "Right Surround");
    // A stored direction that does not follow from the angles is kept, not recomputed.
    speaker.x = 0.25;
    // lfeAttenuation is left at its default, which has to survive the round trip as well.
    speaker.lfeCutFrequency = 80.0;
    // The writing node lives just inside the lambda, so the speaker is rebuilt from the bytes
    // alone.
    auto node = SerializedNode::fromByteVector(
        [&]
        {
            SerializedNode written;
            speaker.serialize(SerializationContext{}, written);
            return written.toByteVector();
        }());

    Speaker read;
    read.deserialize(SerializationContext{}, node);
    EXPECT_FALSE(node.hasError());
    EXPECT_EQ(read.channelDescription, "Right Surround");
    EXPECT_EQ(read.azimuth, pi / 2.0);
    EXPECT_EQ(read.x, 0.25);
    EXPECT_EQ(read.y, speaker.y);
    EXPECT_EQ(read.z, speaker.z);
    EXPECT_EQ(read.lfeCutFrequency, 80.0);
    EXPECT_EQ(read.lfeAttenuation, -10.0);
}

// Members read before the failure keep their new values, so a failed read leaves a partly updated
// speaker. The 4-byte _elevation stops it: azimuth is already 0.5, elevation stays 0, and the
// valid _radius of 2.0 is not applied.
TEST(SpeakerConfiguration, StopsReadingAtTheFirstMissingOrMisSizedEntry)
{
    SerializedNode node;
    node.writeString("channelDescription", 0, "Top");
    writeDouble(node, "lfeAttenuation", -3.0);
    writeDouble(node, "lfeCutFrequency", 90.0);
    writeDouble(node, "_azimuth", 0.5);
    const float wrongSize = 0.25F;
    node.write(&wrongSize, 4, "_elevation", 0);
    writeDouble(node, "_radius", 2.0);

    Speaker read;
    read.deserialize(SerializationContext{}, node);
    EXPECT_TRUE(node.hasError());
    EXPECT_EQ(read.channelDescription, "Top");
    EXPECT_EQ(read.lfeAttenuation, -3.0);
    EXPECT_EQ(read.azimuth, 0.5);
    EXPECT_EQ(read.elevation, 0.0);
    EXPECT_EQ(read.radius, 1.0);

    // With the first key absent, the lfeAttenuation that is present is not read either, and both
    // members keep their defaults.
    SerializedNode withoutDescription;
    writeDouble(withoutDescription, "lfeAttenuation", -3.0);
    Speaker untouched;
    untouched.deserialize(SerializationContext{}, withoutDescription);
    EXPECT_TRUE(withoutDescription.hasError());
    EXPECT_EQ(untouched.channelDescription, "Speaker");
    EXPECT_EQ(untouched.lfeAttenuation, -10.0);
}

TEST(SpeakerConfiguration, WritesNothingIntoAFailedNode)
{
    SerializedNode node;
    // An error set beforehand suppresses even the version entry.
    node.setError();
    Speaker().serialize(SerializationContext{}, node);
    EXPECT_TRUE(node.getEntries().empty());
}
} // namespace
} // namespace speaker_configuration_tests
