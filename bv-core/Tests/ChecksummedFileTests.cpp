/*
 * Checks the checksummed file format byte by byte, and then how files are saved. A file holds a
 * header text, a zero byte, the total length, the flags, a SHA-256 digest in hex when the flags
 * announce one, and the payload. The format tests read back intact and damaged bytes and compare
 * the status; the saving tests look at the folder, the file mode and what an earlier save left
 * there. One test changes the process-wide file-size limit and a signal handler, and restores both
 * before it checks results.
 */
#include "FilesTestSupport.h"

#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializedNode.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

using bv::core::io::SerializedFileStatus;
using bv::core::io::SerializedNode;
using bv::core::testing::readWholeFile;
using bv::core::testing::TemporaryFolder;
using bv::core::testing::writeWholeFile;

namespace
{
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    // Each pair of digits becomes one byte, so "f03f" gives 0xF0 and 0x3F; an odd last digit is
    // ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string littleEndian64(std::uint64_t value)
{
    std::string bytes;
    // Built by shifting, so the result does not depend on the machine's byte order: 118 gives 0x76
    // and seven zero bytes.
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

SerializedNode nodeWithOneDouble()
{
    SerializedNode node;
    const double one = 1.0;
    node.write(&one, 8, "x", 0);
    return node;
}

struct ReadResult
{
    bool hasNode = false;
    SerializedFileStatus status = 0;
};

ReadResult readWithStatus(const std::string& path, std::string_view header)
{
    // Starts at a value that differs from the statuses 1 to 4 in the table of damaged files, so a
    // reader that never sets it is noticed there.
    SerializedFileStatus status = -1;
    const auto node = SerializedNode::readFromFile(path, header, status);
    return {node.has_value(), status};
}

// The worked example: the node {"x" = 1.0} (34 bytes of flat form) under the header "abc".
const std::string examplePayload = fromHex("01000000020000007800000000000800000000000000000000000000f03f00000000");
// The SHA-256 of the payload alone; the header, length and flags are not part of it.
const std::string exampleDigest = "d3436ab047d388253becb544e0c58777d3d8074ab5142f7873e925a45877f48c";
} // namespace

TEST(Sha256Hex, StandardDigestsInLowerCaseHex)
{
    EXPECT_EQ(bv::core::io::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(bv::core::io::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The payload contains zero bytes, so its length is passed along; stopping at the first zero
    // would give another digest.
    EXPECT_EQ(bv::core::io::sha256Hex(examplePayload.data(), examplePayload.size()), exampleDigest);
}

TEST(ChecksummedFile, ExactByteLayout)
{
    TemporaryFolder folder;
    const auto path = folder / "example.bin";
    ASSERT_TRUE(nodeWithOneDouble().writeToFile("abc", path));

    // The parts add up to 3 + 1 + 8 + 8 + 64 + 34 = 118 bytes, and the length field holds this
    // total, header included.
    const std::string expected =
        std::string("abc") + '\0' + littleEndian64(118) + fromHex("0100000000000040") + exampleDigest + examplePayload;
    ASSERT_EQ(expected.size(), 118u);
    EXPECT_EQ(readWholeFile(path), expected);

    SerializedFileStatus status = 0;
    const auto node = SerializedNode::readFromFile(path, "abc", status);
    ASSERT_TRUE(node.has_value());
    // A successful read also ends with this status, so only the returned optional tells success
    // from failure.
    EXPECT_EQ(status, bv::core::io::fileUnreadable);
    EXPECT_FALSE(node->hasError());
    double value = 0.0;
    EXPECT_EQ(node->read(&value, "x", 0, 8), 8);
    EXPECT_EQ(value, 1.0);
}

TEST(ChecksummedFile, EmptyNodeUnderTheSettingsHeader)
{
    TemporaryFolder folder;
    const auto path = folder / "empty.settings";
    ASSERT_TRUE(SerializedNode().writeToFile("BVProperties", path));
    const auto bytes = readWholeFile(path);
    // 12 header bytes, 81 bytes of fixed fields (1 + 8 + 8 + 64) and 8 bytes for a node without
    // entries.
    ASSERT_EQ(bytes.size(), 101u);
    // The length field follows the 12 header bytes and the zero byte, hence offset 13.
    EXPECT_EQ(bytes.substr(13, 8), littleEndian64(101));

    const auto node = bv::core::io::readFromFileQuiet(path, "BVProperties");
    ASSERT_TRUE(node.has_value());
    EXPECT_TRUE(node->getEntries().empty());
    EXPECT_FALSE(node->hasError());
    EXPECT_EQ(node->getVersion(), 1u);
}

TEST(ChecksummedFile, DamagedAndForeignFilesGiveTheirStatus)
{
    TemporaryFolder folder;
    const auto goodPath = folder / "good.bin";
    ASSERT_TRUE(nodeWithOneDouble().writeToFile("abc", goodPath));
    const auto good = readWholeFile(goodPath);
    // Counted from the end of the three-letter header: the zero byte and the length take 9 bytes,
    // the flags end at 17 and the digest at 81.
    const std::size_t flagsOffset = 3 + 9;
    const std::size_t digestOffset = 3 + 17;
    const std::size_t payloadOffset = 3 + 81;

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* header;
        SerializedFileStatus status;
    };
    // Overwrites bytes in place, so the file keeps its size and differs from the good one only in
    // the field under test.
    auto changed = [&good](std::size_t offset, std::string replacement)
    {
        auto bytes = good;
        bytes.replace(offset, replacement.size(), replacement);
        return bytes;
    };
    // The same digest value in other letters; it is refused because the hex text has to match
    // exactly.
    auto upperDigest = good;
    for (std::size_t i = digestOffset; i < payloadOffset; ++i)
        upperDigest[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upperDigest[i])));
    auto flippedPayload = good;
    // One flipped bit leaves every length and field intact, so the digest is what has to reveal
    // it.
    flippedPayload[payloadOffset + 20] = static_cast<char>(flippedPayload[payloadOffset + 20] ^ 0x01);

