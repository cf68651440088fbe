/*
 * Pins down the flat byte form of a SerializedNode and the rules for finding, replacing and
 * parsing its entries. The helpers turn numbers into bytes and write them as raw entries, so whole
 * forms can be compared byte by byte. A node is flattened by toByteVector(), toString() or
 * toBytes() and comes back through fromByteVector(), fromString() or parse(). Lookups go by name
 * and index, and entries keep the order they were written in, so that order decides which
 * duplicate is found. A failed lookup is told by its result alone, while a malformed form sets the
 * node's error flag.
 */
#include "bv/core/io/SerializedNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using bv::core::io::SerializedNode;

namespace
{
// Copies the double as the host holds it, so the literal bytes expected below fit a host that
// stores the lowest byte first. There 1.0 gives six zero bytes, then 0xf0 and 0x3f.
std::vector<std::uint8_t> doubleBytes(double value)
{
    std::vector<std::uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// Shifts the lowest byte out first, so the result is the same on any host: 0x0102 gives 2, 1 and
// six zeros.
std::vector<std::uint8_t> u64Bytes(std::uint64_t value)
{
    std::vector<std::uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// Adds an entry behind those present, even when its name and index are already taken. The bytes
// may be empty; data() may then be null, with a size of 0.
void writeBytes(SerializedNode& node, const std::vector<std::uint8_t>& bytes, const char* name, std::uint64_t index)
{
    node.write(bytes.data(), bytes.size(), name, index);
}

// Lists the entries in stored order, for example "a@0", so one comparison covers names, indices,
// order and duplicates.
std::vector<std::string> entryNamesWithIndex(const SerializedNode& node)
{
    std::vector<std::string> names;
    for (const auto& entry : node.getEntries())
        names.push_back(entry.getName() + "@" + std::to_string(entry.getIndex()));
    return names;
}
} // namespace

TEST(SerializedNode, SingleDoubleFlattensToThirtyFourBytes)
{
    SerializedNode node;
    writeBytes(node, doubleBytes(1.0), "x", 0);

    const std::vector<std::uint8_t> expected = {1,    0,    0,    0,                            // entry count
                                                2,    0,    0,    0,                            // name length with NUL
                                                'x',  0,                                        // name
                                                0,    0,    0,    0,                            // index
                                                8,    0,    0,    0,    0,    0,    0,    0,    // data size
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f, // 1.0
                                                0,    0,    0,    0};                           // trailer
    // 4 count + 4 name length + 2 name + 4 index + 8 data size + 8 data + 4 trailer = 34.
    EXPECT_EQ(node.flatSize(), 34u);
    EXPECT_EQ(node.toByteVector(), expected);
    // Built from a range because the form contains zero bytes, at which a C string would end.
    EXPECT_EQ(node.toString(), std::string(expected.begin(), expected.end()));
    const auto block = node.toBytes();
    EXPECT_EQ(std::memcmp(block.get(), expected.data(), expected.size()), 0);
}

TEST(SerializedNode, EmptyNodeIsEightZeroBytesAndParsesBack)
{
    SerializedNode node;
    // A count of 0 and the trailer, 4 bytes each.
    EXPECT_EQ(node.toByteVector(), std::vector<std::uint8_t>(8, 0));

    const auto parsed = SerializedNode::fromByteVector(node.toByteVector());
    EXPECT_TRUE(parsed.getEntries().empty());
    // With no version entry to read, a node reports version 1.
    EXPECT_EQ(parsed.getVersion(), 1u);
    EXPECT_FALSE(parsed.hasError());
}

TEST(SerializedNode, SetVersion)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, std::uint64_t>> before;
        std::vector<std::string> after;
    };
    // A version at index 0 makes setVersion() remove the versions at every index and append the
    // new one, so it moves behind "a". A version at index 3 alone does not count as present: it
    // stays, and the new one is added at index 0.
    const std::vector<Case> cases = {
        {"no version entry", {{"a", 0}}, {"a@0", "000_version@0"}},
        {"versions at 0 and 3", {{"000_version", 0}, {"a", 0}, {"000_version", 3}}, {"a@0", "000_version@0"}},
        {"only a version at 3", {{"000_version", 3}, {"a", 0}}, {"000_version@3", "a@0", "000_version@0"}},
    };
    for (const auto& testCase : cases)
    {
        SerializedNode node;
        // The old entries hold 7, so finding 2 afterwards proves that the new value was stored.
        for (const auto& [name, index] : testCase.before)
            writeBytes(node, u64Bytes(7), name, index);
        node.setVersion(2);
        EXPECT_EQ(entryNamesWithIndex(node), testCase.after) << testCase.what;
        EXPECT_EQ(node.getVersion(), 2u) << testCase.what;
        std::uint8_t stored[8] = {};
        // On success read() returns the number of bytes copied, not 0.
        EXPECT_EQ(node.read(stored, "000_version", 0, 8), 8) << testCase.what;
        EXPECT_EQ(std::vector<std::uint8_t>(stored, stored + 8), u64Bytes(2)) << testCase.what;
    }
}

