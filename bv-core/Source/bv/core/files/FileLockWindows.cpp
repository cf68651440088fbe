/*
 * Locks one byte of a lock file for exclusive use, and renames a file only onto a free name. The
 * constructor tries the lock until it holds it or the wait runs out, and leaves the result in
 * outcome; the destructor goes by that value to decide whether there is a handle to close.
 */
#include "bv/core/files/FileLock.h"

#include "bv/core/files/WindowsText.h"

#include <windows.h>

#include <thread>

namespace bv::core::files
{
FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait)
{
    const auto widePath = windows::widePath(lockPath);
    if (widePath.empty())
        return;
    // Sharing every kind of access lets several contenders have the file open at once, so they
    // meet at the byte lock and not at the open. OPEN_ALWAYS creates the file on first use, and a
    // link at this path is opened itself, not followed.
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        OVERLAPPED start{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start) != 0)
        {
            handle = reinterpret_cast<std::intptr_t>(file);
            outcome = Outcome::held;
            return;
        }
        // Only a lock violation means that someone else holds the byte; another error would not
        // pass with waiting, so it ends the loop with outcome unchanged.
        if (GetLastError() != ERROR_LOCK_VIOLATION)
            break;
        // Checked after an attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            outcome = Outcome::busy;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reached only without the lock; when it is held, the handle stays open for the destructor.
    CloseHandle(file);
}

FileLock::~FileLock()
{
    // Closing the handle releases the lock.
    if (outcome == Outcome::held)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
}

KeptAs keepFileAs(const std::string& file, const std::string& newName)
{
    const auto from = windows::widePath(file);
    const auto to = windows::widePath(newName);
    if (from.empty() || to.empty())
        return KeptAs::failed;
    // Without MOVEFILE_REPLACE_EXISTING a move never replaces a file.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0)
        return KeptAs::kept;
    switch (GetLastError())
    {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return KeptAs::nameTaken;
    case ERROR_FILE_NOT_FOUND:
        return KeptAs::fileGone;
    default:
        return KeptAs::failed;
    }
}
} // namespace bv::core::files
