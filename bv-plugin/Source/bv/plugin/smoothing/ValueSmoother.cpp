/*
 * Runs a linear ramp from the current value to a target. setTarget fixes the step per sample,
 * advance moves the state, and getValueAfter computes a later value without moving it. Continuous
 * ramps count continuousSamplesLeft from the full length for each new target, while counted ramps
 * share one countdown in remaining, so a target set halfway through gets a steeper step over what
 * is left.
 */
#include "bv/plugin/smoothing/ValueSmoother.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::smoothing
{
namespace
{
int64_t rampLengthFor(double rampSeconds, int64_t sampleRate)
{
    // Rounded up to whole samples: 0.02 s at 11025 Hz is 220.5 samples and gives 221. A product
    // that is zero, negative or not a number gives 0, which makes new targets jump.
    const double length = std::ceil(static_cast<double>(sampleRate) * rampSeconds);
    return length > 0.0 ? static_cast<int64_t>(length) : 0;
}
} // namespace

ValueSmoother::ValueSmoother(SmootherMode mode_, double rampSeconds_, int64_t sampleRate_)
    : mode(mode_), rampSeconds(rampSeconds_), sampleRate(sampleRate_),
      rampLength(rampLengthFor(rampSeconds_, sampleRate_)), remaining(rampLength)
{
}

void ValueSmoother::jumpTo(double value)
{
    current = target = value;
    remaining = 0;
}

void ValueSmoother::setTarget(double value, bool immediate)
{
    if (immediate)
    {
        jumpTo(value);
        return;
    }
    if (value == target)
        return;

    const int64_t samples = rampSamples();
    // A counted ramp whose countdown is over jumps; so does a ramp of no length at all (a zero
    // sample rate), which would otherwise divide by zero.
    if (samples <= 0)
    {
        jumpTo(value);
        return;
    }
    startRamp(value, value - current, samples);
}

void ValueSmoother::startRamp(double newTarget, double distance, int64_t samples)
{
    target = newTarget;
    step = distance / static_cast<double>(samples);
    continuousSamplesLeft = rampLength;
}

void ValueSmoother::stepTowardsTarget(int64_t samples)
{
    current += static_cast<double>(samples) * step;
    // The sign of step tells which side of the target counts as overshoot. A zero step could never
    // arrive, so it lands at once.
    if ((step > 0.0 && current > target) || (step < 0.0 && current < target) || step == 0.0)
        current = target;
    if (mode == SmootherMode::Continuous)
    {
        continuousSamplesLeft = std::max<int64_t>(continuousSamplesLeft - samples, 0);
        if (continuousSamplesLeft == 0)
            current = target;
    }
}

void ValueSmoother::advance(int64_t samples)
{
    if (isAtTarget() || samples == 0)
        return;

    stepTowardsTarget(samples);

    if (mode == SmootherMode::Countdown)
    {
        remaining = std::max<int64_t>(remaining - samples, 0);
        if (remaining == 0)
            current = target;
    }
}

double ValueSmoother::limitedValueAfter(int64_t samples) const
{
    if (samples == 0 || isAtTarget())
        return current;
    // Matches the landing in stepTowardsTarget, so a value read ahead equals the one a later
    // advance reaches.
    if (mode == SmootherMode::Continuous && samples >= continuousSamplesLeft)
        return target;
    const double value = current + static_cast<double>(samples) * step;
    if ((step > 0.0 && value > target) || (step < 0.0 && value < target) || step == 0.0)
        return target;
    return value;
}

double ValueSmoother::getValueAfter(int64_t samples) const
{
    return limitedValueAfter(samples);
}
} // namespace bv::plugin::smoothing
