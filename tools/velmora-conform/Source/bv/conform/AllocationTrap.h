#pragma once

#include <cstddef>

namespace bv::conform
{
// Counts the heap allocations (malloc, calloc, realloc, the aligned forms and so operator new) that
// the current thread makes while an instance lives. The tool replaces the C allocator's entry points
// process-wide, so that a plug-in library's allocations are counted too; under a sanitizer, which
// owns those entry points, nothing is counted and available() is false.
//
// Any thread; each instance counts for the thread that made it.
class AllocationTrap
{
public:
    AllocationTrap() noexcept;
    ~AllocationTrap();

    AllocationTrap(const AllocationTrap&) = delete;
    AllocationTrap& operator=(const AllocationTrap&) = delete;

    std::size_t count() const noexcept;

    static bool available() noexcept;

private:
    std::size_t startCount;
    bool wasArmed;
};
} // namespace bv::conform
