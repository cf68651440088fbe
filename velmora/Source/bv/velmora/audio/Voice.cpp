#include "bv/velmora/audio/Voice.h"

#include "bv/core/math/VectorClones.h"
#include "bv/plugin/audio/render/DirectionInterpolation.h"
#include "bv/velmora/audio/VoiceLimits.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <optional>

namespace bv::velmora::audio
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double directionRampSeconds = 0.4;

using ::bv::plugin::smoothing::AzimuthSmoother;
using ::bv::plugin::smoothing::SmootherMode;
using ::bv::plugin::smoothing::ValueSmoother;

// ((x + pi) mod 2 pi, kept non-negative) - pi, with -pi given as pi.
double wrapTrajectoryAngle(double radians)
{
    double wrapped = std::fmod(radians + pi, 2.0 * pi);
    if (wrapped < 0.0)
        wrapped += 2.0 * pi;
    wrapped -= pi;
    return wrapped == -pi ? pi : wrapped;
}

int64_t ceilToSamples(double value)
{
    return static_cast<int64_t>(std::ceil(value));
}

struct Angles
{
    double azimuth;
    double elevation;
};

// A sine and a cosine, {sin a, cos a}, in the compiler's vector extension: they rotate as one.
using SinCos = double __attribute__((vector_size(16)));

// One step of a rotation by a fixed angle s: its cosine in both lanes, and its sine with the sign
// each lane's sum takes.
struct RotationStep
{
    SinCos cosines;
    SinCos signedSines;

    RotationStep(double cosine, double sine) : cosines{cosine, cosine}, signedSines{sine, -sine} {}
};

// The step's cosine and sine from the cache, worked out anew only when the step has changed.
template <typename Cache> RotationStep rotationStep(Cache& cache, double radians) noexcept
{
    if (std::memcmp(&cache.radians, &radians, sizeof radians) != 0)
    {
        cache.radians = radians;
        cache.cosine = std::cos(radians);
        cache.sine = std::sin(radians);
    }
    return RotationStep(cache.cosine, cache.sine);
}

// Two and four runs side by side, each run's {sin, cos} pair in two lanes of its own (one run is a
// SinCos).
using TwoRuns = double __attribute__((vector_size(32)));
using TwoRunsLanes = long long __attribute__((vector_size(32)));
using FourRuns = double __attribute__((vector_size(64)));
using FourRunsLanes = long long __attribute__((vector_size(64)));

// Each run's {cos, sin} from its {sin, cos}, and its cosine in both of its lanes (by reference: a
// vector passed by value would take another calling convention in each clone).
inline void swapPairs(const SinCos& v, SinCos& out) noexcept
{
    out = SinCos{v[1], v[0]};
}
inline void spreadCosines(const SinCos& v, SinCos& out) noexcept
{
    out = SinCos{v[1], v[1]};
}
inline void swapPairs(const TwoRuns& v, TwoRuns& out) noexcept
{
    out = __builtin_shuffle(v, TwoRunsLanes{1, 0, 3, 2});
}
inline void spreadCosines(const TwoRuns& v, TwoRuns& out) noexcept
{
    out = __builtin_shuffle(v, TwoRunsLanes{1, 1, 3, 3});
}
inline void swapPairs(const FourRuns& v, FourRuns& out) noexcept
{
    out = __builtin_shuffle(v, FourRunsLanes{1, 0, 3, 2, 5, 4, 7, 6});
}
inline void spreadCosines(const FourRuns& v, FourRuns& out) noexcept
{
    out = __builtin_shuffle(v, FourRunsLanes{1, 1, 3, 3, 5, 5, 7, 7});
}

// {sin(a + s), cos(a + s)} of every run from {sin a, cos a}: sin a cos s + cos a sin s and
// cos a cos s + sin a (-sin s), each product and each sum rounded on its own, so that the lanes hold
// the bits of the scalar recurrence sin a cos s + cos a sin s, cos a cos s - sin a sin s (x + (-y) is
// x - y exactly).
template <typename Lanes>
inline __attribute__((always_inline)) void rotateAll(Lanes& angles, const Lanes& cosines, const Lanes& sines) noexcept
{
    Lanes swapped;
    swapPairs(angles, swapped);
    angles = angles * cosines + swapped * sines;
}

