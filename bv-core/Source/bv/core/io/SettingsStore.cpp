#include "bv/core/io/SettingsStore.h"

#include "bv/core/files/AppPaths.h"
#include "bv/core/files/FileLock.h"
#include "bv/core/files/Path.h"
#include "bv/core/files/SmallFile.h"
#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializedNode.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace bv::core::io
{
namespace
{
constexpr char boolTag = 'b';
constexpr char integerTag = 'i';
constexpr char doubleTag = 'd';
constexpr char textTag = 'S';

constexpr std::string_view settingsFileKind = "a settings file";

char tagOf(const SettingsValue& value)
{
    switch (value.index())
    {
    case 0:
        return boolTag;
    case 1:
        return integerTag;
    case 2:
        return doubleTag;
    default:
        return textTag;
    }
}

// The value is built inside the optional: GCC 12 at -O2 with the address sanitizer takes a temporary
// variant moved into it for one read before it is set (-Wmaybe-uninitialized).
template <typename T> std::optional<SettingsValue> settingsValue(T value)
{
    return std::optional<SettingsValue>(std::in_place, std::in_place_type<T>, std::move(value));
}

// Reads value i of the given tag; a value whose read fails is stored as false, 0, 0.0 or the empty
// text (and the node's error flag ends the load). Nothing for a tag this store does not know.
std::optional<SettingsValue> readTypedValue(SerializedNode& root, char tag, std::uint64_t index)
{
    switch (tag)
    {
    case textTag:
    {
        std::string text;
        root.readString(text, "value", index);
        return settingsValue(std::move(text));
    }
    case boolTag:
    {
        bool flag = false;
        readValue(root, flag, "value", index);
        return settingsValue(flag);
    }
    case doubleTag:
    {
        double number = 0.0;
        readValue(root, number, "value", index);
        return settingsValue(number);
    }
    case integerTag:
    {
        std::int64_t number = 0;
        readValue(root, number, "value", index);
        return settingsValue(number);
    }
    default:
        return std::nullopt;
    }
}
// The values of a settings file's root node.
SettingsMap valuesOf(SerializedNode& root)
{
    SettingsMap values;
    std::uint64_t count = 0;
    if (!readValue(root, count, "count"))
        count = 0;
    // Every value needs three entries; a larger count is not believed for the reservation.
    values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, root.getEntries().size() / 3)));
    for (std::uint64_t i = 0; i < count && !root.hasError(); ++i)
    {
        std::string key;
        root.readString(key, "key", i);
        char tag = 0;
        if (root.hasError() || !readValue(root, tag, "type", i))
            break;
        if (auto value = readTypedValue(root, tag, i))
            values.insert_or_assign(std::move(key), std::move(*value));
    }
    return values;
}

// Whether the total length a settings file states is the number of bytes it has.
bool lengthMatches(std::string_view bytes)
{
    const std::size_t at = SettingsStore::fileHeader.size() + 1;
    std::uint64_t stated = 0;
    if (bytes.size() < at + sizeof stated)
        return false;
    std::memcpy(&stated, bytes.data() + at, sizeof stated);
    return stated == bytes.size();
}

SerializedNode rootOf(const SettingsMap& values)
{
    SerializedNode root;
    root.setVersion(SettingsStore::formatVersion);
    writeValue(root, static_cast<std::uint64_t>(values.size()), "count");
    std::uint64_t index = 0;
    for (const auto& [key, value] : values)
    {
        root.writeString("key", index, key);
        writeValue(root, tagOf(value), "type", index);
        std::visit(
            [&root, index](const auto& held)
            {
                using Held = std::decay_t<decltype(held)>;
                if constexpr (std::is_same_v<Held, std::string>)
                    root.writeString("value", index, held);
                else
                    writeValue(root, held, "value", index);
            },
            value);
        ++index;
    }
    return root;
}

