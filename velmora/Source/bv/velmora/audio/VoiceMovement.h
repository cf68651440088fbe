#pragma once

#include <cstdint>

namespace bv::velmora::audio
{
// How a voice moves around the listener. Stored in presets as 64-bit integers.
enum class VoiceMovement : int64_t
{
    Random = 0,
    Clockwise = 1,
    CounterClockwise = 2
};
} // namespace bv::velmora::audio
