/*
 * Gives this process's id and tests another with signal 0, which checks for a process without
 * disturbing it.
 */
#include "bv/core/files/ProcessIdentity.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace bv::core::files
{
std::int64_t currentProcessId()
{
    return ::getpid();
}

bool isProcessRunning(std::int64_t process)
{
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
}
} // namespace bv::core::files
