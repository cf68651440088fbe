#include "bv/plugin/audio/MemoryPrefaulter.h"

#include <windows.h>

#include <atomic>
#include <cerrno>

// MemoryPrefaulter on Windows. The rings' memory is reserved and committed at once
// (HistoryMappingWindows.h), so the system has charged it and a page can only fault for being mapped
// at its first access. The system has no call that maps committed private pages for writing
// (PrefetchVirtualMemory reads pages in from their files, and anonymous memory has none), so
// populating writes every page: it adds nothing to a byte of each, atomically, on the preparing
// thread, which maps the page without changing what it holds, whatever another thread writes there
// meanwhile. A read alone would not do: Wine on Linux maps a page read first to the shared zero page,
// whose replacement the audio thread's first write would then take as a fault of its own.
// Committed memory never lacks the pages it was charged for, so there is no want of memory here and no
// huge pages are asked for (they need a privilege the user has not got); no system call is made.
namespace bv::plugin::audio
{
namespace
{
std::atomic<MemoryPrefaulter::Populate> populateInUse{&MemoryPrefaulter::populateSystem};

void writeEveryPage(std::uintptr_t first, std::uintptr_t last)
{
    for (std::uintptr_t address = first; address < last; address += MemoryPrefaulter::pageBytes())
        __atomic_fetch_add(reinterpret_cast<volatile unsigned char*>(address), 0, __ATOMIC_RELAXED);
}
} // namespace

std::size_t MemoryPrefaulter::pageBytes()
{
    static const std::size_t bytes = []
    {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return info.dwPageSize > 0 ? static_cast<std::size_t>(info.dwPageSize) : std::size_t(4096);
    }();
    return bytes;
}

int MemoryPrefaulter::populateSystem(void* first, std::size_t bytes)
{
    const auto address = reinterpret_cast<std::uintptr_t>(first);
    writeEveryPage(address, address + bytes);
    return 0;
}

MemoryPrefaulter::PopulateOverride::PopulateOverride(Populate populate)
    : previous(populateInUse.exchange(populate != nullptr ? populate : &populateSystem))
{
}

MemoryPrefaulter::PopulateOverride::~PopulateOverride()
{
    populateInUse.store(previous);
}

bool MemoryPrefaulter::populatesMemory()
{
    return true;
}

MemoryPrefaulter::Residency MemoryPrefaulter::makeResident(const std::vector<Span>& spans)
{
    systemCalls = 0;
    current = false;
    const std::uintptr_t page = pageBytes();
    const Populate populate = populateInUse.load();
    Residency residency = Residency::populated;
    // Span by span: a page two spans share is written twice, which changes nothing.
    for (const Span& span : spans)
    {
        if (span.data == nullptr || span.bytes == 0)
            continue;
        const auto data = reinterpret_cast<std::uintptr_t>(span.data);
        const std::uintptr_t first = data / page * page;
        const std::uintptr_t last = (data + span.bytes + page - 1) / page * page;
        const int failure = populate(reinterpret_cast<void*>(first), last - first);
        if (failure == ENOMEM)
            return Residency::noMemory;
        if (failure != 0)
        {
            writeEveryPage(first, last);
            residency = Residency::written;
        }
    }
    current = true;
    return residency;
}
} // namespace bv::plugin::audio
