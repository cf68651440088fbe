#pragma once

#include "bv/core/math/CubicSpline.h"
#include "bv/plugin/audio/HistoryRing.h"
#include "bv/plugin/audio/ReadPlan.h"
#include "bv/plugin/audio/SampleView.h"
#include "bv/plugin/audio/dsp/HalfBandInterpolator.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace bv::plugin::audio
{
// Plays runs of input faster or slower by 2^(semitones / 12) through a natural cubic spline, with a
// separate reading state for each of many concurrent readers (slots). A slot whose read plan is
// oversampled fits its spline through the input at twice its rate: the run and its midpoints, the
// history's where it keeps them, else a half-band interpolation of the run (in single precision from a
// history of floats, as a history that keeps them works them out). The spline
// mirrors a component at f to the knot rate - f at (f / (knot rate - f))^4 of its level: a 10.3 kHz tone
// at 44.1 kHz has an image at -41 dB through knots at the input's rate and at -70 dB through knots at
// twice it.
// Threads: prepare on the configuration thread; everything else on the audio thread, one slot at a
// time (the knot buffers and the spline are shared by all slots).
class PitchShiftReader
{
public:
    enum SlotState : int
    {
        NeverStarted = 0,
        Ready = 1,
        RangeGiven = 2,
        Finished = 3
    };

    struct Slot
    {
        int state = NeverStarted;
        double semitones = 0.0;
        double ratio = 1.0;    // 2^(semitones / 12), worked out once at start
        int64_t length = 0;    // output samples the slot produces in all
        int64_t consumed = 0;  // input samples taken so far
        int64_t needed = 0;    // new input samples for the current block
        int64_t requested = 0; // output samples of the current block
        int64_t splineStart = 0;
        int64_t produced = 0;
        bool oversampled = false;
        int64_t reach = 0; // input samples read beyond the nominal run (the read plan's)
        // The history's half-band design, for an oversampled read of a history without midpoints.
        const dsp::HalfBandInterpolator* interpolator = nullptr;
    };

    static constexpr int defaultSlotCount = 400;

    explicit PitchShiftReader(double maximumShiftSemitones, int slotCount = defaultSlotCount);

    void prepare(int64_t sampleRate, int64_t blockSize);

    // Makes a slot ready for length output samples; returns the input samples its output consumes.
    // An oversampled slot reads the plan's reach more at the end (getInputRange counts them, and the
    // slot's reach says how many); one whose history keeps no midpoints works them out with the plan's
    // interpolator.
    int64_t start(int slot, int64_t length, double semitones, const ReadPlan& plan = {});
    // (consumed, needed) for the next n output samples of the slot.
    std::pair<int64_t, int64_t> getInputRange(int slot, int64_t outputCount);
    // Writes all n output samples (zeros where it has no input); the input view starts at the slot's
    // first input sample and holds consumed + needed samples.
    void read(int slot, const HistoryRun& input, double* output, int64_t outputCount);
    void read(int slot, SampleView input, double* output, int64_t outputCount)
    {
        read(slot, HistoryRun::of(input), output, outputCount);
    }

    // The output samples the slot keeps in its spline window beyond each block (ReadPlan::lookaheadAt),
    // and the input samples they span.
    int64_t lookahead(int slot) const;
    int64_t lookaheadInputs(int slot) const;
    static int64_t inputSamplesFor(int64_t length, double semitones);

    const Slot& getSlot(int slot) const { return slots[static_cast<size_t>(slot)]; }
    int64_t getKnotCapacity() const { return knotCapacity; }

private:
    bool isValidSlot(int slot) const { return slot >= 0 && slot < static_cast<int>(slots.size()); }

    int64_t sampleRate = 0;
    int64_t blockSize = 0;
    double maximumShift;
    int64_t knotCapacity = 0;
    // The slot's input as doubles, and for an oversampled read its odd samples and the doubled run.
    std::vector<double> gathered;
    std::vector<double> oddSamples;
    std::vector<double> knotValues;
    // The same for a history of floats, whose midpoints are worked out in single precision.
    std::vector<float> gatheredFloats;
    std::vector<float> oddFloats;
    std::vector<Slot> slots;
    core::math::CubicSpline spline;
};
} // namespace bv::plugin::audio
