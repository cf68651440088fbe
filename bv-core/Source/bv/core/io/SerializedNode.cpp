/*
 * Keeps entries in insertion order and turns them into one flat block of bytes and back. flatSize
 * and writeFlatForm work as a pair: toBytes, toString and toByteVector allocate by the first and
 * fill by the second, so a change of the layout has to touch both of them and parse. Nesting uses
 * the same path: writeChild flattens a node into the data of one entry, and readChild parses that
 * data again at each call. Failures show as the error flag, -1 or null, depending on the method.
 */
#include "bv/core/io/SerializedNode.h"

#include "bv/core/io/Serialization.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace bv::core::io
{
namespace
{
// Name length, index and data size around the name bytes.
constexpr std::uint64_t headerFixedBytes = 16;
// The smallest header there can be: a name length of 1 (the NUL alone).
constexpr std::uint64_t smallestHeaderBytes = headerFixedBytes + 1;

// Gives every failed parse the same shape: no entries, version 1 and the error flag set.
SerializedNode failedParse()
{
    SerializedNode node;
    node.setError();
    return node;
}
} // namespace

SerializedNode::SerializedNode(SerializedNode&& other) noexcept
    : error(other.error), entries(std::move(other.entries)), version(other.version)
{
    other.entries.clear();
    other.error = true;
}

SerializedNode& SerializedNode::operator=(SerializedNode&& other) noexcept
{
    // Without this test a self-assignment would clear the node's own entries and set its error
    // flag.
    if (this != &other)
    {
        error = other.error;
        entries = std::move(other.entries);
        version = other.version;
        other.entries.clear();
        other.error = true;
    }
    return *this;
}

// A linear search in insertion order, so the first of two entries with the same name and index
// wins. The pointer leads into the entries vector: a later write or removal can leave it dangling.
const SerializedEntry* SerializedNode::findEntry(std::string_view name, std::uint64_t index) const
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const SerializedEntry& entry) { return entry.matches(name, index); });
    return found != entries.end() ? &*found : nullptr;
}

void SerializedNode::write(const void* data, std::uint64_t size, std::string_view name, std::uint64_t index)
{
    entries.emplace_back(name, index, data, size);
}

std::int64_t SerializedNode::read(void* destination, std::string_view name, std::uint64_t index,
                                  std::uint64_t expectedSize) const
{
    const auto* entry = findEntry(name, index);
    // The size has to match exactly: asking for 4 bytes of an 8-byte entry gives -1, not the first
    // half.
    if (entry == nullptr || entry->getDataSize() != expectedSize)
        return -1;
    // An empty entry read with size 0 returns 0, which is a success; the copy is skipped because
    // the pointers may be null then.
    if (expectedSize > 0)
        std::memcpy(destination, entry->getData().data(), expectedSize);
    return static_cast<std::int64_t>(expectedSize);
}

SerializedNode::DataCopy SerializedNode::readCopy(std::string_view name, std::uint64_t index) const
{
    DataCopy copy;
    if (const auto* entry = findEntry(name, index))
    {
        // The status tells an entry that exists but is empty (0) from one that is missing (-1).
        copy.status = 0;
        copy.data = entry->getData();
    }
    return copy;
}

bool SerializedNode::hasEntry(std::string_view name) const
{
    return findEntry(name, 0) != nullptr;
}

void SerializedNode::removeEntries(std::string_view name)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const SerializedEntry& entry) { return entry.getName() == name; }),
                  entries.end());
}

void SerializedNode::setVersion(std::uint64_t newVersion)
{
    version = newVersion;
    // Only an entry at index 0 counts as the version, but once there is one every stray copy goes
    // with it, so that the new entry is the only one a reader can find.
    if (hasEntry(versionEntryName))
        removeEntries(versionEntryName);
    // With the error flag set, the member already holds the new version, but the node is left with
    // no version entry at index 0.
    if (error)
        return;
    std::uint8_t bytes[8];
    detail::storeUInt64(bytes, newVersion);
    write(bytes, sizeof bytes, versionEntryName, 0);
}

