/*
 * Checks the small value types for vectors, colours, rectangles, points and fonts: their
 * arithmetic, their conversions and, for vectors and colours, how they are stored. Results that
 * should be exact are compared with equality, and those that pass through trigonometry or HSV with
 * a tolerance. The storage tests write a value into a node, send the node through its text or byte
 * form and read it into a fresh object. Others damage a node on purpose to show that reading stops
 * at the first field that fails and leaves the later ones as they were.
 */
#include "bv/core/io/Serialization.h"
#include "bv/core/math/Vector3DType.h"
#include "bv/core/ui/Color.h"
#include "bv/core/ui/Font.h"
#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace value_types_tests
{

using bv::core::io::SerializationContext;
using bv::core::io::SerializedNode;
using bv::core::math::Vector3DType;
using bv::core::ui::Color;
using bv::core::ui::Font;
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
const SerializationContext context;
} // namespace

TEST(Vector3DType, SphericalConversionOfTheAxes)
{
    struct Case
    {
        Vector3DType<double> vector;
        double radius, azimuth, elevation;
    };
    // Azimuth runs from +y towards +x, which is pi/2 - atan2(y, x), and elevation rises from the
    // x-y plane towards +z. For (-1, -1, 0) atan2 is -3pi/4, so the azimuth is 5pi/4, and a full
    // turn less gives -3pi/4. A vector along z gets pi/2 because atan2(0, 0) is 0, but the zero
    // vector gets 0 for all three.
    const std::vector<Case> cases = {
        {{1, 0, 0}, 1, pi / 2, 0},
        {{0, 1, 0}, 1, 0, 0},
        {{-1, 0, 0}, 1, -pi / 2, 0},
        {{0, -1, 0}, 1, pi, 0},
        {{-1, -1, 0}, std::sqrt(2.0), -3 * pi / 4, 0},
        {{0, 0, 2}, 2, pi / 2, pi / 2},
        {{0, 0, -1}, 1, pi / 2, -pi / 2},
        {{1, 1, std::sqrt(2.0)}, 2, pi / 4, pi / 4},
        {{0, 0, 0}, 0, 0, 0},
        // atan2(-0, -1) is -pi: the azimuth 3pi/2 is brought back to -pi/2 as well.
        {{-1, -0.0, 0}, 1, -pi / 2, 0},
    };
    for (const auto& testCase : cases)
    {
        const auto spherical = testCase.vector.toSpherical();
        const std::string where = std::to_string(testCase.vector.x) + ", " + std::to_string(testCase.vector.y) + ", " +
                                  std::to_string(testCase.vector.z);
        EXPECT_NEAR(spherical.radius, testCase.radius, 1e-12) << where;
        EXPECT_NEAR(spherical.azimuth, testCase.azimuth, 1e-12) << where;
        EXPECT_NEAR(spherical.elevation, testCase.elevation, 1e-12) << where;
        // The range is open at -pi and closed at pi, so each direction has one azimuth; (0, -1, 0)
        // gives pi.
        EXPECT_GT(spherical.azimuth, -pi) << where;
        EXPECT_LE(spherical.azimuth, pi) << where;
    }
}

TEST(Vector3DType, Normalized)
{
    // A zero vector has no direction; it stays zero instead of turning into NaN through 0 / 0.
    const auto zero = Vector3DType<double>().normalized();
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.z, 0.0);
    const auto unit = Vector3DType<double>(3, 0, 4).normalized();
    EXPECT_DOUBLE_EQ(unit.x, 0.6);
    EXPECT_EQ(unit.y, 0.0);
    EXPECT_DOUBLE_EQ(unit.z, 0.8);
}

TEST(Vector3DType, SerializesThreeDoublesWithoutVersion)
{
    const Vector3DType<double> original(0.25, -1.0, 3e10);
    SerializedNode node;
    original.serialize(context, node);
    ASSERT_EQ(node.getEntries().size(), 3u);
    EXPECT_EQ(node.getEntries()[0].getName(), "x");
    EXPECT_EQ(node.getEntries()[1].getName(), "y");
    EXPECT_EQ(node.getEntries()[2].getName(), "z");
    // Unlike a colour, a vector writes no version entry, so adding one would change the stored
    // layout.
    EXPECT_FALSE(node.hasEntry("000_version"));

    auto read = SerializedNode::fromString(node.toString());
    Vector3DType<double> copy;
    copy.deserialize(context, read);
    EXPECT_FALSE(read.hasError());
    EXPECT_EQ(copy.x, 0.25);
    EXPECT_EQ(copy.y, -1.0);
    EXPECT_EQ(copy.z, 3e10);
}

