#include "bv/host/OutputFile.h"

#include "bv/host/HostError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bv::host
{
namespace
{
// A stream into an open descriptor that cannot seek: a FIFO, a device.
class DescriptorStream : public juce::OutputStream
{
public:
    explicit DescriptorStream(int openDescriptor) : descriptor(openDescriptor) {}
    ~DescriptorStream() override { ::close(descriptor); }

    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }

    bool write(const void* data, size_t bytes) override
    {
        const auto* next = static_cast<const char*>(data);
        while (bytes > 0)
        {
            const auto written = ::write(descriptor, next, bytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            next += written;
            bytes -= static_cast<size_t>(written);
            position += written;
        }
        return true;
    }

private:
    int descriptor;
    juce::int64 position = 0;
};

std::string reason()
{
    return std::strerror(errno);
}

std::unique_ptr<juce::OutputStream> openStraight(const juce::File& file)
{
    const auto descriptor = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": " + reason());
    return std::make_unique<DescriptorStream>(descriptor);
}

std::unique_ptr<juce::OutputStream> openTemporary(const juce::TemporaryFile& temporary, const juce::File& target)
{
    auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    if (!stream->openedOk())
        throw HostError::failure("cannot write " + HostError::quoted(target) + ": " +
                                 stream->getStatus().getErrorMessage().toStdString());
    return stream;
}
} // namespace

juce::File OutputFile::followLinks(const juce::File& file)
{
    // As many links as the system itself follows before it gives up on a loop.
    constexpr int maximumLinks = 40;
    auto current = file;
    for (int link = 0; link < maximumLinks && current.isSymbolicLink(); ++link)
        current = current.getLinkedTarget();
    if (current.isSymbolicLink())
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": its links go round in a loop");
    return current;
}

OutputFile::OutputFile(const juce::File& file, bool writerSeeks) : requested(file), resolved(file)
{
    // What the path leads to, through any links (the system's own reading: /dev/stdout's magic
    // links included).
    struct stat status
    {
    };
    const auto exists = ::stat(requested.getFullPathName().toRawUTF8(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        throw HostError::failure("cannot write " + HostError::quoted(requested) + ": it is a folder");
    straight = exists && !S_ISREG(status.st_mode);
    if (straight)
    {
        if (!writerSeeks)
        {
            stream = openStraight(requested);
            return;
        }
        temporary = std::make_unique<juce::TemporaryFile>(requested.getFileExtension());
        stream = openTemporary(*temporary, requested);
        return;
    }
    // A regular file, or none yet: replaced where its links end, so that they stay links.
    resolved = followLinks(requested);
    const auto folder = resolved.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        throw HostError::failure("cannot create the folder " + HostError::quoted(folder));
    temporary = std::make_unique<juce::TemporaryFile>(resolved);
    stream = openTemporary(*temporary, requested);
}

OutputFile::~OutputFile() = default;

bool OutputFile::isStandardOutput() const
{
    struct stat file
    {
    };
    struct stat standardOutput
    {
    };
    return ::stat(requested.getFullPathName().toRawUTF8(), &file) == 0 &&
           ::fstat(STDOUT_FILENO, &standardOutput) == 0 && file.st_dev == standardOutput.st_dev &&
           file.st_ino == standardOutput.st_ino;
}

std::unique_ptr<juce::OutputStream> OutputFile::takeStream()
{
    return std::move(stream);
}

void OutputFile::commit()
{
    stream.reset();
    if (temporary == nullptr)
        return;
    if (!straight)
    {
        if (!temporary->overwriteTargetFileWithTemporary())
            throw HostError::failure("cannot replace " + HostError::quoted(resolved));
        return;
    }
    juce::FileInputStream staged(temporary->getFile());
    const auto into = openStraight(requested);
    if (!staged.openedOk() || into->writeFromInputStream(staged, -1) != staged.getTotalLength())
        throw HostError::failure("cannot write " + HostError::quoted(requested) + ": " + reason());
}
} // namespace bv::host
