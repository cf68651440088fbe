#include "bv/core/files/FileReplacement.h"

#include "bv/core/files/TemporarySibling.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace bv::core::files
{
namespace
{
bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const auto written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A file of the target folder that no one else has: created exclusively under a fresh name.
int createSiblingFile(const std::string& target, std::string& temporaryName)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temporaryName = files::temporarySiblingName(target);
        const int descriptor = ::open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// The file a symbolic link stands for, so that saving through a link keeps the link.
std::string resolvedTarget(const std::string& target)
{
    char resolved[PATH_MAX];
    struct stat info
    {
    };
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::realpath(target.c_str(), resolved) != nullptr)
        return resolved;
    return target;
}

// The folder holding the target synced, so that the rename over the target is on the disk too: a
// crash just after a save then finds the new file, not the old one or none. A file system that
// cannot sync a folder (EINVAL) has nothing more to do.
bool syncFolderOf(const std::string& target)
{
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL;
    ::close(descriptor);
    return synced;
}
} // namespace

bool replaceFileContent(const std::string& requestedTarget, std::string_view bytes)
{
    const auto target = resolvedTarget(requestedTarget);
    struct stat existing
    {
    };
    const bool targetExists = ::stat(target.c_str(), &existing) == 0;
    // A file the user made read-only stays as it is, as it would with an in-place write.
    if (targetExists && (S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0))
        return false;

    std::string temporaryName;
    const int descriptor = createSiblingFile(target, temporaryName);
    if (descriptor < 0)
        return false;
    bool ok = writeAll(descriptor, bytes);
    if (ok && targetExists)
        ok = ::fchmod(descriptor, existing.st_mode & 07777) == 0;
    ok = ok && ::fsync(descriptor) == 0;
    ok = (::close(descriptor) == 0) && ok;
    ok = ok && ::rename(temporaryName.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        ::unlink(temporaryName.c_str());
        return false;
    }
    return syncFolderOf(target);
}

bool flushToDisk(const std::string& file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool flushed = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return flushed;
}
} // namespace bv::core::files
