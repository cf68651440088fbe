#include "bv/plugin/audio/MemoryPrefaulter.h"

#include <algorithm>
#include <pthread.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace bv::plugin::audio
{
namespace
{
std::size_t pageBytes()
{
    static const std::size_t bytes = sysconf(_SC_PAGESIZE) > 0 ? static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 4096;
    return bytes;
}

// Whether the pages of [data, data + bytes) are now resident and writable without a fault.
bool populate(std::byte* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    return madvise(data, bytes, MADV_POPULATE_WRITE) == 0;
#else
    (void)data;
    (void)bytes;
    return false;
#endif
}

// Reads a byte of every page of [data, data + bytes) from user mode. A hypervisor that shadows the
// guest's page tables maps a page for the process only at its first access from user mode, at about
// the cost of a fault (12 us a page on the machine of the benchmarks); the kernel's populating does
// not, nor does its own reading. The read is in assembly, outside the language's memory model: the
// audio thread may be writing the page meanwhile, and a load whose value goes nowhere changes nothing.
void touch(const std::byte* data, std::size_t bytes, std::size_t page)
{
    for (std::size_t offset = 0; offset < bytes; offset += page)
    {
        [[maybe_unused]] unsigned value = 0;
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("movzbl (%1), %0" : "=r"(value) : "r"(data + offset));
#elif defined(__aarch64__)
        asm volatile("ldrb %w0, [%1]" : "=r"(value) : "r"(data + offset));
#endif
    }
}
} // namespace

void MemoryPrefaulter::start(std::vector<Span> spans_, int64_t headSamples_)
{
    stop();
    spans = std::move(spans_);
    headSamples = std::max<int64_t>(headSamples_, 1);
    stopRequested.store(false);
    current = true;
    if (!populateStep(0, headSamples, false))
        return;
    try
    {
        worker = std::thread([this] { run(); });
    }
    catch (const std::system_error&)
    {
        for (int64_t step = 0; populateStep(step, workerStepSamples, true); ++step)
        {
        }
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

bool MemoryPrefaulter::populateStep(int64_t step, int64_t samples, bool touchPages)
{
    const std::size_t page = pageBytes();
    // madvise takes whole pages from a page boundary on; a span ends where its mapping's last page does.
    const auto pageUp = [page](std::size_t bytes) { return (bytes + page - 1) / page * page; };
    const auto index = static_cast<std::size_t>(step);
    bool more = false;
    for (const Span& span : spans)
    {
        if (stopRequested.load(std::memory_order_relaxed))
            return false;
        const std::size_t stepBytes = static_cast<std::size_t>(samples) * span.bytesPerSample;
        const std::size_t from = std::min(pageUp(index * stepBytes), span.bytes);
        const std::size_t to = std::min(pageUp((index + 1) * stepBytes), span.bytes);
        auto* first = static_cast<std::byte*>(span.data) + from;
        if (from < to && !populate(first, to - from))
            return false;
        if (touchPages)
            touch(first, to - from, page);
        more = more || to < span.bytes;
    }
    return more;
}

void MemoryPrefaulter::run()
{
    pthread_setname_np(pthread_self(), "bv prefault");
    // From the start again, touching what the head populated: the steps are short, so that within one
    // the worker meets every span before the writer has gone far into it.
    for (int64_t step = 0; populateStep(step, workerStepSamples, true); ++step)
    {
    }
}
} // namespace bv::plugin::audio
