/*
 * Checks how the preset folder on disk becomes a menu and how a preset is then selected, stepped
 * through or deleted. Each test lays out files in a temporary home and builds the menu, which
 * fills the fixture's ItemMenu and returns the preset names in menu order. Ids count on through
 * rows and submenus alike, starting at 3 after the three commands, so the expected numbers follow
 * from the sorted order. The list is a snapshot: changes on disk show up only after the next
 * build.
 */
#include "bv/core/files/AppPaths.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/PresetList.h"
#include "bv/test/MessageLoop.h"
#include "bv/test/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using bv::core::files::AppPaths;
using bv::plugin::gui::ItemMenu;
using bv::plugin::gui::PresetList;
namespace fs = std::filesystem;

// The default text is no real preset data. The files are listed all the same, so a listing depends
// on names and file types, not on contents.
void writeFile(const fs::path& file, const std::string& text = "preset")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The parts of a menu item that these tests compare. The equality lets whole vectors be compared,
// and the stream operator makes a failure print readable rows.
struct Row
{
    std::string text;
    std::uint64_t id;
    bool hasSubMenu;

    bool operator==(const Row& other) const
    {
        return text == other.text && id == other.id && hasSubMenu == other.hasSubMenu;
    }
};

std::ostream& operator<<(std::ostream& stream, const Row& row)
{
    return stream << "{" << row.text << ", " << row.id << (row.hasSubMenu ? ", sub" : "") << "}";
}

// The rows after the three commands and the separator.
std::vector<Row> presetRows(const ItemMenu& menu)
{
    // Only the top level is read; the rows of a submenu have to be fetched through subMenuForItem.
    // A menu with just the commands gives an empty result.
    std::vector<Row> rows;
    const auto& items = menu.allItems();
    for (std::size_t i = 3; i < items.size(); ++i)
        rows.push_back({items[i].text, items[i].id, items[i].hasSubMenu});
    return rows;
}

// The user preset folder in a private home.
class PresetListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppPaths::initialise("velmora", "Brevant", (home.path() / "common").string());
        presets = fs::path(AppPaths::instance().userDataFolder) / "Presets";
        fs::create_directories(presets);
    }

    // Can be called again in the same test to rebuild, since the menu and the list are members and
    // keep their state between calls.
    std::vector<std::string> build()
    {
        const auto names = list.buildMenu(menu);
        return {names.begin(), names.end()};
    }

    bv::test::TemporaryHome home{"preset-list"};
    fs::path presets;
    ItemMenu menu{18.0};
    PresetList list;
};

TEST_F(PresetListTest, TopLevelPresetsAreListedCaseBlindWithTheDefaultAndNothingElse)
{
    // With the half-written file of a save that a crash interrupted.
    for (const char* name : {"b.bvp", "A.bvp", "Default.bvp", "notes.txt", "X.BVP", ".A.bvp.2147483646-0-1.tmp"})
        writeFile(presets / name);
    // A folder without presets gets no row and uses up no id.
    fs::create_directories(presets / "Empty");

    // X.BVP is missing although the sorting ignores case: the extension has to match exactly.
    EXPECT_EQ(build(), (std::vector<std::string>{"A.bvp", "b.bvp", "Default.bvp"}));
    EXPECT_EQ(presetRows(menu), (std::vector<Row>{{"A", 3, false}, {"b", 4, false}, {"Default", 5, false}}));
    EXPECT_EQ(list.defaultId(), 5);
    EXPECT_TRUE(list.isUpToDate());

    const auto& items = menu.allItems();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Delete preset");
    EXPECT_EQ(items[0].id, PresetList::deletePresetId);
    EXPECT_EQ(items[1].text, "Set as default preset");
    EXPECT_EQ(items[2].text, "Refresh preset list");
    // Commands are not selectable, so choosing one does not replace the preset shown as current.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(items[std::size_t(i)].selectable);
    EXPECT_EQ(menu.separatorPositions(), (std::vector<std::int64_t>{3}));
}

