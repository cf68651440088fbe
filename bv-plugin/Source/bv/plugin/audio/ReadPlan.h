#pragma once

#include <cstdint>

namespace bv::plugin::audio
{
// How reads of one history go, made when the history is prepared and handed to the reader with each
// slot it starts, so that the history, the reader and the grain that places the read agree on it.
struct ReadPlan
{
    // Whether the spline goes through the run at twice its rate (the run and its midpoints).
    bool oversampled = false;
    // Whether the history keeps the midpoints; otherwise the reader interpolates them.
    bool storedMidpoints = false;
    // The input an oversampled read takes beyond either end of its run: the half-band interpolator's
    // taps on either side of a midpoint less the sample next to it. A history writes each midpoint with
    // the sample that ends its reach, so a read's newest midpoints come that much later too.
    int64_t reach = 0;
};
} // namespace bv::plugin::audio
