/*
 * Walks the preset folder into an ItemMenu and then moves a selection through the result by menu
 * id. buildMenu resets all state and starts addFolder, which calls itself for each subfolder,
 * draws on one shared budget of entries and hands the next free id back up. A preset row's id
 * leads through idToName to an index in presetNames. The selection methods search or step through
 * that ordered map, so the ids taken by folder rows are simply passed over. Deleting works on the
 * disk and the flags, and the map and names wait for the next buildMenu.
 */
#include "bv/plugin/gui/PresetList.h"

#include "bv/core/files/Path.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/plugin/wrapper/PresetFolder.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace bv::plugin::gui
{
using core::files::Path;
namespace fs = std::filesystem;

namespace
{
constexpr std::string_view defaultPresetStem = "Default";

struct FolderEntry
{
    Path path;
    bool isFolder = false;
};

// The folder's files and folders in the preset order, each entry taken from the budget. Links are
// left out whatever they point at, and so is anything that is neither a file nor a folder.
std::vector<FolderEntry> listFolder(const Path& folder, std::size_t& entriesLeft)
{
    std::vector<FolderEntry> entries;
    std::error_code error;
    // Failures arrive in the error code instead of as exceptions: a missing folder gives an empty
    // list, and an error on the way ends the loop with what was found so far.
    fs::directory_iterator entry(fs::u8path(folder.toString()), fs::directory_options::skip_permission_denied, error);
    for (const fs::directory_iterator end; !error && entry != end && entriesLeft > 0; entry.increment(error))
    {
        // Counted before the type is known, so links and other skipped entries use up the budget
        // too.
        --entriesLeft;
        std::error_code statusError;
        // Asks about the entry itself. A plain status call would follow the link and report its
        // target, and the link test below could never succeed.
        const auto status = entry->symlink_status(statusError);
        if (statusError || fs::is_symlink(status))
            continue;
        const bool isFolder = fs::is_directory(status);
        if (isFolder || fs::is_regular_file(status))
            entries.push_back({Path(entry->path().u8string()), isFolder});
    }

    // The byte order first, so that names equal but for case still come out in one fixed order.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.path.toString() < b.path.toString(); });
    // Stable, so the byte order of the first sort survives among equals: "Pad" stays ahead of
    // "pad".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FolderEntry& a, const FolderEntry& b)
                     { return wrapper::compareNamesIgnoringCase(a.path, b.path); });
    return entries;
}
} // namespace

gsl::span<const std::string> PresetList::buildMenu(ItemMenu& menu)
{
    // Ids are dealt out afresh by each build, so a kept selection could point at a different
    // preset. A caller that wants it back selects again by name.
    idToName.clear();
    presetNames.clear();
    defaultEntry = noEntry;
    selected = noEntry;

    menu.clear();
    menu.addItem("Delete preset", deletePresetId, true, false, false);
    menu.addItem("Set as default preset", setAsDefaultPresetId, true, false, false);
    menu.addItem("Refresh preset list", refreshPresetListId, true, false, false);
    menu.addSeparator();

    const std::string folder = wrapper::getUserPresetsFolder();
    if (!folder.empty())
    {
        std::size_t entriesLeft = maximumEntries;
        // The menu goes in twice: the first is the one being filled and changes with each level,
        // the second stays the top-level menu for the default preset test.
        addFolder(Path(folder), menu, menu, firstPresetId, 0, entriesLeft);
    }

    upToDate = true;
    return {presetNames.data(), presetNames.size()};
}