TEST_F(PresetListTest, ASubfolderTakesTheIdBeforeItsPresetsWhichAreNamedWithTheFolder)
{
    writeFile(presets / "A.bvp");
    writeFile(presets / "Z.bvp");
    writeFile(presets / "Pads" / "Soft.bvp");
    writeFile(presets / "Pads" / "Default.bvp");

    EXPECT_EQ(build(), (std::vector<std::string>{"A.bvp", "Pads/Default.bvp", "Pads/Soft.bvp", "Z.bvp"}));
    // The ids run in order of display: A 3, the folder 4, its presets Default 5 and Soft 6, then Z
    // 7. The folder has an id but no entry among the names, so an id minus 3 is not an index into
    // them.
    EXPECT_EQ(presetRows(menu), (std::vector<Row>{{"A", 3, false}, {"Pads", 4, true}, {"Z", 7, false}}));
    const ItemMenu* pads = menu.subMenuForItem(4);
    ASSERT_NE(pads, nullptr);
    ASSERT_EQ(pads->itemCount(), 2);
    EXPECT_EQ(pads->allItems()[0].id, 5u);
    EXPECT_EQ(pads->allItems()[1].text, "Soft");
    EXPECT_EQ(pads->allItems()[1].id, 6u);
    // A Default.bvp below the top level is a preset like any other.
    EXPECT_EQ(list.defaultId(), PresetList::noEntry);
    EXPECT_EQ(list.selectById(6), "Pads/Soft.bvp");
}

TEST_F(PresetListTest, SteppingWrapsAroundAndStartsFromEitherEnd)
{
    for (const char* name : {"One.bvp", "Three.bvp", "Two.bvp"})
        writeFile(presets / name);
    build(); // One 3, Three 4, Two 5

    // With nothing selected, a step forward takes the first preset and a step back takes the last.
    EXPECT_EQ(list.selectNext(), "One.bvp");
    list.clearSelection();
    EXPECT_EQ(list.selectPrevious(), "Two.bvp");
    // From the last preset, 5, the step wraps to 3, and the step back wraps to 5 again.
    EXPECT_EQ(list.selectNext(), "One.bvp");
    EXPECT_EQ(list.selectPrevious(), "Two.bvp");
    EXPECT_EQ(list.selectPrevious(), "Three.bvp");
    EXPECT_EQ(list.selectedId(), 4);
    EXPECT_EQ(list.selectedName(), "Three.bvp");
}

TEST_F(PresetListTest, SteppingAnEmptyListSelectsNothing)
{
    EXPECT_TRUE(build().empty());
    EXPECT_EQ(menu.itemCount(), 3);
    EXPECT_FALSE(list.hasPresets());
    list.selectNext();
    EXPECT_EQ(list.selectedId(), PresetList::noEntry);
    list.selectPrevious();
    EXPECT_EQ(list.selectedId(), PresetList::noEntry);
    EXPECT_FALSE(list.selectedName().has_value());
}

TEST_F(PresetListTest, NamesAreFoundByExactBytesOnly)
{
    writeFile(presets / "Warm.bvp");
    writeFile(presets / "Pads" / "Soft.bvp");
    build(); // Pads 3, Soft 4, Warm 5
    EXPECT_EQ(list.selectByName("Pads/Soft.bvp"), 4);
    // A name that is not found also drops the selection made just before, so the list does not
    // keep pointing at id 4.
    EXPECT_EQ(list.selectByName("warm.bvp"), PresetList::noEntry);
    EXPECT_EQ(list.selectedId(), PresetList::noEntry);
    EXPECT_EQ(list.selectById(3), ""); // the folder's row is no preset
    EXPECT_EQ(list.selectedId(), PresetList::noEntry);
}

TEST_F(PresetListTest, AMissingFolderLeavesTheCommandsOnly)
{
    fs::remove_all(presets);
    EXPECT_TRUE(build().empty());
    EXPECT_EQ(menu.itemCount(), 3);
    EXPECT_EQ(menu.separatorPositions(), (std::vector<std::int64_t>{3}));
}

