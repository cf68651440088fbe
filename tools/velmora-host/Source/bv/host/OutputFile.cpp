#include "bv/host/OutputFile.h"

#include "bv/host/HostError.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace bv::host
{
namespace
{
// The temporary files of the moment, for the signal handler: a fixed table it reads without
// allocating. A slot's path is complete before the slot is marked in use.
constexpr int temporarySlots = 4;
char temporaryPaths[temporarySlots][PATH_MAX];
volatile std::sig_atomic_t temporaryInUse[temporarySlots];

constexpr std::array<int, 4> endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removeTemporariesAndEnd(int signalNumber)
{
    // unlink, sigaction and raise are async-signal-safe; errno is the interrupted code's.
    const auto savedError = errno;
    for (int slot = 0; slot < temporarySlots; ++slot)
        if (temporaryInUse[slot] != 0)
            ::unlink(temporaryPaths[slot]);
    struct sigaction ending
    {
    };
    ending.sa_handler = SIG_DFL;
    sigemptyset(&ending.sa_mask);
    ::sigaction(signalNumber, &ending, nullptr);
    errno = savedError;
    // Delivered, with the default action, once this handler returns.
    ::raise(signalNumber);
}

std::string reason(int error)
{
    return std::strerror(error);
}

// Whether the mode lets this process write the file, by the class of user it is in (the owner's bits
// for its owner, root included): a read-only file stays so even for a user whom the system would let
// write it anyway.
bool modeAllowsWriting(const struct stat& status)
{
    const auto user = ::geteuid();
    if (user == status.st_uid)
        return (status.st_mode & S_IWUSR) != 0;
    if (user == 0)
        return (status.st_mode & 0222) != 0;
    if (::getegid() == status.st_gid)
        return (status.st_mode & S_IWGRP) != 0;
    return (status.st_mode & S_IWOTH) != 0;
}

mode_t creationMode()
{
    const auto mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The old file's owner, mode and extended attributes onto its replacement, as far as the system
// lets this process give them (an ordinary user keeps the owner, root any owner).
void takeOver(const juce::File& old, const struct stat& status, int descriptor)
{
    if (::fchown(descriptor, status.st_uid, status.st_gid) != 0 && errno == EPERM)
        (void)!::fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
    ::fchmod(descriptor, status.st_mode & 07777);
    const auto path = old.getFullPathName().toRawUTF8();
    const auto listSize = ::listxattr(path, nullptr, 0);
    if (listSize <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(listSize));
    const auto listed = ::listxattr(path, names.data(), names.size());
    std::vector<char> value;
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1)
    {
        const auto* name = names.data() + at;
        const auto size = ::getxattr(path, name, nullptr, 0);
        if (size < 0)
            continue;
        value.resize(static_cast<std::size_t>(size));
        if (::getxattr(path, name, value.data(), value.size()) == size)
            ::fsetxattr(descriptor, name, value.data(), value.size(), 0);
    }
}

bool namesStandardOutput(const struct stat& file)
{
    struct stat output
    {
    };
    return ::fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == file.st_dev && output.st_ino == file.st_ino;
}

// Writes all of a block, across short writes and interrupts; the errno of a failure, or 0.
int writeAll(int descriptor, const char* data, std::size_t bytes)
{
    while (bytes > 0)
    {
        const auto written = ::write(descriptor, data, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        data += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return 0;
}
} // namespace

// A buffered stream into a descriptor that the OutputFile keeps: the first failure's errno goes into
// the file's status, and every later write reports failure. It seeks only when the descriptor does.
class OutputFile::Stream : public juce::OutputStream
{
public:
    Stream(int openDescriptor, Status& fileStatus) : descriptor(openDescriptor), status(fileStatus)
    {
        seekable = ::lseek(descriptor, 0, SEEK_CUR) >= 0;
        buffer.reserve(bufferBytes);
    }
    ~Stream() override { flush(); }

    void flush() override
    {
        if (!buffer.empty() && status.error == 0)
            status.error = writeAll(descriptor, buffer.data(), buffer.size());
        buffer.clear();
    }

    bool setPosition(juce::int64 newPosition) override
    {
        if (!seekable)
            return false;
        flush();
        if (status.error != 0)
            return false;
        if (::lseek(descriptor, static_cast<off_t>(newPosition), SEEK_SET) < 0)
        {
            status.error = errno;
            return false;
        }
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write(const void* data, size_t bytes) override
    {
        if (status.error != 0)
            return false;
        const auto* next = static_cast<const char*>(data);
        if (buffer.size() + bytes > bufferBytes)
            flush();
        if (bytes >= bufferBytes)
        {
            if (status.error == 0)
                status.error = writeAll(descriptor, next, bytes);
        }
        else
            buffer.insert(buffer.end(), next, next + bytes);
        position += static_cast<juce::int64>(bytes);
        return status.error == 0;
    }

private:
    static constexpr std::size_t bufferBytes = 1 << 16;
    int descriptor;
    Status& status;
    bool seekable = false;
    juce::int64 position = 0;
    std::vector<char> buffer;
};

namespace
{
// The short name a temporary file takes beside its target: a fixed length whatever the target's.
constexpr const char* scratchPrefix = "/.velmora-";
constexpr const char* scratchSuffix = ".part";
constexpr int scratchRandomLetters = 6;
} // namespace

OutputFile::Scratch::Scratch(const juce::File& in) : folder(in)
{
    const auto directory = folder.getFullPathName().toStdString();
    handle = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (handle >= 0)
        return;
    // A file system (or kernel) without unnamed files says so by one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw HostError::failure("cannot write in " + HostError::quoted(folder) + ": " + reason(errno));
    claimSlot();
    const auto pattern = directory + scratchPrefix + std::string(scratchRandomLetters, 'X') + scratchSuffix;
    if (pattern.size() >= PATH_MAX)
        throw HostError::failure("cannot write in " + HostError::quoted(folder) + ": the path is too long");
    std::memcpy(temporaryPaths[slot], pattern.c_str(), pattern.size() + 1);
    // In use before it exists: a signal between the two removes a name that is not there yet.
    temporaryInUse[slot] = 1;
    handle = ::mkostemps(temporaryPaths[slot], static_cast<int>(std::strlen(scratchSuffix)), O_CLOEXEC);
    if (handle < 0)
    {
        const auto error = errno;
        temporaryInUse[slot] = 0;
        throw HostError::failure("cannot write in " + HostError::quoted(folder) + ": " + reason(error));
    }
    named = true;
}

OutputFile::Scratch::~Scratch()
{
    if (handle >= 0)
        ::close(handle);
    releaseName();
}

void OutputFile::Scratch::claimSlot()
{
    for (int candidate = 0; candidate < temporarySlots && slot < 0; ++candidate)
        if (temporaryInUse[candidate] == 0)
            slot = candidate;
    if (slot < 0)
        throw HostError::failure("too many temporary files at once");
}

void OutputFile::Scratch::releaseName()
{
    if (named && slot >= 0 && temporaryInUse[slot] != 0)
    {
        ::unlink(temporaryPaths[slot]);
        temporaryInUse[slot] = 0;
    }
    named = false;
}

juce::File OutputFile::Scratch::path() const
{
    if (named)
        return juce::File(juce::String::fromUTF8(temporaryPaths[slot]));
    return juce::File("/proc/self/fd/" + juce::String(handle));
}

int OutputFile::Scratch::placeAs(const juce::File& target)
{
    if (!named)
    {
        // An unnamed file is linked to a free short name (linkat cannot replace a name), which the
        // rename then moves over the target in one step.
        try
        {
            claimSlot();
        }
        catch (const HostError&)
        {
            return EMFILE;
        }
        const auto base = folder.getFullPathName().toStdString() + scratchPrefix;
        const auto unnamed = "/proc/self/fd/" + std::to_string(handle);
        auto& random = juce::Random::getSystemRandom();
        for (int attempt = 0; attempt < 100 && !named; ++attempt)
        {
            std::string letters;
            for (int letter = 0; letter < scratchRandomLetters; ++letter)
                letters += "abcdefghijklmnopqrstuvwxyz0123456789"[random.nextInt(36)];
            const auto name = base + letters + scratchSuffix;
            if (name.size() >= PATH_MAX)
                return ENAMETOOLONG;
            std::memcpy(temporaryPaths[slot], name.c_str(), name.size() + 1);
            temporaryInUse[slot] = 1;
            // Through /proc, or where it is not mounted by the descriptor itself (which the system
            // allows a privileged process only).
            if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, temporaryPaths[slot], AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT && ::linkat(handle, "", AT_FDCWD, temporaryPaths[slot], AT_EMPTY_PATH) == 0))
                named = true;
            else
            {
                const auto error = errno;
                temporaryInUse[slot] = 0;
                if (error != EEXIST)
                    return error;
            }
        }
        if (!named)
            return EEXIST;
    }
    const auto closed = ::close(handle) == 0;
    const auto closeError = errno;
    handle = -1;
    if (!closed)
    {
        releaseName();
        return closeError;
    }
    if (::rename(temporaryPaths[slot], target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        releaseName();
        return error;
    }
    temporaryInUse[slot] = 0;
    named = false;
    return 0;
}

void OutputFile::removeTemporariesOnSignals()
{
    for (const auto signalNumber : endingSignals)
    {
        struct sigaction current
        {
        };
        // A signal the process was started to ignore (a job in the background) stays ignored.
        if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler
        {
        };
        handler.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&handler.sa_mask);
        for (const auto other : endingSignals)
            sigaddset(&handler.sa_mask, other);
        ::sigaction(signalNumber, &handler, nullptr);
    }
}

void OutputFile::checkWritable(const juce::File& file)
{
    struct stat target
    {
    };
    if (::stat(file.getFullPathName().toRawUTF8(), &target) != 0)
    {
        const auto error = errno;
        if (error == ENAMETOOLONG)
            throw HostError::failure("cannot write " + HostError::quoted(file) +
                                     ": its name is longer than the system takes (255 bytes a name)");
        return;
    }
    if (S_ISDIR(target.st_mode))
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": it is a folder");
    if (!S_ISREG(target.st_mode) || namesStandardOutput(target))
        return;
    if (!modeAllowsWriting(target))
        throw HostError::failure("cannot write " + HostError::quoted(file) +
                                 ": the file is read-only (its mode says so); make it writable or give another name");
    if (target.st_nlink > 1)
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": it has " +
                                 std::to_string(target.st_nlink) +
                                 " hard links, which a replacement would part from it; give another name");
}

