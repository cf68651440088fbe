/*
 * Decides whether an input has to be read as a stream, opening a named pipe if the path is one,
 * and tells whether two paths lead to the same file. A helper thread reports a pipe that is slow
 * to open, and is joined before the function returns or throws.
 */
#include "bv/host/InputStream.h"

#include "bv/host/CommandSupport.h"
#include "bv/host/HostError.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace bv::host
{
std::pair<int, bool> inputStreamOf(const std::string& path, const juce::File& file)
{
    struct stat status
    {
    };
    if (CommandSupport::isStandardStream(path))
        return {::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) ? -1 : STDIN_FILENO, false};
    // A missing path also answers -1, which leaves the error to whoever reads it as a file.
    if (::stat(file.getFullPathName().toRawUTF8(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return {-1, false};
    // A FIFO opens once a writer has opened it too: one that keeps the user waiting says so.
    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
    std::thread notice(
        [&]
        {
            std::unique_lock<std::mutex> held(lock);
            // The predicate covers an open that finishes before this thread starts waiting: no
            // message then.
            if (!changed.wait_for(held, std::chrono::milliseconds(250), [&] { return opened; }))
                std::cerr << "velmora-host: waiting for a writer on " << HostError::quoted(file) << std::endl;
        });
    const auto descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    // Saved at once, since the locking and joining below may overwrite errno.
    const auto error = errno;
    {
        const std::lock_guard<std::mutex> held(lock);
        opened = true;
    }
    changed.notify_all();
    notice.join();
    errno = error;
    if (descriptor < 0)
        throw HostError::failure("cannot read " + HostError::quoted(file) + ": " + std::strerror(errno));
    return {descriptor, true};
}
bool isSameFileOnDisk(const juce::File& first, const juce::File& second)
{
    struct stat one
    {
    };
    struct stat other
    {
    };
    // If either path cannot be examined, the answer is false.
    return ::stat(first.getFullPathName().toRawUTF8(), &one) == 0 &&
           ::stat(second.getFullPathName().toRawUTF8(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}
} // namespace bv::host
