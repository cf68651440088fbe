#pragma once

#include "bv/plugin/audio/MirroredRingBuffer.h"
#include "bv/plugin/audio/ReverseRingBuffer.h"
#include "bv/plugin/audio/dsp/LinearPhaseLowpass.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio
{
// Band-limited copies of one input channel's history for raised reads. A reader that plays its input
// faster by a ratio r folds everything above Nyquist / r back into the band; reading a copy that holds
// nothing above that folds nothing. Each level serves the ratios up to its own, 2^(semitones / 12), and
// is written once per block as the input arrives, into a forward and a reverse ring that read exactly
// as the plain rings do (same offsets, zeros before what was written since the last clear).
//
// A level's copy runs late by its filter's delay D, which a reader at a ratio above the level below
// hears as D / r: at most a millisecond (D is a millisecond times that lower ratio).
//
// Threads: prepare on the configuration thread; write, clear and reads on the audio thread only.
class BandLimitedRings
{
public:
    // The levels' top shifts in semitones. Fine steps for small raises keep a slightly detuned voice
    // bright: it loses at most the band between its own ratio and the next level's.
    static constexpr std::array<double, 7> levelSemitones{1.0, 2.0, 4.0, 7.0, 12.0, 18.0, 24.0};
    static constexpr int levelCount = static_cast<int>(levelSemitones.size());
    // Everything that would fold is at least this far down.
    static constexpr double stopbandDecibels = 70.0;

    // The level a read raised by semitones takes for its whole length: the first whose top shift is at
    // least that; -1 for no raise (the plain rings carry it). Raises beyond the last level take it.
    static int levelFor(double semitones);

    // Sizes every level for reads of at most maximumDelay + the input a grain of maximumGrain output
    // samples consumes at the level's ratio. Takes memory only when a level grows; starts silent.
    void prepare(int64_t sampleRate, int64_t blockSize, int64_t maximumDelaySamples, int64_t maximumGrainSamples);
    void clear();
    // Filters a block (the oldest sample first) into every level.
    void write(const double* samples, int64_t count);

    const MirroredRingBuffer& forward(int level) const { return levels[static_cast<std::size_t>(level)].forward; }
    const ReverseRingBuffer& reverse(int level) const { return levels[static_cast<std::size_t>(level)].reverse; }
    const dsp::LinearPhaseLowpass& lowpass(int level) const { return levels[static_cast<std::size_t>(level)].lowpass; }

private:
    struct Level
    {
        dsp::LinearPhaseLowpass lowpass;
        MirroredRingBuffer forward;
        ReverseRingBuffer reverse;
    };

    std::array<Level, levelCount> levels;
    int64_t blockSize = 0;
    // The longest filter's past (2 D samples) followed by room for one block of new input.
    int64_t historyLength = 0;
    std::vector<double> input;
    std::vector<double> filtered;
};
} // namespace bv::plugin::audio