// x = cos(el) sin(az), y = cos(el) cos(az), z = sin(el) of sample j of every run: the azimuth's
// pair gives x and y in one product by cos(el) in both lanes.
template <typename Lanes, int runs>
inline __attribute__((always_inline)) void storeDirections(Voice::Vector* __restrict directions, int64_t count,
                                                           int64_t j, const Lanes& azimuth,
                                                           const Lanes& elevation) noexcept
{
    Lanes elevationCosines;
    spreadCosines(elevation, elevationCosines);
    const Lanes xy = azimuth * elevationCosines;
    for (int r = 0; r < runs; ++r)
    {
        Voice::Vector& direction = directions[r * count + j];
        direction.x = xy[2 * r];
        direction.y = xy[2 * r + 1];
        direction.z = elevation[2 * r];
    }
}

// count directions of each of runs runs, run r from the exact angles starts[r] at directions[r *
// count] on, each sample's angles one step further. Every lane takes the same operations whatever
// the number of runs, so each direction keeps its bits; the runs' recurrences are independent, and
// side by side they share the latency one of them costs alone.
template <typename Lanes, int runs>
inline __attribute__((always_inline)) void
rotateRunsSideBySide(Voice::Vector* __restrict directions, int64_t count, const Angles* starts,
                     const RotationStep& azimuthStep, const RotationStep& elevationStep, bool elevationMoves) noexcept
{
    Lanes azimuth{}, elevation{}, azimuthCosines{}, azimuthSines{}, elevationCosines{}, elevationSines{};
    for (int r = 0; r < runs; ++r)
    {
        azimuth[2 * r] = std::sin(starts[r].azimuth);
        azimuth[2 * r + 1] = std::cos(starts[r].azimuth);
        elevation[2 * r] = std::sin(starts[r].elevation);
        elevation[2 * r + 1] = std::cos(starts[r].elevation);
        for (int lane = 0; lane < 2; ++lane)
        {
            azimuthCosines[2 * r + lane] = azimuthStep.cosines[lane];
            azimuthSines[2 * r + lane] = azimuthStep.signedSines[lane];
            elevationCosines[2 * r + lane] = elevationStep.cosines[lane];
            elevationSines[2 * r + lane] = elevationStep.signedSines[lane];
        }
    }
    if (elevationMoves)
    {
        for (int64_t j = 0; j < count; ++j)
        {
            storeDirections<Lanes, runs>(directions, count, j, azimuth, elevation);
            rotateAll(azimuth, azimuthCosines, azimuthSines);
            rotateAll(elevation, elevationCosines, elevationSines);
        }
    }
    else
    {
        // Angles that keep their elevation: only the azimuth rotates.
        for (int64_t j = 0; j < count; ++j)
        {
            storeDirections<Lanes, runs>(directions, count, j, azimuth, elevation);
            rotateAll(azimuth, azimuthCosines, azimuthSines);
        }
    }
}

// One run alone. Each run is built for each vector width: the wider builds save the register copies
// of the two-operand instructions, with the same roundings.
BV_VECTOR_CLONES
void rotateRun(Voice::Vector* __restrict directions, int64_t count, Angles start, const RotationStep& azimuthStep,
               const RotationStep& elevationStep, bool elevationMoves) noexcept
{
    rotateRunsSideBySide<SinCos, 1>(directions, count, &start, azimuthStep, elevationStep, elevationMoves);
}

BV_VECTOR_CLONES
void rotateTwoRuns(Voice::Vector* __restrict directions, int64_t count, const Angles* starts,
                   const RotationStep& azimuthStep, const RotationStep& elevationStep, bool elevationMoves) noexcept
{
    rotateRunsSideBySide<TwoRuns, 2>(directions, count, starts, azimuthStep, elevationStep, elevationMoves);
}

BV_VECTOR_CLONES
void rotateFourRuns(Voice::Vector* __restrict directions, int64_t count, const Angles* starts,
                    const RotationStep& azimuthStep, const RotationStep& elevationStep, bool elevationMoves) noexcept
{
    rotateRunsSideBySide<FourRuns, 4>(directions, count, starts, azimuthStep, elevationStep, elevationMoves);
}

