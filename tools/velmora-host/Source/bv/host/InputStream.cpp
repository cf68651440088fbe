#include "bv/host/InputStream.h"

#include "bv/host/CommandSupport.h"
#include "bv/host/HostError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
    if (::stat(file.getFullPathName().toRawUTF8(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return {-1, false};
    // A FIFO opens once a writer has opened it too.
    const auto descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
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
    return ::stat(first.getFullPathName().toRawUTF8(), &one) == 0 &&
           ::stat(second.getFullPathName().toRawUTF8(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}
} // namespace bv::host
