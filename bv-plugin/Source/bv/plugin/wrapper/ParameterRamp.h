#pragma once

#include <cstdint>

namespace bv::plugin::wrapper
{
// One running glide of a parameter: a straight line in normalised values from the start to the target
// over the duration, timed from the steady clock.
struct ParameterRamp
{
    double startNormalised = 0.0;
    double targetNormalised = 0.0;
    double durationSeconds = 0.0;
    int64_t startTimeMs = 0;
    // The value the glide last gave the parameter; any other value there means that the host or the
    // user moved it since, and the glide gives way.
    float lastWritten = 0.0f;
    // The target as a real value when the glide was asked for one; the parameter reads back exactly
    // this value once the glide has arrived.
    bool hasTargetValue = false;
    double targetValue = 0.0;
};
} // namespace bv::plugin::wrapper
