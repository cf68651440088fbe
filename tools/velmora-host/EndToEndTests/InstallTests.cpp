// cmake --install as a user runs it (into a DESTDIR, as a packager does), and which bundle the
// installed tool then loads.
#include "EndToEndSupport.h"

#include "../Tests/HostTestSupport.h"

#include <cstdlib>
#include <sys/wait.h>

namespace bv::host
{
namespace
{
std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (const auto c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a command line in the shell with HOME set; answers its exit code and standard output.
std::pair<int, std::string> runWithHome(const std::string& command, const juce::File& home,
                                        const test::TemporaryFolder& folder)
{
    const auto out = folder.file("command-stdout.txt");
    const auto status = std::system(("HOME=" + quote(home.getFullPathName().toStdString()) + " " + command + " >" +
                                     quote(out.getFullPathName().toStdString()) + " 2>&1")
                                        .c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out.loadFileAsString().toStdString()};
}

std::string bundleLine(const juce::File& bundle)
{
    return "Bundle    " + bundle.getFullPathName().toStdString() + "\n";
}

TEST(Install, PutsTheBundleUnderThePrefixAndTheInstalledToolFindsIt)
{
    test::TemporaryFolder folder;
    const auto destination = folder.file("destination");
    const std::string prefix = "/opt/velmora-install-test";
    const auto installed = destination.getChildFile(prefix.substr(1));
    const auto [installCode, installLog] = runWithHome("DESTDIR=" + quote(destination.getFullPathName().toStdString()) +
                                                           " " + quote(VELMORA_CMAKE_COMMAND) + " --install " +
                                                           quote(VELMORA_BINARY_DIR) + " --prefix " + quote(prefix),
                                                       folder.file("no-home"), folder);
    ASSERT_EQ(installCode, 0) << installLog;

    const auto prefixBundle = installed.getChildFile("lib/vst3/Velmora.vst3");
    EXPECT_TRUE(prefixBundle.getChildFile("Contents/x86_64-linux/Velmora.so").existsAsFile()) << installLog;
    const auto tool = installed.getChildFile("bin/velmora-host");
    ASSERT_TRUE(tool.existsAsFile()) << installLog;
    // Nothing of it lands outside the prefix, and the build's own bundle is still where it was.
    EXPECT_EQ(destination.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE(test::velmoraBundle().isDirectory());

    // A user's own ~/.vst3 comes first for the installed tool; the tool run from the build tree
    // loads the bundle its build made, whatever the user has installed.
    const auto emptyHome = folder.file("empty-home");
    emptyHome.createDirectory();
    const auto userHome = folder.file("user-home");
    const auto userBundle = userHome.getChildFile(".vst3/Velmora.vst3");
    userBundle.getParentDirectory().createDirectory();
    ASSERT_TRUE(test::velmoraBundle().createSymbolicLink(userBundle, false));
    struct Case
    {
        const char* name;
        juce::File tool;
        juce::File home;
        juce::File expected;
    };
    for (const auto& c : {Case{"installed, no user bundle", tool, emptyHome, prefixBundle},
                          Case{"installed, a user bundle", tool, userHome, userBundle},
                          Case{"build tree", test::hostTool(), userHome, test::velmoraBundle()}})
    {
        const auto [code, out] = runWithHome(quote(c.tool.getFullPathName().toStdString()) + " info", c.home, folder);
        EXPECT_EQ(code, 0) << c.name << ": " << out;
        EXPECT_NE(out.find(bundleLine(c.expected)), std::string::npos) << c.name << ": " << out;
    }

    // With none anywhere it says where it looked, in one line.
    ASSERT_TRUE(prefixBundle.deleteRecursively());
    const auto [missingCode, missing] =
        runWithHome(quote(tool.getFullPathName().toStdString()) + " info", emptyHome, folder);
    EXPECT_EQ(missingCode, 1);
    EXPECT_NE(missing.find("no Velmora.vst3 in " + emptyHome.getChildFile(".vst3").getFullPathName().toStdString() +
                           ", " + installed.getChildFile("lib/vst3").getFullPathName().toStdString()),
              std::string::npos)
        << missing;
}
// A user's install (--strip) carries no debug sections, in the tool and in the bundle's library alike.
TEST(Install, WithStripLeavesNoDebugSections)
{
    test::TemporaryFolder folder;
    const auto destination = folder.file("destination");
    const std::string prefix = "/opt/velmora-install-test";
    const auto installed = destination.getChildFile(prefix.substr(1));
    const auto [installCode, installLog] = runWithHome(
        "DESTDIR=" + quote(destination.getFullPathName().toStdString()) + " " + quote(VELMORA_CMAKE_COMMAND) +
            " --install " + quote(VELMORA_BINARY_DIR) + " --prefix " + quote(prefix) + " --strip",
        folder.file("no-home"), folder);
    ASSERT_EQ(installCode, 0) << installLog;
    for (const auto* file : {"bin/velmora-host", "lib/vst3/Velmora.vst3/Contents/x86_64-linux/Velmora.so"})
    {
        const auto path = installed.getChildFile(file);
        ASSERT_TRUE(path.existsAsFile()) << file << ": " << installLog;
        const auto [code, sections] = runWithHome("readelf -S --wide " + quote(path.getFullPathName().toStdString()),
                                                  folder.file("no-home"), folder);
        ASSERT_EQ(code, 0) << sections;
        EXPECT_EQ(sections.find(".debug_"), std::string::npos) << file;
    }
}
} // namespace
} // namespace bv::host
