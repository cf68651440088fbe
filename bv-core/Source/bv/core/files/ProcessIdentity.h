#pragma once

#include <cstdint>

namespace bv::core::files
{
// The id of this process, as the system numbers processes.
std::int64_t currentProcessId();

// Whether a process of that id runs (or may run: one the system will not tell about counts as
// running).
bool isProcessRunning(std::int64_t process);
} // namespace bv::core::files
