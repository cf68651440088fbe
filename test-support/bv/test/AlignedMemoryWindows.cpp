#include "bv/test/AlignedMemory.h"

#include <malloc.h>

// The Windows C library's aligned blocks are its own kind, given back by _aligned_free, never free.
namespace bv::test
{
void* allocateAlignedMemory(std::size_t bytes, std::size_t alignment)
{
    return _aligned_malloc(bytes, alignment);
}

void freeAlignedMemory(void* memory)
{
    _aligned_free(memory);
}
} // namespace bv::test