// The values of an XML document of the older form, all as text.
std::optional<SettingsMap> legacyValuesOf(const std::string& bytes)
{
    pugi::xml_document document;
    // The default options: no external entities or document types are ever fetched or expanded.
    if (!document.load_buffer(bytes.data(), bytes.size()))
        return std::nullopt;
    const auto properties = document.child("PROPERTIES");
    if (!properties)
        return std::nullopt;

    SettingsMap imported;
    for (const auto& value : properties.children("VALUE"))
    {
        std::string name = value.attribute("name").value();
        if (!name.empty())
            imported.try_emplace(std::move(name), SettingsValue(std::string(value.attribute("val").value())));
    }
    return imported;
}

using files::FileLock;
} // namespace

SettingsStore::SettingsStore(std::string path) : filePath(std::move(path))
{
    load();
}

SettingsStore::FileContent SettingsStore::readFile()
{
    using Kind = FileContent::Kind;
    FileContent content;
    const auto file = files::readSmallFile(filePath, checksummedFile::largestFileLength);
    switch (file.check)
    {
    case files::SmallFileCheck::missing:
        return content;
    case files::SmallFileCheck::unreadable:
        content.kind = Kind::unreadable;
        return content;
    case files::SmallFileCheck::notRegular:
        content.kind = Kind::notRegular;
        return content;
    case files::SmallFileCheck::tooLarge:
        content.kind = Kind::damaged;
        content.why = describeFileStatus(fileTooLarge, settingsFileKind) + " (" + std::to_string(file.size) + " bytes)";
        return content;
    case files::SmallFileCheck::read:
        break;
    }
    if (file.bytes.empty())
        return content;

    SerializedFileStatus status = fileUnreadable;
    if (auto root = checksummedFile::parse(file.bytes, fileHeader, status))
    {
        content.kind = Kind::settings;
        content.values = valuesOf(*root);
        return content;
    }
    if (auto legacy = legacyValuesOf(file.bytes))
    {
        content.kind = Kind::legacy;
        content.values = std::move(*legacy);
        return content;
    }
    // A newer version's file is whole as its length says; flags that only look newer in a file
    // whose length does not match are damage.
    if (status == fileVersionUnsupported && lengthMatches(file.bytes))
    {
        content.kind = Kind::newer;
        return content;
    }
    content.kind = Kind::damaged;
    content.why = status == fileVersionUnsupported ? std::string("is damaged (its length does not match)")
                                                   : describeFileStatus(status, settingsFileKind);
    return content;
}

void SettingsStore::tell(const std::string& sentence)
{
    // A file that stays as it is (a named pipe, say) is reported once, not at every save.
    if (sentence == lastTold)
        return;
    lastTold = sentence;
    if (!notice.empty())
        notice += ' ';
    notice += sentence;
}

bool SettingsStore::keepDamagedFile(const std::string& why, std::string_view consequence)
{
    constexpr int names = 100;
    for (int n = 1; n <= names; ++n)
    {
        std::string backup = filePath + std::string(damagedFileSuffix);
        if (n > 1)
            backup += "-" + std::to_string(n);
        const auto kept = files::keepFileAs(filePath, backup);
        if (kept == files::KeptAs::nameTaken)
            continue;
        if (kept == files::KeptAs::fileGone)
            return true; // gone meanwhile: nothing left to keep
        if (kept == files::KeptAs::failed)
            break;
        tell("The settings file " + filePath + " " + why + ": it is kept as " + backup + ", and " +
             std::string(consequence) + ".");
        return true;
    }
    tell("The settings file " + filePath + " " + why +
         ": it could not be kept beside, so it is left as it is and the settings are not saved.");
    return false;
}

// The same at a load and at every save, so that it is told once.
bool SettingsStore::leaveAsItIs(FileContent::Kind kind)
{
    using Kind = FileContent::Kind;
    const char* const what = kind == Kind::newer        ? " was written by a newer version of the plug-in"
                             : kind == Kind::notRegular ? " is not a regular file"
                                                        : " cannot be read";
    tell("The settings file " + filePath + what +
         ": it is left as it is, the defaults are used, and the settings are not saved.");
    return false;
}

