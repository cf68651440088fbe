#include "bv/plugin/audio/MemoryPrefaulter.h"
#include "bv/test/PageFaultCounter.h"

#include <gtest/gtest.h>

#include <cerrno>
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
// Stand-ins for the system's populating, as a kernel without it, or one out of memory, answers.
int refuse(void*, std::size_t)
{
    return EINVAL;
}
int noMemory(void*, std::size_t)
{
    return ENOMEM;
}

} // namespace

// However large the spans, makeResident makes a few system calls for each run of memory they cover,
// not one per page: spans that follow one another in memory are one run, spans of their own one each.
// Every page is resident when it returns, those of spans that start and end inside pages too.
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
        const auto residency = prefaulter.makeResident(spans);
        EXPECT_NE(residency, MemoryPrefaulter::Residency::noMemory);
        EXPECT_TRUE(prefaulter.isCurrent());
        const int64_t runs = c.oneMapping ? 1 : c.spans;
        EXPECT_GE(prefaulter.getSystemCalls(), runs) << c.spanBytes;
        EXPECT_LE(prefaulter.getSystemCalls(), 2 * runs) << c.spanBytes << (c.oneMapping ? " in one mapping" : "");
        if (!bv::test::PageFaultCounter::countsOnlyTheProgram)
            continue;
        bv::test::PageFaultCounter faults;
        writeAll(spans);
        EXPECT_EQ(faults.count(), 0) << c.spanBytes << (c.oneMapping ? " in one mapping" : "");
    }
}

// Where the system will not populate, every page is written instead, and nothing it held changes:
// pages written before (as a resized ring keeps its samples) and a page a span shares with memory
// outside every span. Where the system has no memory, makeResident says so and the spans do not
// stand; stop, as an owner calls before it moves the spans, leaves them standing no more either.
TEST(MemoryPrefaulter, WritesThePagesWhereTheSystemWillNotPopulateAndSaysWhenItHasNoMemory)
{
    const std::size_t page = MemoryPrefaulter::pageBytes();
    const std::size_t bytes = std::size_t(6) << 20;
    for (const bool populates : {true, false})
    {
        std::unique_ptr<MemoryPrefaulter::PopulateOverride> refused;
        if (!populates)
            refused = std::make_unique<MemoryPrefaulter::PopulateOverride>(&refuse);
        Mapping mapping(bytes + page);
        ASSERT_NE(mapping.data, nullptr);
        // Every fourth page holds its number; a byte before the spans, on their first page, is not theirs.
        for (std::size_t p = 0; p < bytes / page; p += 4)
            mapping.data[p * page + 100] = static_cast<std::byte>(p % 251 + 1);
        mapping.data[7] = std::byte{42};
        const std::vector<MemoryPrefaulter::Span> spans{{mapping.data + 8, bytes / 2, 4},
                                                         {mapping.data + 8 + bytes / 2, bytes / 2, 8}};
        MemoryPrefaulter prefaulter;
        EXPECT_EQ(prefaulter.makeResident(spans), populates && MemoryPrefaulter::populatesMemory()
                                                      ? MemoryPrefaulter::Residency::populated
                                                      : MemoryPrefaulter::Residency::written);
        EXPECT_TRUE(prefaulter.isCurrent());
        bool kept = mapping.data[7] == std::byte{42};
        for (std::size_t p = 0; p < bytes / page; ++p)
            kept = kept && mapping.data[p * page + 100] == (p % 4 == 0 ? static_cast<std::byte>(p % 251 + 1) : std::byte{0});
        EXPECT_TRUE(kept) << populates;
        if (bv::test::PageFaultCounter::countsOnlyTheProgram)
        {
            bv::test::PageFaultCounter faults;
            writeAll(spans);
            EXPECT_EQ(faults.count(), 0) << populates;
        }
        prefaulter.stop();
        EXPECT_FALSE(prefaulter.isCurrent());
    }

    const MemoryPrefaulter::PopulateOverride none(&noMemory);
    Mapping mapping(bytes);
    ASSERT_NE(mapping.data, nullptr);
    MemoryPrefaulter prefaulter;
    EXPECT_EQ(prefaulter.makeResident({{mapping.data, bytes, 4}}), MemoryPrefaulter::Residency::noMemory);
    EXPECT_FALSE(prefaulter.isCurrent());
}
} // namespace memory_prefaulter_tests
