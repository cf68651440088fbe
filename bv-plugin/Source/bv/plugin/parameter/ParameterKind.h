#pragma once

#include <cstdint>

namespace bv::plugin::parameter
{
// How a parameter's value is curved, shown and handed to the signal processing. The numbers are
// part of the parameter tables of the products: never renumber them.
enum class ParameterKind : int32_t
{
    MainGain = 0, // dB fader curve; the processor finds its output gain by this kind
    Gain = 1,     // dB fader curve
    Pitch = 2,    // shown as a note name when the converter is asked to
    Azimuth = 3,  // degrees, smoothed the short way round the circle, radians to the DSP
    Angle = 4,    // degrees, radians to the DSP
    Plain = 5     // straight line or piecewise linear through breakpoints
};
} // namespace bv::plugin::parameter
