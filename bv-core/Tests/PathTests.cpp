/*
 * Checks path text handling, disk operations and the per-user folders against the real file
 * system. Tests that write to disk do so inside a TemporaryFolder, so what they create goes when
 * the test ends. Those that change process-wide state, the working folder or environment
 * variables, put it back afterwards. The AppPaths tests point HOME at such a folder before calling
 * initialise, because that call creates the user's data folder.
 */
#include "FilesTestSupport.h"

#include "bv/core/files/AppPaths.h"
#include "bv/core/files/Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using bv::core::files::AppPaths;
using bv::core::files::Path;
using bv::core::testing::TemporaryFolder;

namespace
{
// Keeps the order of the paths, so comparing the names also checks the sorting.
std::vector<std::string> fileNames(const std::vector<Path>& paths)
{
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back(path.getFileName());
    return names;
}
} // namespace

TEST(Path, FileNameAndExtension)
{
    struct Case
    {
        const char* path;
        const char* withExtension;
        const char* withoutExtension;
        const char* extension;
    };
    // The extension starts at the last dot of the file name: b.tar.gz gives .gz and leaves b.tar.
    const Case cases[] = {
        {"/a/b.tar.gz", "b.tar.gz", "b.tar", ".gz"},
        // The dot lies in the folder part: the file name has none.
        {"/a.b/c", "c", "c", ""},
        // A name that starts with its only dot keeps it, yet that dot starts the extension.
        {"/home/.bashrc", ".bashrc", ".bashrc", ".bashrc"},
        {"/x/Default.bvp", "Default.bvp", "Default", ".bvp"},
    };
    for (const auto& c : cases)
    {
        const Path path(c.path);
        EXPECT_EQ(path.getFileName(), c.withExtension) << c.path;
        EXPECT_EQ(path.getFileName(false), c.withoutExtension) << c.path;
        EXPECT_EQ(path.getExtension(), c.extension) << c.path;
    }
}

TEST(Path, ChildJoinsWithExactlyOneSeparator)
{
    // A separator is added only where the folder text does not end with one already, so the root
    // gives /b and not //b.
    EXPECT_EQ(Path("/a/").getChild("b").toString(), "/a/b");
    EXPECT_EQ(Path("/a").getChild("b").toString(), "/a/b");
    EXPECT_EQ(Path("/").getChild("b").toString(), "/b");
    EXPECT_EQ(Path("/a").getChild("Live/Pad.bvp").toString(), "/a/Live/Pad.bvp");
    EXPECT_EQ(Path("/usr/local/share").getCommonFilesChild("Brevant", "Velmora").toString(),
              "/usr/local/share/Brevant/Velmora");
}

TEST(Path, ChildNamesFromOutsideMayNotLeaveTheFolder)
{
    const Path folder("/home/user/.config/Brevant/Velmora/Presets");
    // The name a/./b would stay inside the folder and is refused all the same. The last entry
    // needs its explicit length of 10: built from the literal alone, the string would end at the
    // null byte and be just "a", a valid name.
    const std::string refused[] = {"../settings", "../../x.bvp", "Live/../../x.bvp",
                                   "..",          ".",           "",
                                   "/etc/passwd", "a/./b",       std::string("a\0/../../b", 10)};
    for (const auto& name : refused)
    {
        const auto child = folder.getChild(name);
        // Refusal is reported as an empty path, not as an exception.
        EXPECT_TRUE(child.isEmpty()) << name << " gave " << child.toString();
        EXPECT_EQ(child.toString(), "");
    }
    // Two dots are refused only as a whole segment, and a leading ~ is an ordinary character.
    const std::string accepted[] = {"My Sound.bvp", "Live/Pad.bvp", "..hidden.bvp", "a..b", "~user"};
    for (const auto& name : accepted)
        EXPECT_EQ(folder.getChild(name).toString(), folder.toString() + "/" + name);
}

TEST(Path, ARefusedChildChangesNothingOnDisk)
{
    TemporaryFolder temporary;
    const Path presets(temporary / "Presets");
    // The folder has to exist: the system cannot follow ".." through a missing one, so the
    // operations below would fail even on an unrefused path and prove nothing.
    ASSERT_TRUE(presets.createDirectory());
    const auto escaped = presets.getChild("../outside.bvp");
    EXPECT_FALSE(escaped.exists());
    EXPECT_FALSE(escaped.createDirectory());
    EXPECT_FALSE(escaped.deleteFile());
    EXPECT_FALSE(escaped.openForWriting().is_open());
    EXPECT_FALSE(escaped.openForReading().is_open());
    EXPECT_FALSE(std::filesystem::exists(temporary / "outside.bvp"));
}

