#pragma once

#include "bv/core/math/Vector3DType.h"

#include <vector>

namespace bv::plugin::audio::render
{
// A coincident pair of virtual microphones, one per output channel. A microphone with pattern p
// pointing along m picks up a far source from unit direction u with gain p + (1 - p)(u . m):
// p = 0.5 is a cardioid, p = 0 a figure-of-eight.
struct VirtualMicrophonePair
{
    core::math::Vector3DType<double> position;
    std::vector<core::math::Vector3DType<double>> directions; // channel 0, channel 1
    std::vector<double> patterns;                             // channel 0, channel 1
};
} // namespace bv::plugin::audio::render