TEST(Vector3DType, MissingKeyStopsReading)
{
    // The y entry is left out. Reading takes x, fails at y and stops, so z keeps its 3 although
    // the node holds a 6 for it.
    SerializedNode node;
    bv::core::io::writeValue(node, 5.0, "x");
    bv::core::io::writeValue(node, 6.0, "z");
    Vector3DType<double> vector(1, 2, 3);
    vector.deserialize(context, node);
    EXPECT_TRUE(node.hasError());
    EXPECT_EQ(vector.x, 5.0);
    EXPECT_EQ(vector.y, 2.0);
    EXPECT_EQ(vector.z, 3.0);
}

TEST(Color, ConstructionClamps)
{
    // Channels are brought into 0 to 1 one by one, and NaN becomes 0, so later code gets no NaN
    // from this constructor.
    const Color color(1.5, -0.2, notANumber, 2);
    EXPECT_EQ(color, Color(1, 0, 0, 1));
    EXPECT_EQ(Color(), Color(0, 0, 0, 1));
    // Bytes are divided by 255 and then clamped: 510 gives 2, which becomes 1.
    EXPECT_EQ(Color::fromBytes(255, 0, 510, 0.5), Color(1, 0, 1, 0.5));
    EXPECT_DOUBLE_EQ(Color::fromBytes(51, 0, 0, 1).r, 0.2);
    EXPECT_EQ(Color::grey(0.25, 0.75), Color(0.25, 0.25, 0.25, 0.75));
    EXPECT_EQ(Color(0.1, 0.2, 0.3, 0.4).withAlpha(7), Color(0.1, 0.2, 0.3, 1));
}

TEST(Color, ScaledIsNotClampedAgain)
{
    // The factor applies to r, g and b but not to alpha, and the products may exceed 1: 0.5 * 3 =
    // 1.5.
    const Color scaled = Color(0.5, 0.25, 1, 0.5).scaled(3);
    EXPECT_EQ(scaled.r, 1.5);
    EXPECT_EQ(scaled.g, 0.75);
    EXPECT_EQ(scaled.b, 3.0);
    EXPECT_EQ(scaled.a, 0.5);
}

TEST(Color, NaNMakesColoursUnequal)
{
    Color withNaN;
    // Set on the field directly, because the constructor would turn NaN into 0.
    withNaN.g = notANumber;
    // NaN differs from itself, so a colour that holds one is not even equal to itself.
    EXPECT_NE(withNaN, withNaN);
    EXPECT_FALSE(Color(0.1, 0.2, 0.3, 0.4) != Color(0.1, 0.2, 0.3, 0.4));
}

TEST(Color, ToARGBRoundsHalvesAwayFromZero)
{
    // Alpha takes the top byte, then red, green and blue. 0.5 * 255 = 127.5 rounds up to 128,
    // which is 0x80.
    EXPECT_EQ(Color(1, 0.5, 0, 1).toARGB(), 0xffff8000);
    EXPECT_EQ(Color(0, 0, 0, 0).toARGB(), 0);
    EXPECT_EQ(Color(0.2, 0.4, 0.6, 0.8).toARGB(), 0xcc336699);
}

TEST(Color, HSVConversions)
{
    struct Case
    {
        double r, g, b;
        double hue, saturation, value;
    };
    // The table is used in both directions. For (0.2, 0.4, 0.6) the maximum is 0.6 and the span
    // 0.4, so the saturation is 0.4 / 0.6 and the hue 240 + 60 * (0.2 - 0.4) / 0.4 = 210. Greys
    // have no span, so their hue and saturation are 0.
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 0, 0},         {1, 1, 0, 60, 1, 1},
        {1, 0, 0, 0, 1, 1},         {0, 1, 0, 120, 1, 1},
        {0, 0, 1, 240, 1, 1},       {1, 0, 1, 300, 1, 1},
        {0.5, 0.5, 0.5, 0, 0, 0.5}, {0, 1, 1, 180, 1, 1},
        {1, 0, 0.5, 330, 1, 1},     {0.2, 0.4, 0.6, 210, 2.0 / 3.0, 0.6},
    };
    for (const auto& testCase : cases)
    {
        const auto hsv = Color::toHSV(testCase.r, testCase.g, testCase.b);
        EXPECT_NEAR(hsv.hue, testCase.hue, 1e-9) << testCase.r << testCase.g << testCase.b;
        EXPECT_NEAR(hsv.saturation, testCase.saturation, 1e-12);
        EXPECT_NEAR(hsv.value, testCase.value, 1e-12);
        const auto rgb = Color::fromHSV(testCase.hue, testCase.saturation, testCase.value);
        EXPECT_NEAR(rgb.red, testCase.r, 1e-12) << testCase.hue;
        EXPECT_NEAR(rgb.green, testCase.g, 1e-12) << testCase.hue;
        EXPECT_NEAR(rgb.blue, testCase.b, 1e-12) << testCase.hue;
    }
    const auto fromNaN = Color::fromHSV(notANumber, 0.5, 0.8);
    // A NaN hue selects no sector, so the three channels stay at the lowest level: 0.8 * (1 - 0.5)
    // = 0.4.
    EXPECT_DOUBLE_EQ(fromNaN.red, 0.4);
    EXPECT_DOUBLE_EQ(fromNaN.green, 0.4);
    EXPECT_DOUBLE_EQ(fromNaN.blue, 0.4);
    // Hues beyond a turn select the sector of their remainder.
    const auto wrapped = Color::fromHSV(480, 1, 1);
    // 480 leaves 120 after one turn, which is pure green.
    EXPECT_NEAR(wrapped.red, 0, 1e-12);
    EXPECT_NEAR(wrapped.green, 1, 1e-12);
    EXPECT_NEAR(wrapped.blue, 0, 1e-12);
}

