#pragma once

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bv::core::files
{
class Path;
}

namespace bv::plugin::gui
{
class ItemMenu;

// The model behind the editor's preset menu. A build walks the user preset folder and fills an
// ItemMenu with three command rows, a separator, one row per preset file and one sub-menu per
// subfolder that holds presets; it keeps the mapping from menu ids to preset names (paths relative to
// the preset folder, extension included, such as "Pads/Soft.bvp"), the selected entry and the entry
// of the top-level "Default.bvp". Ids follow the depth-first listing order from 3 upwards, a folder's
// row taking the id just before those of its contents.
//
// The walk never follows a symbolic link, enters at most maximumFolderDepth levels of subfolders and
// looks at no more than maximumEntries folder entries in all, so that a link loop or a huge tree cannot
// hang the editor. Only file names are read, never file contents.
//
// Message thread only.
class PresetList
{
public:
    static constexpr std::uint64_t deletePresetId = 999997;
    static constexpr std::uint64_t setAsDefaultPresetId = 999998;
    static constexpr std::uint64_t refreshPresetListId = 999999;
    static constexpr std::uint64_t firstPresetId = 3;
    // The selected and default ids when there is no such entry.
    static constexpr std::int64_t noEntry = -1;
    static constexpr int maximumFolderDepth = 8;
    static constexpr std::size_t maximumEntries = 10000;

    PresetList() = default;

    // Rebuilds the list and the menu from the user preset folder. The names stay valid until the next
    // build.
    gsl::span<const std::string> buildMenu(ItemMenu& menu);
    // The first entry, in id order, whose name equals the text byte for byte; noEntry without one.
    // Either way it becomes the selection.
    std::int64_t selectByName(const std::string& name);
    // An id that is no preset entry of the list clears the selection and gives the empty text.
    std::string selectById(std::int64_t id);
    // Both wrap around; with nothing selected next gives the first and previous the last entry. On an
    // empty list the selection stays empty and the result is the empty text.
    std::string selectNext();
    std::string selectPrevious();
    std::optional<std::string> selectedName() const;
    void clearSelection() { selected = noEntry; }
    // Deletes the selected entry's file when it is a regular file (not a link) whose real path lies
    // inside the preset folder. The names stay until the next build; the selection is cleared, the
    // default entry too when it was the one, and the list is no longer up to date.
    void deleteSelected();

    bool hasPresets() const { return !presetNames.empty(); }
    std::int64_t defaultId() const { return defaultEntry; }
    std::int64_t selectedId() const { return selected; }
    bool isUpToDate() const { return upToDate; }
    const std::vector<std::string>& names() const { return presetNames; }

private:
    // Fills the menu from the folder, the ids starting at id; returns the next free id.
    std::uint64_t addFolder(const core::files::Path& folder, ItemMenu& menu, const ItemMenu& topLevelMenu,
                            std::uint64_t id, int depth, std::size_t& entriesLeft);
    std::string nameOf(std::uint64_t id) const;

    std::map<std::uint64_t, std::size_t> idToName;
    std::vector<std::string> presetNames;
    std::int64_t defaultEntry = noEntry;
    std::int64_t selected = noEntry;
    bool upToDate = false;
};
} // namespace bv::plugin::gui