// On a failed node no version entry is left, neither the old nor a new one, yet getVersion()
// reports 5. The number is thus kept apart from the entries, and the two can differ.
TEST(SerializedNode, SetVersionOnAFailedNodeWritesNothing)
{
    SerializedNode node;
    writeBytes(node, u64Bytes(1), "000_version", 0);
    node.setError();
    node.setVersion(5);
    EXPECT_TRUE(node.getEntries().empty());
    EXPECT_EQ(node.getVersion(), 5u);
}

TEST(SerializedNode, ReadTakesTheFirstMatchOnly)
{
    SerializedNode node;
    writeBytes(node, {1, 2, 3, 4}, "a", 0);
    writeBytes(node, doubleBytes(2.0), "a", 0);
    double value = 0.0;
    // The first "a" has 4 bytes where 8 are asked for. The read gives up there, although the
    // second "a" would fit, and neither touches the value nor flags the node.
    EXPECT_EQ(node.read(&value, "a", 0, 8), -1);
    EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(node.hasError());

    writeBytes(node, doubleBytes(3.0), "b", 1);
    writeBytes(node, doubleBytes(4.0), "b", 1);
    EXPECT_EQ(node.read(&value, "b", 1, 8), 8);
    EXPECT_EQ(value, 3.0);
    // The index has to match as well as the name, and names are case-sensitive.
    EXPECT_EQ(node.read(&value, "b", 0, 8), -1);
    EXPECT_EQ(node.read(&value, "B", 1, 8), -1);
    EXPECT_EQ(node.getEntries().size(), 4u);
}

TEST(SerializedNode, CopyPresenceAndRemoval)
{
    SerializedNode node;
    writeBytes(node, {9, 8, 7}, "a", 0);
    writeBytes(node, {1}, "b", 2);
    writeBytes(node, {2}, "a", 5);

    // Here a status of 0 means success and the length is that of the data, unlike read(), which
    // returns the length itself.
    const auto copy = node.readCopy("a", 0);
    EXPECT_EQ(copy.status, 0);
    EXPECT_EQ(copy.data, (std::vector<std::uint8_t>{9, 8, 7}));
    const auto missing = node.readCopy("a", 1);
    EXPECT_EQ(missing.status, -1);
    EXPECT_TRUE(missing.data.empty());

    EXPECT_TRUE(node.hasEntry("a"));
    EXPECT_FALSE(node.hasEntry("b")); // only index 0 counts
    // Removal goes by name alone and takes both index 0 and index 5, although hasEntry() looks
    // only at index 0.
    node.removeEntries("a");
    EXPECT_EQ(entryNamesWithIndex(node), (std::vector<std::string>{"b@2"}));
}

