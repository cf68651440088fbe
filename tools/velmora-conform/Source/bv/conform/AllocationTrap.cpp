/*
 * Counts the heap allocations a thread makes while an AllocationTrap lives on it. The C allocation
 * functions are replaced by versions that raise a thread-local counter when armed and then pass
 * the call to glibc. A trap notes the counter when built, and count() gives the difference, so it
 * must be asked on the thread that built it.
 */
#include "bv/conform/AllocationTrap.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers bring their own allocation functions, so nothing is replaced and available()
// returns false.
#define BV_CONFORM_COUNTS_ALLOCATIONS 0
#else
#define BV_CONFORM_COUNTS_ALLOCATIONS 1
#endif

namespace
{
// Initial-exec TLS of the executable: reading it allocates nothing, so the counting entry points
// below may use it.
thread_local bool trapArmed = false;
thread_local std::size_t trapCount = 0;
} // namespace

#if BV_CONFORM_COUNTS_ALLOCATIONS
extern "C"
{
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size)
{
    if (trapArmed)
        ++trapCount;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    if (trapArmed)
        ++trapCount;
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    if (trapArmed)
        ++trapCount;
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    if (trapArmed)
        ++trapCount;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    if (trapArmed)
        ++trapCount;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    if (trapArmed)
        ++trapCount;
    // The alignment must be a power of two and hold a pointer: 24 fails, as 24 & 23 is 16. The
    // call was already counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    auto* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}
}
#endif

namespace bv::conform
{
// Remembering the earlier state lets traps nest: the inner one's end leaves the outer armed.
AllocationTrap::AllocationTrap() noexcept : startCount(trapCount), wasArmed(trapArmed)
{
    trapArmed = true;
}

AllocationTrap::~AllocationTrap()
{
    trapArmed = wasArmed;
}

std::size_t AllocationTrap::count() const noexcept
{
    return trapCount - startCount;
}

bool AllocationTrap::available() noexcept
{
    return BV_CONFORM_COUNTS_ALLOCATIONS != 0;
}
} // namespace bv::conform
