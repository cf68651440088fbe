#include "bv/plugin/audio/MemoryPrefaulter.h"

#include <windows.h>

#include <algorithm>

// MemoryPrefaulter on Windows. Committed memory is mapped page by page at its first access, read or
// write, so start reads a byte of every page of every span before it returns, on the preparing
// thread: the audio thread then meets no page that is not mapped. No worker runs beside the first
// blocks, and no system call is made (getSystemCalls is 0).
namespace bv::plugin::audio
{
namespace
{
// Reads a byte of the page at address (see the Linux file: outside the language's memory model, a
// load whose value goes nowhere).
void touch(std::uintptr_t address)
{
    [[maybe_unused]] unsigned value = 0;
    [[maybe_unused]] const auto* byte = reinterpret_cast<const unsigned char*>(address);
    asm volatile("movzbl (%1), %0" : "=r"(value) : "r"(byte));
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

bool MemoryPrefaulter::populatesMemory()
{
    return true;
}

void MemoryPrefaulter::start(std::vector<Span> spans_, int64_t)
{
    stop();
    spans = std::move(spans_);
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [](const Span& span) { return span.data == nullptr || span.bytes == 0; }),
                spans.end());
    systemCalls = 0;
    stopRequested.store(false);
    current = true;
    run(0);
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
    const auto pageUp = [page](std::uintptr_t address) { return (address + page - 1) / page * page; };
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
    for (int64_t step = firstStep; touchStep(step, workerStepSamples); ++step)
    {
    }
}
} // namespace bv::plugin::audio