    // Status 1 covers files that are too short or whose stored length does not fit, 2 another
    // header, 3 an unsupported version and 4 a digest that does not match. The "abcd" case shows
    // that a matching prefix is not enough: the zero byte must follow "abc" directly. The version
    // 2 case with a digest leaves digest and payload intact and still gives 3.
    const Case cases[] = {
        {"empty file", "", "abc", 1},
        {"truncated by one byte", good.substr(0, good.size() - 1), "abc", 1},
        {"cut inside the fixed fields", good.substr(0, 10), "abc", 1},
        {"shorter than the header", "ab", "abc", 1},
        {"total length beyond the file", changed(4, littleEndian64(std::uint64_t(1) << 62)), "abc", 1},
        {"total length below the fixed fields", changed(4, littleEndian64(50)), "abc", 1},
        {"foreign header", good, "Velmora", 2},
        {"header byte changed", changed(1, "X"), "abc", 2},
        {"0x00 after the header replaced", changed(3, "d"), "abc", 2},
        {"written with header abcd", std::string("abcd") + good.substr(3), "abc", 2},
        {"version 2 with digest", changed(flagsOffset, fromHex("0200000000000040")), "abc", 3},
        {"version 2 without digest", changed(flagsOffset, fromHex("0200000000000000")), "abc", 3},
        {"payload byte flipped", flippedPayload, "abc", 4},
        {"digest in upper case", upperDigest, "abc", 4},
    };
    for (const auto& c : cases)
    {
        const auto path = folder / "case.bin";
        writeWholeFile(path, c.bytes);
        const auto result = readWithStatus(path, c.header);
        EXPECT_FALSE(result.hasNode) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
    }

    // A missing file shares its status with a truncated one.
    EXPECT_EQ(readWithStatus(folder / "missing.bin", "abc").status, 1);
    // Refused before anything is read.
    EXPECT_EQ(readWithStatus(folder.path(), "abc").status, bv::core::io::fileNotRegular);
}

TEST(ChecksummedFile, FileWithoutDigestIsReadUnchecked)
{
    TemporaryFolder folder;
    const auto path = folder / "plain.bin";
    // Flags of 1 announce no digest, so the payload starts right after the 17 bytes of zero byte,
    // length and flags. The stored total is 3 + 17 + 34 = 54, which is how the reader knows where
    // the payload ends and the trailing text begins.
    const auto bytes = std::string("abc") + '\0' + littleEndian64(3 + 17 + examplePayload.size()) + littleEndian64(1) +
                       examplePayload + "trailing bytes are ignored";
    writeWholeFile(path, bytes);
    SerializedFileStatus status = 0;
    const auto node = SerializedNode::readFromFile(path, "abc", status);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->getEntries().size(), 1u);
    EXPECT_EQ(status, 1);
}

TEST(ChecksummedFile, EveryTruncationIsRefusedAsUnreadable)
{
    // compose and parse work on memory, so each shorter length can be tried without writing a
    // file. The loop stops before the full size, which would parse.
    const auto file = bv::core::io::checksummedFile::compose("abc", examplePayload);
    for (std::size_t length = 0; length < file.size(); ++length)
    {
        SerializedFileStatus status = 0;
        EXPECT_FALSE(bv::core::io::checksummedFile::parse(std::string_view(file).substr(0, length), "abc", status))
            << length;
        EXPECT_EQ(status, 1) << length;
    }
}

