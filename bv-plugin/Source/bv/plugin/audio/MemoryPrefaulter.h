#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace bv::plugin::audio
{
// Makes fresh anonymous memory resident before the audio thread first writes it, so that the kernel
// maps no page for that thread. A first write to a page of a new mapping is a fault: a microsecond or
// two on bare metal, 14-33 in the virtual machine of the benchmarks, and the rings of a history all
// cross a page boundary in the same block, taking one each.
//
// Each span is written from its start on, one element per sample, all spans at the same pace. start
// populates the first headSamples of every span before it returns; a worker of its own then goes
// through every span from its start, populating each page and reading a byte of it, a short step of
// samples across all spans at a time, so that it keeps ahead of the writer: it runs at a few hundred
// MB/s where reading a page costs most (a hypervisor's shadow page tables) and at several GB/s on bare
// metal, against a history's well under 4 MB per second and channel. The pages are populated for
// writing without being written (MADV_POPULATE_WRITE), so the audio thread may write them meanwhile; a
// kernel without it (before Linux 5.14) leaves them to the writer's faults.
//
// Threads: start, stop, isCurrent, waitUntilDone and the destructor on the preparing thread; the worker
// only populates and reads. Every span stays mapped until stop, waitUntilDone or the destructor has
// returned.
class MemoryPrefaulter
{
public:
    struct Span
    {
        void* data = nullptr; // page-aligned, as a mapping of its own is
        std::size_t bytes = 0;
        std::size_t bytesPerSample = 1;
    };

    MemoryPrefaulter() = default;
    ~MemoryPrefaulter() { stop(); }
    MemoryPrefaulter(const MemoryPrefaulter&) = delete;
    MemoryPrefaulter& operator=(const MemoryPrefaulter&) = delete;

    // Stops the work of an earlier start, then begins on these spans. Where no worker can be started,
    // populates everything before it returns.
    void start(std::vector<Span> spans, int64_t headSamples);
    // Abandons what is left (the worker looks between spans) and joins the worker; the spans no longer
    // stand until the next start.
    void stop();
    // Whether the spans of the last start stand: no stop since (a worker that has finished counts).
    bool isCurrent() const { return current; }
    // Joins the worker once it has populated everything: for a caller that must meet no fault even when
    // the machine is too loaded for the worker to keep ahead.
    void waitUntilDone();

private:
    // Populates step number step, of the given samples, of every span, and reads each of its pages
    // where touchPages; false once every span is done or the system refuses.
    bool populateStep(int64_t step, int64_t samples, bool touchPages);
    void run();

    // A float page at a time.
    static constexpr int64_t workerStepSamples = 1024;

    std::vector<Span> spans;
    int64_t headSamples = 1;
    std::atomic<bool> stopRequested{false};
    bool current = false;
    std::thread worker;
};
} // namespace bv::plugin::audio