bool SettingsStore::lockRefused(bool busy)
{
    tell("The settings file " + filePath +
         (busy ? " stayed locked by another instance of the plug-in"
               : " cannot be locked (its lock file " + filePath + std::string(lockFileSuffix) +
                     " cannot be opened, or is a link)") +
         ": the settings are not saved this time.");
    return false;
}

bool SettingsStore::load()
{
    using Kind = FileContent::Kind;
    const FileLock lock(filePath + std::string(lockFileSuffix), lockWait);
    // Without the lock the file is read all the same (it is only ever replaced whole), but nothing
    // is moved: a damaged file is kept beside by a save that holds the lock.
    const bool locked = lock.result() == FileLock::Outcome::held;
    FileContent content = readFile();
    stored.clear();
    switch (content.kind)
    {
    case Kind::settings:
        values = std::move(content.values);
        stored = values;
        return true;
    case Kind::legacy:
        values = std::move(content.values);
        stored = values;
        dirty = true;
        return true;
    case Kind::missing:
        return false;
    case Kind::damaged:
        if (locked)
            keepDamagedFile(content.why, "the defaults are used");
        return false;
    case Kind::newer:
    case Kind::notRegular:
    case Kind::unreadable:
        return leaveAsItIs(content.kind);
    }
    return false;
}

bool SettingsStore::hasChanges() const
{
    return dirty || values != stored;
}

bool SettingsStore::save()
{
    using Kind = FileContent::Kind;
    // Nothing to write: the file stays as it is, untouched and not even read.
    if (!hasChanges())
        return true;
    const files::Path file(filePath);
    if (!file.getParent().createDirectory())
        return couldNotWrite();

    const FileLock lock(filePath + std::string(lockFileSuffix), lockWait);
    if (lock.result() != FileLock::Outcome::held)
        return lockRefused(lock.result() == FileLock::Outcome::busy);
    FileContent content = readFile();
    SettingsMap merged;
    switch (content.kind)
    {
    case Kind::settings:
    case Kind::legacy:
        merged = std::move(content.values);
        break;
    case Kind::missing:
        break;
    case Kind::damaged:
        if (!keepDamagedFile(content.why, "the settings are written anew"))
            return false;
        break;
    case Kind::newer:
    case Kind::notRegular:
    case Kind::unreadable:
        return leaveAsItIs(content.kind);
    }

    // What this store changed since the file was last read here goes over what the file holds now.
    for (const auto& [key, value] : values)
    {
        const auto before = stored.find(key);
        if (before == stored.end() || !(before->second == value))
            merged.insert_or_assign(key, value);
    }
    for (const auto& entry : stored)
        if (values.find(entry.first) == values.end())
            merged.erase(entry.first);

    if (!rootOf(merged).writeToFile(fileHeader, filePath))
        return couldNotWrite();
    stored = merged;
    values = std::move(merged);
    dirty = false;
    return true;
}

bool SettingsStore::couldNotWrite()
{
    tell("The settings could not be written to " + filePath +
         " (the disk may be full, or the folder not writable): the change is kept until the next save.");
    return false;
}

std::optional<SettingsMap> SettingsStore::importLegacyXml(const std::string& path)
{
    const auto file = files::readSmallFile(path, checksummedFile::largestFileLength);
    if (file.check != files::SmallFileCheck::read)
        return std::nullopt;
    return legacyValuesOf(file.bytes);
}

std::string sanitizeFileName(std::string_view name)
{
    static constexpr std::string_view forbidden = "/\\:*?<>|\"";
    std::string result(name);
    std::replace_if(
        result.begin(), result.end(), [](char c) { return forbidden.find(c) != std::string_view::npos; }, '-');
    return result;
}

std::string getSettingsFile(const files::AppPaths& paths, std::string_view fileName)
{
    std::string file = paths.userDataFolder;
    file += files::pathSeparator();
    file += sanitizeFileName(fileName);
    return file;
}
} // namespace bv::core::io
