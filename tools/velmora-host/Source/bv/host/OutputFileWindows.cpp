/*
 * Writes an output file on Windows by filling a temporary file in the target's folder and renaming
 * it into place at commit. The OutputFile constructor checks the target, follows its links and
 * makes a Scratch, whose descriptor a Stream then fills through a buffer. Stream and OutputFile
 * share one Status, so a failed write surfaces in writeError and in commit. The caller must delete
 * the stream it took before commit, or its buffered bytes are missing. Scratch objects share a
 * fixed table of paths with the console handler.
 */
#include "bv/host/OutputFile.h"

#include "bv/host/HostError.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

// OutputFile on Windows: the file is written beside its target under a short name of its own
// (".velmora-XXXXXX.part", created exclusively, binary), flushed to the disk and then moved over the
// target in one step (MoveFileExW, replacing it, written through), so that a failed or interrupted
// write leaves the old file as it was. A read-only or folder target is refused. Every write, the
// flush and the close are checked. Ctrl+C and the console's close remove the temporary files of the
// moment before the process ends.
namespace bv::host
{
namespace
{
constexpr int temporarySlots = 4;
wchar_t temporaryPaths[temporarySlots][MAX_PATH * 4];
// Atomic because Windows runs the console handler on a thread of its own, beside the thread that
// claims and releases slots.
std::atomic<bool> temporaryInUse[temporarySlots];

BOOL WINAPI removeTemporariesAndEnd(DWORD)
{
    for (int slot = 0; slot < temporarySlots; ++slot)
        if (temporaryInUse[slot].load())
            DeleteFileW(temporaryPaths[slot]);
    // The default handler ends the process.
    return FALSE;
}

std::string reason(int error)
{
    return std::strerror(error);
}

// Takes Windows error codes, which are numbered apart from errno: 5 is access denied here but EIO
// to reason().
std::string systemReason(DWORD error)
{
    return std::system_category().message(static_cast<int>(error));
}

std::wstring widePath(const juce::File& file)
{
    return file.getFullPathName().toWideCharPointer();
}

int writeAll(int descriptor, const char* data, std::size_t bytes)
{
    while (bytes > 0)
    {
        // _write takes an unsigned count and returns an int, so a block goes out in pieces of at
        // most 1 GiB: 3 GiB takes at least three calls.
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes, 1u << 30));
        const auto written = ::_write(descriptor, data, chunk);
        if (written < 0)
            return errno;
        // Without this, a write that makes no progress would loop forever.
        if (written == 0)
            return EIO;
        data += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return 0;
}
} // namespace

// A buffered stream into the descriptor of the temporary file: the first failure's errno goes into
// the file's status, and every later write reports failure.
class OutputFile::Stream : public juce::OutputStream
{
public:
    Stream(int openDescriptor, Status& fileStatus) : descriptor(openDescriptor), status(fileStatus)
    {
        buffer.reserve(bufferBytes);
    }
    ~Stream() override { flush(); }

    void flush() override
    {
        // The error can only be left in status, as flush returns nothing. After a failure the
        // buffered bytes are dropped, not retried.
        if (!buffer.empty() && status.error == 0)
            status.error = writeAll(descriptor, buffer.data(), buffer.size());
        buffer.clear();
    }

