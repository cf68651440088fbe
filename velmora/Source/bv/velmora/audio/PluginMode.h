#pragma once

#include <cstdint>

namespace bv::velmora::audio
{
// The product's three modes. Stored in presets as 64-bit integers.
enum class PluginMode : int64_t
{
    Basic = 0,
    Detune = 1,
    Multipitch = 2
};
} // namespace bv::velmora::audio
