#include "bv/plugin/audio/MemoryPrefaulter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace bv::plugin::audio
{
std::size_t MemoryPrefaulter::pageBytes()
{
    static const std::size_t bytes = sysconf(_SC_PAGESIZE) > 0 ? static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 4096;
    return bytes;
}

namespace
{
std::uintptr_t pageBytes()
{
    return MemoryPrefaulter::pageBytes();
}

std::uintptr_t pageDown(std::uintptr_t address)
{
    return address / pageBytes() * pageBytes();
}
std::uintptr_t pageUp(std::uintptr_t address)
{
    return pageDown(address + pageBytes() - 1);
}

constexpr std::uintptr_t hugePageBytes = MemoryPrefaulter::hugePageBytes;

std::atomic<MemoryPrefaulter::Populate> populateInUse{&MemoryPrefaulter::populateSystem};

// Asks for huge pages over [first, last); a system without them ignores it.
bool adviseHugePages(std::uintptr_t first, std::uintptr_t last)
{
#ifdef MADV_HUGEPAGE
    if (last - first < hugePageBytes)
        return false;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    return true;
#else
    (void)first;
    (void)last;
    return false;
#endif
}

// Makes the pages of [first, last) resident by adding nothing to a byte of each, atomically: a write
// to the system, which maps the page, and a change to no one, whatever another thread writes there
// meanwhile. A read alone would map the system's shared zero page, which the first real write replaces
// with a fault of its own.
void writeEveryPage(std::uintptr_t first, std::uintptr_t last)
{
    for (std::uintptr_t address = first; address < last; address += pageBytes())
        __atomic_fetch_add(reinterpret_cast<volatile unsigned char*>(address), 0, __ATOMIC_RELAXED);
}
} // namespace

int MemoryPrefaulter::populateSystem(void* first, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    return madvise(first, bytes, MADV_POPULATE_WRITE) == 0 ? 0 : errno;
#else
    (void)first;
    (void)bytes;
    return EINVAL;
#endif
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
    static const bool populates = []
    {
        const std::uintptr_t bytes = pageBytes();
        void* page = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return false;
        const bool populated = populateSystem(page, bytes) == 0;
        munmap(page, bytes);
        return populated;
    }();
    return populates;
}

MemoryPrefaulter::Residency MemoryPrefaulter::makeResident(const std::vector<Span>& spans)
{
    systemCalls = 0;
    current = false;

    // The spans' pages in address order, those that meet or overlap taken together.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    ranges.reserve(spans.size());
    for (const Span& span : spans)
    {
        if (span.data == nullptr || span.bytes == 0)
            continue;
        const auto first = reinterpret_cast<std::uintptr_t>(span.data);
        ranges.emplace_back(pageDown(first), pageUp(first + span.bytes));
    }
    std::sort(ranges.begin(), ranges.end());
    size_t merged = 0;
    for (size_t r = 0; r < ranges.size(); ++r)
    {
        if (merged > 0 && ranges[r].first <= ranges[merged - 1].second)
            ranges[merged - 1].second = std::max(ranges[merged - 1].second, ranges[r].second);
        else
            ranges[merged++] = ranges[r];
    }
    ranges.resize(merged);

    const Populate populate = populateInUse.load();
    Residency residency = Residency::populated;
    for (const auto& [first, last] : ranges)
    {
        systemCalls += adviseHugePages(first, last) ? 1 : 0;
        ++systemCalls;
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
