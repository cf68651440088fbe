/*
 * Checks how factory presets reach the user's preset folder, and the helpers that build preset
 * paths and sort preset names. The installation tests write files into a factory folder and a user
 * folder below a temporary home, run the installation once or twice and then look at what is on
 * disk. The remaining tests work on texts and paths alone and need no folders.
 */
#include "bv/plugin/wrapper/PresetFolder.h"

#include "bv/core/files/AppPaths.h"
#include "bv/core/files/Path.h"
#include "bv/test/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using bv::core::files::AppPaths;
using bv::core::files::Path;
using namespace bv::plugin::wrapper;
namespace fs = std::filesystem;

namespace
{
// Creates missing parent folders first, because an output stream does not. The unnamed stream
// closes at the end of its statement, so the text is on disk before the caller goes on.
void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty text, so comparing with a non-empty text also
// proves that the file exists.
std::string readText(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A private home and common-files folder, so that the tests never touch the user's own folders.
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppPaths::initialise("velmora", "Brevant", (home.path() / "common").string());
        userPresets = fs::path(AppPaths::instance().userDataFolder) / "Presets";
        factoryPresets = fs::path(AppPaths::instance().sharedDataFolder) / "Presets";
    }

    bv::test::TemporaryHome home{"preset-folder"};
    fs::path userPresets;
    fs::path factoryPresets;
};
} // namespace

TEST_F(PresetFolderTest, MissingFactoryPresetIsCopiedAndUserPresetLeftUntouched)
{
    writeText(factoryPresets / "Big Hall.bvp", "factory hall");
    writeText(factoryPresets / "Choir.bvp", "factory choir");
    writeText(factoryPresets / "Readme.txt", "not a preset");
    writeText(userPresets / "Big Hall.bvp", "edited by the user");

    installFactoryPresets();

    EXPECT_EQ(readText(userPresets / "Big Hall.bvp"), "edited by the user");
    EXPECT_EQ(readText(userPresets / "Choir.bvp"), "factory choir");
    EXPECT_FALSE(fs::exists(userPresets / "Readme.txt"));
    // Nothing of the copies' temporary files stays behind.
    int entries = 0;
    // The iterator also returns names that begin with a dot, so a leftover temporary file would
    // raise the count from 2 to 3.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(userPresets))
        ++entries;
    EXPECT_EQ(entries, 2);
}

TEST_F(PresetFolderTest, DeletedFactoryPresetComesBackWithTheNextInstallation)
{
    writeText(factoryPresets / "Choir.bvp", "factory choir");
    installFactoryPresets();
    fs::remove(userPresets / "Choir.bvp");
    installFactoryPresets();
    EXPECT_EQ(readText(userPresets / "Choir.bvp"), "factory choir");
}

TEST_F(PresetFolderTest, ACopyInterruptedByACrashIsClearedAtTheNextInstallation)
{
    writeText(factoryPresets / "Choir.bvp", "factory choir");
    // The writer's id is above the kernel's largest: no process of that id runs.
    const auto leftover = userPresets / ".Choir.bvp.2147483646-0.tmp";
    // Ten of the thirteen bytes of the factory text, as if the writer had stopped midway.
    writeText(leftover, "factory ch");
    installFactoryPresets();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(readText(userPresets / "Choir.bvp"), "factory choir");
}

TEST_F(PresetFolderTest, MissingFactoryFolderStillCreatesTheUserFolder)
{
    fs::remove_all(userPresets);
    installFactoryPresets();
    EXPECT_TRUE(fs::is_directory(userPresets));
}

TEST(PresetFolder, FolderAndFileTexts)
{
    std::string folder = "/data/velmora";
    getPresetsFolder(folder);
    EXPECT_EQ(folder, "/data/velmora/Presets");

    // The slash and the colon in the name each become a dash, so the name stays a single file
    // directly in the Presets folder.
    std::string file = "/data/velmora";
    getPresetFile(file, "Live/Pad: Warm.bvp");
    EXPECT_EQ(file, "/data/velmora/Presets/Live-Pad- Warm.bvp");
}

TEST(PresetFolder, NamesSortIgnoringCaseWithPrefixesFirst)
{
    const Path alpha("/p/alpha.bvp");
    const Path upperBeta("/p/Beta.bvp");
    const Path beta2("/p/beta2.bvp");
    // Compared by plain bytes, Beta would come first, since 'B' is 66 and 'a' is 97.
    EXPECT_TRUE(compareNamesIgnoringCase(alpha, upperBeta));
    EXPECT_FALSE(compareNamesIgnoringCase(upperBeta, alpha));
    EXPECT_TRUE(compareNamesIgnoringCase(upperBeta, beta2));

    const Path upper("/p/ABC");
    const Path lower("/p/abc");
    // Names that differ only in case are equivalent: neither comes first. A sort needs this,
    // because a comparison that is true both ways breaks the ordering it relies on.
    EXPECT_FALSE(compareNamesIgnoringCase(upper, lower));
    EXPECT_FALSE(compareNamesIgnoringCase(lower, upper));

    // Bytes above 127 sort after every ASCII letter.
    EXPECT_TRUE(compareNamesIgnoringCase(Path("/p/z.bvp"), Path("/p/\xc3\xa9.bvp")));
}
