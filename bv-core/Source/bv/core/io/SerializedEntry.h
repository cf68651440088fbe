#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bv::core::io
{
// One named, indexed block of raw bytes inside a SerializedNode. The bytes carry no type: the
// reader must know their size and meaning.
class SerializedEntry
{
public:
    SerializedEntry() = default;
    SerializedEntry(std::string_view name, std::uint64_t index, const void* data, std::uint64_t dataSize);
    SerializedEntry(std::string_view name, std::uint64_t index, std::vector<std::uint8_t> data);

    SerializedEntry(const SerializedEntry&) = default;
    SerializedEntry& operator=(const SerializedEntry&) = default;
    // A moved-from entry has neither name nor data.
    SerializedEntry(SerializedEntry&& other) noexcept;
    SerializedEntry& operator=(SerializedEntry&& other) noexcept;

    const std::string& getName() const noexcept { return name; }
    std::uint64_t getIndex() const noexcept { return index; }
    const std::vector<std::uint8_t>& getData() const noexcept { return data; }
    std::uint64_t getDataSize() const noexcept { return data.size(); }
    // The stored name length counts the terminating NUL of the flat form.
    std::uint64_t getNameLength() const noexcept { return name.size() + 1; }

    bool matches(std::string_view otherName, std::uint64_t otherIndex) const noexcept
    {
        return index == otherIndex && name == otherName;
    }

private:
    std::string name;
    std::uint64_t index = 0;
    std::vector<std::uint8_t> data;
};
} // namespace bv::core::io
