/*
 * Takes and frees whole blocks of committed memory through the Windows virtual memory calls.
 */
#include "bv/plugin/audio/HistoryMappingWindows.h"

#include <windows.h>

namespace bv::plugin::audio::windows
{
void* commitMemory(std::size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void releaseMemory(void* data)
{
    // MEM_RELEASE requires size 0 and the address VirtualAlloc returned.
    VirtualFree(data, 0, MEM_RELEASE);
}
} // namespace bv::plugin::audio::windows
