#pragma once

#include <cstddef>

namespace bv::test
{
// Memory aligned to alignment (a power of two, at least a pointer's size), from the C library of the
// system; null where it has none. Given back with freeAlignedMemory only.
void* allocateAlignedMemory(std::size_t bytes, std::size_t alignment);
void freeAlignedMemory(void* memory);
} // namespace bv::test