void SerializedNode::writeChild(std::unique_ptr<SerializedNode> child, std::string_view name, std::uint64_t index)
{
    if (child == nullptr)
        return;
    // Only the child's entries go into the flat form. Its error flag is not stored, and its
    // version survives only as the entry that setVersion writes.
    std::vector<std::uint8_t> flat = child->toByteVector();
    child.reset();
    entries.emplace_back(name, index, std::move(flat));
}

std::unique_ptr<SerializedNode> SerializedNode::readChild(std::string_view name, std::uint64_t index) const
{
    const auto* entry = findEntry(name, index);
    if (entry == nullptr)
        return nullptr;
    // An entry without data parses to an empty node with no error, so null means only that the
    // entry is missing.
    return std::make_unique<SerializedNode>(parse(entry->getData().data(), entry->getData().size()));
}

void SerializedNode::writeString(std::string_view name, std::uint64_t index, std::string_view text)
{
    if (error)
        return;
    // The stored text keeps its terminating NUL.
    std::string terminated(text);
    auto child = std::make_unique<SerializedNode>();
    // The extra byte is the NUL that c_str() guarantees and a string_view may lack: "abc" is
    // stored as 4 bytes.
    writeStringEntry(*child, terminated.c_str(), terminated.size() + 1);
    writeChild(std::move(child), name, index);
}

void SerializedNode::writeStringEntry(SerializedNode& node, const char* bytes, std::size_t length)
{
    // Null bytes give an entry of size 0, which readString treats like a missing text.
    node.write(bytes, bytes != nullptr ? length : 0, "string", 0);
}

void SerializedNode::readString(std::string& destination, std::string_view name, std::uint64_t index,
                                std::optional<std::string_view> defaultText)
{
    if (const auto child = readChild(name, index))
    {
        // The text sits one level down, in an entry of the child node. A missing child, a missing
        // entry and an entry without bytes all end at the default below.
        if (const auto* entry = child->findEntry("string", 0); entry != nullptr && entry->getDataSize() > 0)
        {
            const auto& data = entry->getData();
            // The last byte is dropped as the NUL without being tested: 4 stored bytes give 3
            // characters, 1 gives the empty string. The size test above keeps the subtraction from
            // wrapping.
            destination.assign(reinterpret_cast<const char*>(data.data()), data.size() - 1);
            return;
        }
    }
    // Without a default the destination keeps its old text and the error flag is set.
    if (defaultText)
        destination.assign(defaultText->data(), defaultText->size());
    else
        error = true;
}

std::uint64_t SerializedNode::flatSize() const
{
    // The 8 bytes are the entry count in front and the four zero bytes at the end. One entry named
    // "count" with 8 bytes of data gives 8 + 6 + 8 + 16 = 38.
    std::uint64_t size = 8;
    for (const auto& entry : entries)
        size += entry.getNameLength() + entry.getDataSize() + headerFixedBytes;
    return size;
}

// The destination must have room for flatSize() bytes; nothing is checked here.
void SerializedNode::writeFlatForm(std::uint8_t* destination) const
{
    std::uint8_t* out = destination;
    detail::storeUInt32(out, static_cast<std::uint32_t>(entries.size()));
    out += 4;
    for (const auto& entry : entries)
    {
        const auto nameLength = entry.getNameLength();
        detail::storeUInt32(out, static_cast<std::uint32_t>(nameLength));
        out += 4;
        std::memcpy(out, entry.getName().data(), nameLength - 1);
        out[nameLength - 1] = 0;
        out += nameLength;
        // Only the low 32 bits of an index survive the flat form.
        detail::storeUInt32(out, static_cast<std::uint32_t>(entry.getIndex()));
        out += 4;
        detail::storeUInt64(out, entry.getDataSize());
        out += 8;
    }
    // The blocks follow in header order and no offset is stored, so parse finds each one by adding
    // up the sizes before it.
    for (const auto& entry : entries)
    {
        if (entry.getDataSize() > 0)
            std::memcpy(out, entry.getData().data(), entry.getDataSize());
        out += entry.getDataSize();
    }
    detail::storeUInt32(out, 0);
}

