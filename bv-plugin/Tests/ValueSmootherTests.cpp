/*
 * Steps a plain and an angular smoother through ramps and checks when they arrive, what they pass
 * on the way and where they end. In continuous mode a new target starts a full ramp. In countdown
 * mode targets share what is left of one countdown, and once it has run out they are jumped to
 * until a rearm. The angle tests measure each step with wrapAngle, so that crossing pi counts as a
 * small move.
 */
#include "bv/plugin/smoothing/AzimuthSmoother.h"
#include "bv/plugin/smoothing/ValueSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

namespace value_smoother_tests
{

using bv::plugin::smoothing::AzimuthSmoother;
using bv::plugin::smoothing::SmootherMode;
using bv::plugin::smoothing::ValueSmoother;
using bv::plugin::smoothing::wrapAngle;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Advances one sample at a time and returns how many samples it took to reach the target.
int64_t samplesToTarget(ValueSmoother& smoother, int64_t limit)
{
    int64_t samples = 0;
    // The limit ends the loop for a smoother that never arrives, so the count comparison fails
    // instead of the test hanging.
    while (!smoother.isAtTarget() && samples < limit)
    {
        smoother.advance(1);
        ++samples;
    }
    return samples;
}
} // namespace

TEST(ValueSmoother, RampLengthIsCeilOfRateTimesDuration)
{
    struct Case
    {
        int64_t rate;
        int64_t expected;
    };
    for (const Case& c : {Case{44100, 8820}, Case{48000, 9600}, Case{96000, 19200}, Case{22050, 4410}})
    {
        ValueSmoother smoother(SmootherMode::Continuous, 0.2, c.rate);
        EXPECT_EQ(smoother.getRampLength(), c.expected) << c.rate;
        smoother.setTarget(1.0, false);
        EXPECT_EQ(samplesToTarget(smoother, 100000), c.expected) << c.rate;
        // Advancing past the end must hold the target exactly, hence the comparison without a
        // tolerance.
        smoother.advance(100);
        EXPECT_EQ(smoother.getCurrent(), 1.0);
    }
}

TEST(ValueSmoother, ValueAfterNeverOvershootsAndLeavesStateAlone)
{
    ValueSmoother smoother(SmootherMode::Continuous, 0.2, 48000);
    smoother.setTarget(-2.0, false);
    // 4800 is half of the 9600-sample ramp (0.2 s at 48000 Hz), so the way from 0 to -2 stands at
    // -1.
    EXPECT_DOUBLE_EQ(smoother.getValueAfter(4800), -1.0);
    EXPECT_EQ(smoother.getValueAfter(1000000), -2.0);
    EXPECT_EQ(smoother.getValueAfter(0), 0.0);
    EXPECT_EQ(smoother.getCurrent(), 0.0);
    smoother.advance(1000000);
    EXPECT_EQ(smoother.getCurrent(), -2.0);
}

TEST(ValueSmoother, ContinuousRetargetStartsAFullRamp)
{
    ValueSmoother smoother(SmootherMode::Continuous, 0.01, 1000); // 10 samples
    smoother.setTarget(1.0, false);
    smoother.advance(5);
    // Five of the ten samples are spent here; the new target gets ten again, not the five left.
    smoother.setTarget(0.0, false);
    EXPECT_EQ(samplesToTarget(smoother, 100), 10);
}

TEST(ValueSmoother, CountdownArrivesWithItsCountdownThenJumpsUntilRearmed)
{
    ValueSmoother smoother(SmootherMode::Countdown, 0.4, 48000);
    // The countdown is full from construction, before a target is set: 0.4 s * 48000 Hz = 19200
    // samples.
    EXPECT_EQ(smoother.getRemaining(), 19200);
    smoother.setTarget(1.0, false);
    smoother.advance(9600);
    smoother.setTarget(3.0, false); // the rest of the countdown, not a fresh ramp
    EXPECT_EQ(samplesToTarget(smoother, 100000), 9600);
    EXPECT_EQ(smoother.getRemaining(), 0);

    smoother.setTarget(5.0, false);
    EXPECT_EQ(smoother.getCurrent(), 5.0) << "an ended countdown jumps";

    smoother.rearm();
    smoother.setTarget(6.0, false);
    EXPECT_EQ(samplesToTarget(smoother, 100000), 19200);
}

