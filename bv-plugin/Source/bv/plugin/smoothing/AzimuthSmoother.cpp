#include "bv/plugin/smoothing/AzimuthSmoother.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::smoothing
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
// Below this the turn is not worth a ramp: the angle jumps.
constexpr double smallestTurnRadians = 1e-5;
} // namespace

double wrapAngle(double radians)
{
    if (!std::isfinite(radians))
        return radians;
    // Far-off angles are brought near first, so that the loops below run at most a few times.
    if (std::abs(radians) > 4.0 * twoPi)
        radians = std::remainder(radians, twoPi);
    while (radians > pi)
        radians -= twoPi;
    while (radians <= -pi)
        radians += twoPi;
    return radians;
}

void AzimuthSmoother::setTarget(double value, bool immediate)
{
    if (immediate)
    {
        jumpTo(value);
        return;
    }
    // The target may have been moved by 2 pi to take the short way: the same angle handed again
    // (as the processor does every block) must not restart the ramp.
    if (value == target || wrapAngle(value) == wrapAngle(target))
        return;
    if (mode == SmootherMode::Countdown && remaining == 0)
    {
        jumpTo(value);
        return;
    }

    // The target is placed on the side of the current value so that the ramp takes the short way.
    double chosen = value;
    if (value > 0.0 && current < 0.0 && std::abs(value - twoPi - current) < pi)
        chosen = value - twoPi;
    else if (value < 0.0 && current > 0.0 && std::abs(value + twoPi - current) < pi)
        chosen = value + twoPi;

    // The turn the other way round is the full circle less this one, in the opposite direction;
    // it wins when it is shorter (only for targets given outside (-pi, pi]).
    double turn = chosen - current;
    const double otherWay = turn < 0.0 ? turn + twoPi : turn - twoPi;
    if (std::abs(otherWay) < std::abs(turn))
    {
        turn = otherWay;
        chosen = current + turn;
    }

    const int64_t samples = rampSamples();
    if (std::abs(turn) < smallestTurnRadians || samples <= 0)
    {
        jumpTo(chosen);
        return;
    }
    startRamp(chosen, turn, samples);
}

void AzimuthSmoother::advance(int64_t samples)
{
    if (isAtTarget() || samples == 0)
        return;

    stepTowardsTarget(samples);
    if (current > pi || current <= -pi)
    {
        current = wrapAngle(current);
        target = wrapAngle(target);
    }

    if (mode == SmootherMode::Countdown)
    {
        remaining = std::max<int64_t>(remaining - samples, 0);
        if (remaining == 0)
            current = target = wrapAngle(target);
    }
}

double AzimuthSmoother::getValueAfter(int64_t samples) const
{
    return wrapAngle(limitedValueAfter(samples));
}
} // namespace bv::plugin::smoothing
