/*
 * Wraps posix_memalign, turning its error code into a null return, and releases the block with
 * free.
 */
#include "bv/test/AlignedMemory.h"

#include <cstdlib>

namespace bv::test
{
void* allocateAlignedMemory(std::size_t bytes, std::size_t alignment)
{
    void* memory = nullptr;
    return posix_memalign(&memory, alignment, bytes) == 0 ? memory : nullptr;
}

void freeAlignedMemory(void* memory)
{
    std::free(memory);
}
} // namespace bv::test
