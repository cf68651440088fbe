#include "bv/core/files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace bv::core::files
{
FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait)
{
    const int descriptor =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            handle = descriptor;
            outcome = Outcome::held;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            outcome = Outcome::busy;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(descriptor);
}

FileLock::~FileLock()
{
    // Closing the descriptor releases the lock.
    if (handle >= 0)
        ::close(static_cast<int>(handle));
}

KeptAs keepFileAs(const std::string& file, const std::string& newName)
{
    // A hard link never replaces a file: an earlier one of that name stays.
    if (::link(file.c_str(), newName.c_str()) == 0)
    {
        if (::unlink(file.c_str()) == 0)
            return KeptAs::kept;
        ::unlink(newName.c_str());
        return KeptAs::failed;
    }
    if (errno == EEXIST)
        return KeptAs::nameTaken;
    if (errno == ENOENT)
        return KeptAs::fileGone;
    // A file system without hard links: a rename to a name that is free (the caller's lock keeps
    // the others away meanwhile).
    struct stat existing
    {
    };
    if (::lstat(newName.c_str(), &existing) == 0)
        return KeptAs::nameTaken;
    return ::rename(file.c_str(), newName.c_str()) == 0 ? KeptAs::kept : KeptAs::failed;
}
} // namespace bv::core::files
