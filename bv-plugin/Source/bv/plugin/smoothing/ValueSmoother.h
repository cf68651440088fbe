#pragma once

#include <cstdint>

namespace bv::plugin::smoothing
{
enum class SmootherMode : int
{
    Continuous = 0, // every new target starts a ramp of the full length
    Countdown = 1   // a ramp ends when its countdown does; once over, new targets jump until rearm
};

// A sample-accurate linear ramp towards a target.
// Threads: owned by one thread at a time; the audio thread sets targets, advances and reads it.
// No allocation and no transcendental function per sample: a read is one multiply-add.
class ValueSmoother
{
public:
    ValueSmoother(SmootherMode mode, double rampSeconds, int64_t sampleRate);
    virtual ~ValueSmoother() = default;

    ValueSmoother(const ValueSmoother&) = default;
    ValueSmoother& operator=(const ValueSmoother&) = default;

    // The value n samples from now, never beyond the target; the state does not change.
    virtual double getValueAfter(int64_t samples) const;
    virtual void setTarget(double value, bool immediate);
    virtual void advance(int64_t samples);

    void rearm() { remaining = rampLength; }

    int64_t getRemaining() const { return remaining; }
    int64_t getRampLength() const { return rampLength; }
    double getTarget() const { return target; }
    double getCurrent() const { return current; }
    double getStep() const { return step; }
    SmootherMode getMode() const { return mode; }
    bool isAtTarget() const { return current == target; }

protected:
    // The samples over which a new ramp runs: the countdown for counted ramps, else the full length.
    int64_t rampSamples() const { return mode == SmootherMode::Countdown ? remaining : rampLength; }
    void jumpTo(double value);
    void startRamp(double newTarget, double distance, int64_t samples);
    // current += n * step, stopping at the target; returns nothing, the caller handles the countdown.
    void stepTowardsTarget(int64_t samples);
    double limitedValueAfter(int64_t samples) const;

    SmootherMode mode;
    double rampSeconds;
    int64_t sampleRate;
    double step = 0.0;
    double current = 0.0;
    double target = 0.0;
    int64_t rampLength;
    int64_t remaining;
    // Samples left in a continuous ramp, so that it lands exactly on its target at its end instead
    // of a rounding error short of it.
    int64_t continuousSamplesLeft = 0;
};
} // namespace bv::plugin::smoothing