TEST(ValueSmoother, ImmediateJumpsAndZeroRateNeverDividesByZero)
{
    ValueSmoother smoother(SmootherMode::Continuous, 0.2, 48000);
    smoother.setTarget(0.5, true);
    EXPECT_EQ(smoother.getCurrent(), 0.5);
    EXPECT_TRUE(smoother.isAtTarget());

    // A rate of 0 leaves no samples to ramp over, so even a target not marked immediate is reached
    // at once.
    ValueSmoother unprepared(SmootherMode::Continuous, 0.2, 0);
    unprepared.setTarget(1.0, false);
    EXPECT_EQ(unprepared.getCurrent(), 1.0);
}

TEST(WrapAngle, ReducesIntoMinusPiExclusivePiInclusive)
{
    // -pi is the excluded end of the range and maps to pi, the same direction.
    EXPECT_EQ(wrapAngle(-pi), pi);
    EXPECT_NEAR(wrapAngle(3.0 * pi), pi, 1e-12);
    EXPECT_EQ(wrapAngle(pi), pi);
    EXPECT_NEAR(wrapAngle(-1.5 * pi), 0.5 * pi, 1e-12);
    EXPECT_NEAR(wrapAngle(1.0e6), std::remainder(1.0e6, 2.0 * pi), 1e-9);
}

TEST(AzimuthSmoother, TakesTheShortWayThroughPi)
{
    AzimuthSmoother smoother(SmootherMode::Continuous, 0.2, 48000);
    smoother.setTarget(3.0, true);
    // Upwards through pi the turn is 2 pi - 6, about 0.283 rad; downwards through 0 it would be 6
    // rad.
    smoother.setTarget(-3.0, false);
    double previous = 3.0;
    double travelled = 0.0;
    for (int i = 0; i < 9600; ++i)
    {
        smoother.advance(1);
        const double value = smoother.getCurrent();
        ASSERT_GT(value, -pi);
        ASSERT_LE(value, pi);
        // Where the value flips from near pi to near -pi the raw difference is almost -2 pi;
        // wrapping it gives back the small upward step.
        travelled += std::abs(wrapAngle(value - previous));
        // Always moving up (through pi), never down through 0.
        ASSERT_GT(wrapAngle(value - previous), 0.0);
        previous = value;
    }
    EXPECT_NEAR(smoother.getCurrent(), -3.0, 1e-9);
    EXPECT_NEAR(travelled, 2.0 * pi - 6.0, 1e-9);
}

TEST(AzimuthSmoother, ValueAfterIsWrappedAndTinyTurnsJump)
{
    AzimuthSmoother smoother(SmootherMode::Continuous, 0.2, 48000);
    smoother.setTarget(3.0, true);
    smoother.setTarget(-3.0, false);
    const double halfway = smoother.getValueAfter(4800);
    // Halfway lies at pi itself, where rounding may land on either side of the wrap, so only the
    // magnitude is compared.
    EXPECT_NEAR(std::abs(halfway), pi, 1e-9);
    EXPECT_LE(halfway, pi);
    EXPECT_GT(halfway, -pi);

    smoother.setTarget(0.0, true);
    // Not marked immediate, yet so small a turn is taken without any advance.
    smoother.setTarget(5e-6, false);
    EXPECT_EQ(smoother.getCurrent(), 5e-6);
}

TEST(AzimuthSmoother, CountdownEndsOnTheWrappedTarget)
{
    AzimuthSmoother smoother(SmootherMode::Countdown, 0.4, 48000);
    smoother.setTarget(-3.0, true);
    smoother.rearm();
    smoother.setTarget(3.0, false);
    EXPECT_EQ(samplesToTarget(smoother, 100000), 19200);
    EXPECT_NEAR(smoother.getCurrent(), 3.0, 1e-12);
}

TEST(AzimuthSmoother, TheSameAngleHandedEveryBlockStillArrives)
{
    // The processor hands each parameter's target every block; 170 -> -170 degrees is moved by 2 pi.
    AzimuthSmoother smoother(SmootherMode::Continuous, 0.2, 48000);
    const double from = 170.0 * pi / 180.0;
    const double to = -170.0 * pi / 180.0;
    smoother.setTarget(from, true);
    int64_t samples = 0;
    while (samples < 20000)
    {
        // Repeating the target must not restart the ramp: with 512 samples per block, a fresh
        // 9600-sample ramp each time would never complete.
        smoother.setTarget(to, false);
        smoother.advance(512);
        samples += 512;
        if (smoother.isAtTarget())
            break;
    }
    // The ramp may end inside a block: 19 blocks make 9728 samples, the first multiple of 512 to
    // cover 9600.
    EXPECT_LE(samples, 9600 + 512);
    EXPECT_NEAR(smoother.getCurrent(), to, 1e-12);
}
} // namespace value_smoother_tests
