#pragma once

#include "bv/core/math/Vector3DType.h"

#include <cstdint>
#include <random>

namespace bv::velmora::audio
{
// What the random draws read at the moment of drawing: the mode and the current parameter values.
// The voice effect implements it.
class RandomSourceValues
{
public:
    virtual ~RandomSourceValues() = default;
    virtual bool isBasicMode() const = 0;
    virtual double currentDelayMilliseconds() const = 0;
    virtual double currentDynamicRangeDecibels() const = 0;
    virtual double currentDetuneSemitones() const = 0;
    virtual double currentGrainSizeMilliseconds() const = 0;
};

// The one random source of the voice engine. Every value is made from the 32-bit Mersenne Twister
// with a conversion written out here, so that the same seed gives the same voices with any
// standard library.
// Threads: audio thread only (the voices draw one after another).
class RandomSource
{
public:
    static constexpr uint32_t storedSeed = 28282828;

    explicit RandomSource(const RandomSourceValues* values = nullptr) : values(values) {}

    void setValues(const RandomSourceValues* newValues) { values = newValues; }
    // Restarts the sequence from the stored seed, so that a transport position gives the same voices.
    void reseed() { generator.seed(storedSeed); }

    // One uniform value in [0, 1) from two consecutive generator outputs.
    double uniform();

    double drawDelay();        // seconds, triangular over [0, R)
    double drawGain();         // linear
    double drawDetune();       // semitones, triangular over (-S, S]
    double drawGrainLength();  // seconds
    bool drawCoin();
    core::math::Vector3DType<double> drawDirection();
    core::math::Vector3DType<double> drawDirectionAround(const core::math::Vector3DType<double>& centre);

private:
    bool basic() const { return values == nullptr || values->isBasicMode(); }

    const RandomSourceValues* values;
    std::mt19937 generator; // the standard default seed 5489 until the first reseed
};
} // namespace bv::velmora::audio