TEST(Color, BrightnessOffsetIsOpaque)
{
    const Color same = Color(0.2, 0.4, 0.6, 0.3).withBrightnessOffset(0.0);
    EXPECT_NEAR(same.r, 0.2, 1e-12);
    EXPECT_NEAR(same.g, 0.4, 1e-12);
    EXPECT_NEAR(same.b, 0.6, 1e-12);
    // The alpha of 0.3 is not carried over; the result has alpha 1 even with an offset of zero.
    EXPECT_EQ(same.a, 1.0);

    const Color brighter = Color(0.2, 0.4, 0.6, 1).withBrightnessOffset(0.6);
    // Value 1.2 with saturation 2/3: (0.4, 0.8, 1.2), clamped.
    EXPECT_NEAR(brighter.r, 0.4, 1e-12);
    EXPECT_NEAR(brighter.g, 0.8, 1e-12);
    EXPECT_EQ(brighter.b, 1.0);
}

TEST(Color, SerializesWithVersionOne)
{
    const Color original(0.1, 0.2, 0.3, 0.4);
    SerializedNode node;
    original.serialize(context, node);
    std::vector<std::string> names;
    for (const auto& entry : node.getEntries())
        names.push_back(entry.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"000_version", "r", "g", "b", "a"}));

    auto read = SerializedNode::fromByteVector(node.toByteVector());
    EXPECT_EQ(read.getVersion(), 1u);
    Color copy;
    copy.deserialize(context, read);
    EXPECT_FALSE(read.hasError());
    // Values such as 0.1 have no exact binary form, so equality here means the byte form kept each
    // double bit for bit.
    EXPECT_EQ(copy, original);
}

TEST(Color, DeserializeKeepsValuesUnclampedAndStopsAtTheFirstFailure)
{
    SerializedNode node;
    bv::core::io::writeValue(node, 2.0, "r");
    bv::core::io::writeValue(node, -1.0, "g");
    bv::core::io::writeValue(node, true, "b"); // one byte instead of eight
    bv::core::io::writeValue(node, 0.5, "a");
    Color color(0.5, 0.5, 0.5, 0.5);
    color.deserialize(context, node);
    EXPECT_TRUE(node.hasError());
    // Reading assigns the stored number without clamping, so channels outside 0 to 1 survive a
    // round trip.
    EXPECT_EQ(color.r, 2.0);
    EXPECT_EQ(color.g, -1.0);
    // The entry has the wrong size, so b keeps its old value and reading ends there.
    EXPECT_EQ(color.b, 0.5);
    EXPECT_EQ(color.a, 0.5);
}

