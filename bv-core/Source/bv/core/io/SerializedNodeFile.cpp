#include "bv/core/files/Path.h"
#include "bv/core/files/SmallFile.h"
#include "bv/core/files/TemporarySibling.h"
#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/SerializedNode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace bv::core::io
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

// Writes the bytes beside the target and renames them over it, so that a failed or interrupted
// save leaves the previous file as it was.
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

} // namespace

bool SerializedNode::writeToFile(std::string_view header, std::string_view path) const
{
    const files::Path target(path);
    if (target.isEmpty())
        return false;
    const files::Path folder = target.getParent();
    folder.createDirectory();
    // What an interrupted save left in the folder goes with the next one.
    files::removeStaleTemporarySiblings(folder.toString());
    return replaceFileContent(target.toString(), checksummedFile::compose(header, toString()));
}

std::optional<SerializedNode> SerializedNode::readFromFile(std::string_view path, std::string_view header,
                                                           std::int32_t& status)
{
    status = fileUnreadable;
    const files::Path source(path);
    if (source.isEmpty())
        return std::nullopt;
    const auto file = files::readSmallFile(source.toString(), checksummedFile::largestFileLength);
    switch (file.check)
    {
    case files::SmallFileCheck::read:
        return checksummedFile::parse(file.bytes, header, status);
    case files::SmallFileCheck::notRegular:
        status = fileNotRegular;
        return std::nullopt;
    case files::SmallFileCheck::tooLarge:
        status = fileTooLarge;
        return std::nullopt;
    case files::SmallFileCheck::missing:
    case files::SmallFileCheck::unreadable:
        break;
    }
    return std::nullopt;
}

std::optional<SerializedNode> readFromFileQuiet(std::string_view path, std::string_view header)
{
    SerializedFileStatus status = fileUnreadable;
    return SerializedNode::readFromFile(path, header, status);
}
} // namespace bv::core::io
