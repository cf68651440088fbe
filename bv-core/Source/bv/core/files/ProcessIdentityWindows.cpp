/*
 * Gives this process's id and tests another by its exit code.
 */
#include "bv/core/files/ProcessIdentity.h"

#include <windows.h>

namespace bv::core::files
{
std::int64_t currentProcessId()
{
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

bool isProcessRunning(std::int64_t process)
{
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    // A refusal shows that the process exists.
    if (handle == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // An ended process can still be opened while handles to it remain, so its exit code decides.
    const bool running = GetExitCodeProcess(handle, &code) == 0 || code == STILL_ACTIVE;
    CloseHandle(handle);
    return running;
}
} // namespace bv::core::files