    bool setPosition(juce::int64 newPosition) override
    {
        // Buffered bytes belong at the old offset, so they must go out before the descriptor
        // moves.
        flush();
        if (status.error != 0)
            return false;
        if (::_lseeki64(descriptor, newPosition, SEEK_SET) < 0)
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
        // With 60000 bytes buffered, a write of 10000 would pass 65536, so the 60000 go out first
        // and the 10000 start a new buffer. A block of 65536 or more skips the buffer, after this
        // flush has kept the order.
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
    juce::int64 position = 0;
    std::vector<char> buffer;
};

OutputFile::Scratch::Scratch(const juce::File& in) : folder(in)
{
    claimSlot();
    const auto error = makeName(folder);
    if (handle < 0)
    {
        // The destructor does not run for a constructor that throws, so the slot is given back
        // here.
        releaseName();
        throw HostError::failure("cannot write a temporary file in " + HostError::quoted(folder) + ": " +
                                 reason(error));
    }
}

OutputFile::Scratch::~Scratch()
{
    if (handle >= 0)
        ::_close(handle);
    // Delete before releaseName: once the slot is free, another Scratch may overwrite its path.
    if (named)
        DeleteFileW(temporaryPaths[slot]);
    releaseName();
}

juce::File OutputFile::Scratch::path() const
{
    return juce::File(juce::String(temporaryPaths[slot]));
}

void OutputFile::Scratch::claimSlot()
{
    for (int candidate = 0; candidate < temporarySlots; ++candidate)
    {
        bool expected = false;
        // Test and claim are one atomic step, so two claimants cannot get the same slot.
        if (temporaryInUse[candidate].compare_exchange_strong(expected, true))
        {
            slot = candidate;
            temporaryPaths[slot][0] = L'\0';
            return;
        }
    }
    throw HostError::failure("cannot write more than " + std::to_string(temporarySlots) + " files at once");
}

int OutputFile::Scratch::makeName(const juce::File& in)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    // Starts as EEXIST to enter the loop; only a name already taken leads to another try, up to
    // 100.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
    {
        std::wstring name = widePath(in) + L"\\.velmora-";
        // sizeof counts the terminating null, so the remainder is taken by 36, not 37.
        for (int i = 0; i < 6; ++i)
            name += static_cast<wchar_t>(letters[random() % (sizeof(letters) - 1)]);
        name += L".part";
        if (name.size() >= MAX_PATH * 4)
            return ENAMETOOLONG;
        // The path is in the table before the file exists, so the handler never meets a created
        // file whose name it lacks.
        std::wcscpy(temporaryPaths[slot], name.c_str());
        error = ::_wsopen_s(&handle, name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                            _S_IREAD | _S_IWRITE);
        if (error != 0)
            handle = -1;
    }
    named = handle >= 0;
    return error;
}

// Frees the slot only; it does not delete the file. A second call does nothing, as slot is then
// -1.
void OutputFile::Scratch::releaseName()
{
    if (slot >= 0)
        temporaryInUse[slot].store(false);
    slot = -1;
    named = false;
}

int OutputFile::Scratch::placeAs(const juce::File& target)
{
    if (::_commit(handle) != 0 || ::_close(handle) != 0)
    {
        handle = -1;
        return errno;
    }
    handle = -1;
    // The descriptor is closed by now, since Windows refuses to rename a file the C runtime holds
    // open. If the move fails, named stays true and the destructor deletes the temporary file.
    if (MoveFileExW(temporaryPaths[slot], widePath(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0)
        return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    named = false;
    return 0;
}

void OutputFile::removeTemporariesOnSignals()
{
    SetConsoleCtrlHandler(removeTemporariesAndEnd, TRUE);
}

void OutputFile::checkWritable(const juce::File& file)
{
    const auto attributes = GetFileAttributesW(widePath(file).c_str());
    // A target that does not exist yet passes.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": it is a folder");
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        throw HostError::failure("cannot write " + HostError::quoted(file) +
                                 ": the file is read-only; make it writable or give another name");
}

// The seek flag is ignored because the stream always goes into a temporary file, which can seek.
OutputFile::OutputFile(const juce::File& file, bool) : requested(file), resolved(file)
{
    checkWritable(requested);
    resolved = followLinks(requested);
    const auto folder = resolved.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        throw HostError::failure("cannot create the folder " + HostError::quoted(folder));
    // In the target's own folder, so the final move stays on one volume; MoveFileExW is not told
    // it may copy.
    temporary = std::make_unique<Scratch>(folder);
    stream = std::make_unique<Stream>(temporary->descriptor(), status);
}

OutputFile::~OutputFile()
{
    stream.reset();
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

void OutputFile::syncAndClose(int& descriptor, bool)
{
    const auto synced = ::_commit(descriptor) == 0;
    const auto closed = ::_close(descriptor) == 0;
    descriptor = -1;
    if (!synced || !closed)
        fail("cannot write " + HostError::quoted(requested), errno);
}

void OutputFile::commit()
{
    // Deleting an untaken stream flushes it, which may set the error tested next.
    stream.reset();
    const auto what = "cannot write " + HostError::quoted(requested);
    if (status.error != 0)
        fail(what, status.error);
    // placeAs reports a denied move as EACCES, turned back here into Windows' own wording; other
    // move failures arrive as EIO.
    if (const auto error = temporary->placeAs(resolved); error != 0)
        throw HostError::failure("cannot replace " + HostError::quoted(resolved) + ": " +
                                 (error == EACCES ? systemReason(ERROR_ACCESS_DENIED) : reason(error)));
}
} // namespace bv::host
