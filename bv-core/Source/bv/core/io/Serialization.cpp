/*
 * Converts numbers, optional integers and bool vectors to and from entries of a node. Optionals
 * get a child node of their own, while vectors go through the shared vector templates, which pick
 * the node or its content child and call back here for the elements. A child has its own error
 * flag, so a failure inside one must be passed on to the node that holds it. A reader's caller has
 * to look at that flag before using the destination.
 */
#include "bv/core/io/Serialization.h"

namespace bv::core::io
{
namespace detail
{
// The copy works at any alignment, but the caller must guarantee four readable bytes. The bytes 2A
// 01 00 00 give 0x012A, which is 298.
std::uint32_t loadUInt32(const std::uint8_t* bytes) noexcept
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint64_t loadUInt64(const std::uint8_t* bytes) noexcept
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void storeUInt32(std::uint8_t* bytes, std::uint32_t value) noexcept
{
    std::memcpy(bytes, &value, sizeof value);
}

void storeUInt64(std::uint8_t* bytes, std::uint64_t value) noexcept
{
    std::memcpy(bytes, &value, sizeof value);
}

EntriesByIndex indexEntries(const SerializedNode& node, std::string_view name)
{
    EntriesByIndex byIndex;
    // emplace does nothing when the index is already present, which is what keeps the first entry.
    // The map points into the node, so it must not outlive the node or a change to its entries.
    for (const auto& entry : node.getEntries())
        if (entry.getName() == name)
            byIndex.emplace(entry.getIndex(), &entry);
    return byIndex;
}

std::unique_ptr<SerializedNode> readContentChild(SerializedNode& node, std::string_view key, std::uint64_t contentIndex)
{
    auto content = node.readChild(std::string(key) + ".content", contentIndex);
    if (!content)
        node.setError();
    return content;
}

// Takes ownership of the content, so it comes after the last element has been written.
void storeContentChild(SerializedNode& node, std::unique_ptr<SerializedNode> content, std::string_view key,
                       std::uint64_t contentIndex)
{
    node.writeChild(std::move(content), std::string(key) + ".content", contentIndex);
}

// The bound is coarse, since the size entry and unrelated entries count as well: a node with one
// size and two values lets a count of 3 through. Readers must still look up each index and handle
// a missing one.
bool readElementCount(SerializedNode& source, std::string_view key, std::uint64_t& count)
{
    if (!readValue(source, count, std::string(key) + ".size"))
        return false;
    // Each element needs an entry of its own, so a count beyond the entries the node holds cannot be
    // met; refusing it up front keeps a crafted count from allocating or looping without bound.
    if (count > source.getEntries().size())
    {
        source.setError();
        count = 0;
        return false;
    }
    return true;
}
} // namespace detail

// An empty optional still writes its child, with has_value false and no value entry, so that
// reading can tell it from a missing key.
void writeOptional(SerializedNode& node, const std::optional<std::int64_t>& value, std::string_view key)
{
    if (node.hasError())
        return;
    auto child = std::make_unique<SerializedNode>();
    writeValue(*child, value.has_value(), "has_value");
    if (value)
        writeValue(*child, *value, "value");
    node.writeChild(std::move(child), key, 0);
}

void readOptional(SerializedNode& node, std::optional<std::int64_t>& destination, std::string_view key)
{
    if (node.hasError())
        return;
    const auto child = node.readChild(key, 0);
    bool hasValue = false;
    // readValue flags only the child, hence the separate setError on the node.
    if (!child || !readValue(*child, hasValue, "has_value"))
    {
        node.setError();
        return;
    }
    if (!hasValue)
    {
        destination.reset();
        return;
    }
    // Read into a local first, so a failure leaves the destination as it was.
    std::int64_t value = 0;
    if (!readValue(*child, value, "value"))
    {
        node.setError();
        return;
    }
    destination = value;
}

void writeBoolVector(SerializedNode& node, const std::vector<bool>& values, std::string_view key,
                     std::optional<std::uint64_t> contentIndex)
{
    // The cast gives writeValue a plain bool whatever the packed vector's element access returns,
    // so each element takes the one-byte form. For {true, false} under "a", "a.size" is 2 and
    // "a.value" holds 1 at index 0 and 0 at index 1.
    detail::writeVectorEntries(node, key, contentIndex, values.size(),
                               [&](SerializedNode& target, const std::string& valueKey, std::size_t i)
                               { writeValue(target, static_cast<bool>(values[i]), valueKey, i); });
}

void readBoolVector(SerializedNode& node, std::vector<bool>& destination, std::string_view key,
                    std::optional<std::uint64_t> contentIndex)
{
    // Cleared before anything can fail, so old elements never survive, even when the node already
    // carries an error.
    destination.clear();
    detail::readVectorEntries(node, key, contentIndex,
                              [&](SerializedNode& source, std::uint64_t count, const detail::EntriesByIndex& elements)
                              {
                                  // The count has passed readElementCount, so this allocation is
                                  // bounded by the node's entries. New elements start as false and
                                  // stay so from the first bad index on.
                                  destination.resize(static_cast<std::size_t>(count));
                                  for (std::uint64_t i = 0; i < count; ++i)
                                  {
                                      const auto found = elements.find(i);
                                      // Only the first entry of an index counts, and it must be exactly one byte.
                                      if (found == elements.end() || found->second->getDataSize() != 1)
                                      {
                                          // The source may be the content child; readVectorEntries
                                          // then copies its flag to the node.
                                          source.setError();
                                          break;
                                      }
                                      // Reading byte 0 relies on the size check above; any nonzero
                                      // byte counts as true.
                                      destination[static_cast<std::size_t>(i)] = found->second->getData()[0] != 0;
                                  }
                              });
}
} // namespace bv::core::io
