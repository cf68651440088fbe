// Files as both platforms keep them: names from outside that stay in their folder, folders named in
// any letters, bytes written and read as they are, and a replaced file that is never half new.

#include "bv/core/files/FileReplacement.h"
#include "bv/core/files/Path.h"
#include "bv/core/io/SerializedNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace PortableFilesTests
{
namespace fs = std::filesystem;
using bv::core::files::Path;

// A fresh folder in the temporary folder, named after the test, removed with everything in it.
class Folder
{
public:
    explicit Folder(const std::string& name)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 fs::u8path("bv-" + name + "-" + std::string(test->name()) + "-" + std::to_string(std::random_device{}()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string text() const { return folder.u8string(); }
    const fs::path& path() const { return folder; }

private:
    fs::path folder;
};

std::string contentOf(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Whether the text names an entry strictly inside the folder.
bool liesInside(const std::string& child, const std::string& folder)
{
    const auto inside = fs::weakly_canonical(fs::u8path(child)).lexically_relative(fs::weakly_canonical(fs::u8path(folder)));
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

TEST(PortableFiles, ChildNamesNeverLeaveTheirFolder)
{
    const Folder folder("names");
    const Path presets(folder.text());
    // Names a host state or a preset list may bring: each is refused (an empty Path) or names an
    // entry inside the folder, on every platform.
    const std::vector<std::string> names = {
        "..\\..\\x",  "../../x",   "..",        ".",         "a/../../x", "a\\..\\..\\x", "C:x",      "C:\\x",
        "C:/x",       "c:..\\x",   "\\\\srv\\x", "//srv/x",   "/etc/x",    "\\x",          "x:stream", ".. ",
        "... ",       "CON",       "con.bvp",   "NUL",       "nul.txt",   "COM1",         "com1.bvp", "LPT1",
        "lpt1.x.bvp", "Con .bvp",  "AUX",       "PRN.bvp",   "a/CON",     "Live/Pad.bvp", "Pad.bvp",  ""};
    for (const auto& name : names)
    {
        const auto child = presets.getChild(name);
        if (!child.isEmpty())
        {
            EXPECT_TRUE(liesInside(child.toString(), folder.text())) << "'" << name << "' gave " << child.toString();
        }
    }
    // What every platform takes.
    EXPECT_FALSE(presets.getChild("Pad.bvp").isEmpty());
    EXPECT_FALSE(presets.getChild("Live/Pad.bvp").isEmpty());
    for (const auto* name : {"..", ".", "../../x", "a/../../x", "/etc/x", ""})
        EXPECT_TRUE(presets.getChild(name).isEmpty()) << name;
#ifdef _WIN32
    // What Windows would take for a device, a drive, another folder or a stream of a file.
    for (const auto& name : names)
    {
        if (name != "Live/Pad.bvp" && name != "Pad.bvp")
        {
            EXPECT_TRUE(presets.getChild(name).isEmpty()) << "'" << name << "'";
        }
    }
#endif
}

TEST(PortableFiles, AFolderNamedInNonAsciiLettersHoldsFilesByteForByte)
{
    const Folder folder(u8"Zoë Ångström 東京 Ωμέγα");
    const Path base(folder.text());
    ASSERT_TRUE(base.isDirectory()) << folder.text();
    const auto inner = base.getChild(u8"Présets ünd Mëhr");
    ASSERT_TRUE(inner.createDirectory());
    EXPECT_TRUE(inner.isDirectory());
    EXPECT_TRUE(fs::is_directory(folder.path() / fs::u8path(u8"Présets ünd Mëhr")));

    // Line ends and every byte value go to the file as they are.
    std::string bytes = "first\nsecond\r\nthird\x1a";
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    const auto file = inner.getChild(u8"Zoë.bin");
    {
        auto stream = file.openForWriting();
        ASSERT_TRUE(stream.good());
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_TRUE(file.isFile());
    EXPECT_FALSE(file.isDirectory());
    EXPECT_EQ(contentOf(folder.path() / fs::u8path(u8"Présets ünd Mëhr") / fs::u8path(u8"Zoë.bin")), bytes);
    auto reading = file.openForReading();
    const std::string read((std::istreambuf_iterator<char>(reading)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, bytes);
    const auto listed = inner.listChildren(Path::listFiles, "*.bin");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], file);
    EXPECT_EQ(listed[0].getFileName(), u8"Zoë.bin");

    // A checksummed file of the system's own, saved twice over itself and read back.
    bv::core::io::SerializedNode node;
    node.writeString("name", 0, u8"Ångström");
    const auto saved = inner.getChild(u8"Einstellungen für Zoë.xml").toString();
    ASSERT_TRUE(node.writeToFile("bv-test", saved));
    ASSERT_TRUE(node.writeToFile("bv-test", saved));
    std::int32_t status = 0;
    auto loaded = bv::core::io::SerializedNode::readFromFile(saved, "bv-test", status);
    ASSERT_TRUE(loaded.has_value());
    std::string name;
    loaded->readString(name, "name", 0);
    EXPECT_EQ(name, u8"Ångström");
}

TEST(PortableFiles, AReplacedFileIsTheOldOneUntilTheNewOneIsWhole)
{
    const Folder folder("replace");
    const auto target = (folder.path() / "settings.xml").u8string();
    // A new file, then one over it: the second content alone, and nothing else left in the folder.
    ASSERT_TRUE(bv::core::files::replaceFileContent(target, "old\ncontent"));
    ASSERT_TRUE(bv::core::files::replaceFileContent(target, "new\ncontent, longer than the old"));
    EXPECT_EQ(contentOf(fs::u8path(target)), "new\ncontent, longer than the old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

#ifdef _WIN32
    // A file the user made read-only is left as it was (on Linux the system's own access rules
    // decide, which let root write it: a test of its own covers that).
    fs::permissions(fs::u8path(target), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(bv::core::files::replaceFileContent(target, "lost"));
    EXPECT_EQ(contentOf(fs::u8path(target)), "new\ncontent, longer than the old");
    fs::permissions(fs::u8path(target), fs::perms::owner_write, fs::perm_options::add);
#endif
    // A folder in the target's place is left as it was.
    const auto folderTarget = (folder.path() / "a folder").u8string();
    fs::create_directory(fs::u8path(folderTarget));
    EXPECT_FALSE(bv::core::files::replaceFileContent(folderTarget, "lost"));
    EXPECT_TRUE(fs::is_directory(fs::u8path(folderTarget)));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);

    // Into a folder that does not exist: nothing is made, and the call says so.
    EXPECT_FALSE(bv::core::files::replaceFileContent((folder.path() / "missing" / "x").u8string(), "x"));
}
} // namespace PortableFilesTests
