#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace bv::core::files
{
// An exclusive lock on a lock file (created when missing) for as long as it lives: an advisory
// lock (flock) on Linux, a byte-range lock on Windows. It waits for another holder at most the
// given time and then gives up, so that its owner never hangs on one that stopped; the owner then
// writes nothing. The lock file is opened without following a symbolic link, so that a link put in
// its place makes no file anywhere else. A missing folder means no lock.
//
// Threads: any; one object is used by the thread that made it.
class FileLock
{
public:
    enum class Outcome
    {
        held,       // the lock is this object's
        busy,       // another holder kept it for the whole wait
        unavailable // the lock file could not be opened or locked (a link, no folder, no access)
    };

    FileLock(const std::string& lockPath, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isHeld() const { return outcome == Outcome::held; }
    Outcome result() const { return outcome; }

private:
    std::intptr_t handle = -1;
    Outcome outcome = Outcome::unavailable;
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