OutputFile::OutputFile(const juce::File& file, bool writerSeeks) : requested(file), resolved(file)
{
    // What the path leads to, through any links (the system's own reading: /dev/stdout's magic
    // links included).
    struct stat target
    {
    };
    checkWritable(requested);
    const auto path = requested.getFullPathName().toStdString();
    const auto exists = ::stat(path.c_str(), &target) == 0;
    standardOutput = exists && namesStandardOutput(target);
    straight = standardOutput || (exists && !S_ISREG(target.st_mode));
    if (straight)
    {
        // The standard output as the shell opened it: its offset, and its append flag (>> log).
        targetDescriptor =
            standardOutput ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (targetDescriptor < 0)
            fail("cannot write " + HostError::quoted(requested), errno);
        if (!writerSeeks || (S_ISREG(target.st_mode) && (::fcntl(targetDescriptor, F_GETFL) & O_APPEND) == 0 &&
                             ::lseek(targetDescriptor, 0, SEEK_CUR) == 0))
        {
            stream = std::make_unique<Stream>(targetDescriptor, status);
            return;
        }
        temporary = std::make_unique<Scratch>(juce::File::getSpecialLocation(juce::File::tempDirectory));
        stream = std::make_unique<Stream>(temporary->descriptor(), status);
        return;
    }
    // A regular file, or none yet: replaced where its links end, so that they stay links.
    resolved = followLinks(requested);
    const auto folder = resolved.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        throw HostError::failure("cannot create the folder " + HostError::quoted(folder));
    temporary = std::make_unique<Scratch>(folder);
    replacing = exists;
    if (exists)
        takeOver(resolved, target, temporary->descriptor());
    else
        ::fchmod(temporary->descriptor(), creationMode());
    stream = std::make_unique<Stream>(temporary->descriptor(), status);
}

