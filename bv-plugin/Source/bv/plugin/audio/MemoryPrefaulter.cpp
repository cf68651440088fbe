#include "bv/plugin/audio/MemoryPrefaulter.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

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

// Whether the pages of [first, last) are now resident and writable without a fault.
bool populate(std::uintptr_t first, std::uintptr_t last)
{
#ifdef MADV_POPULATE_WRITE
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)first;
    (void)last;
    return false;
#endif
}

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

// Reads a byte of the page at address from user mode. The read is in assembly, outside the language's
// memory model: the audio thread may be writing the page meanwhile, and a load whose value goes
// nowhere changes nothing.
void touch(std::uintptr_t address)
{
    [[maybe_unused]] unsigned value = 0;
    [[maybe_unused]] const auto* byte = reinterpret_cast<const unsigned char*>(address);
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("movzbl (%1), %0" : "=r"(value) : "r"(byte));
#elif defined(__aarch64__)
    asm volatile("ldrb %w0, [%1]" : "=r"(value) : "r"(byte));
#endif
}
} // namespace

bool MemoryPrefaulter::populatesMemory()
{
    static const bool populates = []
    {
        const std::uintptr_t bytes = pageBytes();
        void* page = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return false;
        const auto first = reinterpret_cast<std::uintptr_t>(page);
        const bool populated = populate(first, first + bytes);
        munmap(page, bytes);
        return populated;
    }();
    return populates;
}

void MemoryPrefaulter::start(std::vector<Span> spans_, int64_t headSamples)
{
    stop();
    spans = std::move(spans_);
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [](const Span& span) { return span.data == nullptr || span.bytes == 0; }),
                spans.end());
    systemCalls = 0;
    stopRequested.store(false);
    current = true;

    // The spans' pages in address order, those that meet or overlap taken together.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    ranges.reserve(spans.size());
    for (const Span& span : spans)
    {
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
    for (const auto& [first, last] : ranges)
    {
        systemCalls += adviseHugePages(first, last) ? 1 : 0;
        ++systemCalls;
        // Reading pages the system did not populate would map its shared zero page, which the first
        // write replaces with a fault of its own.
        if (!populate(first, last))
        {
            spans.clear();
            return;
        }
    }

    const int64_t head = std::max<int64_t>(headSamples, 1);
    if (!touchStep(0, head))
        return;
    // Then on, from the start again, for as long as the budget allows: where the pages are huge that
    // is all of them, and no worker runs beside the first blocks.
    const auto begin = std::chrono::steady_clock::now();
    int64_t step = 0;
    for (; std::chrono::steady_clock::now() - begin < readBudget; ++step)
        if (!touchStep(step, workerStepSamples))
            return;
    try
    {
        worker = std::thread(
            [this, step]
            {
                pthread_setname_np(pthread_self(), workerName);
                run(step);
            });
    }
    catch (const std::system_error&)
    {
        run(step);
    }
}

void MemoryPrefaulter::stop()
{
    stopRequested.store(true);
    current = false;
    if (worker.joinable())
        worker.join();
}

void MemoryPrefaulter::waitUntilDone()
{
    if (worker.joinable())
        worker.join();
}

bool MemoryPrefaulter::touchStep(int64_t step, int64_t samples) const
{
    const std::uintptr_t page = pageBytes();
    const auto index = static_cast<std::uintptr_t>(step);
    bool more = false;
    for (const Span& span : spans)
    {
        if (stopRequested.load(std::memory_order_relaxed))
            return false;
        const auto data = reinterpret_cast<std::uintptr_t>(span.data);
        const std::uintptr_t stepBytes = static_cast<std::uintptr_t>(samples) * span.bytesPerSample;
        const std::uintptr_t end = data + span.bytes;
        const std::uintptr_t from = std::min(data + index * stepBytes, end);
        const std::uintptr_t to = std::min(data + (index + 1) * stepBytes, end);
        // Each page once: the span's first, then every one that starts within the step.
        if (index == 0 && from < to)
            touch(data);
        for (std::uintptr_t address = pageUp(from == data ? data + 1 : from); address < to; address += page)
            touch(address);
        more = more || to < end;
    }
    return more;
}

void MemoryPrefaulter::run(int64_t firstStep) const
{
    // The steps are short, so that within one the worker meets every span before the writer has gone
    // far into it.
    for (int64_t step = firstStep; touchStep(step, workerStepSamples); ++step)
    {
    }
}
} // namespace bv::plugin::audio
