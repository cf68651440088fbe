// The settings file shared by several stores (instances of the plug-in in one process or in
// several), and the files that are refused or kept beside instead of being read or replaced.
#include "FilesTestSupport.h"

#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/core/io/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace settings_store_sharing_tests
{
using bv::core::io::SerializedFileStatus;
using bv::core::io::SerializedNode;
using bv::core::io::SettingsStore;
using bv::core::io::SettingsValue;
using bv::core::testing::readWholeFile;
using bv::core::testing::TemporaryFolder;
using bv::core::testing::writeWholeFile;

namespace fs = std::filesystem;

SerializedFileStatus statusOfReading(const std::string& path, std::string_view header)
{
    SerializedFileStatus status = -1;
    const auto node = SerializedNode::readFromFile(path, header, status);
    return node ? 0 : status;
}

// The store a second instance would make, saved with one key of its own.
void saveOneKey(const std::string& path, const std::string& key, const SettingsValue& value)
{
    SettingsStore store(path);
    store.values[key] = value;
    ASSERT_TRUE(store.save());
}

TEST(SettingsStoreSharing, TwoStoresOfOneFileKeepEachOthersKeysInEitherOrder)
{
    for (const bool firstSavesFirst : {true, false})
    {
        SCOPED_TRACE(firstSavesFirst ? "the store opened first saves first" : "the store opened last saves first");
        TemporaryFolder folder;
        const auto path = folder / "Velmora.settings";
        saveOneKey(path, "vu_order", true);

        // Both read the file before either saves, as two instances of one session do.
        SettingsStore first(path);
        SettingsStore second(path);
        first.values["default_zoom"] = 1.5;
        second.values["vu_order"] = false;
        second.values["other"] = std::string("b");
        SettingsStore& earlier = firstSavesFirst ? first : second;
        SettingsStore& later = firstSavesFirst ? second : first;
        ASSERT_TRUE(earlier.save());
        ASSERT_TRUE(later.save());
        // The saves at destruction, with no change of their own, leave the file as it is.
        ASSERT_TRUE(earlier.save());
        ASSERT_TRUE(later.save());

        const SettingsStore reopened(path);
        EXPECT_EQ(reopened.values.size(), 3u);
        EXPECT_EQ(reopened.values.at("default_zoom"), SettingsValue(1.5));
        EXPECT_EQ(reopened.values.at("vu_order"), SettingsValue(false));
        EXPECT_EQ(reopened.values.at("other"), SettingsValue(std::string("b")));
        // A store holds what the file holds after its save.
        EXPECT_EQ(later.values, reopened.values);
    }
}

TEST(SettingsStoreSharing, AKeyAStoreDidNotChangeTakesTheOtherStoresValue)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    saveOneKey(path, "default_zoom", 1.0);
    SettingsStore stale(path);
    saveOneKey(path, "default_zoom", 1.5);
    stale.values["vu_order"] = true;
    ASSERT_TRUE(stale.save());
    EXPECT_EQ(SettingsStore(path).values.at("default_zoom"), SettingsValue(1.5));
    EXPECT_EQ(stale.values.at("default_zoom"), SettingsValue(1.5));

    // A key the store erased goes, what the other store added stays.
    SettingsStore eraser(path);
    saveOneKey(path, "added", std::int64_t(7));
    eraser.values.erase("vu_order");
    ASSERT_TRUE(eraser.save());
    const SettingsStore reopened(path);
    EXPECT_EQ(reopened.values.count("vu_order"), 0u);
    EXPECT_EQ(reopened.values.at("added"), SettingsValue(std::int64_t(7)));
}

// Two processes that save the file in a loop, each changing its own key, while this one reads it:
// every read finds a whole settings file, and at the end both last values are there.
TEST(SettingsStoreSharing, TwoProcessesSavingInALoopNeverLeaveADamagedFile)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    saveOneKey(path, "start", true);
    constexpr int saves = 150;

    std::vector<pid_t> children;
    for (const std::string key : {"first", "second"})
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // A save that waited lockWait for the other child gives up without writing, as it
            // should; on a loaded machine the lock can pass between two tight loops unevenly for
            // that long, so a child tries such a save again, as the next change of a setting would.
            bool ok = true;
            SettingsStore store(path);
            for (int i = 1; i <= saves; ++i)
            {
                store.values[key] = std::int64_t(i);
                bool saved = false;
                for (int attempt = 0; attempt < 5 && !saved; ++attempt)
                    saved = store.save();
                ok = saved && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }

    int reads = 0;
    int failures = 0;
    std::vector<int> exitStatuses(children.size(), -1);
    for (std::size_t finished = 0; finished < children.size();)
    {
        for (std::size_t k = 0; k < children.size(); ++k)
            if (exitStatuses[k] == -1 && ::waitpid(children[k], &exitStatuses[k], WNOHANG) == children[k])
                ++finished;
        if (statusOfReading(path, SettingsStore::fileHeader) != 0)
            ++failures;
        ++reads;
    }
    for (const int exitStatus : exitStatuses)
        EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
    EXPECT_EQ(failures, 0) << "of " << reads << " reads";

    const SettingsStore reopened(path);
    EXPECT_EQ(reopened.values.at("first"), SettingsValue(std::int64_t(saves)));
    EXPECT_EQ(reopened.values.at("second"), SettingsValue(std::int64_t(saves)));
    EXPECT_EQ(reopened.values.at("start"), SettingsValue(true));
    EXPECT_FALSE(fs::exists(path + ".damaged"));
}

