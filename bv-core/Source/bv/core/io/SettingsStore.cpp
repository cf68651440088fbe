#include "bv/core/io/SettingsStore.h"

#include "bv/core/files/AppPaths.h"
#include "bv/core/files/Path.h"
#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializedNode.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

namespace bv::core::io
{
namespace
{
constexpr char boolTag = 'b';
constexpr char integerTag = 'i';
constexpr char doubleTag = 'd';
constexpr char textTag = 'S';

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
} // namespace

SettingsStore::SettingsStore(std::string path) : filePath(std::move(path))
{
    load();
}

bool SettingsStore::load()
{
    SerializedFileStatus status = 0;
    if (auto root = SerializedNode::readFromFile(filePath, fileHeader, status))
    {
        values.clear();
        std::uint64_t count = 0;
        if (!readValue(*root, count, "count"))
            count = 0;
        // Every value needs three entries; a larger count is not believed for the reservation.
        values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, root->getEntries().size() / 3)));
        for (std::uint64_t i = 0; i < count && !root->hasError(); ++i)
        {
            std::string key;
            root->readString(key, "key", i);
            char tag = 0;
            if (root->hasError() || !readValue(*root, tag, "type", i))
                break;
            if (auto value = readTypedValue(*root, tag, i))
                values.insert_or_assign(std::move(key), std::move(*value));
        }
        return true;
    }

    if (auto legacy = importLegacyXml(filePath))
    {
        values = std::move(*legacy);
        dirty = true;
        return true;
    }
    return false;
}

bool SettingsStore::save()
{
    const files::Path file(filePath);
    if (!file.getParent().createDirectory())
        return false;

    SerializedNode root;
    root.setVersion(formatVersion);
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

    if (!root.writeToFile(fileHeader, filePath))
        return false;
    dirty = false;
    return true;
}

std::optional<SettingsMap> SettingsStore::importLegacyXml(const std::string& path)
{
    pugi::xml_document document;
    // The default options: no external entities or document types are ever fetched or expanded.
    if (!document.load_file(path.c_str()))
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
