#pragma once

#include "bv/core/io/SerializedEntry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv::core::io
{
// The binary key/value tree of every saved state: an ordered list of named, indexed entries of raw
// bytes, a version and a sticky error flag. A child node is stored as one entry holding the child's
// flat form.
//
// Flat form (little-endian): entry count (32 bits); per entry its name length L including the NUL
// (32 bits), the name and a NUL, the index (low 32 bits) and the data size (64 bits); then all data
// blocks back to back; then four zero bytes.
//
// A node is used by one thread at a time; it has no lock.
class SerializedNode
{
public:
    static constexpr std::string_view versionEntryName = "000_version";

    struct DataCopy
    {
        // 0 when the entry was found, -1 when it was not (then data is empty).
        std::int32_t status = -1;
        std::vector<std::uint8_t> data;
    };

    SerializedNode() = default;
    SerializedNode(const SerializedNode&) = default;
    SerializedNode& operator=(const SerializedNode&) = default;
    // The source is left with no entries and its error flag set, so a stale use of it cannot pass
    // for a successful load.
    SerializedNode(SerializedNode&& other) noexcept;
    SerializedNode& operator=(SerializedNode&& other) noexcept;
    ~SerializedNode() = default;

    bool hasError() const noexcept { return error; }
    // Sticky: nothing clears the flag again.
    void setError() noexcept { error = true; }
    std::uint64_t getVersion() const noexcept { return version; }
    const std::vector<SerializedEntry>& getEntries() const noexcept { return entries; }

    // Appends an entry with a copy of the bytes. It neither tests the error flag nor replaces an
    // entry of the same name and index: callers test the flag first.
    void write(const void* data, std::uint64_t size, std::string_view name, std::uint64_t index);
    // Copies the first entry of this name and index into destination when its size is expectedSize
    // and returns that size; otherwise returns -1 and copies nothing. It does not set the error flag.
    std::int64_t read(void* destination, std::string_view name, std::uint64_t index, std::uint64_t expectedSize) const;
    DataCopy readCopy(std::string_view name, std::uint64_t index) const;
    // Looks at index 0 only.
    bool hasEntry(std::string_view name) const;
    // Removes every entry of this name, whatever its index.
    void removeEntries(std::string_view name);
    void setVersion(std::uint64_t newVersion);

    void writeChild(std::unique_ptr<SerializedNode> child, std::string_view name, std::uint64_t index);
    // Parses the first entry of this name and index, whatever its size; null when there is none.
    // This node's error flag is left alone: callers that need the child set it.
    std::unique_ptr<SerializedNode> readChild(std::string_view name, std::uint64_t index) const;

    void writeString(std::string_view name, std::uint64_t index, std::string_view text);
    static void writeStringEntry(SerializedNode& node, const char* bytes, std::size_t length);
    void readString(std::string& destination, std::string_view name, std::uint64_t index,
                    std::optional<std::string_view> defaultText = std::nullopt);

    std::uint64_t flatSize() const;
    std::unique_ptr<std::uint8_t[]> toBytes() const;
    std::string toString() const;
    std::vector<std::uint8_t> toByteVector() const;

    // Never reads outside [bytes, bytes + length). A form that is truncated, has a name length of 0,
    // or announces more headers or data than it holds gives an empty node with the error flag set.
    static SerializedNode parse(const void* bytes, std::size_t length);
    static SerializedNode fromString(std::string_view bytes);
    static SerializedNode fromByteVector(const std::vector<std::uint8_t>& bytes);

    // Checksummed files
    // Writes the node under the header text (layout in ChecksummedFile.h) and creates the folder; the
    // old file is replaced only by a completely written new one. True when that worked.
    bool writeToFile(std::string_view header, std::string_view path) const;
    // The node of a checksummed file, or nothing with the status (SerializedFileStatus) saying why:
    // 1 missing, unreadable or short, 2 another header, 3 unsupported version, 4 checksum mismatch,
    // 5 not a regular file, 6 larger than checksummedFile::largestFileLength. Never waits for a
    // named pipe, and never reads more than the bound.
    static std::optional<SerializedNode> readFromFile(std::string_view path, std::string_view header,
                                                      std::int32_t& status);

private:
    const SerializedEntry* findEntry(std::string_view name, std::uint64_t index) const;
    void writeFlatForm(std::uint8_t* destination) const;

    bool error = false;
    std::vector<SerializedEntry> entries;
    std::uint64_t version = 1;
};
} // namespace bv::core::io