TEST(SerializedNode, FlatFormRoundTripKeepsEntriesInOrder)
{
    SerializedNode node;
    node.setVersion(3);
    writeBytes(node, doubleBytes(-2.5), "gain", 0);
    // An entry without data is legal and must survive as an entry, not vanish.
    writeBytes(node, {}, "empty", 0);
    writeBytes(node, {0xff, 0x00, 0x7f}, "bytes", 4);
    // The flat form has 4 bytes for an index, so only the low 32 bits are kept and 2^32 + 5 comes
    // back as 5. Two indices that differ by 2^32 become the same once flattened.
    writeBytes(node, {1}, "wide index", (std::uint64_t{1} << 32) + 5);

    const auto parsed = SerializedNode::fromString(node.toString());
    ASSERT_FALSE(parsed.hasError());
    EXPECT_EQ(parsed.getVersion(), 3u);
    ASSERT_EQ(parsed.getEntries().size(), node.getEntries().size());
    for (std::size_t i = 0; i < node.getEntries().size(); ++i)
    {
        const auto& original = node.getEntries()[i];
        const auto& read = parsed.getEntries()[i];
        EXPECT_EQ(read.getName(), original.getName());
        EXPECT_EQ(read.getIndex(), original.getIndex() & 0xffffffffu);
        EXPECT_EQ(read.getData(), original.getData());
    }
    EXPECT_EQ(parsed.getEntries()[4].getIndex(), 5u);
    // Flattening again gives equal bytes even though one index changed, because both nodes write
    // the same low 32 bits.
    EXPECT_EQ(parsed.toByteVector(), node.toByteVector());
}

TEST(SerializedNode, WronglySizedVersionEntryMarksTheParsedNode)
{
    SerializedNode node;
    // A version takes 8 bytes and this entry has 4. The form itself is well built, so the entry is
    // kept and the version stays at 1; the flag alone reports the problem. A malformed form, in
    // contrast, loses its entries.
    writeBytes(node, {2, 0, 0, 0}, "000_version", 0);
    const auto parsed = SerializedNode::fromByteVector(node.toByteVector());
    EXPECT_TRUE(parsed.hasError());
    EXPECT_EQ(parsed.getVersion(), 1u);
    EXPECT_EQ(parsed.getEntries().size(), 1u);
}

TEST(SerializedNode, ChildrenAreStoredAsTheirFlatForm)
{
    auto child = std::make_unique<SerializedNode>();
    writeBytes(*child, doubleBytes(1.0), "x", 0);
    // Taken before the child is moved into the parent, since a moved-from node is empty.
    const auto childBytes = child->toByteVector();

    SerializedNode parent;
    parent.writeChild(std::move(child), "child", 2);
    ASSERT_EQ(parent.getEntries().size(), 1u);
    EXPECT_EQ(parent.getEntries()[0].getData(), childBytes);

    const auto read = parent.readChild("child", 2);
    ASSERT_NE(read, nullptr);
    double value = 0.0;
    EXPECT_EQ(read->read(&value, "x", 0, 8), 8);
    EXPECT_EQ(value, 1.0);
    // An absent child gives null without flagging the parent, so the caller decides whether that
    // is an error.
    EXPECT_EQ(parent.readChild("child", 0), nullptr);
    EXPECT_FALSE(parent.hasError());
}

