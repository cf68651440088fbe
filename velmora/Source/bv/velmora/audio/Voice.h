#pragma once

#include "bv/core/math/Vector3DType.h"
#include "bv/plugin/audio/PitchShiftReader.h"
#include "bv/plugin/audio/VoiceInputHistory.h"
#include "bv/plugin/smoothing/AzimuthSmoother.h"
#include "bv/plugin/smoothing/ValueSmoother.h"
#include "bv/velmora/audio/Grain.h"
#include "bv/velmora/audio/GrainDelegate.h"
#include "bv/velmora/audio/GrainType.h"
#include "bv/velmora/audio/RandomSource.h"
#include "bv/velmora/audio/VoiceDelegate.h"
#include "bv/velmora/audio/VoiceMovement.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bv::velmora::audio
{
// One member of the crowd: it reads one input channel through an endless chain of two alternating,
// cross-fading grains, sits at a direction that starts near a speaker position and moves around the
// listener, and hands each block with one direction per sample to its delegate.
// Threads: audio thread only, driven by its effect one voice after another; it shares the effect's
// scratch blocks, pitch reader and random source with the other voices.
class Voice : public GrainDelegate
{
public:
    using Vector = core::math::Vector3DType<double>;

    Voice(int64_t firstGrainNumber, VoiceDelegate* delegate, std::vector<Vector>* directionsBlock,
          std::vector<double>* grainBlock, std::vector<double>* voiceBlock,
          ::bv::plugin::audio::PitchShiftReader* pitchReader, RandomSource* randomSource);
    ~Voice() override = default;

    // histories: what the grains read, one per input channel.
    void prepare(int64_t sampleRate, const std::vector<double>* fadeInWindow, const std::vector<double>* fadeOutWindow,
                 const std::vector<::bv::plugin::audio::VoiceInputHistory>* histories);

    // The effect's configure step, once per block in this order.
    void setActive(bool value, int64_t hostSamplePosition);
    void setSpeed(double radiansPerSample);
    void setDivergence(double value);
    // Fixed delay: when the rule or the range changes, a new fixed delay is drawn.
    void setFixedDelay(bool fixDelay, double rangeSeconds);
    void setBasePosition(const Vector& position);
    void setInputChannel(int64_t channel) { run.inputChannel = channel; }
    void setMovement(VoiceMovement value);
    void setPitchCentre(double semitones) { run.pitchCentre = semitones; }

    void process(int64_t blockLength, GrainType type);
    void stop();

    void grainReachedCrossPoint(Grain& grain, int64_t offset) override;
    void grainFinished(Grain& grain) override;

    bool isActive() const { return active; }
    bool isRunning() const { return running; }
    bool isReleasing() const { return wasActive; }
    const Vector& getPosition() const { return run.position; }
    double getFixedDelaySeconds() const { return run.fixedDelay; }
    const Grain& getGrainA() const { return grainA; }
    const Grain& getGrainB() const { return grainB; }
    size_t getActiveGrainCount() const { return activeGrains.size(); }
    int64_t getTrajectoryClock() const { return run.trajectoryClock; }
    double getAzimuthRate() const { return run.azimuthRate; }
    double getElevationRate() const { return run.elevationRate; }
    // Samples left of the glide onto the current trajectory (0 once the voice follows it).
    int64_t getGlideRemaining() const { return azimuthSmoother->getRemaining(); }

private:
    enum class Retarget
    {
        Snap,
        Glide
    };

    void retarget(Retarget kind);
    void planTrajectory();
    void computeDirections(int64_t count);
    void startGrain(Grain& grain);
    void renderGrain(Grain& grain);
    void flushPendingAdd();
    bool isActiveGrain(const Grain& grain) const;

    // Everything a voice gathers from the effect's configure steps and its own blocks, as a newly built
    // voice has it: a prepare resets it whole, so that the first blocks after it draw the same random
    // values as a new voice's would. (Active, running and the stored delay range are the stop's.)
    struct RunState
    {
        int64_t inputChannel = 0;
        double pitchCentre = 0.0;
        double speed = 0.0;
        double divergence = 0.0;
        Vector position;
        // The part of the current block still to be filled by the grain being rendered.
        int64_t blockOffset = 0;
        int64_t blockRemaining = 0;
        // Grain samples waiting in the grain block to be added into the voice block.
        bool pendingAdd = false;
        int64_t pendingCount = 0;
        int64_t pendingOffset = 0;
        GrainType grainType = GrainType::Regular;
        VoiceMovement movement = VoiceMovement::Random;
        Vector basePosition;
        Vector spreadPoint;
        double startRadius = 0.0;
        double startAzimuth = 0.0;
        double startElevation = 0.0;
        double azimuthRate = 0.0;   // radians per sample
        double elevationRate = 0.0; // radians per sample
        int64_t trajectoryClock = 0;
        bool replan = true;
        bool fixDelay = false;
        double fixedDelay = 0.0;
    };

    // A rotation step's cosine and sine, kept while the step stays bit for bit the same: a glide's
    // and a trajectory's steps hold for many blocks.
    struct StepSines
    {
        double radians = 0.0;
        double cosine = 1.0;
        double sine = 0.0;
    };
    // The glide's azimuth and elevation steps, then the trajectory's.
    StepSines stepSines[4];

    int64_t firstGrainNumber;
    VoiceDelegate* delegate;
    int64_t sampleRate = 0;
    RunState run;
    bool active = false;
    bool wasActive = false;
    bool running = false;
    std::unique_ptr<::bv::plugin::smoothing::AzimuthSmoother> azimuthSmoother;
    std::unique_ptr<::bv::plugin::smoothing::ValueSmoother> elevationSmoother;
    Grain grainA;
    Grain grainB;
    GrainStartValues startValues;
    std::vector<Grain*> activeGrains;
    std::vector<Vector>* directionsBlock;
    std::vector<double>* grainBlock;
    std::vector<double>* voiceBlock;
    ::bv::plugin::audio::PitchShiftReader* pitchReader;
    RandomSource* randomSource;
    const std::vector<double>* fadeInWindow = nullptr;
    const std::vector<double>* fadeOutWindow = nullptr;
    double storedDelayRange = -1.0;
};
} // namespace bv::velmora::audio