TEST(Path, ParentIsTheTextBeforeTheLastSeparator)
{
    EXPECT_EQ(Path("/a/b/c.bvp").getParent().toString(), "/a/b");
    // The text before the only separator would be empty here, so the root is given instead; the
    // root is its own parent.
    EXPECT_EQ(Path("/a").getParent().toString(), "/");
    EXPECT_EQ(Path("/").getParent().toString(), "/");
}

TEST(Path, RelativeTextIsTakenFromTheWorkingFolder)
{
    TemporaryFolder temporary;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(temporary.path());
    // Both paths are built while the temporary folder is current and compared after the old one is
    // back, which shows that the working folder is read at construction.
    const Path relative("sub/file.txt");
    const Path tilde("~x");
    std::filesystem::current_path(previous);
    // The working folder is reported with symbolic links resolved, while TMPDIR may lead through
    // one, so the expected base is resolved too.
    const auto base = std::filesystem::canonical(temporary.path()).string();
    EXPECT_EQ(relative.toString(), base + "/sub/file.txt");
    EXPECT_EQ(tilde.toString(), base + "/~x");
}

TEST(Path, EmptyPathIsNothing)
{
    for (const auto& path : {Path(), Path("")})
    {
        EXPECT_TRUE(path.isEmpty());
        EXPECT_FALSE(path.exists());
        EXPECT_FALSE(path.isFile());
        EXPECT_FALSE(path.isDirectory());
        EXPECT_FALSE(path.createDirectory());
        EXPECT_TRUE(path.listChildren(Path::listFiles | Path::listFolders, "*").empty());
        EXPECT_EQ(path, Path());
    }
}

TEST(Path, TestsCreationAndDeletion)
{
    TemporaryFolder temporary;
    const Path nested(temporary / "a/b/c");
    EXPECT_FALSE(nested.exists());
    // Neither a nor a/b exists yet, so this also creates the missing parents; asking again for an
    // existing folder succeeds as well.
    EXPECT_TRUE(nested.createDirectory());
    EXPECT_TRUE(nested.isDirectory());
    EXPECT_FALSE(nested.isFile());
    EXPECT_TRUE(nested.createDirectory());
    // deleteFile refuses a folder, even an empty one.
    EXPECT_FALSE(nested.deleteFile());
    EXPECT_TRUE(nested.isDirectory());

    const auto file = nested.getChild("x.bin");
    {
        // The block closes the stream, so the content has reached the file before it is read back.
        auto out = file.openForWriting();
        ASSERT_TRUE(out.is_open());
        out << "content";
    }
    EXPECT_TRUE(file.exists());
    EXPECT_TRUE(file.isFile());
    // A file stands where the folder would go: refused, and the file is left alone.
    EXPECT_FALSE(file.createDirectory());
    EXPECT_EQ(bv::core::testing::readWholeFile(file.toString()), "content");
    std::string readBack;
    file.openForReading() >> readBack;
    EXPECT_EQ(readBack, "content");

    EXPECT_TRUE(file.deleteFile());
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(file.deleteFile());
    // Opening for writing creates the file but not its missing folder.
    EXPECT_FALSE(nested.getChild("missing/x.bin").openForWriting().is_open());
}

