#include "bv/plugin/audio/PitchShiftReader.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace bv::plugin::audio
{
namespace
{
double ratioFor(double semitones)
{
    return std::exp2(semitones / 12.0);
}

int64_t ceilToSamples(double value)
{
    return static_cast<int64_t>(std::ceil(value));
}

} // namespace

PitchShiftReader::PitchShiftReader(double maximumShiftSemitones, int slotCount)
    : maximumShift(maximumShiftSemitones), slots(static_cast<size_t>(std::max(slotCount, 0)))
{
}

void PitchShiftReader::prepare(int64_t sampleRate_, int64_t blockSize_)
{
    sampleRate = sampleRate_;
    blockSize = std::max<int64_t>(blockSize_, 0);
    // The most knots a block can need: the largest ratio over the block plus both lookaheads, and around
    // them the reach of an interpolation at this rate.
    const int64_t reach = dsp::HalfBandInterpolator::reachFor(sampleRate);
    const int64_t inputs =
        ceilToSamples(ratioFor(maximumShift) * static_cast<double>(blockSize + 2 * ReadPlan::longestLookahead)) + 1;
    // An oversampled block doubles its knots.
    const int64_t knots = 2 * inputs;
    knotCapacity = knots;
    knotValues.assign(static_cast<size_t>(knots), 0.0);
    gathered.assign(static_cast<size_t>(inputs + 2 * reach), 0.0);
    oddSamples.assign(static_cast<size_t>(inputs), 0.0);
    gatheredFloats.assign(static_cast<size_t>(inputs + 2 * reach), 0.0f);
    oddFloats.assign(static_cast<size_t>(inputs), 0.0f);
    spline.reserve(knots);
}

int64_t PitchShiftReader::start(int slot, int64_t length, double semitones, const ReadPlan& plan)
{
    if (!isValidSlot(slot))
        return 0;
    Slot& s = slots[static_cast<size_t>(slot)];
    s.semitones = semitones;
    s.ratio = ratioFor(semitones);
    s.length = std::max<int64_t>(length, 0);
    s.consumed = 0;
    s.produced = 0;
    s.needed = 0;
    s.requested = 0;
    s.splineStart = 0;
    // A plain copy has nothing to interpolate; a run at twice its rate takes its midpoints from the
    // history or from its design.
    s.oversampled = plan.oversampled && semitones != 0.0 && (plan.storedMidpoints || plan.interpolator != nullptr);
    s.reach = s.oversampled ? plan.reach : 0;
    s.interpolator = s.oversampled && !plan.storedMidpoints ? plan.interpolator : nullptr;
    // What the interpolation below reads around the run.
    assert(!s.oversampled || plan.storedMidpoints || s.reach == s.interpolator->getReadReach());
    s.state = Ready;
    return inputSamplesFor(s.length, semitones);
}

int64_t PitchShiftReader::lookahead(int slot) const
{
    if (!isValidSlot(slot))
        return 0;
    const Slot& s = slots[static_cast<size_t>(slot)];
    return ReadPlan::lookaheadAt(s.ratio, s.oversampled);
}

int64_t PitchShiftReader::lookaheadInputs(int slot) const
{
    if (!isValidSlot(slot))
        return 0;
    const Slot& s = slots[static_cast<size_t>(slot)];
    return ReadPlan::lookaheadInputsAt(s.ratio, s.oversampled);
}

int64_t PitchShiftReader::inputSamplesFor(int64_t length, double semitones)
{
    return ceilToSamples(ratioFor(semitones) * static_cast<double>(length));
}

std::pair<int64_t, int64_t> PitchShiftReader::getInputRange(int slot, int64_t outputCount)
{
    if (!isValidSlot(slot))
        return {0, 0};
    Slot& s = slots[static_cast<size_t>(slot)];
    s.state = RangeGiven;
    s.requested = outputCount;
    if (s.semitones == 0.0)
    {
        s.needed = outputCount;
        return {s.consumed, s.needed};
    }
    const double ratio = s.ratio;
    const int64_t ahead = lookahead(slot);
    const int64_t last = std::min(s.length, s.produced + outputCount + ahead);
    s.needed = ceilToSamples(ratio * static_cast<double>(last)) + s.reach - s.consumed;
    s.splineStart =
        std::max<int64_t>(ceilToSamples(ratio * static_cast<double>(std::max<int64_t>(s.produced - ahead, 0))) - 1, 0);
    return {s.consumed, s.needed};
}

void PitchShiftReader::read(int slot, const HistoryRun& input, double* output, int64_t outputCount)
{
    if (outputCount < 0)
        return;
    if (!isValidSlot(slot))
    {
        // The caller's block is always written, so it never needs clearing beforehand.
        std::fill(output, output + outputCount, 0.0);
        return;
    }
    Slot& s = slots[static_cast<size_t>(slot)];

    if (s.semitones == 0.0)
    {
        const int64_t available = std::clamp<int64_t>(input.size - s.consumed, 0, outputCount);
        input.gather(s.consumed, available, output);
        std::fill(output + available, output + outputCount, 0.0);
    }
    else
    {
        const double ratio = s.ratio;
        const int64_t last = std::min(s.produced + lookahead(slot) + outputCount, s.length);
        const int64_t end = ceilToSamples(ratio * static_cast<double>(last));
        // The knots are bounded by the capacity sized in prepare, so a block larger than prepared
        // never reads or writes out of bounds.
        const int64_t factor = s.oversampled ? 2 : 1;
        const int64_t inputCapacity = static_cast<int64_t>(oddSamples.size());
        const int64_t inputCount = std::min(end - s.splineStart, inputCapacity);
        assert(inputCount == end - s.splineStart && "pitch-shift block larger than prepared");
        if (inputCount < 1)
        {
            std::fill(output, output + outputCount, 0.0);
        }
        else
        {
            int64_t knotCount = inputCount;
            const double* values = gathered.data();
            if (s.oversampled && input.hasMidpoints())
            {
                // The history keeps the midpoints: the run at twice its rate is read as it is.
                input.gatherWithMidpoints(s.splineStart, inputCount, knotValues.data());
                knotCount = 2 * inputCount - 1;
                values = knotValues.data();
            }
            else if (s.oversampled && s.interpolator != nullptr && input.holdsFloats())
            {
                // A history of floats: its midpoints worked out in single precision, as a history
                // that keeps them works them out, then widened with the run.
                const int64_t reach = s.reach;
                input.gather(s.splineStart - reach, inputCount + 2 * reach, gatheredFloats.data());
                const float* run = gatheredFloats.data() + reach;
                s.interpolator->midpoints(run, inputCount - 1, oddFloats.data());
                dsp::HalfBandInterpolator::interleaveWidened(run, oddFloats.data(), inputCount - 1, false,
                                                             knotValues.data());
                knotValues[static_cast<size_t>(2 * (inputCount - 1))] = static_cast<double>(run[inputCount - 1]);
                knotCount = 2 * inputCount - 1;
                values = knotValues.data();
            }
            else if (s.oversampled && s.interpolator != nullptr)
            {
                // The run with the interpolator's reach on both sides (zeros before the grain's first
                // input sample).
                const int64_t reach = s.reach;
                input.gather(s.splineStart - reach, inputCount + 2 * reach, gathered.data());
                s.interpolator->interpolate(gathered.data() + reach, inputCount, knotValues.data(), oddSamples.data());
                knotCount = 2 * inputCount - 1;
                values = knotValues.data();
            }
            else
            {
                input.gather(s.splineStart, inputCount, gathered.data());
            }
            // Knot k is input sample (spline start + k / factor), which sits at output time (factor
            // spline start + k) / (factor ratio): the knots lie one input sample (or half of one) apart.
            spline.fitEvenlySpaced(static_cast<double>(factor * s.splineStart), ratio * static_cast<double>(factor),
                                   values, knotCount);
            spline.evaluateEvenlySpacedConsecutive(s.produced, outputCount, output);
        }
    }

    s.consumed = input.size;
    s.produced += outputCount;
    s.state = s.produced == s.length ? Finished : Ready;
}
} // namespace bv::plugin::audio
