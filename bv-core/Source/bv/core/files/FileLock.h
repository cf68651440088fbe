#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace bv::core::files
{
// An exclusive lock on a lock file (created when missing) for as long as it lives: an advisory
// lock (flock) on Linux, a byte-range lock on Windows. It waits for another holder at most the
// given time, then goes on without the lock, so that its owner never hangs on one that stopped. A
// missing folder means no lock.
//
// Threads: any; one object is used by the thread that made it.
class FileLock
{
public:
    FileLock(const std::string& lockPath, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isHeld() const { return held; }

private:
    std::intptr_t handle = -1;
    bool held = false;
};

// What keepFileAs did.
enum class KeptAs
{
    kept,      // the file now has the new name only
    nameTaken, // something already has the new name; the file stays as it was
    fileGone,  // there was no file to keep
    failed     // the file stays as it was
};

// Gives the file the new name, never replacing anything that already has it.
KeptAs keepFileAs(const std::string& file, const std::string& newName);
} // namespace bv::core::files