// The directions of samples [begin, end) of angles linear in the sample index, advancing by the
// given rates per sample: anglesAt(j) gives the exact angles of sample j. Their sines and cosines
// follow by rotation, exact values at every anchor and two complex multiplications per sample in
// between. The rotation drifts by a few rounding errors per sample, which the anchor every 256
// samples keeps below 1e-13. Whole runs between anchors go four or two at a time.
template <typename AnglesAt, typename Cache>
void rotateDirections(Voice::Vector* directions, int64_t begin, int64_t end, double azimuthRate, double elevationRate,
                      const AnglesAt& anglesAt, Cache* steps)
{
    if (begin >= end)
        return;
    constexpr int64_t anchorInterval = 256;
    const RotationStep azimuthStep = rotationStep(steps[0], azimuthRate);
    const RotationStep elevationStep = rotationStep(steps[1], elevationRate);
    const bool elevationMoves = elevationRate != 0.0;
    int64_t anchor = begin;
    for (int64_t wholeRuns = (end - anchor) / anchorInterval; wholeRuns >= 2;
         wholeRuns = (end - anchor) / anchorInterval)
    {
        const int runs = wholeRuns >= 4 ? 4 : 2;
        Angles starts[4];
        for (int r = 0; r < runs; ++r)
            starts[r] = anglesAt(anchor + r * anchorInterval);
        if (runs == 4)
            rotateFourRuns(directions + anchor, anchorInterval, starts, azimuthStep, elevationStep, elevationMoves);
        else
            rotateTwoRuns(directions + anchor, anchorInterval, starts, azimuthStep, elevationStep, elevationMoves);
        anchor += runs * anchorInterval;
    }
    for (; anchor < end; anchor += anchorInterval)
        rotateRun(directions + anchor, std::min(end - anchor, anchorInterval), anglesAt(anchor), azimuthStep,
                  elevationStep, elevationMoves);
}

BV_VECTOR_CLONES
void addInto(double* __restrict target, const double* __restrict source, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        target[i] += source[i];
}
} // namespace

Voice::Voice(int64_t firstGrainNumber_, VoiceDelegate* delegate_, std::vector<Vector>* directionsBlock_,
             std::vector<double>* grainBlock_, std::vector<double>* voiceBlock_,
             ::bv::plugin::audio::PitchShiftReader* pitchReader_, RandomSource* randomSource_)
    : firstGrainNumber(firstGrainNumber_), delegate(delegate_),
      azimuthSmoother(std::make_unique<AzimuthSmoother>(SmootherMode::Countdown, directionRampSeconds, 0)),
      elevationSmoother(std::make_unique<ValueSmoother>(SmootherMode::Countdown, directionRampSeconds, 0)),
      grainA(this, firstGrainNumber_, pitchReader_), grainB(this, firstGrainNumber_ + 1, pitchReader_),
      directionsBlock(directionsBlock_), grainBlock(grainBlock_), voiceBlock(voiceBlock_), pitchReader(pitchReader_),
      randomSource(randomSource_)
{
    assert(delegate != nullptr && directionsBlock != nullptr && grainBlock != nullptr && voiceBlock != nullptr &&
           pitchReader != nullptr && randomSource != nullptr);
    activeGrains.reserve(2);
}

void Voice::prepare(int64_t sampleRate_, const std::vector<double>* fadeInWindow_,
                    const std::vector<double>* fadeOutWindow_,
                    const std::vector<::bv::plugin::audio::VoiceInputHistory>* histories)
{
    sampleRate = sampleRate_;
    fadeInWindow = fadeInWindow_;
    fadeOutWindow = fadeOutWindow_;
    // Fresh smoothers in the memory of the last ones: a prepare takes memory only the first time.
    const AzimuthSmoother freshAzimuth(SmootherMode::Countdown, directionRampSeconds, sampleRate);
    const ValueSmoother freshElevation(SmootherMode::Countdown, directionRampSeconds, sampleRate);
    if (azimuthSmoother && elevationSmoother)
    {
        *azimuthSmoother = freshAzimuth;
        *elevationSmoother = freshElevation;
    }
    else
    {
        azimuthSmoother = std::make_unique<AzimuthSmoother>(freshAzimuth);
        elevationSmoother = std::make_unique<ValueSmoother>(freshElevation);
    }
    run = RunState{};
    const auto windowLength = static_cast<int64_t>(fadeInWindow->size());
    grainA.prepare(windowLength, fadeInWindow, fadeOutWindow, histories);
    grainB.prepare(windowLength, fadeInWindow, fadeOutWindow, histories);
    stop();
}

void Voice::setActive(bool value, int64_t hostSamplePosition)
{
    if (value == active)
        return;
    wasActive = active;
    active = value;
    // Movement is tied to the host transport: the trajectory starts where the host is.
    if (value)
        run.trajectoryClock = hostSamplePosition;
}

void Voice::setSpeed(double radiansPerSample)
{
    if (radiansPerSample != run.speed)
    {
        run.speed = radiansPerSample;
        run.replan = true;
    }
}

void Voice::setDivergence(double value)
{
    if (value != run.divergence)
    {
        run.divergence = value;
        run.replan = true;
    }
}

void Voice::setMovement(VoiceMovement value)
{
    if (value != run.movement)
    {
        run.movement = value;
        run.replan = true;
    }
}