// The entries, the version and the unflagged state go to the target. The source is left flagged,
// so later use of it shows up as an error instead of passing for an empty node.
TEST(SerializedNode, MovedFromNodeIsEmptyAndFailed)
{
    SerializedNode source;
    writeBytes(source, {1}, "a", 0);
    source.setVersion(4);
    SerializedNode target(std::move(source));
    EXPECT_EQ(target.getEntries().size(), 2u);
    EXPECT_EQ(target.getVersion(), 4u);
    EXPECT_FALSE(target.hasError());
    EXPECT_TRUE(source.getEntries().empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(source.hasError());
}

TEST(SerializedNode, MalformedFormsGiveAnEmptyFailedNode)
{
    // Builds a count and one entry header with index 0 and no data. The name length is passed
    // apart from the name, and the data size apart from the data, so either can contradict the
    // bytes that follow. With the name "x" the result is 22 bytes long.
    auto header = [](std::uint32_t count, std::uint32_t nameLength, const char* name, std::uint64_t dataSize)
    {
        std::vector<std::uint8_t> bytes;
        auto put = [&](std::uint64_t value, int size)
        {
            for (int i = 0; i < size; ++i)
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        };
        put(count, 4);
        put(nameLength, 4);
        for (const char* c = name; *c != 0; ++c)
            bytes.push_back(static_cast<std::uint8_t>(*c));
        bytes.push_back(0);
        put(0, 4);
        put(dataSize, 8);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The sizes near the limits are there for sums that wrap: 8 + 0xffffffff is 7 in 32 bits, and
    // 22 + (2^64 - 1) is 21 in 64 bits, both of which would seem to lie inside the block. A length
    // has to be compared with the bytes left instead. In the last case the first entry is sound,
    // yet it is not kept either.
    std::vector<Case> cases = {
        {"shorter than a count", {1, 0, 0}},
        {"count without headers", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"negative count", {0, 0, 0, 0x80, 0, 0, 0, 0}},
        {"absurd count", header(0x7fffffff, 2, "x", 0)},
        {"name length 0", header(1, 0, "", 0)},
        {"name runs past the end", header(1, 200, "x", 0)},
        {"name length near 2^32", header(1, 0xffffffff, "x", 0)},
        {"data runs past the end", header(1, 2, "x", 9)},
        {"data size near 2^64", header(1, 2, "x", ~std::uint64_t{0})},
        {"second header missing", header(2, 2, "x", 0)},
    };
    {
        // Announces 8 bytes of data and supplies 7, the closest miss.
        auto dataTooShort = header(1, 2, "x", 8);
        dataTooShort.insert(dataTooShort.end(), {1, 2, 3, 4, 5, 6, 7});
        cases.push_back({"data one byte short", dataTooShort});
    }
    for (const auto& testCase : cases)
    {
        const auto parsed = SerializedNode::fromByteVector(testCase.bytes);
        EXPECT_TRUE(parsed.hasError()) << testCase.what;
        EXPECT_TRUE(parsed.getEntries().empty()) << testCase.what;
    }
    // A null block counts as no data rather than as a broken form, even with a length of 10.
    EXPECT_FALSE(SerializedNode::parse(nullptr, 10).hasError());
    // A chunk of four zero bytes (a count of 0 without the trailer) is an empty node.
    const std::vector<std::uint8_t> fourZeros(4, 0);
    EXPECT_FALSE(SerializedNode::fromByteVector(fourZeros).hasError());
}

TEST(SerializedNode, EveryTruncationOfAFlatFormIsParsedWithinItsBytes)
{
    SerializedNode node;
    node.setVersion(2);
    writeBytes(node, doubleBytes(0.25), "level", 0);
    writeBytes(node, {1, 2, 3}, "list", 1);
    const auto full = node.toByteVector();
    // The trailer is not needed for parsing, so a form cut anywhere within its last 4 bytes still
    // yields all entries. Here the full form has 98 bytes: lengths 1 to 93 must fail and 94 to 97
    // must succeed.
    const std::size_t withoutTrailer = full.size() - 4;
    for (std::size_t length = 1; length < full.size(); ++length)
    {
        // Each prefix in a block of its own, so that the sanitizers see any read beyond it.
        std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        const auto parsed = SerializedNode::fromByteVector(prefix);
        if (length >= withoutTrailer)
        {
            EXPECT_FALSE(parsed.hasError()) << length;
            EXPECT_EQ(parsed.getEntries().size(), 3u) << length;
        }
        else
        {
            // A cut between two entries fails too, because the count still says 3, and the entries
            // before the cut are dropped.
            EXPECT_TRUE(parsed.hasError()) << length;
            EXPECT_TRUE(parsed.getEntries().empty()) << length;
        }
    }
}
