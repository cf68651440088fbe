// What a settings store does to the file on the disk: when it writes (only with a change, only under
// the lock), what it leaves alone (a file of a newer format, a lock file that is a link), and that a
// save reaches the disk (the folder synced after the rename).
#include "FilesTestSupport.h"

#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/SettingsStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace settings_store_file_tests
{
using namespace bv::core::io;
using namespace bv::core::testing;
namespace fs = std::filesystem;

// The renames and syncs of this process while a test records them, in order: "rename <new path>"
// and "fsync <path of what was synced>".
std::atomic<bool> recording{false};
std::vector<std::string> fileEvents;

std::string pathOfDescriptor(int descriptor)
{
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const auto length = ::readlink(link.c_str(), target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

struct Recording
{
    Recording()
    {
        fileEvents.clear();
        recording = true;
    }
    ~Recording() { recording = false; }
};

std::string canonical(const std::string& path)
{
    return fs::weakly_canonical(path).string();
}

struct FileIdentity
{
    ino_t inode = 0;
    std::string bytes;
    bool operator==(const FileIdentity& other) const { return inode == other.inode && bytes == other.bytes; }
};

FileIdentity identityOf(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_ino, readWholeFile(path)};
}

std::size_t countEntries(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The settings file in the folder, saved holding one value; its path.
std::string settingsFileWith(const TemporaryFolder& folder, const std::string& key, const SettingsValue& value)
{
    const auto path = folder / "Velmora.settings";
    SettingsStore writer(path);
    writer.values[key] = value;
    EXPECT_TRUE(writer.save());
    return path;
}

// A settings file holding one value, whose flags then name format version 2 (its digest still
// matches: only the version is newer).
std::string writeNewerFormatFile(const TemporaryFolder& folder)
{
    const auto path = settingsFileWith(folder, "from_the_newer_version", 3.0);
    std::string bytes = readWholeFile(path);
    const std::size_t flagsOffset = SettingsStore::fileHeader.size() + 9;
    const std::uint64_t newerFlags = bv::core::io::checksummedFile::digestFlag | 2;
    std::memcpy(bytes.data() + flagsOffset, &newerFlags, sizeof newerFlags);
    writeWholeFile(path, bytes);
    return bytes;
}

TEST(SettingsStoreFile, ANewerFormatIsLeftAsItIsAndTheDefaultsAreUsed)
{
    TemporaryFolder folder;
    const std::string newer = writeNewerFormatFile(folder);
    const auto path = folder / "Velmora.settings";

    SettingsStore store(path);
    EXPECT_TRUE(store.values.empty());
    const std::string notice = store.takeNotice();
    EXPECT_NE(notice.find("newer version"), std::string::npos) << notice;
    EXPECT_NE(notice.find("left as it is"), std::string::npos) << notice;

    // Changes stay in memory; the file is never replaced nor kept beside, and it is said once.
    store.values["default_zoom"] = 2.0;
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(store.save());
    EXPECT_EQ(store.takeNotice(), "");
    EXPECT_EQ(store.values.at("default_zoom"), SettingsValue(2.0));
    EXPECT_EQ(readWholeFile(path), newer);
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().string().find(std::string(SettingsStore::damagedFileSuffix)), std::string::npos)
            << entry.path();

    // Flags that only look newer, in a file whose length does not match: damage, kept beside.
    writeWholeFile(path, newer + "trailing");
    SettingsStore damaged(path);
    EXPECT_NE(damaged.takeNotice().find("its length does not match"), std::string::npos);
    EXPECT_EQ(readWholeFile(path + std::string(SettingsStore::damagedFileSuffix)), newer + "trailing");
}

TEST(SettingsStoreFile, ASaveWithNothingChangedLeavesTheFileUntouched)
{
    TemporaryFolder folder;
    const auto path = settingsFileWith(folder, "default_zoom", 1.5);
    const FileIdentity before = identityOf(path);

    SettingsStore store(path);
    EXPECT_FALSE(store.hasChanges());
    {
        const Recording recorded;
        // As every instance's destruction does.
        EXPECT_TRUE(store.save());
        EXPECT_TRUE(fileEvents.empty());
    }
    EXPECT_TRUE(identityOf(path) == before);

    // The same value again is no change either; another value is.
    store.values["default_zoom"] = 1.5;
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(identityOf(path) == before);
    store.values["default_zoom"] = 2.0;
    EXPECT_TRUE(store.hasChanges());
    EXPECT_TRUE(store.save());
    EXPECT_FALSE(identityOf(path) == before);
    EXPECT_FALSE(store.hasChanges());

    // No file and nothing to save: none is made.
    TemporaryFolder empty;
    SettingsStore nothing(empty / "Velmora.settings");
    EXPECT_TRUE(nothing.save());
    EXPECT_FALSE(fs::exists(empty / "Velmora.settings"));
}

TEST(SettingsStoreFile, ASaveWritesOnlyUnderTheLock)
{
    TemporaryFolder folder;
    const auto path = settingsFileWith(folder, "vu_order", true);
    SettingsStore store(path);
    store.values["default_zoom"] = 2.0;

    // Another store holds the lock for longer than the wait.
    const std::string lockPath = path + std::string(SettingsStore::lockFileSuffix);
    const int holder = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const FileIdentity before = identityOf(path);
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(identityOf(path) == before);
    const std::string notice = store.takeNotice();
    EXPECT_NE(notice.find("stayed locked"), std::string::npos) << notice;
    EXPECT_TRUE(store.hasChanges());
    ::close(holder);

    // The change was kept and goes with the next save.
    EXPECT_TRUE(store.save());
    const SettingsStore reopened(path);
    EXPECT_EQ(reopened.values.at("default_zoom"), SettingsValue(2.0));
    EXPECT_EQ(reopened.values.at("vu_order"), SettingsValue(true));
}

TEST(SettingsStoreFile, TheLockFileIsNeverFollowedThroughALink)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    const auto elsewhere = folder / "elsewhere";
    fs::create_symlink(elsewhere, path + std::string(SettingsStore::lockFileSuffix));

    SettingsStore store(path);
    store.values["default_zoom"] = 2.0;
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_FALSE(fs::exists(path));
    const std::string notice = store.takeNotice();
    EXPECT_NE(notice.find("cannot be locked"), std::string::npos) << notice;
    EXPECT_EQ(countEntries(folder.path()), 1u);
}

TEST(SettingsStoreFile, TheFolderIsSyncedAfterTheRename)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    SettingsStore store(path);
    store.values["default_zoom"] = 2.0;
    {
        const Recording recorded;
        ASSERT_TRUE(store.save());
        const auto renamed = std::find(fileEvents.begin(), fileEvents.end(), "rename " + canonical(path));
        ASSERT_NE(renamed, fileEvents.end()) << ::testing::PrintToString(fileEvents);
        EXPECT_NE(std::find(renamed, fileEvents.end(), "fsync " + canonical(folder.path())), fileEvents.end())
            << ::testing::PrintToString(fileEvents);
    }
}
} // namespace settings_store_file_tests

// The C library's calls as this test binary makes them, recorded while a test asks for it; the
// system calls themselves are made as the library would make them.
extern "C" int fsync(int descriptor)
{
    if (settings_store_file_tests::recording)
        settings_store_file_tests::fileEvents.push_back("fsync " +
                                                        settings_store_file_tests::pathOfDescriptor(descriptor));
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    if (settings_store_file_tests::recording)
        settings_store_file_tests::fileEvents.push_back("rename " + settings_store_file_tests::canonical(to));
    return static_cast<int>(::syscall(SYS_rename, from, to));
}
