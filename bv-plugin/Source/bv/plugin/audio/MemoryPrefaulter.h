#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace bv::plugin::audio
{
// Makes fresh anonymous memory resident before the audio thread first writes it, so that the kernel
// maps no page for that thread. A first write to a page of a new mapping is a fault, and the rings of
// a history all cross a page boundary in the same block, taking one each.
//
// start makes every span resident before it returns, in a few system calls however large the spans
// are: spans that follow each other in memory make one range, and each range is asked for huge pages
// (where the system gives them, one page table entry maps 2 MiB instead of 4 KiB) and populated for
// writing in one call (MADV_POPULATE_WRITE), which maps the pages without writing them. A kernel
// without it (before Linux 5.14) leaves them to the writer's faults.
//
// A virtual machine that shadows the guest's page tables maps a page for the process only at its first
// access from user mode, at about the cost of a fault; the kernel's populating does not. So start also
// reads a byte of every page of the first headSamples of each span, then, for at most readBudget, of
// the rest, through every span from its start, a short step of samples across all spans at a time; a
// worker of its own reads what is left the same way, keeping ahead of the writer. The reads make no
// system call, and where the pages are huge they cost so little that start reads them all within its
// budget, and no worker runs beside the first blocks. docs/performance.md has the costs measured.
//
// Each span is written from its start on, one element per sample, all spans at the same pace; a span
// need not start on a page boundary (the pages it shares are populated and read, never written).
//
// Threads: start, stop, isCurrent, waitUntilDone, getSystemCalls and the destructor on the preparing
// thread; the worker only reads. Every span stays mapped until stop, waitUntilDone or the destructor
// has returned.
class MemoryPrefaulter
{
public:
    struct Span
    {
        void* data = nullptr;
        std::size_t bytes = 0;
        std::size_t bytesPerSample = 1;
    };

    MemoryPrefaulter() = default;
    ~MemoryPrefaulter() { stop(); }
    MemoryPrefaulter(const MemoryPrefaulter&) = delete;
    MemoryPrefaulter& operator=(const MemoryPrefaulter&) = delete;

    // Stops the work of an earlier start, populates these spans and reads their heads, then leaves the
    // rest of the reading to the worker. Where no worker can be started, reads everything before it
    // returns.
    void start(std::vector<Span> spans, int64_t headSamples);
    // Abandons what is left (the worker looks between spans) and joins the worker; the spans no longer
    // stand until the next start.
    void stop();
    // Whether the spans of the last start stand: no stop since (a worker that has finished counts).
    bool isCurrent() const { return current; }
    // Joins the worker once it has read everything: for a caller that must meet no fault even when the
    // machine is too loaded for the worker to keep ahead.
    void waitUntilDone();
    // The madvise calls the last start made.
    int64_t getSystemCalls() const { return systemCalls; }

    // Whether this system populates memory for writing without writing it. Where it does not, a fresh
    // span's pages are mapped by its first writes.
    static bool populatesMemory();

    // The system's page, in bytes.
    static std::size_t pageBytes();
    // A range shorter than this holds no huge page (2 MiB on x86_64 and on aarch64 with 4 KiB pages).
    static constexpr std::size_t hugePageBytes = std::size_t(2) << 20;
    // The name the worker thread runs under.
    static constexpr const char* workerName = "bv prefault";

private:
    // Reads a byte of every page of step number step, of the given samples, of every span; false once
    // every span is done or a stop asks.
    bool touchStep(int64_t step, int64_t samples) const;
    // Reads from step number firstStep on (on the worker, or where none starts, on the caller).
    void run(int64_t firstStep) const;

    // A float page at a time.
    static constexpr int64_t workerStepSamples = 1024;
    // How long start reads beyond the heads before it leaves the rest to the worker.
    static constexpr std::chrono::milliseconds readBudget{10};

    std::vector<Span> spans;
    int64_t systemCalls = 0;
    std::atomic<bool> stopRequested{false};
    bool current = false;
    std::thread worker;
};
} // namespace bv::plugin::audio
