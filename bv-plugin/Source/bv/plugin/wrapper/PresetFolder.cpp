/*
 * Builds preset path texts in place and fills the user preset folder from the factory one. The
 * installer without arguments derives both folders from the application paths and passes them to
 * the overload with two folders. That one makes sure the user folder exists, clears stale
 * temporary files and gives each matching factory file to copyIfAbsent, which works through a
 * temporary file next to the target.
 */
#include "bv/plugin/wrapper/PresetFolder.h"

#include "bv/core/files/AppPaths.h"
#include "bv/core/files/FileReplacement.h"
#include "bv/core/files/Path.h"
#include "bv/core/files/TemporarySibling.h"
#include "bv/core/io/SettingsStore.h"
#include "bv/core/io/TextUtilities.h"

#include <filesystem>
#include <system_error>

namespace bv::plugin::wrapper
{
namespace
{
using core::files::Path;
namespace fs = std::filesystem;

constexpr std::string_view presetsFolderName = "Presets";
constexpr std::string_view factoryPresetPattern = "*.bvp";

void copyIfAbsent(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link under the target's name also counts
    // as present and is left alone.
    if (fs::exists(fs::symlink_status(target, error)))
        return;
    const fs::path temporary(fs::u8path(core::files::temporarySiblingName(target.u8string())));
    // The copy must succeed and be flushed before the target's name comes into being; if either
    // step fails, the target stays absent.
    if (!fs::copy_file(source, temporary, fs::copy_options::none, error) || !core::files::flushToDisk(temporary.u8string()))
    {
        fs::remove(temporary, error);
        return;
    }
    // A hard link never replaces an existing file, so a preset the user made in the meantime wins.
    fs::create_hard_link(temporary, target, error);
    // The target's absence is checked again because rename, unlike a hard link, replaces an
    // existing file.
    if (error && error != std::errc::file_exists && !fs::exists(fs::symlink_status(target, error)))
        fs::rename(temporary, target, error); // a file system without hard links
    // After a successful link this drops only the second name of the same data; after a rename
    // there is nothing left to remove.
    fs::remove(temporary, error);
}
} // namespace

void getPresetsFolder(std::string& folder)
{
    // Nothing checks for an empty folder here: the result would then begin at the separator, which
    // is why installFactoryPresets tests both product folders first.
    static const std::string separator(core::files::pathSeparator());
    folder += separator;
    folder += presetsFolderName;
}

void getPresetFile(std::string& folder, const char* fileName)
{
    getPresetsFolder(folder);
    folder += core::files::pathSeparator();
    // A null name becomes an empty one, since building a string_view from a null pointer is
    // undefined.
    folder += core::io::sanitizeFileName(fileName == nullptr ? std::string_view() : std::string_view(fileName));
}

bool compareNamesIgnoringCase(const Path& a, const Path& b)
{
    // std::string compares its bytes as unsigned characters.
    return core::io::toLowerCase(a.toString()) < core::io::toLowerCase(b.toString());
}

void installFactoryPresets()
{
    const auto& paths = core::files::AppPaths::instance();
    if (paths.userDataFolder.empty())
        return;
    // Copied because getPresetsFolder appends to its argument, and the shared paths must stay as
    // they are.
    std::string userFolder = paths.userDataFolder;
    getPresetsFolder(userFolder);
    std::string factoryFolder = paths.sharedDataFolder;
    if (!factoryFolder.empty())
        getPresetsFolder(factoryFolder);
    // An unknown factory folder is an empty Path, which lists nothing.
    installFactoryPresets(Path(factoryFolder), Path(userFolder));
}

void installFactoryPresets(const Path& factoryFolder, const Path& userFolder)
{
    userFolder.createDirectory();
    if (!userFolder.isDirectory())
        return;
    core::files::removeStaleTemporarySiblings(userFolder.toString());
    for (const Path& factoryFile : factoryFolder.listChildren(Path::listFiles, factoryPresetPattern))
    {
        const Path target = userFolder.getChild(factoryFile.getFileName(true));
        if (target.isEmpty())
            continue;
        copyIfAbsent(fs::u8path(factoryFile.toString()), fs::u8path(target.toString()));
    }
}
} // namespace bv::plugin::wrapper