std::unique_ptr<std::uint8_t[]> SerializedNode::toBytes() const
{
    const auto size = flatSize();
    auto bytes = std::make_unique<std::uint8_t[]>(size);
    writeFlatForm(bytes.get());
    return bytes;
}

std::string SerializedNode::toString() const
{
    std::string bytes(flatSize(), '\0');
    writeFlatForm(reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
}

std::vector<std::uint8_t> SerializedNode::toByteVector() const
{
    std::vector<std::uint8_t> bytes(flatSize(), 0);
    writeFlatForm(bytes.data());
    return bytes;
}

SerializedNode SerializedNode::parse(const void* bytes, std::size_t length)
{
    SerializedNode node;
    // No input is not an error: it gives an empty node with version 1.
    if (bytes == nullptr || length == 0)
        return node;
    const auto* input = static_cast<const std::uint8_t*>(bytes);
    const std::uint64_t total = length;
    if (total < 4)
        return failedParse();

    // Every bound below is checked against what is left of the input before anything is read or
    // allocated: host state chunks reach this parser unchecked.
    const auto count = static_cast<std::int32_t>(detail::loadUInt32(input));
    // An input of 38 bytes has room for at most (38 - 4) / 17 = 2 headers, so a larger count fails
    // before the vector is sized by it.
    if (count < 0 || static_cast<std::uint64_t>(count) > (total - 4) / smallestHeaderBytes)
        return failedParse();

    struct Header
    {
        std::uint64_t nameOffset;
        std::uint64_t nameLength;
        std::uint64_t index;
        std::uint64_t dataOffset;
        std::uint64_t dataSize;
    };
    std::vector<Header> headers(static_cast<std::size_t>(count));
    std::uint64_t offset = 4;
    for (auto& header : headers)
    {
        if (total - offset < 4)
            return failedParse();
        header.nameLength = detail::loadUInt32(input + offset);
        offset += 4;
        // The 12 bytes are the index and the data size behind the name. The sum is 64 bits wide,
        // so even the largest 32-bit name length cannot overflow it.
        if (header.nameLength == 0 || total - offset < header.nameLength + 12)
            return failedParse();
        header.nameOffset = offset;
        // The byte after the name is its NUL; it is skipped, not tested.
        offset += header.nameLength;
        header.index = detail::loadUInt32(input + offset);
        offset += 4;
        header.dataSize = detail::loadUInt64(input + offset);
        offset += 8;
    }
    for (auto& header : headers)
    {
        // Comparing with what is left, rather than adding to the offset first, keeps a huge 64-bit
        // size from wrapping around.
        if (header.dataSize > total - offset)
            return failedParse();
        header.dataOffset = offset;
        offset += header.dataSize;
    }
    // What follows the last block (normally four zero bytes) is not examined.

    node.entries.reserve(headers.size());
    for (const auto& header : headers)
    {
        const std::string_view name(reinterpret_cast<const char*>(input + header.nameOffset), header.nameLength - 1);
        node.entries.emplace_back(name, header.index, input + header.dataOffset, header.dataSize);
    }

    // Without a version entry at index 0 the version stays 1. An entry of another size than 8
    // bytes sets the error flag, but the parsed entries are kept.
    if (node.hasEntry(versionEntryName))
    {
        std::uint8_t versionBytes[8];
        if (node.read(versionBytes, versionEntryName, 0, sizeof versionBytes) == sizeof versionBytes)
            node.version = detail::loadUInt64(versionBytes);
        else
            node.error = true;
    }
    return node;
}

SerializedNode SerializedNode::fromString(std::string_view bytes)
{
    return parse(bytes.data(), bytes.size());
}

SerializedNode SerializedNode::fromByteVector(const std::vector<std::uint8_t>& bytes)
{
    return parse(bytes.data(), bytes.size());
}
} // namespace bv::core::io