void Voice::setFixedDelay(bool fixDelay_, double rangeSeconds)
{
    if (fixDelay_ == run.fixDelay && rangeSeconds == storedDelayRange)
        return;
    run.fixDelay = fixDelay_;
    if (run.fixDelay)
    {
        storedDelayRange = rangeSeconds;
        run.fixedDelay = randomSource->drawDelay();
    }
}

void Voice::setBasePosition(const Vector& newPosition)
{
    if (newPosition.x == run.basePosition.x && newPosition.y == run.basePosition.y &&
        newPosition.z == run.basePosition.z)
        return;
    run.basePosition = newPosition;
    run.spreadPoint = randomSource->drawDirectionAround(newPosition);
    run.replan = true;
}

void Voice::process(int64_t blockLength, GrainType type)
{
    if ((!active && !running) || blockLength <= 0)
        return;
    assert(blockLength <= static_cast<int64_t>(voiceBlock->size()));
    blockLength = std::min<int64_t>(blockLength, static_cast<int64_t>(voiceBlock->size()));

    if (run.replan)
    {
        retarget(Retarget::Snap);
        planTrajectory();
        retarget(Retarget::Glide);
        run.replan = false;
    }
    run.grainType = type;
    if (!running)
    {
        startGrain(grainA);
        running = true;
    }
    computeDirections(blockLength);

    std::fill(voiceBlock->begin(), voiceBlock->begin() + blockLength, 0.0);
    run.blockRemaining = blockLength;
    run.blockOffset = 0;
    if (activeGrains.size() == 2)
    {
        Grain* second = activeGrains[1];
        renderGrain(*activeGrains[0]);
        run.blockRemaining = blockLength;
        run.blockOffset = 0;
        renderGrain(*second);
    }
    else if (!activeGrains.empty())
    {
        renderGrain(*activeGrains[0]);
    }

    delegate->voiceRendered(firstGrainNumber / 2, voiceBlock->data(), directionsBlock->data(), blockLength);

    if (activeGrains.empty())
        stop();
}

void Voice::retarget(Retarget kind)
{
    double azimuth = 0.0;
    double elevation = 0.0;
    if (kind == Retarget::Snap)
    {
        // Where the voice is now: on its old trajectory, or part way along a glide onto it.
        if (azimuthSmoother->isAtTarget())
        {
            const auto clock = static_cast<double>(run.trajectoryClock);
            azimuth = wrapTrajectoryAngle(clock * run.azimuthRate + run.startAzimuth);
            elevation = wrapTrajectoryAngle(clock * run.elevationRate + run.startElevation);
        }
        else
        {
            azimuth = wrapTrajectoryAngle(azimuthSmoother->getCurrent());
            elevation = wrapTrajectoryAngle(elevationSmoother->getCurrent());
        }
        azimuthSmoother->setTarget(azimuth, true);
        elevationSmoother->setTarget(elevation, true);
        azimuthSmoother->rearm();
        elevationSmoother->rearm();
        return;
    }

    // Glide onto the point of the new trajectory that the ramp's end reaches.
    const auto at = static_cast<double>(run.trajectoryClock + azimuthSmoother->getRampLength());
    azimuth = wrapTrajectoryAngle(at * run.azimuthRate + run.startAzimuth);
    elevation = wrapTrajectoryAngle(at * run.elevationRate + run.startElevation);
    azimuthSmoother->setTarget(azimuth, false);
    elevationSmoother->setTarget(elevation, false);
}

void Voice::planTrajectory()
{
    using ::bv::plugin::audio::render::angleBetween;
    using ::bv::plugin::audio::render::slerpDirection;

    const Vector centre = slerpDirection(run.basePosition, run.spreadPoint, run.divergence, std::nullopt);
    const auto start = centre.toSpherical();
    run.startRadius = start.radius;
    run.startAzimuth = start.azimuth;
    run.startElevation = start.elevation;

    switch (run.movement)
    {
    case VoiceMovement::Clockwise:
        run.azimuthRate = run.speed;
        run.elevationRate = 0.0;
        break;
    case VoiceMovement::CounterClockwise:
        run.azimuthRate = -run.speed;
        run.elevationRate = 0.0;
        break;
    case VoiceMovement::Random:
    default:
    {
        const Vector target = randomSource->drawDirection();
        const double angle = angleBetween(centre, target);
        Vector from = centre;
        std::optional<double> cachedAngle;
        // Exactly opposite directions have no rotation axis: nudge the start point.
        if (angle != pi)
            cachedAngle = angle;
        else
            from.z += 0.01;
        const Vector step = slerpDirection(from, target, 0.01, cachedAngle);
        const double stepAngle = angleBetween(from, step);
        const double scale = stepAngle <= 0.001 ? 0.0 : run.speed / stepAngle;
        const auto fromSpherical = from.toSpherical();
        const auto stepSpherical = step.toSpherical();
        // The differences are wrapped: a raw azimuth difference across +-pi would be almost a full
        // turn and spin the voice far faster than its speed.
        run.azimuthRate = wrapTrajectoryAngle(stepSpherical.azimuth - fromSpherical.azimuth) * scale;
        run.elevationRate = wrapTrajectoryAngle(stepSpherical.elevation - fromSpherical.elevation) * scale;
        break;
    }
    }
}