OutputFile::~OutputFile()
{
    stream.reset();
    if (targetDescriptor >= 0)
        ::close(targetDescriptor);
}

std::unique_ptr<juce::OutputStream> OutputFile::takeStream()
{
    return std::move(stream);
}

std::optional<std::string> OutputFile::writeError() const
{
    if (status.error == 0)
        return std::nullopt;
    return reason(status.error);
}

void OutputFile::fail(const std::string& what, int error) const
{
    throw HostError::failure(what + ": " + reason(error));
}

void OutputFile::syncAndClose(int& descriptor, bool regular)
{
    const auto synced = !regular || ::fsync(descriptor) == 0;
    const auto syncError = errno;
    const auto closed = ::close(descriptor) == 0;
    const auto closeError = errno;
    descriptor = -1;
    if (!synced)
        fail("cannot write " + HostError::quoted(requested), syncError);
    if (!closed)
        fail("cannot write " + HostError::quoted(requested), closeError);
}

void OutputFile::commit()
{
    stream.reset();
    const auto what = "cannot write " + HostError::quoted(requested);
    if (status.error != 0)
        fail(what, status.error);
    struct stat target
    {
    };
    const auto regularTarget =
        targetDescriptor >= 0 && ::fstat(targetDescriptor, &target) == 0 && S_ISREG(target.st_mode);
    if (temporary == nullptr)
    {
        syncAndClose(targetDescriptor, regularTarget);
        return;
    }
    if (::fsync(temporary->descriptor()) != 0)
        fail(what, errno);
    if (straight)
    {
        // The complete file, copied into the target from its start.
        if (::lseek(temporary->descriptor(), 0, SEEK_SET) < 0)
            fail(what, errno);
        std::vector<char> block(1 << 16);
        for (;;)
        {
            const auto got = ::read(temporary->descriptor(), block.data(), block.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                fail(what, errno);
            if (got == 0)
                break;
            if (const auto error = writeAll(targetDescriptor, block.data(), static_cast<std::size_t>(got)); error != 0)
                fail(what, error);
        }
        syncAndClose(targetDescriptor, regularTarget);
        return;
    }
    if (const auto error = temporary->placeAs(resolved); error != 0)
        fail((replacing ? "cannot replace " : "cannot write ") + HostError::quoted(resolved), error);
    // The rename itself reaches the disk with its folder.
    const auto folder = ::open(resolved.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
}
} // namespace bv::host
