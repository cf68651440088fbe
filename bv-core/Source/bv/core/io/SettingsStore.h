#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
// Several stores may own one file (every instance of the plug-in, in one process or in several):
// a save reads the file again and writes back what it holds with only the keys this store changed
// since its last load or save, so what another store saved meanwhile stays. A save with nothing to
// write touches nothing. Each save holds an advisory lock (flock) on the lock file beside the
// settings file ("<file>.lock", never opened through a link) from the read to the rename of the new
// file, which replaces the old one only once it is complete (and the folder is synced after it); a
// save that cannot have the lock writes nothing. A load takes the lock too, but reads without it.
// A file that is there but is no settings file (damaged, or larger than any settings file) is
// kept beside as "<file>.damaged" (or "<file>.damaged-2" and on, never over an earlier one) before
// anything can overwrite it; one that is not a regular file (a folder, a named pipe) is never
// read, and never replaced. Nor is a settings file of a newer format: the defaults are used in
// memory and nothing is saved over it, so that the newer version finds its settings again. What a
// load or save found is kept for the owner (takeNotice).
//
// No mutex: created, read, changed and saved on the message thread by the processor that owns it.
// The file lock orders it against the other stores of the file; it waits at most lockWait for it.
class SettingsStore
{
public:
    static constexpr std::string_view fileHeader = "BVProperties";
    static constexpr std::uint64_t formatVersion = 1;
    static constexpr std::string_view lockFileSuffix = ".lock";
    static constexpr std::string_view damagedFileSuffix = ".damaged";
    // How long a load or save waits for another store's lock: a load then reads without it, a save
    // gives up.
    static constexpr std::chrono::milliseconds lockWait{2000};

    // Loads the file at once.
    explicit SettingsStore(std::string filePath);

    // The file's values replace the map. A damaged entry ends the reading there and keeps what was
    // read before it; a value of an unknown type is skipped. When the file cannot be read at all,
    // the older XML form is tried; false (values unchanged) when that fails too, and then a file
    // that was there is kept beside (see above; only under the lock) and the notice says so.
    bool load();
    // When there are changes (hasChanges): creates the folder, takes the lock, reads the file again
    // and writes it back with this store's changes since the last load or save; the map then holds
    // what the file holds. True at once when there is nothing to write. False (dirty unchanged, the
    // changes kept for the next save, and the notice saying why) when the lock cannot be had, when
    // the folder or the file cannot be written, when the file is not a regular file or of a newer
    // format, or when a damaged file could not be kept beside.
    bool save();

    // The values of an XML document whose "PROPERTIES" element holds "VALUE" elements with the
    // attributes "name" and "val", all as text; the first value of a repeated name wins. Nothing when
    // the file is no such document, is not a regular file or is larger than a settings file can be.
    static std::optional<SettingsMap> importLegacyXml(const std::string& path);

    const std::string& getFilePath() const { return filePath; }
    // Set by the XML import, cleared by a successful save.
    bool isDirty() const { return dirty; }
    // Whether a save has anything to write: the values differ from what the file held at the last
    // load or save, or the store is dirty.
    bool hasChanges() const;

    // One sentence for the user on what the last loads and saves found wrong with the file and what
    // was done about it (empty when nothing); taking it clears it.
    std::string takeNotice() { return std::exchange(notice, std::string()); }

    // The owner finds, inserts and assigns values directly.
    SettingsMap values;

private:
    // What the file at the path holds as settings, under the lock.
    struct FileContent
    {
        enum class Kind
        {
            missing,    // no file, or an empty one: nothing saved
            settings,   // a settings file
            legacy,     // a settings file of the older XML form
            damaged,    // a file that is no settings file
            newer,      // a settings file of a newer format than this one
            notRegular, // a folder, a named pipe, a device or a socket
            unreadable  // there, but it could not be read
        };
        Kind kind = Kind::missing;
        SettingsMap values;
        // For the user: what is wrong with a damaged file.
        std::string why;
    };
    FileContent readFile();
    // Puts a file that is no settings file beside, under a name no other file has, and tells what
    // was done (the consequence ends the sentence); false when it stays where it is.
    bool keepDamagedFile(const std::string& why, std::string_view consequence);
    // Tells that the file (of a newer format, not a regular file, or unreadable) is neither read nor
    // replaced; false.
    bool leaveAsItIs(FileContent::Kind kind);
    // Tells that the lock could not be had (busy: another store kept it for the whole wait), so
    // nothing was written; false.
    bool lockRefused(bool busy);
    // Tells that the folder or the file could not be written; false.
    bool couldNotWrite();
    // Adds the sentence to the notice, unless it is the one told last.
    void tell(const std::string& sentence);

    std::string filePath;
    // The values as the file held them after the last load or save: what differs from them in
    // values is what this store changed.
    SettingsMap stored;
    bool dirty = false;
    std::string notice;
    std::string lastTold;
};

// Every slash, backslash, colon, asterisk, question mark, less-than, greater-than, vertical bar and
// double quote replaced by "-".
std::string sanitizeFileName(std::string_view name);

// The user data folder, one separator and the sanitised file name.
std::string getSettingsFile(const files::AppPaths& paths, std::string_view fileName);
} // namespace bv::core::io