void Voice::computeDirections(int64_t count)
{
    Vector* directions = directionsBlock->data();
    // The glide's angles are linear in the sample index too (the azimuth wraps by whole turns, which
    // its sine and cosine do not see), so the glide takes the same rotation as the trajectory, with
    // exact values from the smoothers at its anchors.
    const int64_t gliding = std::min(count, azimuthSmoother->getRemaining());
    const auto stepOf = [](const ValueSmoother& smoother) { return smoother.isAtTarget() ? 0.0 : smoother.getStep(); };
    rotateDirections(
        directions, 0, gliding, stepOf(*azimuthSmoother), stepOf(*elevationSmoother),
        [this](int64_t j) {
            return Angles{azimuthSmoother->getValueAfter(j), elevationSmoother->getValueAfter(j)};
        },
        stepSines);
    azimuthSmoother->advance(gliding);
    elevationSmoother->advance(gliding);
    rotateDirections(
        directions, gliding, count, run.azimuthRate, run.elevationRate,
        [this](int64_t j)
        {
            const auto t = static_cast<double>(run.trajectoryClock + j);
            return Angles{t * run.azimuthRate + run.startAzimuth, t * run.elevationRate + run.startElevation};
        },
        stepSines + 2);
    run.trajectoryClock += count;
    run.position = directions[0];
}

void Voice::startGrain(Grain& grain)
{
    startValues.inputChannel = run.inputChannel;
    startValues.gain = randomSource->drawGain();
    startValues.pitch =
        std::clamp(randomSource->drawDetune() + run.pitchCentre, -maximumShiftSemitones, maximumShiftSemitones);
    const double delaySeconds = run.fixDelay ? run.fixedDelay : randomSource->drawDelay();
    startValues.delay = ceilToSamples(static_cast<double>(sampleRate) * delaySeconds);
    startValues.reverse =
        run.grainType == GrainType::Both ? randomSource->drawCoin() : run.grainType == GrainType::Reverse;
    startValues.length = ceilToSamples(static_cast<double>(sampleRate) * randomSource->drawGrainLength());
    grain.start(startValues);
    activeGrains.push_back(&grain);
}

void Voice::flushPendingAdd()
{
    if (!run.pendingAdd)
        return;
    addInto(voiceBlock->data() + run.pendingOffset, grainBlock->data(), run.pendingCount);
    run.pendingAdd = false;
}

void Voice::renderGrain(Grain& grain)
{
    const int64_t count = std::min(grain.remainingSamples(), run.blockRemaining);
    if (count < 1)
        return;
    // A grain started inside this render reuses the grain block: keep what is there first.
    flushPendingAdd();
    run.pendingAdd = true;
    run.pendingCount = count;
    run.pendingOffset = run.blockOffset;
    // No clearing first: the grain writes every one of its samples.
    grain.render(grainBlock->data(), count, run.blockOffset);
    flushPendingAdd();
}

bool Voice::isActiveGrain(const Grain& grain) const
{
    return std::find(activeGrains.begin(), activeGrains.end(), &grain) != activeGrains.end();
}

void Voice::grainReachedCrossPoint(Grain&, int64_t offset)
{
    // A releasing voice lets its chain end with this grain.
    if (wasActive)
        return;
    Grain& next = isActiveGrain(grainA) ? grainB : grainA;
    startGrain(next);
    run.blockRemaining -= offset;
    run.blockOffset += offset;
    renderGrain(next);
}

void Voice::grainFinished(Grain& grain)
{
    const auto found = std::find(activeGrains.begin(), activeGrains.end(), &grain);
    if (found != activeGrains.end())
        activeGrains.erase(found);
}

void Voice::stop()
{
    running = false;
    storedDelayRange = -1.0;
    active = false;
    azimuthSmoother->setTarget(azimuthSmoother->getTarget(), true);
    elevationSmoother->setTarget(elevationSmoother->getTarget(), true);
    activeGrains.clear();
    wasActive = false;
}
} // namespace bv::velmora::audio
