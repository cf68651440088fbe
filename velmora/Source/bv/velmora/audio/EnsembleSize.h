#pragma once

#include <cstdint>

namespace bv::velmora::audio
{
// The size of the Basic mode's ensemble. Stored in presets as 64-bit integers.
enum class EnsembleSize : int64_t
{
    Small = 0,
    Large = 1
};
} // namespace bv::velmora::audio
