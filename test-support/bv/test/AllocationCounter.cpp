/*
 * Replaces the global operator new and delete so that a thread's allocations can be counted while
 * an AllocationCounter lives. The forms of new end in allocate or allocateAligned, which raise the
 * thread's tally when its flag is set; the forms of delete leave the tally alone. The tally is
 * never reset: a counter reports the difference from its value at construction, which lets
 * counters nest.
 */
#include "bv/test/AllocationCounter.h"

#include "bv/test/AlignedMemory.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
// Per thread, so the counting needs no locks and other threads' allocations stay out of the tally.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate(std::size_t size)
{
    // Counted before the memory is requested, so a failed attempt counts too.
    if (counting)
        ++allocations;
    // malloc(0) may return null, which would pass for a failure here, so an empty request asks for
    // one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    // posix_memalign rejects alignments below a pointer's size; with 8-byte pointers, 4 is raised
    // to 8.
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    if (void* memory = bv::test::allocateAlignedMemory(size == 0 ? 1 : size, align))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so the failure becomes the
    // null that nothrow callers expect.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
// Aligned blocks go back through the partner of their allocator, since on some platforms plain
// free cannot take them.
void operator delete(void* memory, std::align_val_t) noexcept
{
    bv::test::freeAlignedMemory(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    bv::test::freeAlignedMemory(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    bv::test::freeAlignedMemory(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    bv::test::freeAlignedMemory(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    bv::test::freeAlignedMemory(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    bv::test::freeAlignedMemory(memory);
}

namespace bv::test
{
AllocationCounter::AllocationCounter() : startCount(allocations), wasCounting(counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    // Restores the earlier flag instead of clearing it, so an outer counter goes on counting after
    // an inner one ends.
    counting = wasCounting;
}

std::size_t AllocationCounter::count() const
{
    // Must be called on the constructing thread, whose tally startCount came from. With a start of
    // 5 and a tally now at 8, the result is 3.
    return allocations - startCount;
}
} // namespace bv::test
