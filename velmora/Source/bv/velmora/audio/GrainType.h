#pragma once

#include <cstdint>

namespace bv::velmora::audio
{
// Which way grains read their input. Stored in presets as 64-bit integers.
enum class GrainType : int64_t
{
    Regular = 0,
    Reverse = 1,
    Both = 2
};
} // namespace bv::velmora::audio