// With a folder Pads holding Soft.bvp, and Zap.bvp beside it, a start at 3 gives Pads 3, Soft 4
// and Zap 5, and returns 6; idToName then maps 4 to 0 and 5 to 1.
std::uint64_t PresetList::addFolder(const Path& folder, ItemMenu& menu, const ItemMenu& topLevelMenu, std::uint64_t id,
                                    int depth, std::size_t& entriesLeft)
{
    for (const auto& entry : listFolder(folder, entriesLeft))
    {
        if (entry.isFolder)
        {
            if (depth >= maximumFolderDepth)
                continue;
            // Filled before its row is added, because only the id that comes back tells whether
            // there is a preset inside.
            auto subMenu = ItemMenu::cloneStyle(menu);
            const auto nextId = addFolder(entry.path, *subMenu, topLevelMenu, id + 1, depth + 1, entriesLeft);
            // A folder with no presets in it or below it gets no row and uses no id.
            if (nextId > id + 1)
            {
                menu.addItem(entry.path.getFileName(false), id, true, false, true);
                menu.addSubMenu(menu.itemCount() - 1, *subMenu);
                id = nextId;
            }
            continue;
        }

        if (entry.path.getExtension() != wrapper::Preset::fileExtension)
            continue;
        const std::string stem = entry.path.getFileName(false);
        menu.addItem(stem, id, true, true, false);
        // The size before the push is the index the new name will have.
        idToName[id] = presetNames.size();
        presetNames.push_back(wrapper::presetNameFromPath(entry.path.toString()));
        // The menus are compared by address, so a Default file in a subfolder is an ordinary
        // preset.
        if (&menu == &topLevelMenu && stem == defaultPresetStem)
            defaultEntry = static_cast<std::int64_t>(id);
        ++id;
    }
    return id;
}

std::string PresetList::nameOf(std::uint64_t id) const
{
    // Command rows and folder rows are not in the map and give the empty text.
    const auto found = idToName.find(id);
    if (found == idToName.end() || found->second >= presetNames.size())
        return {};
    return presetNames[found->second];
}

std::int64_t PresetList::selectByName(const std::string& name)
{
    selected = noEntry;
    for (const auto& [id, index] : idToName)
    {
        if (index < presetNames.size() && presetNames[index] == name)
        {
            selected = static_cast<std::int64_t>(id);
            break;
        }
    }
    return selected;
}

std::string PresetList::selectById(std::int64_t id)
{
    // The sign is tested first, since noEntry cast to unsigned would become a huge id.
    if (id < 0 || idToName.count(static_cast<std::uint64_t>(id)) == 0)
    {
        selected = noEntry;
        return {};
    }
    selected = id;
    return nameOf(static_cast<std::uint64_t>(id));
}

std::string PresetList::selectNext()
{
    if (idToName.empty())
    {
        selected = noEntry;
        return {};
    }
    auto next = idToName.begin();
    if (selected != noEntry)
    {
        // With presets at 4, 5 and 8, the step from 5 goes to 8, and from 8 it runs off the end
        // and back to 4.
        next = idToName.upper_bound(static_cast<std::uint64_t>(selected));
        if (next == idToName.end())
            next = idToName.begin();
    }
    selected = static_cast<std::int64_t>(next->first);
    return nameOf(next->first);
}

std::string PresetList::selectPrevious()
{
    if (idToName.empty())
    {
        selected = noEntry;
        return {};
    }
    // The last entry serves both when nothing is selected and when the step back from the first
    // entry wraps.
    auto previous = std::prev(idToName.end());
    if (selected != noEntry)
    {
        const auto current = idToName.lower_bound(static_cast<std::uint64_t>(selected));
        if (current != idToName.begin())
            previous = std::prev(current);
    }
    selected = static_cast<std::int64_t>(previous->first);
    return nameOf(previous->first);
}

std::optional<std::string> PresetList::selectedName() const
{
    if (selected == noEntry)
        return std::nullopt;
    return nameOf(static_cast<std::uint64_t>(selected));
}

void PresetList::deleteSelected()
{
    if (selected == noEntry)
        return;

    // The preset path is refused when its real path leaves the preset folder; the entry itself must
    // be a plain file, so that neither a folder nor what a link points at is ever removed.
    const std::string pathText = wrapper::getPresetPath(nameOf(static_cast<std::uint64_t>(selected)));
    if (!pathText.empty())
    {
        std::error_code error;
        const auto status = fs::symlink_status(fs::u8path(pathText), error);
        if (!error && fs::is_regular_file(status))
            Path(pathText).deleteFile();
    }

    if (selected == defaultEntry)
        defaultEntry = noEntry;
    // Done whether or not a file was removed; the next buildMenu shows what is really on the disk.
    selected = noEntry;
    upToDate = false;
}
} // namespace bv::plugin::gui
