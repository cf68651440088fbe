#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio
{
// Makes fresh anonymous memory resident before the audio thread first writes it, so that the kernel
// maps no page for that thread: the first write to a page of a new mapping is a fault, and the rings of
// a history all cross a page boundary in the same block, taking one each.
//
// makeResident takes the spans' pages in address order, spans that meet or overlap as one range, asks
// for huge pages over each range (where the system gives them, one page-table entry maps 2 MiB instead
// of 4 KiB) and populates it for writing in one call (MADV_POPULATE_WRITE), which maps the pages without
// changing what they hold. Where the system cannot populate (a kernel without it, before Linux 5.14, or
// a refusal other than a want of memory), it writes every page of the range instead, adding nothing to
// a byte of each: more time on the preparing thread, the same pages resident. Where the system
// has no memory for the pages, it says so, and the owner gives the spans back.
//
// Every page is resident when makeResident returns, so the blocks after it take no fault from the spans
// whether or not anyone waits; a span need not start on a page boundary (the pages it shares are made
// resident, never changed).
//
// Threads: makeResident, stop, isCurrent and getSystemCalls on the preparing thread (another thread may
// write the spans meanwhile: nothing it writes is lost); a PopulateOverride on a test's own thread,
// around the preparing.
class MemoryPrefaulter
{
public:
    struct Span
    {
        void* data = nullptr;
        std::size_t bytes = 0;
        // The size of what the owner writes at a time.
        std::size_t bytesPerSample = 1;
    };

    // How the last makeResident made the spans resident.
    enum class Residency : int
    {
        // The system populated every range.
        populated,
        // Some range the system would not populate was written page by page.
        written,
        // The system had no memory for some range: the spans do not stand.
        noMemory,
    };

    // Makes every page of these spans resident (see above); the spans stand until stop, unless the
    // system had no memory for them.
    Residency makeResident(const std::vector<Span>& spans);
    // Called by the spans' owner before their mapping changes or goes: the spans no longer stand until
    // the next makeResident.
    void stop() { current = false; }
    // Whether the spans of the last makeResident stand: resident, and no stop since.
    bool isCurrent() const { return current; }
    // The madvise calls the last makeResident made.
    int64_t getSystemCalls() const { return systemCalls; }

    // Whether this system populates memory for writing without writing it. Where it does not, the spans
    // are written page by page.
    static bool populatesMemory();

    // What populating a range does: 0 where its pages are now resident and writable, else the errno of
    // the failure (ENOMEM: no memory for them).
    using Populate = int (*)(void* first, std::size_t bytes);
    // For as long as it lives, every prefaulter of the process populates through another function: a
    // test plays a system that refuses, or counts the calls. The system's own is populateSystem.
    class PopulateOverride
    {
    public:
        explicit PopulateOverride(Populate populate);
        ~PopulateOverride();
        PopulateOverride(const PopulateOverride&) = delete;
        PopulateOverride& operator=(const PopulateOverride&) = delete;

    private:
        Populate previous;
    };
    static int populateSystem(void* first, std::size_t bytes);

    // The system's page, in bytes.
    static std::size_t pageBytes();
    // A range shorter than this holds no huge page (2 MiB on x86_64 and on aarch64 with 4 KiB pages).
    static constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

private:
    int64_t systemCalls = 0;
    bool current = false;
};
} // namespace bv::plugin::audio
