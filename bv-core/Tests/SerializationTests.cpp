/*
 * Checks how strings, scalars, optionals and vectors are laid out inside a SerializedNode, and
 * what the readers do when that data is absent, short or wrongly sized. A round trip test writes
 * with a free function or node method, passes the node through roundTrip() so that reading starts
 * from flat bytes, then compares the values read. The failure tests mostly assemble entries by
 * hand to get data that does not add up. Errors stay in the node as a flag, and a destination may
 * then be unchanged, emptied or partly filled, so hasError() has to be looked at after reading.
 */
#include "bv/core/io/Serialization.h"
#include "bv/core/math/Vector3DType.h"
#include "bv/core/ui/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace bv::core::io;
using bv::core::math::Vector3DType;
using bv::core::ui::Color;

namespace
{
// Object vectors take a context for writing and for reading. Both sides use this one, so a round
// trip cannot differ because of it.
const SerializationContext context;

// Flattens the node and parses the bytes into a new one, so a later read depends on the stored
// form alone. A flag set by that read lands on the returned node and leaves the argument as it
// was.
SerializedNode roundTrip(const SerializedNode& node)
{
    return SerializedNode::fromByteVector(node.toByteVector());
}
} // namespace

// A string is not a plain entry of its holder. The holder gets one entry, "path", whose data is a
// whole flattened node, and that inner node keeps the characters under the name "string".
TEST(Serialization, StringIsAChildWithOneTerminatedEntry)
{
    SerializedNode node;
    node.writeString("path", 0, "abc");
    ASSERT_EQ(node.getEntries().size(), 1u);
    EXPECT_EQ(node.getEntries()[0].getName(), "path");

    // Count 4, name length 4, name with terminator 7, index 4, data size 8, data 4 and trailer 4
    // make 35 bytes. The data size is 4 for three letters because the terminator is stored and
    // counted.
    const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 7, 0, 0, 0, 's', 't', 'r', 'i', 'n', 'g', 0, 0, 0, 0,
                                                0, 4, 0, 0, 0, 0, 0, 0, 0,   'a', 'b', 'c', 0,   0,   0, 0, 0};
    EXPECT_EQ(node.getEntries()[0].getData(), expected);
    EXPECT_EQ(expected.size(), 35u);

    std::string text;
    roundTrip(node).readString(text, "path", 0);
    EXPECT_EQ(text, "abc");
}

// The terminator tells an empty string from an absent one. With one zero byte stored, the read
// succeeds and overwrites the old text, where an entry of size 0 would count as no string.
TEST(Serialization, EmptyStringKeepsItsTerminator)
{
    SerializedNode node;
    node.writeString("name", 3, "");
    const auto child = node.readChild("name", 3);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->getEntries().size(), 1u);
    EXPECT_EQ(child->getEntries()[0].getData(), std::vector<std::uint8_t>{0});

    std::string text = "unchanged";
    node.readString(text, "name", 3);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(node.hasError());
}

TEST(Serialization, StringFallsBackToTheDefault)
{
    struct Case
    {
        const char* what;
        bool storeEmptyEntry;
    };
    // Both cases behave alike. With a default the text becomes "fallback" and the node stays
    // unflagged; without one the text keeps its value and the node is flagged.
    for (const Case testCase : {Case{"missing child", false}, Case{"entry of size 0", true}})
    {
        SerializedNode node;
        if (testCase.storeEmptyEntry)
        {
            auto child = std::make_unique<SerializedNode>();
            // A null text gives an entry of size 0 although the length passed is 5, so not even a
            // terminator is stored.
            SerializedNode::writeStringEntry(*child, nullptr, 5);
            node.writeChild(std::move(child), "name", 0);
        }
        std::string text = "kept";
        node.readString(text, "name", 0, std::string_view("fallback"));
        EXPECT_EQ(text, "fallback") << testCase.what;
        EXPECT_FALSE(node.hasError()) << testCase.what;

        // The read without a default has to come second: it leaves the node flagged, and the check
        // above needs an unflagged one.
        text = "kept";
        node.readString(text, "name", 0);
        EXPECT_EQ(text, "kept") << testCase.what;
        EXPECT_TRUE(node.hasError()) << testCase.what;
    }
}

