#pragma once

#include <cstring>

namespace bv::plugin::audio::dsp
{
// Loads and stores of a vector of lanes (the compiler's vector extension) from and to arrays of its
// elements, at any alignment. Through memcpy, which the compiler makes one unaligned move: the arrays
// are read as what they are. The lanes pass by reference, so that no signature depends on the vector
// registers a clone (BV_VECTOR_CLONES) has; always inlined into the clone's loop.
template <typename Lanes, typename Element>
inline __attribute__((always_inline)) void loadLanes(Lanes& value, const Element* from) noexcept
{
    std::memcpy(&value, from, sizeof value);
}

template <typename Element, typename Lanes>
inline __attribute__((always_inline)) void storeLanes(Element* to, const Lanes& value) noexcept
{
    std::memcpy(to, &value, sizeof value);
}
} // namespace bv::plugin::audio::dsp