TEST_F(PresetListTest, LinksAreNotFollowedSoALoopEnds)
{
    writeFile(presets / "Real.bvp");
    writeFile(presets / "Inner" / "Deep.bvp");
    writeFile(home.path() / "elsewhere" / "Outside.bvp");
    // This link leads back to the folder being listed, so following it would give
    // Inner/Loop/Inner/Loop without end. The other two lead to a folder and a file outside.
    fs::create_directory_symlink(presets, presets / "Inner" / "Loop");
    fs::create_directory_symlink(home.path() / "elsewhere", presets / "Linked");
    fs::create_symlink(home.path() / "elsewhere" / "Outside.bvp", presets / "Alias.bvp");

    EXPECT_EQ(build(), (std::vector<std::string>{"Inner/Deep.bvp", "Real.bvp"}));
}

TEST_F(PresetListTest, FoldersDeeperThanTheLimitAreNotEntered)
{
    fs::path folder = presets;
    // One folder more than the limit is made, each with one file, so At9.bvp is the one that must
    // be absent.
    for (int depth = 1; depth <= PresetList::maximumFolderDepth + 1; ++depth)
    {
        folder /= "L" + std::to_string(depth);
        writeFile(folder / ("At" + std::to_string(depth) + ".bvp"));
    }
    const auto names = build();
    ASSERT_EQ(names.size(), std::size_t(PresetList::maximumFolderDepth));
    // Within each folder the file At sorts before the subfolder L, which puts the deepest preset
    // last. The text spells out a limit of 8 and has to change along with the constant.
    EXPECT_EQ(names.back(), "L1/L2/L3/L4/L5/L6/L7/L8/At8.bvp");
}

TEST_F(PresetListTest, DeletingRemovesOnlyTheSelectedPlainFile)
{
    writeFile(presets / "Default.bvp");
    writeFile(presets / "Keep.bvp");
    build();

    list.selectByName("Default.bvp");
    list.deleteSelected();
    EXPECT_FALSE(fs::exists(presets / "Default.bvp"));
    EXPECT_EQ(list.defaultId(), PresetList::noEntry);
    EXPECT_EQ(list.selectedId(), PresetList::noEntry);
    EXPECT_FALSE(list.isUpToDate());
    // The old names stay, so Keep.bvp can still be selected below although the disk has changed
    // since.
    EXPECT_EQ(list.names().size(), 2u); // until the next build

    // Entries that became a link or a folder on disk since the build are left alone.
    const fs::path outside = home.path() / "outside.bvp";
    writeFile(outside, "not a preset of this folder");
    fs::remove(presets / "Keep.bvp");
    fs::create_symlink(outside, presets / "Keep.bvp");
    list.selectByName("Keep.bvp");
    list.deleteSelected();
    EXPECT_TRUE(fs::exists(outside));
    // symlink_status looks at the link itself; plain status would follow it to the outside file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(presets / "Keep.bvp")));

    fs::remove(presets / "Keep.bvp");
    // An empty folder is the telling case, because the standard remove function would delete it
    // just like a file.
    fs::create_directory(presets / "Keep.bvp");
    list.selectByName("Keep.bvp");
    list.deleteSelected();
    EXPECT_TRUE(fs::is_directory(presets / "Keep.bvp"));
}

TEST_F(PresetListTest, RebuildingAnOpenMenuClosesIt)
{
    writeFile(presets / "A.bvp");
    menu.setMaxWidth(200.0);
    menu.setUnscaledFrame({0.0, 0.0, 200.0, 200.0});
    build();
    menu.open(0);
    build();
    EXPECT_TRUE(menu.isHidden());
    // Three commands and one preset: the second build replaces the rows instead of adding to them.
    EXPECT_EQ(menu.itemCount(), 4);
}
} // namespace
