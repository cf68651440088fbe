#include "bv/core/files/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace bv::core::files
{
namespace
{
class Descriptor
{
public:
    explicit Descriptor(int fd) : descriptor(fd) {}
    ~Descriptor()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor; }

private:
    int descriptor;
};
} // namespace

SmallFile readSmallFile(std::string_view path, std::uint64_t maxLength)
{
    SmallFile result;
    const std::string pathText(path);
    if (pathText.empty() || pathText.find('\0') != std::string::npos)
        return result;

    const Descriptor file(::open(pathText.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
    {
        result.check = errno == ENOENT || errno == ENOTDIR ? SmallFileCheck::missing : SmallFileCheck::unreadable;
        return result;
    }
    struct stat info
    {
    };
    if (::fstat(file.get(), &info) != 0)
    {
        result.check = SmallFileCheck::unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode))
    {
        result.check = SmallFileCheck::notRegular;
        return result;
    }
    result.size = static_cast<std::uint64_t>(info.st_size);
    if (result.size > maxLength)
    {
        result.check = SmallFileCheck::tooLarge;
        return result;
    }
    // A regular file reads the same with or without the flag, but a file system may treat it as a
    // request not to wait for locks.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    // Room for one byte more than the file had, to see a file that grew, up to one byte past the
    // bound.
    const std::size_t limit = static_cast<std::size_t>(maxLength) + 1;
    result.bytes.resize(static_cast<std::size_t>(result.size) + 1);
    std::size_t got = 0;
    while (got < limit)
    {
        if (got == result.bytes.size())
            result.bytes.resize(std::min(limit, 2 * result.bytes.size()));
        const auto count = ::read(file.get(), result.bytes.data() + got, result.bytes.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            result.bytes.clear();
            result.check = SmallFileCheck::unreadable;
            return result;
        }
        if (count == 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    if (got > maxLength)
    {
        result.bytes.clear();
        result.size = got;
        result.check = SmallFileCheck::tooLarge;
        return result;
    }
    result.bytes.resize(got);
    result.check = SmallFileCheck::read;
    return result;
}
} // namespace bv::core::files
