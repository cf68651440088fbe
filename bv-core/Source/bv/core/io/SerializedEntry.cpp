/*
 * Builds entries that own their bytes, either by copying a raw block or by taking over a vector,
 * and moves them so that the source ends up empty.
 */
#include "bv/core/io/SerializedEntry.h"

#include <utility>

namespace bv::core::io
{
SerializedEntry::SerializedEntry(std::string_view entryName, std::uint64_t entryIndex, const void* bytes,
                                 std::uint64_t dataSize)
    : name(entryName), index(entryIndex)
{
    // A null pointer or a size of 0 gives an entry with empty data.
    if (bytes != nullptr && dataSize > 0)
    {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        data.assign(first, first + dataSize);
    }
}

SerializedEntry::SerializedEntry(std::string_view entryName, std::uint64_t entryIndex, std::vector<std::uint8_t> bytes)
    : name(entryName), index(entryIndex), data(std::move(bytes))
{
}

SerializedEntry::SerializedEntry(SerializedEntry&& other) noexcept
    : name(std::move(other.name)), index(other.index), data(std::move(other.data))
{
    // A moved-from string has an unspecified value, so it is cleared explicitly; the index stays
    // as it was.
    other.name.clear();
    other.data.clear();
}

SerializedEntry& SerializedEntry::operator=(SerializedEntry&& other) noexcept
{
    if (this != &other)
    {
        name = std::move(other.name);
        index = other.index;
        data = std::move(other.data);
        other.name.clear();
        other.data.clear();
    }
    return *this;
}
} // namespace bv::core::io
