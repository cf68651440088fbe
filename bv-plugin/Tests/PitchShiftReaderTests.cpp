#include "bv/plugin/audio/PitchShiftReader.h"
#include "bv/plugin/audio/dsp/HalfBandInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pitch_shift_reader_tests
{

using bv::plugin::audio::HistoryRun;
using bv::plugin::audio::PitchShiftReader;
using bv::plugin::audio::ReadPlan;
using bv::plugin::audio::SampleView;

namespace
{
constexpr int64_t blockSize = 128;

struct Playback
{
    std::vector<int64_t> consumedAfterBlock;
    std::vector<double> output;
    int finalState = 0;
};

// Plays one slot of the given length through the reader block by block over a ramp input
// (input sample i has the value i), as the voice engine drives it.
Playback play(double semitones, int64_t length)
{
    PitchShiftReader reader(24.0);
    reader.prepare(48000, blockSize);
    const int64_t inputTotal = reader.start(0, length, semitones);
    std::vector<double> input(static_cast<size_t>(inputTotal + 64));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<double>(i);

    Playback run;
    int64_t produced = 0;
    while (produced < length)
    {
        const int64_t n = std::min(blockSize, length - produced);
        const auto [consumed, needed] = reader.getInputRange(0, n);
        std::vector<double> out(static_cast<size_t>(n));
        reader.read(0, SampleView{input.data(), consumed + needed}, out.data(), n);
        run.output.insert(run.output.end(), out.begin(), out.end());
        run.consumedAfterBlock.push_back(reader.getSlot(0).consumed);
        produced += n;
    }
    run.finalState = reader.getSlot(0).state;
    return run;
}

// Plays one slot through the input at twice its rate, the midpoints interpolated by the reader, from
// a tone held as floats, read as the floats themselves or as the same values in doubles.
std::vector<double> playInterpolated(double semitones, int64_t length, bool fromFloats)
{
    PitchShiftReader reader(24.0);
    reader.prepare(48000, blockSize);
    bv::plugin::audio::dsp::HalfBandInterpolator interpolator;
    interpolator.design(48000);
    const ReadPlan plan{true, false, interpolator.getReadReach(), &interpolator};
    const int64_t inputTotal = reader.start(0, length, semitones, plan) + plan.reach + 64;
    std::vector<float> floats(static_cast<size_t>(inputTotal));
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = static_cast<float>(0.5 * std::sin(0.37 * static_cast<double>(i)));
    const std::vector<double> doubles(floats.begin(), floats.end());

    std::vector<double> output;
    for (int64_t produced = 0; produced < length;)
    {
        const int64_t n = std::min(blockSize, length - produced);
        const auto [consumed, needed] = reader.getInputRange(0, n);
        HistoryRun run = HistoryRun::of(SampleView{doubles.data(), consumed + needed});
        if (fromFloats)
        {
            run.floats = {floats.data(), run.doubles.at};
            run.doubles.storage = nullptr;
        }
        std::vector<double> out(static_cast<size_t>(n));
        reader.read(0, run, out.data(), n);
        output.insert(output.end(), out.begin(), out.end());
        produced += n;
    }
    return output;
}
} // namespace

TEST(PitchShiftReader, ARunOfFloatsInterpolatesItsMidpointsAsTheSameRunOfDoubles)
{
    // The reader interpolates a history of floats in single precision: over a tone at 2.8 kHz, raised
    // as the levels without midpoints are read and lowered, every sample within float rounding of the
    // double interpolation (a midpoint off by one sample would be some 0.1 off).
    for (const double semitones : {9.0, 12.5, -5.0})
    {
        const std::vector<double> fromDoubles = playInterpolated(semitones, 1500, false);
        const std::vector<double> fromFloats = playInterpolated(semitones, 1500, true);
        ASSERT_EQ(fromFloats.size(), fromDoubles.size());
        for (size_t i = 0; i < fromDoubles.size(); ++i)
            ASSERT_NEAR(fromFloats[i], fromDoubles[i], 1e-6) << semitones << " at " << i;
    }
}

TEST(PitchShiftReader, ZeroSemitonesCopiesAndConsumesExactlyTheBlock)
{
    const Playback run = play(0.0, 1000);
    for (size_t b = 0; b < run.consumedAfterBlock.size(); ++b)
        EXPECT_EQ(run.consumedAfterBlock[b], std::min<int64_t>(static_cast<int64_t>(b + 1) * blockSize, 1000));
    for (size_t i = 0; i < run.output.size(); ++i)
        ASSERT_EQ(run.output[i], static_cast<double>(i));
    EXPECT_EQ(run.finalState, PitchShiftReader::Finished);
}

TEST(PitchShiftReader, OctaveShiftsConsumeAtTheirRatio)
{
    struct Case
    {
        double semitones;
        double inputPerOutput;
    };
    for (const Case c : {Case{12.0, 2.0}, Case{-12.0, 0.5}, Case{7.0, std::exp2(7.0 / 12.0)}})
    {
        const int64_t length = 4096;
        EXPECT_EQ(PitchShiftReader::inputSamplesFor(length, c.semitones),
                  static_cast<int64_t>(std::ceil(c.inputPerOutput * length)));
        const Playback run = play(c.semitones, length);
        // Over a ramp the output at time t is the input at t * ratio: the spline is exact on a line.
        for (int64_t t = 0; t < length; t += 97)
            EXPECT_NEAR(run.output[static_cast<size_t>(t)], c.inputPerOutput * static_cast<double>(t), 1e-3)
                << c.semitones << " at " << t;
        EXPECT_EQ(run.consumedAfterBlock.back(), PitchShiftReader::inputSamplesFor(length, c.semitones));
        EXPECT_EQ(run.finalState, PitchShiftReader::Finished);
    }
}

namespace
{
// One slot of a tone near the top of the band read in blocks of block samples, through the input at
// twice its rate (midpoints by the interpolator given) or at its own rate (none given).
std::vector<double> playTone(double semitones, int64_t length, int64_t block,
                             const bv::plugin::audio::dsp::HalfBandInterpolator* interpolator)
{
    PitchShiftReader reader(24.0, 1);
    reader.prepare(48000, length);
    const ReadPlan plan = interpolator != nullptr ? ReadPlan{true, false, interpolator->getReadReach(), interpolator}
                                                  : ReadPlan{};
    const int64_t inputTotal = reader.start(0, length, semitones, plan) + plan.reach + 64;
    std::vector<double> input(static_cast<size_t>(inputTotal));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5 * std::sin(2.0 * 3.14159265358979323846 * 0.35 * static_cast<double>(i) + 0.4);
    std::vector<double> output;
    for (int64_t produced = 0; produced < length;)
    {
        const int64_t n = std::min(block, length - produced);
        const auto [consumed, needed] = reader.getInputRange(0, n);
        std::vector<double> out(static_cast<size_t>(n));
        reader.read(0, SampleView{input.data(), consumed + needed}, out.data(), n);
        output.insert(output.end(), out.begin(), out.end());
        produced += n;
    }
    return output;
}
} // namespace

TEST(PitchShiftReader, ASlotReadsTheSameSamplesHoweverItsBlocksFall)
{
    // Each block fits its own spline, whose free ends sit the lookahead beyond the samples the block
    // evaluates; the ends' disturbance falls by 2 - sqrt 3 a knot, to -92 dB of a tone at 0.35 of the
    // rate eight knots in. A lookahead of fewer knots lets it into the output at every block's edges,
    // where blocks of any size must give what one block of the whole slot gives.
    bv::plugin::audio::dsp::HalfBandInterpolator interpolator;
    interpolator.design(48000);
    constexpr int64_t length = 900;
    for (const bool oversampled : {true, false})
        for (const double semitones : {-24.0, -12.0, -5.0, 4.0, 9.0})
        {
            const auto* design = oversampled ? &interpolator : nullptr;
            const std::vector<double> whole = playTone(semitones, length, length, design);
            for (const int64_t block : {int64_t{3}, int64_t{16}, int64_t{37}})
            {
                const std::vector<double> blocks = playTone(semitones, length, block, design);
                double worst = 0.0;
                for (size_t i = 0; i < whole.size(); ++i)
                    worst = std::max(worst, std::abs(blocks[i] - whole[i]));
                EXPECT_LE(20.0 * std::log10(worst / 0.5 + 1e-300), -80.0)
                    << (oversampled ? "oversampled" : "at the input's rate") << ", " << semitones
                    << " semitones, blocks of " << block;
            }
        }
}

TEST(PitchShiftReader, LookaheadAndKnotCapacity)
{
    // The knot capacity allows the longest lookahead on both sides of a block: every read's, raised or
    // lowered by up to two octaves, at twice the input's rate or at its own.
    for (double semitones = -24.0; semitones <= 24.0; semitones += 0.25)
        for (const bool oversampled : {true, false})
            EXPECT_LE(ReadPlan::lookaheadAt(std::exp2(semitones / 12.0), oversampled), ReadPlan::longestLookahead)
                << semitones << (oversampled ? " oversampled" : "");

    PitchShiftReader reader(24.0);
    reader.prepare(48000, 512);
    // The most input a block reads at +24 semitones, with both lookaheads, twice over for a read through
    // the input at twice its rate.
    EXPECT_EQ(reader.getKnotCapacity(), 2 * (4 * (512 + 64) + 1));
    reader.start(3, 100, -5.0);
    EXPECT_EQ(reader.lookahead(3), 30);
    reader.start(3, 100, 5.0);
    EXPECT_EQ(reader.lookahead(3), 8);
    EXPECT_EQ(reader.getSlot(3).state, PitchShiftReader::Ready);
}
} // namespace pitch_shift_reader_tests
