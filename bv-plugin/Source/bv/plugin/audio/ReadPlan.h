#pragma once

#include "bv/plugin/audio/dsp/HalfBandInterpolator.h"

#include <cmath>
#include <cstdint>

namespace bv::plugin::audio
{
// How reads of one history go, made when the history is prepared and handed to the reader with each
// slot it starts, so that the history, the reader and the grain that places the read agree on it.
//
// It also holds the reads' lookahead, the one measure of it that the history's sizing, the reader's
// spline window and the grain's lead all take: the knots a read keeps on either side of the samples
// it evaluates, between them and the spline's free ends. A natural spline's end condition disturbs the
// slopes by a part that falls by 2 - sqrt 3 a knot inwards, to 2.6e-5 of it eight knots in.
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
    // The history's half-band design, with which a read whose history keeps no midpoints works them out
    // as the history would (null where no read needs it). Its reach is the plan's.
    const dsp::HalfBandInterpolator* interpolator = nullptr;

    static constexpr double lookaheadKnots = 8.0;
    // The most output samples any lookahead takes, with the rounding of the input counts: the
    // reader's knot capacity allows for it on both sides of a block.
    static constexpr int64_t longestLookahead = 32;

    // The lookahead in output samples of a read at a ratio. Oversampled, the knots lie 1 / (2 ratio)
    // output samples apart; through the run at its own rate a read keeps 8 output samples raised and 30
    // lowered, at least eight knots at every ratio down to two octaves.
    static int64_t lookaheadAt(double ratio, bool oversampled)
    {
        if (oversampled)
            return static_cast<int64_t>(std::ceil(lookaheadKnots / (2.0 * ratio)));
        return ratio < 1.0 ? 30 : 8;
    }
    // The input samples that lookahead spans, rounded up: how much further back than its delay a forward
    // read starts.
    static int64_t lookaheadInputsAt(double ratio, bool oversampled)
    {
        return static_cast<int64_t>(std::ceil(ratio * static_cast<double>(lookaheadAt(ratio, oversampled))));
    }
    // The most input samples the lookahead of a read of this plan spans at any ratio up to ratio
    // (ratio ceil(k / ratio) < k + ratio), for sizing a history.
    int64_t lookaheadInputsUpTo(double ratio) const
    {
        if (oversampled)
            return static_cast<int64_t>(std::ceil(lookaheadKnots / 2.0 + ratio));
        return ratio < 1.0 ? 30 : static_cast<int64_t>(std::ceil(8.0 * ratio));
    }
};
} // namespace bv::plugin::audio
