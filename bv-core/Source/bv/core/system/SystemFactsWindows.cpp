#include "bv/core/system/SystemInfo.h"

#include <windows.h>

namespace bv::core::system
{
double getTotalMemoryGB()
{
    // The installed memory as the firmware reports it; where the system cannot tell (no SMBIOS
    // table), the physical memory it manages.
    ULONGLONG kibibytes = 0;
    if (GetPhysicallyInstalledSystemMemory(&kibibytes) != 0)
        return totalMemoryGBFromBytes(static_cast<std::uint64_t>(kibibytes) * 1024);
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    const std::uint64_t bytes = GlobalMemoryStatusEx(&status) != 0 ? status.ullTotalPhys : 0;
    return totalMemoryGBFromBytes(bytes);
}

// The system's name says which Windows it is; there is no kernel release beside it.
std::string getKernelRelease()
{
    return {};
}
} // namespace bv::core::system
