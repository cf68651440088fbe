#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace bv::core::files
{
struct AppPaths;
}

namespace bv::core::io
{
// The alternatives in this order; the order is the variant index.
using SettingsValue = std::variant<bool, std::int64_t, double, std::string>;
using SettingsMap = std::unordered_map<std::string, SettingsValue>;

// The plug-in's per-user settings, a checksummed node file with the header "BVProperties":
//
//   "000_version" = 1, "count" = n (unsigned 64-bit), then for each value i = 0 .. n-1:
//   "key" (i) the key as a string child, "type" (i) one tag byte ('b' bool, 'i' 64-bit integer,
//   'd' double, 'S' text), "value" (i) 1 byte, 8 bytes or a string child.
//
// A settings file of the older XML form is imported when the current one cannot be read.
//
// No lock: created, read, changed and saved on the message thread by the processor that owns it.
class SettingsStore
{
public:
    static constexpr std::string_view fileHeader = "BVProperties";
    static constexpr std::uint64_t formatVersion = 1;

    // Loads the file at once.
    explicit SettingsStore(std::string filePath);

    // The file's values replace the map. A damaged entry ends the reading there and keeps what was
    // read before it; a value of an unknown type is skipped. When the file cannot be read at all,
    // the older XML form is tried; false (values unchanged) when that fails too.
    bool load();
    // Creates the folder and writes the file; false (dirty unchanged) when either fails.
    bool save();

    // The values of an XML document whose "PROPERTIES" element holds "VALUE" elements with the
    // attributes "name" and "val", all as text; the first value of a repeated name wins. Nothing when
    // the file is no such document.
    static std::optional<SettingsMap> importLegacyXml(const std::string& path);

    const std::string& getFilePath() const { return filePath; }
    // Set by the XML import, cleared by a successful save.
    bool isDirty() const { return dirty; }

    // The owner finds, inserts and assigns values directly.
    SettingsMap values;

private:
    std::string filePath;
    bool dirty = false;
};

// Every slash, backslash, colon, asterisk, question mark, less-than, greater-than, vertical bar and
// double quote replaced by "-".
std::string sanitizeFileName(std::string_view name);

// The user data folder, one separator and the sanitised file name.
std::string getSettingsFile(const files::AppPaths& paths, std::string_view fileName);
} // namespace bv::core::io
