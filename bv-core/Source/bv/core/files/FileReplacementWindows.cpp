/*
 * Replaces a file's content by writing a temporary sibling, flushing it, closing it and moving it
 * over the target. The order matters, and ok carries a failure past the remaining steps to the
 * deletion of the temporary. WriteHandle owns the open file meanwhile, and flushToDisk uses it for
 * a file that already exists.
 */
#include "bv/core/files/FileReplacement.h"

#include "bv/core/files/TemporarySibling.h"
#include "bv/core/files/WindowsText.h"

#include <windows.h>

#include <algorithm>

namespace bv::core::files
{
namespace
{
class WriteHandle
{
public:
    explicit WriteHandle(HANDLE h) : handle(h) {}
    ~WriteHandle() { close(); }
    WriteHandle(const WriteHandle&) = delete;
    WriteHandle& operator=(const WriteHandle&) = delete;
    HANDLE get() const { return handle; }
    bool isValid() const { return handle != INVALID_HANDLE_VALUE; }
    // Resetting the handle makes a second call harmless, so the destructor does nothing after an
    // explicit close. An invalid handle counts as closed.
    bool close()
    {
        const bool closed = !isValid() || CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle;
};

bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty())
    {
        // WriteFile takes a 32-bit length, so the bytes go out in pieces of at most 1 GiB: 2.5 GiB
        // takes pieces of 1, 1 and 0.5 GiB when each is written whole.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        // A write that reports success but moves no bytes counts as a failure; otherwise the loop
        // would never end.
        if (WriteFile(file, bytes.data(), chunk, &written, nullptr) == 0 || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}
} // namespace

bool replaceFileContent(const std::string& target, std::string_view bytes)
{
    const auto wideTarget = windows::widePath(target);
    if (wideTarget.empty())
        return false;
    const DWORD existing = GetFileAttributesW(wideTarget.c_str());
    // A file the user made read-only stays as it is, as it would with an in-place write.
    if (existing != INVALID_FILE_ATTRIBUTES &&
        (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return false;

    // A file of the target folder that no one else has: created exclusively under a fresh name.
    std::wstring temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && created == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporary = windows::widePath(temporarySiblingName(target));
        if (temporary.empty())
            return false;
        // CREATE_NEW fails on a taken name, which leads to another try under a new one, 16 at
        // most. Share mode 0 keeps others from opening the file while it is incomplete.
        created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    WriteHandle file(created);
    if (!file.isValid())
        return false;
    bool ok = writeAll(file.get(), bytes);
    ok = ok && FlushFileBuffers(file.get()) != 0;
    // The close comes first in the expression so that it runs even after a failed write: while
    // this unshared handle is open, the file can be neither moved nor deleted.
    ok = file.close() && ok;
    // One step: the target is the old file until the new one has taken its place.
    ok = ok && MoveFileExW(temporary.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileW(temporary.c_str());
    return ok;
}

bool flushToDisk(const std::string& file)
{
    const auto widePath = windows::widePath(file);
    if (widePath.empty())
        return false;
    // FlushFileBuffers needs write access, though nothing is written here. OPEN_EXISTING keeps a
    // missing file from being created.
    const WriteHandle handle(CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle.isValid() && FlushFileBuffers(handle.get()) != 0;
}
} // namespace bv::core::files
