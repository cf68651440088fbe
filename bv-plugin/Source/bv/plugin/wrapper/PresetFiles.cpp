// The preset files and the preset folder. Kept apart from the preset record itself, which works on
// bytes alone, so that the host-state reader builds and is fuzzed without the file system.
#include "bv/plugin/wrapper/Preset.h"

#include "bv/core/files/AppPaths.h"
#include "bv/core/files/Path.h"
#include "bv/core/io/ChecksummedFile.h"

#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>

namespace bv::plugin::wrapper
{
namespace
{
using core::files::AppPaths;
using core::files::Path;

constexpr std::string_view presetsFolderName = "Presets";

std::string presetsFolderIn(const std::string& productFolder)
{
    if (productFolder.empty())
        return {};
    return Path(productFolder).getChild(presetsFolderName).toString();
}

// The path with every "." and ".." and every symbolic link of its existing part resolved, so that
// what is compared is where the file system would really go.
std::filesystem::path resolved(std::string_view pathText)
{
    std::error_code error;
    auto result = std::filesystem::weakly_canonical(std::filesystem::u8path(pathText), error);
    if (error)
        return {};
    return result;
}

// The part of a resolved path below a resolved folder, or nothing when it does not lie inside it.
std::optional<std::string> relativeInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    if (path.empty() || folder.empty())
        return std::nullopt;
    auto pathPart = path.begin();
    for (auto folderPart = folder.begin(); folderPart != folder.end(); ++folderPart, ++pathPart)
    {
        // A trailing separator of the folder shows up as an empty last element.
        if (folderPart->empty() && std::next(folderPart) == folder.end())
            break;
        if (pathPart == path.end() || *pathPart != *folderPart)
            return std::nullopt;
    }
    std::filesystem::path rest;
    for (; pathPart != path.end(); ++pathPart)
        rest /= *pathPart;
    if (rest.empty())
        return std::nullopt; // the folder itself
    return rest.generic_u8string();
}
} // namespace

bool Preset::saveToFile(std::string_view pathText, std::string_view headerText)
{
    name = presetNameFromPath(pathText);
    if (pathText.empty())
        return false;
    return toRootNode().writeToFile(headerText, pathText);
}

std::optional<std::vector<std::uint8_t>> readPresetFile(std::string_view pathText, std::string_view headerText)
{
    std::string ignored;
    return readPresetFile(pathText, headerText, ignored);
}

std::optional<std::vector<std::uint8_t>> readPresetFile(std::string_view pathText, std::string_view headerText,
                                                        std::string& problem)
{
    problem.clear();
    if (pathText.empty())
        return std::nullopt;
    core::io::SerializedFileStatus status = core::io::fileUnreadable;
    const auto node = core::io::SerializedNode::readFromFile(pathText, headerText, status);
    if (node && !node->hasError())
        return node->toByteVector();
    if (node)
    {
        problem = "holds no preset that can be read";
    }
    else
    {
        // A missing file is nothing to tell: the caller falls back to what it has.
        std::error_code error;
        if (status != core::io::fileUnreadable ||
            std::filesystem::exists(std::filesystem::symlink_status(std::string(pathText), error)))
            problem = core::io::describeFileStatus(status, "a preset file of this plug-in");
    }
    if (!problem.empty())
        problem = "The preset " + std::string(pathText) + " " + problem;
    return std::nullopt;
}

std::string getUserPresetsFolder()
{
    return presetsFolderIn(AppPaths::instance().userDataFolder);
}

std::string getFactoryPresetsFolder()
{
    return presetsFolderIn(AppPaths::instance().sharedDataFolder);
}

std::string getPresetPath(std::string_view presetName)
{
    const std::string folder = getUserPresetsFolder();
    if (folder.empty())
        return {};
    // The child lookup already refuses absolute names, "." and ".." components and NUL bytes; the
    // resolved check also catches a link inside the folder that points elsewhere.
    const Path file = Path(folder).getChild(presetName);
    if (file.isEmpty())
        return {};
    const std::string fileText = file.toString();
    if (!relativeInside(resolved(fileText), resolved(folder)))
        return {};
    return fileText;
}

std::string presetNameFromPath(std::string_view pathText)
{
    if (pathText.empty())
        return {};
    const std::string folder = getUserPresetsFolder();
    if (!folder.empty())
        if (auto name = relativeInside(resolved(pathText), resolved(folder)))
            return *name;
    return Path(pathText).getFileName(true);
}

std::string getDefaultPresetFile()
{
    return getPresetPath(Preset::defaultPresetFileName);
}
} // namespace bv::plugin::wrapper