TEST(SettingsStoreSharing, ADamagedFileIsKeptBesideAndSaidSoOnce)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    saveOneKey(path, "default_zoom", 1.5);
    std::string bytes = readWholeFile(path);
    bytes[bytes.size() - 10] ^= 1;
    writeWholeFile(path, bytes);

    SettingsStore store(path);
    EXPECT_TRUE(store.values.empty());
    const std::string notice = store.takeNotice();
    EXPECT_NE(notice.find("checksum"), std::string::npos) << notice;
    EXPECT_NE(notice.find(path + ".damaged"), std::string::npos) << notice;
    EXPECT_EQ(store.takeNotice(), "");
    EXPECT_EQ(readWholeFile(path + ".damaged"), bytes);

    store.values["vu_order"] = true;
    ASSERT_TRUE(store.save());
    EXPECT_EQ(store.takeNotice(), "");
    EXPECT_EQ(SettingsStore(path).values.at("vu_order"), SettingsValue(true));

    // Damaged again, by something else, after the store read it: the save keeps it beside too,
    // under a name of its own, and the first backup stays.
    writeWholeFile(path, std::string(SettingsStore::fileHeader) + std::string(40, '\0'));
    store.values["vu_order"] = false;
    ASSERT_TRUE(store.save());
    EXPECT_NE(store.takeNotice().find(path + ".damaged-2"), std::string::npos);
    EXPECT_EQ(readWholeFile(path + ".damaged"), bytes);
    EXPECT_EQ(readWholeFile(path + ".damaged-2"), std::string(SettingsStore::fileHeader) + std::string(40, '\0'));
    EXPECT_EQ(SettingsStore(path).values.at("vu_order"), SettingsValue(false));
}

// A settings file or preset that is no file to read: refused at once, before anything is read from
// it, with the reason; a regular one is kept beside, the others stay where they are.
struct RefusedFile
{
    const char* what;
    std::function<void(const std::string&)> make;
    SerializedFileStatus status;
    const char* noticeSays;
    bool keptBeside;
};

std::vector<RefusedFile> refusedFiles()
{
    return {
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         bv::core::io::fileNotRegular, "is not a regular file", false},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }, bv::core::io::fileNotRegular,
         "is not a regular file", false},
        {"a huge sparse file",
         [](const std::string& path)
         {
             writeWholeFile(path, std::string(SettingsStore::fileHeader) + '\0');
             fs::resize_file(path, std::uintmax_t(512) << 20);
         },
         bv::core::io::fileTooLarge, "is larger than a settings file can be (536870912 bytes)", true},
    };
}

TEST(SettingsStoreSharing, FilesThatAreNoSettingsFileAreRefusedAtOnce)
{
    for (const auto& c : refusedFiles())
    {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const auto path = folder / "Velmora.settings";
        c.make(path);
        EXPECT_EQ(statusOfReading(path, SettingsStore::fileHeader), c.status);
        EXPECT_FALSE(SettingsStore::importLegacyXml(path).has_value());

        SettingsStore store(path);
        EXPECT_TRUE(store.values.empty());
        const std::string notice = store.takeNotice();
        EXPECT_NE(notice.find(c.noticeSays), std::string::npos) << notice;
        store.values["default_zoom"] = 2.0;
        if (c.keptBeside)
        {
            EXPECT_EQ(fs::file_size(path + ".damaged"), std::uintmax_t(512) << 20);
            EXPECT_TRUE(store.save());
            EXPECT_EQ(SettingsStore(path).values.at("default_zoom"), SettingsValue(2.0));
        }
        else
        {
            // Never replaced, and said once only.
            EXPECT_FALSE(store.save());
            EXPECT_FALSE(fs::is_regular_file(path));
            EXPECT_FALSE(fs::exists(path + ".damaged"));
            EXPECT_EQ(store.takeNotice().find(c.noticeSays), std::string::npos);
            EXPECT_FALSE(store.save());
            EXPECT_EQ(store.takeNotice(), "");
        }
    }
}

TEST(SettingsStoreSharing, AFileOfTheLargestLengthIsStillRead)
{
    TemporaryFolder folder;
    const auto path = folder / "large.bin";
    // A node with one entry whose data fills the file up to the bound exactly.
    const std::string header = "abc";
    const auto fixed =
        bv::core::io::checksummedFile::prefixLength(header) + bv::core::io::checksummedFile::digestLength;
    const std::size_t entryOverhead = 8 + 2 + 16;
    std::string data(static_cast<std::size_t>(bv::core::io::checksummedFile::largestFileLength) - fixed - entryOverhead,
                     'x');
    SerializedNode node;
    node.write(data.data(), data.size(), "d", 0);
    ASSERT_TRUE(node.writeToFile(header, path));
    ASSERT_EQ(fs::file_size(path), bv::core::io::checksummedFile::largestFileLength);
    EXPECT_EQ(statusOfReading(path, header), 0);

    // One byte more is refused.
    data += 'x';
    SerializedNode larger;
    larger.write(data.data(), data.size(), "d", 0);
    ASSERT_TRUE(larger.writeToFile(header, path));
    EXPECT_EQ(statusOfReading(path, header), bv::core::io::fileTooLarge);
}
} // namespace settings_store_sharing_tests
