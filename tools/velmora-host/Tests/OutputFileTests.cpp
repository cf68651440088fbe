#include "bv/host/HostError.h"
#include "bv/host/OutputFile.h"
#include "bv/host/ScreenGrab.h"

#include "HostTestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace bv::host
{
namespace
{
void write(OutputFile& output, const std::string& text)
{
    auto stream = output.takeStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->write(text.data(), text.size()));
}

bool isFifo(const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Where each kind of path is written, and what stays of it.
TEST(OutputFile, WritesThroughLinksAndStraightIntoWhatIsNoRegularFile)
{
    test::TemporaryFolder folder;
    const auto regular = folder.file("regular.txt");
    regular.replaceWithText("old");
    const auto target = folder.file("target.txt");
    target.replaceWithText("old");
    ASSERT_TRUE(target.createSymbolicLink(folder.file("link.txt"), false));
    ASSERT_TRUE(folder.file("chained.txt").createSymbolicLink(folder.file("chain.txt"), false));
    ASSERT_TRUE(folder.file("link.txt").createSymbolicLink(folder.file("chained.txt"), false));
    ASSERT_TRUE(folder.file("missing.txt").createSymbolicLink(folder.file("dangling.txt"), false));

    struct Case
    {
        const char* path;
        const char* written;
        bool staysLink;
    };
    for (const auto& c : {Case{"regular.txt", "regular.txt", false}, Case{"new/fresh.txt", "new/fresh.txt", false},
                          Case{"link.txt", "target.txt", true}, Case{"chain.txt", "target.txt", true},
                          Case{"dangling.txt", "missing.txt", true}})
    {
        const auto before = folder.file(c.written).loadFileAsString();
        OutputFile output(folder.file(c.path), false);
        EXPECT_EQ(output.target(), folder.file(c.written)) << c.path;
        EXPECT_FALSE(output.writesStraightInto()) << c.path;
        write(output, std::string("new ") + c.path);
        // Until it is complete the old file is as it was.
        EXPECT_EQ(folder.file(c.written).loadFileAsString(), before) << c.path;
        output.commit();
        EXPECT_EQ(folder.file(c.written).loadFileAsString(), juce::String("new ") + c.path) << c.path;
        EXPECT_EQ(folder.file(c.path).isSymbolicLink(), c.staysLink) << c.path;
    }

    // An output given up before its commit leaves the file as it was, and no temporary beside it.
    regular.replaceWithText("kept");
    {
        OutputFile abandoned(regular, false);
        write(abandoned, "lost");
    }
    EXPECT_EQ(regular.loadFileAsString(), "kept");
    // Whatever name the temporary file had, hidden or not, nothing but the files above is left.
    std::set<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder.path(), false, "*", juce::File::findFiles))
        names.insert(entry.getFile().getFileName().toStdString());
    EXPECT_EQ(names, (std::set<std::string>{"chain.txt", "chained.txt", "dangling.txt", "link.txt", "missing.txt",
                                            "regular.txt", "target.txt"}));

    EXPECT_THROW(OutputFile(folder.path(), false), HostError);
    ASSERT_TRUE(folder.file("loop-b").createSymbolicLink(folder.file("loop-a"), false));
    ASSERT_TRUE(folder.file("loop-a").createSymbolicLink(folder.file("loop-b"), false));
    EXPECT_THROW(OutputFile(folder.file("loop-a"), false), HostError);
}

std::set<std::string> namesIn(const juce::File& folder)
{
    std::set<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.insert(entry.getFile().getFileName().toStdString());
    return names;
}

// Any name the folder takes is written, new or over an old file: the temporary file has no name of
// its own while it is written (a process killed then leaves nothing), so none of its length either.
TEST(OutputFile, WritesAnyNameTheFolderTakesWithNoOtherNameWhileItWrites)
{
    for (const auto length : {1, 242, 243, 250, 255})
        for (const auto existing : {false, true})
        {
            test::TemporaryFolder folder;
            const auto name = std::string(static_cast<std::size_t>(length), 'n');
            const auto file = folder.file(name);
            if (existing)
            {
                // Not through the framework, whose temporary file would take a longer name.
                std::ofstream(file.getFullPathName().toStdString()) << "old";
                ASSERT_TRUE(file.existsAsFile());
            }
            OutputFile output(file, false);
            write(output, "new");
            EXPECT_EQ(namesIn(folder.path()), existing ? std::set<std::string>{name} : std::set<std::string>{})
                << length;
            output.commit();
            EXPECT_EQ(file.loadFileAsString(), "new") << length;
            EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{name}) << length;
        }
}

// A temporary file is read back through the path it gives while it is open, and goes with it.
TEST(OutputFile, AScratchFileIsReadByItsPathAndLeavesNothing)
{
    test::TemporaryFolder folder;
    {
        OutputFile::Scratch scratch(folder.path());
        ASSERT_EQ(::write(scratch.descriptor(), "kept", 4), 4);
        EXPECT_EQ(scratch.path().loadFileAsString(), "kept");
    }
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// A write that fails only when the last buffered bytes go out (a full device) fails the commit.
TEST(OutputFile, ALastWriteThatFailsFailsTheCommit)
{
    OutputFile output(juce::File("/dev/full"), false);
    {
        auto stream = output.takeStream();
        stream->write("lost", 4);
    }
    EXPECT_THROW(output.commit(), HostError);
}

// A FIFO is written straight into, also by a writer that seeks (through a temporary file copied
// into it when complete), and stays a FIFO; so are screenshots.
TEST(OutputFile, FillsAFifoAndLeavesItOne)
{
    for (const auto seeks : {false, true})
    {
        test::TemporaryFolder folder;
        const auto pipe = folder.file("pipe");
        ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0) << std::strerror(errno);
        std::string received;
        std::thread reader(
            [&]
            {
                std::ifstream in(pipe.getFullPathName().toStdString(), std::ios::binary);
                received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            });
        {
            OutputFile output(pipe, seeks);
            EXPECT_TRUE(output.writesStraightInto());
            write(output, "through the pipe");
            output.commit();
        }
        reader.join();
        EXPECT_EQ(received, "through the pipe") << seeks;
        EXPECT_TRUE(isFifo(pipe));
    }

    test::TemporaryFolder folder;
    const auto pipe = folder.file("shot.png");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock received;
    std::thread reader(
        [&]
        {
            juce::FileInputStream in(pipe);
            in.readIntoMemoryBlock(received);
        });
    juce::Image image(juce::Image::RGB, 4, 3, true);
    ScreenGrab::writePng(image, pipe);
    reader.join();
    juce::MemoryInputStream png(received, false);
    const auto decoded = juce::PNGImageFormat().decodeImage(png);
    EXPECT_EQ(decoded.getWidth(), 4);
    EXPECT_TRUE(isFifo(pipe));

    const auto linked = folder.file("real.png");
    ASSERT_TRUE(linked.createSymbolicLink(folder.file("link.png"), false));
    ScreenGrab::writePng(image, folder.file("link.png"));
    EXPECT_TRUE(folder.file("link.png").isSymbolicLink());
    EXPECT_EQ(juce::ImageFileFormat::loadFrom(linked).getHeight(), 3);
}
} // namespace
} // namespace bv::host