TEST(ChecksummedFile, WriterCreatesTheFolderAndLeavesNoTemporaryFile)
{
    TemporaryFolder folder;
    const auto path = folder / "Brevant/Velmora/Presets/Default.bvp";
    ASSERT_TRUE(nodeWithOneDouble().writeToFile("Velmora", path));
    // The second save replaces a payload of 34 bytes with one of 8; the size check shows that no
    // tail of the longer file remains.
    ASSERT_TRUE(SerializedNode().writeToFile("Velmora", path));
    EXPECT_EQ(readWholeFile(path).size(), 7u + 81u + 8u);
    std::size_t entries = 0;
    // Counts whatever is in the folder, so a temporary file left beside the preset would make it
    // 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "Brevant/Velmora/Presets"))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // A file where the folder would have to be.
    writeWholeFile(folder / "blocker", "x");
    EXPECT_FALSE(SerializedNode().writeToFile("Velmora", folder / "blocker/Default.bvp"));
    EXPECT_FALSE(SerializedNode().writeToFile("Velmora", ""));
}

TEST(ChecksummedFile, RewriteKeepsTheFileModeAndSymbolicLinks)
{
    TemporaryFolder folder;
    const auto real = folder / "real.bvp";
    const auto link = folder / "link.bvp";
    ASSERT_TRUE(SerializedNode().writeToFile("Velmora", real));
    // A mode set by hand, so that the check at the end can tell a kept mode from a newly assigned
    // one.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, link);

    // Saved through the link. Replacing the link itself would turn it into a regular file and
    // leave real.bvp with its old payload of 8 bytes; the link and the 34 bytes are both checked.
    ASSERT_TRUE(nodeWithOneDouble().writeToFile("Velmora", link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readWholeFile(real).size(), 7u + 81u + 34u);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ChecksummedFile, FailedWriteKeepsTheLastGoodFile)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    ASSERT_TRUE(nodeWithOneDouble().writeToFile("BVProperties", path));
    const auto lastGood = readWholeFile(path);

    SerializedNode large;
    // A block of 4096 bytes cannot fit under the limit of 1024 set below, while the good file of
    // 12 + 81 + 34 = 127 bytes did not come near it.
    const std::string block(4096, 'z');
    large.write(block.data(), block.size(), "block", 0);

    // The file-size limit makes the write fail half-way, as a full disk would.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error; the signal's default action
    // would end the test process.
    rlimit previousLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit small = previousLimit;
    // Lowers only the soft limit, which a process may raise again up to the untouched hard limit.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is stored and checked after the limit is restored. A failing ASSERT here would
    // return early and leave the small limit to the tests that follow.
    const bool written = large.writeToFile("BVProperties", path);
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readWholeFile(path), lastGood);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    // The one entry is the old settings file; the half-written temporary file must be gone too.
    EXPECT_EQ(entries, 1u);
    EXPECT_TRUE(bv::core::io::readFromFileQuiet(path, "BVProperties").has_value());
}

TEST(ChecksummedFile, ASaveRemovesWhatAnInterruptedSaveLeftBehind)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    ASSERT_TRUE(nodeWithOneDouble().writeToFile("BVProperties", path));

    // No process can have this id (it is above the kernel's largest), so its save is over.
    const std::string gone = "2147483646";
    // The parent's id belongs to a running process other than this one, so its temporary file may
    // still be in use.
    const std::string running = std::to_string(::getppid());
    // The names consist of a dot, the target's name, a process id, one or two numbers and ".tmp".
    // Target names may hold dots and spaces themselves, as the last one does. Two of them belong
    // to other targets, so a save cleans up more than its own file's leftovers.
    const std::string leftovers[] = {
        "." + std::string("Velmora.settings.") + gone + "-0-12345.tmp",
        ".Default.bvp." + gone + "-3.tmp",
        ".My preset.with dots.bvp." + gone + "-17-9.tmp",
    };
    // Apart from the running save, each name breaks the pattern in some way: no leading dot, no
    // process id, or an "x" where a number belongs.
    const std::string kept[] = {
        // A save of another process that still runs, and files that are not ours.
        ".Velmora.settings." + running + "-0-1.tmp", "notes.tmp", ".hidden.tmp", ".Velmora.settings." + gone + "-x.tmp",
        "Velmora.settings." + gone + "-0-1.tmp",
    };
    for (const auto& name : leftovers)
        writeWholeFile(folder / name, "half a file");
    for (const auto& name : kept)
        writeWholeFile(folder / name, "someone's file");
    // A save that ran in this process long ago (its id came round again) is over too.
    const std::string ancient = "." + std::string("Velmora.settings.") + std::to_string(::getpid()) + "-999-1.tmp";
    writeWholeFile(folder / ancient, "half a file");
    // The name carries the id of this very process, which is running, so age is what marks the
    // file as abandoned. Setting its time back two hours supplies that age.
    std::filesystem::last_write_time(folder / ancient,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));

    // The removal happens as part of an ordinary save, with no separate call.
    ASSERT_TRUE(SerializedNode().writeToFile("BVProperties", path));
    for (const auto& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / ancient));
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    // The save itself must have worked as well: 101 bytes are the empty node, which replaced the
    // file of 127.
    EXPECT_EQ(readWholeFile(path).size(), 12u + 81u + 8u);
}