TEST(Serialization, WritersSkipAFailedNode)
{
    SerializedNode node;
    // The flag is set before the first write, and from then on each writer below returns without
    // adding an entry. A caller can write a whole object and check the node once at the end.
    node.setError();
    node.writeString("s", 0, "text");
    writeOptional(node, std::optional<std::int64_t>(4), "o");
    writeBoolVector(node, {true}, "b");
    writeRawVector(node, std::vector<double>{1.0}, "r");
    writeObjectVector(node, context, std::vector<Color>(2), "c");
    writeValue(node, 1.0, "d");
    EXPECT_TRUE(node.getEntries().empty());
}

TEST(Serialization, ScalarsHaveTheirFixedSizes)
{
    // The underlying type gives the enum its stored width, so Mode::second takes 8 bytes like the
    // integers.
    enum class Mode : std::int64_t
    {
        second = 2
    };
    SerializedNode node;
    writeValue(node, 0.5, "double");
    writeValue(node, std::int64_t{-3}, "signed");
    // Needs more than 32 bits: cut to four bytes, this value would come back as 0.
    writeValue(node, std::uint64_t{1} << 40, "unsigned");
    writeValue(node, Mode::second, "mode");
    writeValue(node, true, "flag");
    writeValue(node, 'q', "tag");
    const std::vector<std::uint64_t> sizes = {8, 8, 8, 8, 1, 1};
    ASSERT_EQ(node.getEntries().size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(node.getEntries()[i].getDataSize(), sizes[i]) << node.getEntries()[i].getName();
    // In two's complement -3 is 0xfffffffffffffffd. The lowest byte is stored first, so 0xfd leads
    // and seven 0xff follow.
    EXPECT_EQ(node.getEntries()[1].getData(),
              (std::vector<std::uint8_t>{0xfd, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));

    auto read = roundTrip(node);
    double d = 0;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    Mode m{};
    bool f = false;
    char t = 0;
    // The first call that fails stops the chain, and the variables after it keep their start
    // values.
    EXPECT_TRUE(readValue(read, d, "double") && readValue(read, s, "signed") && readValue(read, u, "unsigned") &&
                readValue(read, m, "mode") && readValue(read, f, "flag") && readValue(read, t, "tag"));
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(u, std::uint64_t{1} << 40);
    EXPECT_EQ(m, Mode::second);
    EXPECT_TRUE(f);
    EXPECT_EQ(t, 'q');

    // A one-byte entry read as a double is wrongly sized.
    EXPECT_FALSE(readValue(read, d, "flag"));
    EXPECT_TRUE(read.hasError());
    EXPECT_EQ(d, 0.5);
}

TEST(Serialization, OptionalRoundTrips)
{
    for (const std::optional<std::int64_t> value : {std::optional<std::int64_t>(), std::optional<std::int64_t>(-42)})
    {
        SerializedNode node;
        writeOptional(node, value, "opt");
        const auto child = node.readChild("opt", 0);
        ASSERT_NE(child, nullptr);
        // An empty optional stores one entry to say so; a filled one stores its value beside it.
        EXPECT_EQ(child->getEntries().size(), value ? 2u : 1u);
        EXPECT_FALSE(child->hasEntry("000_version"));

        auto read = roundTrip(node);
        // Starts filled, so reading an empty optional has to clear it and cannot pass by leaving
        // it alone.
        std::optional<std::int64_t> destination = 7;
        readOptional(read, destination, "opt");
        EXPECT_EQ(destination, value);
        EXPECT_FALSE(read.hasError());
    }
}

// First there is no child at all, then a child that claims a value but holds none. Either way the
// destination keeps its 7, and the flag goes to the node passed in, even when the gap is inside
// the child.
TEST(Serialization, OptionalFailures)
{
    SerializedNode missing;
    std::optional<std::int64_t> destination = 7;
    readOptional(missing, destination, "opt");
    EXPECT_TRUE(missing.hasError());
    EXPECT_EQ(destination, 7);

    SerializedNode withoutValue;
    auto child = std::make_unique<SerializedNode>();
    writeValue(*child, true, "has_value");
    withoutValue.writeChild(std::move(child), "opt", 0);
    readOptional(withoutValue, destination, "opt");
    EXPECT_TRUE(withoutValue.hasError());
    EXPECT_EQ(destination, 7);
}

TEST(Serialization, BoolVectorRoundTrips)
{
    const std::vector<bool> values = {true, false, true, true};
    for (const std::optional<std::uint64_t> contentIndex :
         {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(2)})
    {
        SerializedNode node;
        writeBoolVector(node, values, "flags", contentIndex);
        // Without an index the size and the values are entries of the node itself. With index 2
        // they move into a content child, so the outer node has no "flags.size". Reading has to
        // use the same index as writing.
        EXPECT_EQ(node.hasEntry("flags.size"), !contentIndex);
        auto read = roundTrip(node);
        // The element already here has to be replaced, not appended to.
        std::vector<bool> destination = {false};
        readBoolVector(read, destination, "flags", contentIndex);
        EXPECT_EQ(destination, values);
        EXPECT_FALSE(read.hasError());
    }
}

TEST(Serialization, BoolVectorShortOfElementsIsFlagged)
{
    SerializedNode node;
    // A count of 3 equals the number of entries in the node, the size entry included, so it is
    // accepted although only two values exist. The third read then fails, which flags the node and
    // leaves false in a vector already at full length.
    writeValue(node, std::uint64_t{3}, "flags.size");
    writeValue(node, true, "flags.value", 0);
    writeValue(node, true, "flags.value", 1);
    std::vector<bool> destination;
    readBoolVector(node, destination, "flags");
    EXPECT_TRUE(node.hasError());
    EXPECT_EQ(destination, (std::vector<bool>{true, true, false}));
}

TEST(Serialization, MissingContentChildIsFlagged)
{
    SerializedNode node;
    writeBoolVector(node, {true}, "flags");
    std::vector<bool> destination = {true};
    // The vector was written without a content index. Asked for index 0, the reader wants a
    // content child and does not fall back to the entries beside it. Unlike a failed optional, the
    // destination is emptied.
    readBoolVector(node, destination, "flags", 0);
    EXPECT_TRUE(node.hasError());
    EXPECT_TRUE(destination.empty());
}

// A child is stored as bytes, so its elements are read from a separately parsed node with a flag
// of its own. This one promises one element and holds none, and the error has to be carried to the
// holder, where the caller looks.
TEST(Serialization, ErrorsInsideTheContentChildReachTheHolder)
{
    auto content = std::make_unique<SerializedNode>();
    writeValue(*content, std::uint64_t{1}, "flags.size");
    SerializedNode node;
    node.writeChild(std::move(content), "flags.content", 0);
    std::vector<bool> destination;
    readBoolVector(node, destination, "flags", 0);
    EXPECT_TRUE(node.hasError());
}

TEST(Serialization, CountsBeyondTheEntriesAreRefused)
{
    // A crafted count must neither allocate nor loop for what the node cannot hold.
    const std::uint64_t counts[] = {3, 1u << 20, std::numeric_limits<std::uint64_t>::max()};
    for (const auto count : counts)
    {
        SerializedNode node;
        // The node ends up with two entries, so even the lowest count, 3, is one too many. The
        // largest count would also overflow a byte size computed from it.
        writeValue(node, count, "v.size");
        writeValue(node, true, "v.value", 0);
        std::vector<bool> flags;
        readBoolVector(node, flags, "v");
        EXPECT_TRUE(node.hasError()) << count;
        EXPECT_TRUE(flags.empty()) << count;

        SerializedNode objects;
        // With the size entry alone, each count is beyond what the node holds, and the vector
        // stays empty instead of filling with default elements.
        writeValue(objects, count, "v.size");
        std::vector<Vector3DType<double>> vectors;
        readObjectVector(objects, context, vectors, "v");
        EXPECT_TRUE(objects.hasError()) << count;
        EXPECT_TRUE(vectors.empty()) << count;
    }
}

TEST(Serialization, RawVectorIgnoresARemainder)
{
    SerializedNode node;
    // Room for two doubles and 4 bytes over: 20 / 8 gives 2 elements, and the rest is dropped
    // without a flag.
    std::vector<std::uint8_t> bytes(20, 0);
    const double first = 1.5;
    const double second = -4.0;
    std::memcpy(bytes.data(), &first, 8);
    std::memcpy(bytes.data() + 8, &second, 8);
    node.write(bytes.data(), bytes.size(), "samples", 0);
    std::vector<double> destination;
    readRawVector(node, destination, "samples");
    EXPECT_EQ(destination, (std::vector<double>{1.5, -4.0}));
    EXPECT_FALSE(node.hasError());

    // An absent entry is an error, unlike leftover bytes.
    std::vector<double> missing = {1.0};
    readRawVector(node, missing, "other");
    EXPECT_TRUE(node.hasError());
}

TEST(Serialization, RawVectorRoundTrips)
{
    const std::vector<std::int64_t> values = {0, -1, std::numeric_limits<std::int64_t>::max(), 12345};
    SerializedNode node;
    // Raw vectors store no size entry. The elements lie end to end in one entry, here 4 times 8
    // bytes, and the reader derives their number from its length.
    writeRawVector(node, values, "ints");
    ASSERT_EQ(node.getEntries().size(), 1u);
    EXPECT_EQ(node.getEntries()[0].getDataSize(), 32u);
    auto read = roundTrip(node);
    std::vector<std::int64_t> destination;
    readRawVector(read, destination, "ints");
    EXPECT_EQ(destination, values);
}

TEST(Serialization, EmptyObjectVectorWritesOnlyItsSize)
{
    SerializedNode node;
    writeObjectVector(node, context, std::vector<Color>{}, "colors");
    ASSERT_EQ(node.getEntries().size(), 1u);
    EXPECT_EQ(node.getEntries()[0].getName(), "colors.size");
    // The size is a 64-bit count, so zero takes 8 bytes. Because it is written even for no
    // elements, an empty vector can be told from an absent one.
    EXPECT_EQ(node.getEntries()[0].getData(), std::vector<std::uint8_t>(8, 0));
}

TEST(Serialization, ObjectVectorsRoundTrip)
{
    const std::vector<Vector3DType<double>> directions = {{1.0, 0.0, 0.0}, {0.0, -2.5, 1e-300}, {}};
    const std::vector<Color> colors = {Color(1.0, 0.5, 0.25, 0.125), Color()};
    for (const std::optional<std::uint64_t> contentIndex :
         {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(7)})
    {
        SerializedNode node;
        // Both vectors share the node and, in the second pass, the content index 7 as well; their
        // names keep them apart.
        writeObjectVector(node, context, directions, "directions", contentIndex);
        writeObjectVector(node, context, colors, "colors", contentIndex);
        auto read = roundTrip(node);

        // Holds five elements where three are stored, so reading has to shrink it.
        std::vector<Vector3DType<double>> readDirections(5);
        std::vector<Color> readColors;
        readObjectVector(read, context, readDirections, "directions", contentIndex);
        readObjectVector(read, context, readColors, "colors", contentIndex);
        EXPECT_FALSE(read.hasError());
        ASSERT_EQ(readDirections.size(), directions.size());
        for (std::size_t i = 0; i < directions.size(); ++i)
        {
            // The numbers must come back exactly: a detour through float would turn 1e-300 into 0.
            EXPECT_EQ(readDirections[i].x, directions[i].x);
            EXPECT_EQ(readDirections[i].y, directions[i].y);
            EXPECT_EQ(readDirections[i].z, directions[i].z);
        }
        EXPECT_EQ(readColors, colors);
    }
}

TEST(Serialization, FailedElementMarksTheVectorsNode)
{
    SerializedNode node;
    writeObjectVector(node, context, std::vector<Color>(2), "colors");
    // Replace the second element by a node without its keys.
    node.removeEntries("colors.value");
    const std::vector<Color> one = {Color(0.1, 0.2, 0.3, 0.4)};
    SerializedNode elements;
    // An element is an entry holding the flat form of its own node, so its bytes can be written
    // here and copied into the other node unchanged.
    writeObjectVector(elements, context, one, "colors");
    for (const auto& entry : elements.getEntries())
        if (entry.getName() == "colors.value")
            node.write(entry.getData().data(), entry.getDataSize(), "colors.value", 0);
    // An empty node parses without error, so the failure comes from the absent keys and not from a
    // broken form.
    node.writeChild(std::make_unique<SerializedNode>(), "colors.value", 1);

    std::vector<Color> destination;
    readObjectVector(node, context, destination, "colors");
    EXPECT_TRUE(node.hasError());
    // One failed element does not shorten the vector. The first colour is read in full, the second
    // has the default value, and only the flag tells that this default was not stored.
    ASSERT_EQ(destination.size(), 2u);
    EXPECT_EQ(destination[0], one[0]);
    EXPECT_EQ(destination[1], Color());
}
