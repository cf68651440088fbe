/*
 * Reads the memory size and kernel release through POSIX calls, turning a failed call into zero
 * bytes or an empty string.
 */
#include "bv/core/system/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace bv::core::system
{
double getTotalMemoryGB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 on failure, which the cast would turn into a huge count.
    const std::uint64_t bytes =
        pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
    return totalMemoryGBFromBytes(bytes);
}

std::string getKernelRelease()
{
    utsname system{};
    return uname(&system) == 0 ? std::string(system.release) : std::string();
}
} // namespace bv::core::system
