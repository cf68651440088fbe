#include "bv/plugin/audio/MemoryPrefaulter.h"
#include "bv/test/PageFaultCounter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <vector>

namespace memory_prefaulter_tests
{
using bv::plugin::audio::MemoryPrefaulter;

namespace
{
// An anonymous mapping of its own, fresh: no page of it resident.
struct Mapping
{
    explicit Mapping(std::size_t bytes_) : bytes(bytes_)
    {
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = mapped == MAP_FAILED ? nullptr : static_cast<std::byte*>(mapped);
    }
    ~Mapping()
    {
        if (data != nullptr)
            munmap(data, bytes);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    std::byte* data = nullptr;
    std::size_t bytes = 0;
};

// Writes every byte of the spans, one sample after another in each, as a writer meets them.
void writeAll(const std::vector<MemoryPrefaulter::Span>& spans)
{
    for (const MemoryPrefaulter::Span& span : spans)
        std::memset(span.data, 1, span.bytes);
}
} // namespace

// However large the spans, a start makes a few system calls for each run of memory they cover, not
// one per page: spans that follow one another in memory are one run, spans of their own one each.
TEST(MemoryPrefaulter, MakesAFewSystemCallsPerRunOfMemoryWhateverItsSize)
{
    struct Case
    {
        std::size_t spanBytes;
        int spans;
        bool oneMapping;
    };
    for (const Case c :
         {Case{std::size_t(1) << 20, 8, true}, Case{std::size_t(24) << 20, 8, true},
          Case{std::size_t(1) << 20, 8, false}, Case{std::size_t(24) << 20, 8, false}, Case{12345 * 4, 30, true}})
    {
        std::vector<std::unique_ptr<Mapping>> mappings;
        std::vector<MemoryPrefaulter::Span> spans;
        if (c.oneMapping)
        {
            mappings.push_back(std::make_unique<Mapping>(c.spanBytes * static_cast<std::size_t>(c.spans)));
            ASSERT_NE(mappings.back()->data, nullptr);
            for (int s = 0; s < c.spans; ++s)
                spans.push_back({mappings.back()->data + c.spanBytes * static_cast<std::size_t>(s), c.spanBytes, 4});
        }
        else
        {
            // Every other page left out between them, so that no two meet.
            for (int s = 0; s < c.spans; ++s)
            {
                mappings.push_back(std::make_unique<Mapping>(c.spanBytes + 8192));
                ASSERT_NE(mappings.back()->data, nullptr);
                spans.push_back({mappings.back()->data + 4096, c.spanBytes, 4});
            }
        }
        MemoryPrefaulter prefaulter;
        prefaulter.start(spans, 4800);
        const int64_t runs = c.oneMapping ? 1 : c.spans;
        EXPECT_GE(prefaulter.getSystemCalls(), MemoryPrefaulter::populatesMemory() ? runs : 1) << c.spanBytes;
        EXPECT_LE(prefaulter.getSystemCalls(), 2 * runs) << c.spanBytes << (c.oneMapping ? " in one mapping" : "");
        prefaulter.waitUntilDone();
        if (!bv::test::PageFaultCounter::countsOnlyTheProgram || !MemoryPrefaulter::populatesMemory())
            continue;
        // Spans that start and end inside pages (the third case) have every page resident too.
        bv::test::PageFaultCounter faults;
        writeAll(spans);
        EXPECT_EQ(faults.count(), 0) << c.spanBytes << (c.oneMapping ? " in one mapping" : "");
    }
}

// Every page of every span is resident when start returns, not only the head its worker starts from:
// a writer that outruns the worker, or follows a stop, meets no fault.
TEST(MemoryPrefaulter, EverySpanIsResidentWhenStartReturns)
{
    if (!bv::test::PageFaultCounter::countsOnlyTheProgram)
        GTEST_SKIP() << "the sanitizer's shadow memory faults on the writing thread";
    if (!MemoryPrefaulter::populatesMemory())
        GTEST_SKIP() << "this kernel has no MADV_POPULATE_WRITE (Linux 5.14 on): the first writes map the pages";
    constexpr std::size_t bytes = std::size_t(6) << 20;
    std::vector<std::unique_ptr<Mapping>> mappings;
    std::vector<MemoryPrefaulter::Span> spans;
    for (int s = 0; s < 6; ++s)
    {
        mappings.push_back(std::make_unique<Mapping>(bytes));
        ASSERT_NE(mappings.back()->data, nullptr);
        spans.push_back({mappings.back()->data, bytes, s % 2 == 0 ? 4u : 8u});
    }
    MemoryPrefaulter prefaulter;
    prefaulter.start(spans, 4096);
    prefaulter.stop();
    EXPECT_FALSE(prefaulter.isCurrent());
    // Stopped before its worker read much: only the kernel's populating stands behind the pages.
    bv::test::PageFaultCounter faults;
    writeAll(spans);
    EXPECT_EQ(faults.count(), 0);
}
} // namespace memory_prefaulter_tests
