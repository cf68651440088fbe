#pragma once

#include "bv/core/io/Serializable.h"
#include "bv/core/io/SerializationContext.h"
#include "bv/core/io/SerializedNode.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// The typed encodings on top of SerializedNode. Every layout here is part of the file formats of
// presets, settings and host state: change none of them without a new version.
//
// Writers do nothing while the node's error flag is set; readers set it on the first missing or
// wrongly sized entry and skip what follows.

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The serialised forms are little-endian; this build copies numbers without byte swapping."
#endif

namespace bv::core::io
{
namespace detail
{
template <typename Value> constexpr bool isScalar = std::is_arithmetic_v<Value> || std::is_enum_v<Value>;

template <typename Value> constexpr std::uint64_t scalarSize()
{
    // Integers and enumerations are widened to 64 bits; bool and char stay one byte.
    if constexpr (std::is_same_v<Value, bool> || std::is_same_v<Value, char>)
        return 1;
    else
        return 8;
}

std::uint32_t loadUInt32(const std::uint8_t* bytes) noexcept;
std::uint64_t loadUInt64(const std::uint8_t* bytes) noexcept;
void storeUInt32(std::uint8_t* bytes, std::uint32_t value) noexcept;
void storeUInt64(std::uint8_t* bytes, std::uint64_t value) noexcept;

} // namespace detail

// One scalar (double, integer, enumeration, bool or character) as one entry.
template <typename Value>
void writeValue(SerializedNode& node, const Value& value, std::string_view key, std::uint64_t index = 0)
{
    static_assert(detail::isScalar<Value>, "only scalars have a fixed encoding");
    if (node.hasError())
        return;
    if constexpr (std::is_same_v<Value, bool>)
    {
        const std::uint8_t byte = value ? 1 : 0;
        node.write(&byte, 1, key, index);
    }
    else if constexpr (std::is_same_v<Value, char>)
    {
        node.write(&value, 1, key, index);
    }
    else if constexpr (std::is_floating_point_v<Value>)
    {
        const double wide = static_cast<double>(value);
        node.write(&wide, 8, key, index);
    }
    else
    {
        std::uint64_t wide = 0;
        if constexpr (std::is_enum_v<Value>)
            wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        else if constexpr (std::is_signed_v<Value>)
            wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        else
            wide = static_cast<std::uint64_t>(value);
        node.write(&wide, 8, key, index);
    }
}

// Reads one scalar with its expected size; a missing or wrongly sized entry sets the error flag and
// leaves the destination unchanged. Returns true when the value was read.
template <typename Value>
bool readValue(SerializedNode& node, Value& destination, std::string_view key, std::uint64_t index = 0)
{
    static_assert(detail::isScalar<Value>, "only scalars have a fixed encoding");
    if (node.hasError())
        return false;
    constexpr std::uint64_t size = detail::scalarSize<Value>();
    std::uint8_t bytes[8] = {};
    if (node.read(bytes, key, index, size) != static_cast<std::int64_t>(size))
    {
        node.setError();
        return false;
    }
    if constexpr (std::is_same_v<Value, bool>)
        destination = bytes[0] != 0;
    else if constexpr (std::is_same_v<Value, char>)
        destination = static_cast<char>(bytes[0]);
    else if constexpr (std::is_floating_point_v<Value>)
    {
        double wide = 0.0;
        std::memcpy(&wide, bytes, 8);
        destination = static_cast<Value>(wide);
    }
    else
    {
        const std::uint64_t wide = detail::loadUInt64(bytes);
        if constexpr (std::is_enum_v<Value>)
            destination = static_cast<Value>(static_cast<std::int64_t>(wide));
        else
            destination = static_cast<Value>(wide);
    }
    return true;
}

namespace detail
{
// The entries of one name, keyed by index, first match kept, so that vector readers need one pass
// over the node instead of one search per element.
using EntriesByIndex = std::unordered_map<std::uint64_t, const SerializedEntry*>;
EntriesByIndex indexEntries(const SerializedNode& node, std::string_view name);
// The node the vector entries live in: the node itself, or its content child. Null (and the
// node's error flag set) when the content child is missing.
std::unique_ptr<SerializedNode> readContentChild(SerializedNode& node, std::string_view key,
                                                 std::uint64_t contentIndex);
void storeContentChild(SerializedNode& node, std::unique_ptr<SerializedNode> content, std::string_view key,
                       std::uint64_t contentIndex);
// A count read from the bytes is believed only when the node holds enough entries to back it.
bool readElementCount(SerializedNode& source, std::string_view key, std::uint64_t& count);

// Writes key + ".size" and lets writeElement(target, valueKey, i) write each element, into the node
// or into its content child.
template <typename WriteElement>
void writeVectorEntries(SerializedNode& node, std::string_view key, std::optional<std::uint64_t> contentIndex,
                        std::size_t count, WriteElement&& writeElement)
{
    if (node.hasError())
        return;
    auto content = contentIndex ? std::make_unique<SerializedNode>() : nullptr;
    SerializedNode& target = content ? *content : node;
    const std::string valueKey = std::string(key) + ".value";
    writeValue(target, static_cast<std::uint64_t>(count), std::string(key) + ".size");
    for (std::size_t i = 0; i < count; ++i)
        writeElement(target, valueKey, i);
    if (content)
        storeContentChild(node, std::move(content), key, *contentIndex);
}

// Reads key + ".size" from the node or its content child and hands the believed count and the
// key + ".value" entries by index to readElements(source, count, elements).
template <typename ReadElements>
void readVectorEntries(SerializedNode& node, std::string_view key, std::optional<std::uint64_t> contentIndex,
                       ReadElements&& readElements)
{
    if (node.hasError())
        return;
    std::unique_ptr<SerializedNode> content;
    if (contentIndex)
    {
        content = readContentChild(node, key, *contentIndex);
        if (!content)
            return;
    }
    SerializedNode& source = content ? *content : node;
    std::uint64_t count = 0;
    if (readElementCount(source, key, count))
        readElements(source, count, indexEntries(source, std::string(key) + ".value"));
    // Errors inside the content child concern the holder as well: its caller asked for the vector.
    if (content && content->hasError())
        node.setError();
}
} // namespace detail

// A child holding "has_value" and, when set, "value".
void writeOptional(SerializedNode& node, const std::optional<std::int64_t>& value, std::string_view key);
void readOptional(SerializedNode& node, std::optional<std::int64_t>& destination, std::string_view key);

// key + ".size" and one key + ".value" per element (at the element's index); with a content index
// the two live in a child key + ".content" at that index.
void writeBoolVector(SerializedNode& node, const std::vector<bool>& values, std::string_view key,
                     std::optional<std::uint64_t> contentIndex = std::nullopt);
void readBoolVector(SerializedNode& node, std::vector<bool>& destination, std::string_view key,
                    std::optional<std::uint64_t> contentIndex = std::nullopt);

// One entry holding the elements' eight-byte forms back to back.
template <typename Element>
void writeRawVector(SerializedNode& node, const std::vector<Element>& values, std::string_view key)
{
    static_assert(sizeof(Element) == 8 && std::is_trivially_copyable_v<Element>, "raw arrays hold 8-byte numbers");
    if (node.hasError())
        return;
    node.write(values.data(), values.size() * 8, key, 0);
}

// Takes the entry whatever its size; a remainder of fewer than eight bytes is ignored.
template <typename Element>
void readRawVector(SerializedNode& node, std::vector<Element>& destination, std::string_view key)
{
    static_assert(sizeof(Element) == 8 && std::is_trivially_copyable_v<Element>, "raw arrays hold 8-byte numbers");
    if (node.hasError())
        return;
    const auto copy = node.readCopy(key, 0);
    if (copy.status != 0)
    {
        node.setError();
        return;
    }
    destination.resize(copy.data.size() / 8);
    if (!destination.empty())
        std::memcpy(destination.data(), copy.data.data(), destination.size() * 8);
}

template <typename Element>
void writeObjectVector(SerializedNode& node, const SerializationContext& context, const std::vector<Element>& values,
                       std::string_view key, std::optional<std::uint64_t> contentIndex = std::nullopt)
{
    static_assert(std::is_base_of_v<Serializable, Element>, "elements must be Serializable");
    detail::writeVectorEntries(node, key, contentIndex, values.size(),
                               [&](SerializedNode& target, const std::string& valueKey, std::size_t i)
                               {
                                   auto child = std::make_unique<SerializedNode>();
                                   values[i].serialize(context, *child);
                                   target.writeChild(std::move(child), valueKey, i);
                               });
}

template <typename Element>
void readObjectVector(SerializedNode& node, const SerializationContext& context, std::vector<Element>& destination,
                      std::string_view key, std::optional<std::uint64_t> contentIndex = std::nullopt)
{
    static_assert(std::is_base_of_v<Serializable, Element>, "elements must be Serializable");
    static_assert(std::is_default_constructible_v<Element>, "elements are built before they are read");
    destination.clear();
    detail::readVectorEntries(node, key, contentIndex,
                              [&](SerializedNode& source, std::uint64_t count, const detail::EntriesByIndex& elements)
                              {
                                  destination.resize(static_cast<std::size_t>(count));
                                  for (std::uint64_t i = 0; i < count && !source.hasError(); ++i)
                                  {
                                      const auto found = elements.find(i);
                                      if (found == elements.end())
                                      {
                                          source.setError();
                                          break;
                                      }
                                      const auto& data = found->second->getData();
                                      auto child = SerializedNode::parse(data.data(), data.size());
                                      destination[static_cast<std::size_t>(i)].deserialize(context, child);
                                      if (child.hasError())
                                          source.setError();
                                  }
                              });
}
} // namespace bv::core::io