TEST(Path, ListsDirectChildrenByFlagsSorted)
{
    TemporaryFolder temporary;
    const Path folder(temporary.path());
    for (const char* name : {"b.bvp", "a.bvp", ".hidden.bvp", "notes.txt"})
        bv::core::testing::writeWholeFile(temporary / name, "x");
    ASSERT_TRUE(folder.getChild("Live").createDirectory());
    // This name matches *.bvp one level down; its absence from the lists below shows that listing
    // does not descend.
    bv::core::testing::writeWholeFile(temporary / "Live/deep.bvp", "x");

    using Names = std::vector<std::string>;
    // The hidden file comes first as in byte order, where '.' is 46 and 'a' is 97; a sort that
    // ignored punctuation would put it last.
    EXPECT_EQ(fileNames(folder.listChildren(Path::listFiles, "*.bvp")), (Names{".hidden.bvp", "a.bvp", "b.bvp"}));
    EXPECT_EQ(fileNames(folder.listChildren(Path::listFiles | Path::skipHidden, "*.bvp")), (Names{"a.bvp", "b.bvp"}));
    EXPECT_EQ(fileNames(folder.listChildren(Path::listFolders, "*")), (Names{"Live"}));
    EXPECT_EQ(fileNames(folder.listChildren(Path::listFiles | Path::listFolders | Path::skipHidden, "*")),
              (Names{"Live", "a.bvp", "b.bvp", "notes.txt"}));
    EXPECT_TRUE(folder.listChildren(0, "*").empty());
    // Listing a file gives an empty list, not an error.
    EXPECT_TRUE(folder.getChild("a.bvp").listChildren(Path::listFiles, "*").empty());
    EXPECT_EQ(folder.listChildren(Path::listFiles, "a.bvp").front(), folder.getChild("a.bvp"));
}

TEST(Path, PublicMediaFolderIsBesideTheCode)
{
    // The code is linked into the test program, so the program's folder is the library's folder.
    const auto programFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
    const auto folder = Path::getPublicMediaFolder();
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(std::filesystem::canonical(folder.toString()), programFolder);
}

namespace path_tests
{
// An environment variable set for a test's span, then as it was.
class ScopedVariable
{
public:
    ScopedVariable(const char* variableName, const char* value) : name(variableName)
    {
        // The old value is copied because setenv may invalidate the pointer that getenv returned.
        if (const auto* previous = std::getenv(name))
            saved = previous;
        // A null value removes the variable for the span, which differs from setting it to an
        // empty text.
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name;
    // Empty means the variable was not set before, so the destructor removes it again.
    std::optional<std::string> saved;
};
} // namespace path_tests

TEST(AppPaths, FoldersOfMakerAndProductUnderATemporaryHome)
{
    TemporaryFolder home;
    TemporaryFolder common;
    AppPaths paths;
    {
        const path_tests::ScopedVariable homeVariable("HOME", home.path().c_str());
        // Removed so that a value from the tester's own session cannot take precedence over HOME.
        const path_tests::ScopedVariable configVariable("XDG_CONFIG_HOME", nullptr);
        AppPaths::initialise("Velmora", "Brevant", common.path());
        // Copied here because the checks below run after both variables have been restored.
        paths = AppPaths::instance();
    }

    EXPECT_EQ(paths.userDataFolder, home.path() + "/.config/Brevant/Velmora");
    EXPECT_EQ(paths.makerDataFolder, home.path() + "/.config/Brevant");
    EXPECT_EQ(paths.sharedDataFolder, common.path() + "/Brevant/Velmora");
    EXPECT_TRUE(std::filesystem::is_directory(paths.userDataFolder));
    // The shared folder belongs to the installer; it is only named, never created.
    EXPECT_FALSE(std::filesystem::exists(paths.sharedDataFolder));
    // This static lookup keeps its fixed base and ignores the common folder given to initialise
    // above.
    EXPECT_EQ(Path::getSharedDataFolder("Brevant", "Velmora").toString(), "/usr/local/share/Brevant/Velmora");
}

// The XDG base directories: an absolute XDG_CONFIG_HOME is the user's configuration folder; an empty
// or relative one is ignored, for ~/.config.
TEST(AppPaths, UserFoldersFollowXdgConfigHome)
{
    TemporaryFolder home;
    TemporaryFolder config;
    struct Case
    {
        const char* configHome;
        std::string expected;
    };
    // The last two cases expect the same folder, so the third run finds it already there and
    // initialise has to accept that.
    for (const auto& c : {Case{config.path().c_str(), config.path() + "/Brevant/Velmora"},
                          Case{"", home.path() + "/.config/Brevant/Velmora"},
                          Case{"relative/config", home.path() + "/.config/Brevant/Velmora"}})
    {
        const path_tests::ScopedVariable homeVariable("HOME", home.path().c_str());
        const path_tests::ScopedVariable configVariable("XDG_CONFIG_HOME", c.configHome);
        AppPaths::initialise("Velmora", "Brevant");
        EXPECT_EQ(AppPaths::instance().userDataFolder, c.expected) << c.configHome;
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.configHome;
    }
}
