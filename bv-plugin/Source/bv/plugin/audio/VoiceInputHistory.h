#pragma once

#include "bv/plugin/audio/HistoryRing.h"
#include "bv/plugin/audio/MirroredRingBuffer.h"
#include "bv/plugin/audio/ReadPlan.h"
#include "bv/plugin/audio/ReverseRingBuffer.h"
#include "bv/plugin/audio/dsp/HalfBandInterpolator.h"
#include "bv/plugin/audio/dsp/LinearPhaseLowpass.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio
{
// What the voices read of one input channel: the plain history, and band-limited copies of it for
// raised reads. A reader that plays its input faster by a ratio r folds everything above Nyquist / r
// back into the band; a copy that holds nothing above that folds nothing. Each level serves the
// raises above the level below up to its own top and is written once per block as the input arrives.
// The plain history and every level are one ring each, which forward reads take in time order and
// reverse reads backwards (the plain history's MirroredRingBuffer and ReverseRingBuffer are views of its
// one PlainHistoryRing), as long as the reverse reads reach. Reads past a clear or beyond what was
// written give zeros.
//
// The level edges sit half a semitone off the whole intervals, so a slot on a whole pitch with a
// detune of less than half a semitone reads one level grain after grain. A level's filter passes what
// its lowest raise keeps below Nyquist (up to 20 kHz) as far as a filter of its delay allows: its copy
// runs late by that delay D, which a reader at ratio r hears as D / r; D is at most a millisecond at
// the level's lowest ratio less the reader's own reach.
//
// A read at a ratio below about 2.5 (the plain history and the levels whose band reaches above a fifth
// of the rate) fits its spline through the run at twice its rate, where the spline's images fall far
// below the band. The midpoints that doubles the rate are interpolated once, as the input arrives, for
// the plain history and each level whose band reaches above a quarter of the rate (raises up to 10.5
// semitones); a level between a fifth and that leaves them to its reads (the reader's half-band
// interpolator, of the history's design), which keeps the memory within 12 MiB per channel at 48 kHz.
// Midpoints are floats and are written with the last sample of their reach (ReadPlan); a read gets the
// same values from either.
// How each level is read is its ReadPlan, made in prepare.
//
// All the rings of a channel lie side by side in one mapping of its own (HistoryMapping) that starts
// on a 2 MiB boundary: a prefaulter makes it resident in one range, in huge pages where the system
// gives them, and a prepare for another rate resizes it whole, keeping the pages it had.
//
// Reach and memory per channel (the input at rate fs, delay range d, longest grain g, both in seconds;
// the table's d = g = 1 s):
// - plain, doubles: as far as the reverse reads reach, d + 2 g, 3 fs samples, 24 fs bytes (1.15 MB at
//   48 kHz), which covers the forward reads' d + 3 g / 4 (lowered by at most two octaves, they fall
//   behind by 3 / 4 of their length); its midpoints, floats, as far, 12 fs bytes (0.58 MB);
// - level k, floats: a reverse read at its top ratio r, d + (1 + r) g: (2 + r) fs samples, 4 (2 + r) fs
//   bytes (0.59 MB at 48 kHz for the first level, 1.15 MB for the last), twice that for the first four
//   levels, which keep their midpoints;
// in all 4 (18 + the tops' ratios, 21.3) fs + 4 (8 + their ratios, 5.76) fs + 36 fs bytes, about 11.9 MB
// (11.36 MiB) at 48 kHz; twice that at 96 kHz. Each reach also takes its reads' lookahead
// (ReadPlan), the interpolation's reach on either side and a block.
//
// Threads: prepare and release on the configuration thread; write, clear and reads on the audio thread only.
class VoiceInputHistory
{
public:
    // The levels' top raises in semitones.
    static constexpr std::array<double, 9> levelSemitones{1.5, 4.5, 7.5, 10.5, 13.5, 16.5, 19.5, 22.5, 24.0};
    static constexpr int levelCount = static_cast<int>(levelSemitones.size());
    // Everything that would fold is at least this far down.
    static constexpr double stopbandDecibels = 70.0;
    // The highest frequency a level keeps, where its filter allows.
    static constexpr double audibleHertz = 20000.0;

    // The level a read raised by semitones takes for its whole length: the first whose top raise is at
    // least that; -1 for no raise (the plain history carries it). Raises beyond the last level take it.
    static int levelFor(double semitones);

    // Sizes every history for reads of at most maximumDelay + what a grain of maximumGrain output
    // samples reads at its level's ratio, plus the read plans' reach at either end. Takes memory only
    // where a size changes; starts silent. The filters are those of sameFilters when it was prepared
    // for the same rate (the other channels of one prepare), else designed. A prefaulter that may be
    // working on the rings is stopped before any of them changes its mapping.
    void prepare(int64_t sampleRate, int64_t blockSize, int64_t maximumDelaySamples, int64_t maximumGrainSamples,
                 const VoiceInputHistory* sameFilters = nullptr, MemoryPrefaulter* prefaulter = nullptr);
    // Gives all memory back (stopping the prefaulter first, as prepare does).
    void release(MemoryPrefaulter* prefaulter = nullptr);
    void clear();
    // Appends a block (the oldest sample first) to the plain history and filters it into every level,
    // with the midpoints of those that keep them.
    void write(const double* samples, int64_t count);

    // A level's run (-1 the plain history), as the rings give it, with its midpoints where it keeps them.
    // Offsets as the rings' readPointer takes them: forward from the first sample of the last block,
    // backward from the sample before it.
    HistoryRun forward(int k, int64_t offset, int64_t count) const
    {
        HistoryRun run = k < 0 ? forwardPlain().readPointer(offset, count) : level(k).forward(offset, count);
        midpointsOf(k).attachAsMidpoints(run, plainPlan.reach);
        return run;
    }
    HistoryRun backward(int k, int64_t offset, int64_t count) const
    {
        HistoryRun run = k < 0 ? reversePlain().readPointer(offset, count) : level(k).backward(offset, count);
        midpointsOf(k).attachAsMidpoints(run, plainPlan.reach);
        return run;
    }
    // How reads of a level (-1 the plain history) go: oversampled where the level's band reaches above
    // a fifth of the rate (the spline's images stay down), with the midpoints kept where it reaches
    // above a quarter of it.
    // The plan names this history's interpolator, so it holds while the history stays where it is.
    ReadPlan readPlan(int k) const
    {
        ReadPlan plan = k < 0 ? plainPlan : levels[static_cast<std::size_t>(k)].plan;
        plan.interpolator = plan.oversampled ? &interpolator : nullptr;
        return plan;
    }

    MirroredRingBuffer forwardPlain() const { return MirroredRingBuffer(plain); }
    ReverseRingBuffer reversePlain() const { return ReverseRingBuffer(plain); }
    const HistoryRing<float>& level(int k) const { return levels[static_cast<std::size_t>(k)].ring; }
    const dsp::LinearPhaseLowpass& filter(int k) const { return levels[static_cast<std::size_t>(k)].lowpass; }
    // The bytes the histories hold.
    std::size_t getBytes() const;
    // Appends the rings' storage, which the audio thread first writes after a prepare (the rest of the
    // memory is written in prepare).
    void appendRingStorage(std::vector<MemoryPrefaulter::Span>& spans) const;

private:
    struct Level
    {
        dsp::LinearPhaseLowpass lowpass;
        HistoryRing<float> ring;
        HistoryRing<float> midpoints;
        // The newest 2 H - 1 samples of the level's past, then room for one block of new ones.
        std::vector<float> recent;
        int64_t delay = 0;
        ReadPlan plan;
    };

    const HistoryRing<float>& midpointsOf(int k) const
    {
        return k < 0 ? plainMidpoints : levels[static_cast<std::size_t>(k)].midpoints;
    }
    // Appends the midpoints of a block of n new samples that follow 2 H - 1 older ones in recent[].
    void writeMidpoints(const float* recent, int64_t n, HistoryRing<float>& ring);

    // Every ring's storage, in the order plain, plainMidpoints, then each level's ring and midpoints;
    // where each ring starts in it, and the lengths it was sized for (-1: no ring).
    HistoryMapping mapping;
    std::array<std::size_t, 2 + 2 * levelCount> ringOffsets{};
    std::array<int64_t, 2 + 2 * levelCount> ringLengths{};
    int64_t ringBlockSize = -1;
    PlainHistoryRing plain;
    HistoryRing<float> plainMidpoints;
    ReadPlan plainPlan;
    dsp::HalfBandInterpolator interpolator;
    std::array<Level, levelCount> levels;
    int64_t blockSize = 0;
    int64_t designedRate = 0;
    // The longest filter's past (2 D samples) followed by room for one block of new input.
    int64_t historyLength = 0;
    std::vector<float> input;
    std::vector<float> filtered;
    std::vector<float> newMidpoints;
};
} // namespace bv::plugin::audio