TEST(Rect2D, Operations)
{
    const Rect2D r(10, 20, 100, 50);
    struct Case
    {
        const char* what;
        Rect2D result, expected;
    };
    // Watch the argument order: reduced with four values takes top, left, bottom, right, while
    // expanded takes left, top, right, bottom. With two values, reduced takes vertical before
    // horizontal. For reduced(1, 2, 3, 4) the origin moves to (12, 21) and the size to 100 - 2 - 4
    // = 94 by 50 - 1 - 3 = 46. Plus and minus work on the four numbers separately and are not a
    // union or an intersection. Sizes may go negative: 100 - 2 * 60 = -20.
    const std::vector<Case> cases = {
        {"from size", Rect2D(Point2D(3, 4)), {0, 0, 3, 4}},
        {"reduced t l b r", r.reduced(1, 2, 3, 4), {12, 21, 94, 46}},
        {"reduced v h", r.reduced(5, 10), {20, 25, 80, 40}},
        {"reduced d", r.reduced(5), {15, 25, 90, 40}},
        {"expanded l t r b", r.expanded(1, 2, 3, 4), {9, 18, 104, 56}},
        {"expanded d", r.expanded(5), {5, 15, 110, 60}},
        {"withWidth", r.withWidth(7), {10, 20, 7, 50}},
        {"rightSlice", r.rightSlice(30), {80, 20, 30, 50}},
        {"centredRect", r.centredRect({20, 10}), {50, 40, 20, 10}},
        {"times", r * 2, {20, 40, 200, 100}},
        {"plus", r + Rect2D(1, 2, 3, 4), {11, 22, 103, 54}},
        {"minus", r - Rect2D(1, 2, 3, 4), {9, 18, 97, 46}},
        {"negative sizes stay", r.reduced(60), {70, 80, -20, -70}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.result, testCase.expected) << testCase.what;

    EXPECT_EQ(r.size(), Point2D(100, 50));
    EXPECT_EQ(r.centre(), Point2D(60, 45));
    EXPECT_EQ(r.origin(), Point2D(10, 20));
    EXPECT_EQ(r.bottomLeft(), Point2D(10, 70));
    EXPECT_EQ(r.left(), 10);
    EXPECT_EQ(r.top(), 20);
    EXPECT_EQ(r.right(), 110);
    EXPECT_EQ(r.bottom(), 70);
}

TEST(Rect2D, InPlaceOperations)
{
    Rect2D r(10, 20, 100, 50);
    r.reduce(1, 2, 3, 4); // left, top, right, bottom
    EXPECT_EQ(r, Rect2D(11, 22, 96, 44));
    // The in-place pair shares one argument order, so expanding by the same values undoes the
    // reduction.
    r.expand(1, 2, 3, 4);
    EXPECT_EQ(r, Rect2D(10, 20, 100, 50));
    r.reduce(5);
    r.expand(5);
    EXPECT_EQ(r, Rect2D(10, 20, 100, 50));

    // The cut strip is returned and r shrinks by it. Cutting from the right changes just the
    // width, 100 to 70; cutting 20 from the left also moves the origin, from 10 to 30.
    EXPECT_EQ(r.removeFromRight(30), Rect2D(80, 20, 30, 50));
    EXPECT_EQ(r, Rect2D(10, 20, 70, 50));
    EXPECT_EQ(r.removeFromLeft(20), Rect2D(10, 20, 20, 50));
    EXPECT_EQ(r, Rect2D(30, 20, 50, 50));
    // Scaling applies to the position as well as the size.
    r *= 0.5;
    EXPECT_EQ(r, Rect2D(15, 10, 25, 25));
}

TEST(Rect2D, ContainsAllEdgesAndFiniteness)
{
    const Rect2D r(0, 0, 10, 5);
    // The right and bottom edges count as inside, so two rectangles that touch both contain the
    // points on their shared edge.
    EXPECT_TRUE(r.contains({10, 5}));
    EXPECT_TRUE(r.contains({0, 0}));
    EXPECT_TRUE(r.contains({10, 2}));
    EXPECT_FALSE(r.contains({10.001, 2}));
    EXPECT_FALSE(r.contains({5, -0.001}));
    EXPECT_TRUE(r.isFinite());
    // One infinite or NaN number among the four is enough to make the rectangle not finite.
    EXPECT_FALSE(Rect2D(0, 0, std::numeric_limits<double>::infinity(), 1).isFinite());
    EXPECT_FALSE(Rect2D(0, notANumber, 1, 1).isFinite());
}

TEST(Point2D, Arithmetic)
{
    Point2D p(3, 4);
    // Exact equality works because 9 + 16 = 25 has an exact root.
    EXPECT_EQ(p.length(), 5.0);
    EXPECT_EQ(p + Point2D(1, 2), Point2D(4, 6));
    EXPECT_EQ(p - Point2D(1, 2), Point2D(2, 2));
    EXPECT_EQ(p * 2, Point2D(6, 8));
    p += Point2D(1, 1);
    EXPECT_EQ(p, Point2D(4, 5));
    EXPECT_EQ(p.getX(), 4.0);
}

TEST(Font, SizeAndType)
{
    // The size comes first and the type second; the type is a plain int that is returned as given.
    Font font(13.0, 6);
    EXPECT_EQ(font.getSize(), 13.0);
    EXPECT_EQ(font.getType(), 6);
    font.setSize(20.5);
    EXPECT_EQ(font.getSize(), 20.5);
}
} // namespace value_types_tests
