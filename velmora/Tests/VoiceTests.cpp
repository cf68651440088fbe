#include "bv/velmora/audio/Voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace voice_tests
{

using bv::plugin::audio::PitchShiftReader;
using bv::plugin::audio::VoiceInputHistory;
using bv::velmora::audio::GrainType;
using bv::velmora::audio::RandomSource;
using bv::velmora::audio::RandomSourceValues;
using bv::velmora::audio::Voice;
using bv::velmora::audio::VoiceDelegate;
using bv::velmora::audio::VoiceMovement;
using Vector = bv::core::math::Vector3DType<double>;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int64_t sampleRate = 48000;
constexpr int64_t blockSize = 512;

// One voice with everything its effect would give it: rings, windows, scratch blocks, pitch reader
// and random source, with the effect's parameter values as plain fields.
struct VoiceRig : VoiceDelegate, RandomSourceValues
{
    int64_t block = blockSize;
    bool basicMode = false;
    double delayMilliseconds = 100.0;
    double dynamicRangeDecibels = 0.0;
    double detuneSemitones = 0.0;
    double grainSizeMilliseconds = 200.0;

    std::vector<Vector> directions = std::vector<Vector>(block);
    std::vector<double> grainBlock = std::vector<double>(block);
    std::vector<double> voiceBlock = std::vector<double>(block);
    PitchShiftReader reader{24.0};
    RandomSource random{this};
    std::vector<VoiceInputHistory> histories = std::vector<VoiceInputHistory>(1);
    std::vector<double> fadeIn, fadeOut;
    Voice voice{0, this, &directions, &grainBlock, &voiceBlock, &reader, &random};

    std::vector<double> output;
    std::vector<Vector> path;
    int64_t written = 0;

    explicit VoiceRig(int64_t hostBlock = blockSize) : block(hostBlock)
    {
        reader.prepare(sampleRate, block);
        const auto window = static_cast<int64_t>(static_cast<double>(sampleRate) * 0.075);
        for (int64_t i = 0; i < window; ++i)
        {
            fadeIn.push_back(
                (1.0 + std::cos(pi * static_cast<double>(window - 1 - i) / static_cast<double>(window - 1))) / 2.0);
            fadeOut.push_back((1.0 + std::cos(pi * static_cast<double>(i) / static_cast<double>(window - 1))) / 2.0);
        }
        histories[0].prepare(sampleRate, block, sampleRate, sampleRate);
        voice.prepare(sampleRate, &fadeIn, &fadeOut, &histories);
    }

    bool isBasicMode() const override { return basicMode; }
    double currentDelayMilliseconds() const override { return delayMilliseconds; }
    double currentDynamicRangeDecibels() const override { return dynamicRangeDecibels; }
    double currentDetuneSemitones() const override { return detuneSemitones; }
    double currentGrainSizeMilliseconds() const override { return grainSizeMilliseconds; }

    void voiceRendered(int64_t, const double* samples, const Vector* blockDirections, int64_t count) override
    {
        output.insert(output.end(), samples, samples + count);
        path.insert(path.end(), blockDirections, blockDirections + count);
    }

    // Feeds blocks of a sine into the rings and runs the voice over them.
    void run(double seconds, double frequency, GrainType type = GrainType::Regular)
    {
        const auto total = static_cast<int64_t>(seconds * static_cast<double>(sampleRate));
        std::vector<double> input(static_cast<size_t>(block));
        for (int64_t done = 0; done < total; done += block)
        {
            for (int64_t i = 0; i < block; ++i)
                input[static_cast<size_t>(i)] =
                    std::sin(2.0 * pi * frequency * static_cast<double>(written + i) / static_cast<double>(sampleRate));
            written += block;
            histories[0].write(input.data(), block);
            voice.process(block, type);
        }
    }
};

// Frequency from the rising zero crossings of the signal, interpolated between samples.
double measureFrequency(const std::vector<double>& signal, size_t from)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < signal.size(); ++i)
        if (signal[i - 1] < 0.0 && signal[i] >= 0.0)
        {
            const double at = static_cast<double>(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? static_cast<double>(crossings - 1) * static_cast<double>(sampleRate) / (last - first) : 0.0;
}
} // namespace

TEST(Voice, AnOctaveDownHalvesTheFrequency)
{
    VoiceRig rig;
    rig.voice.setActive(true, 0);
    rig.voice.setFixedDelay(true, 0.1);
    rig.voice.setPitchCentre(-12.0);
    rig.voice.setBasePosition(Vector(0.0, 1.0, 0.0));
    rig.run(2.0, 1000.0);
    const double measured = measureFrequency(rig.output, static_cast<size_t>(sampleRate / 2));
    EXPECT_NEAR(measured, 500.0, 500.0 * 0.005);
}

TEST(Voice, GrainShorterThanTwoWindowsIsStretchedToThem)
{
    VoiceRig rig;
    rig.grainSizeMilliseconds = 50.0; // asks for at most 2400 samples
    rig.voice.setActive(true, 0);
    rig.voice.setBasePosition(Vector(0.0, 1.0, 0.0));
    rig.run(0.02, 1000.0);
    EXPECT_EQ(rig.voice.getGrainA().getLength(), 7200);
}

TEST(Voice, FirstPlanGlidesFromStraightAheadOverTheRamp)
{
    VoiceRig rig;
    rig.voice.setActive(true, 0);
    rig.voice.setMovement(VoiceMovement::Clockwise);
    rig.voice.setSpeed(90.0 / static_cast<double>(sampleRate) / 180.0 * pi);
    rig.voice.setBasePosition(Vector(1.0, 0.0, 0.0)); // to the right
    rig.run(1.0, 1000.0);

    EXPECT_NEAR(rig.path.front().x, 0.0, 1e-12);
    EXPECT_NEAR(rig.path.front().y, 1.0, 1e-12);
    // From 19,200 samples (0.4 s) on, the direction is the trajectory itself; just before, still the glide.
    const auto onTrajectory = [&](size_t sample)
    {
        const double t = static_cast<double>(sample);
        const double azimuth = pi / 2.0 + t * rig.voice.getAzimuthRate(); // starts at the right speaker
        return std::abs(std::sin(azimuth) - rig.path[sample].x) < 1e-9 &&
               std::abs(std::cos(azimuth) - rig.path[sample].y) < 1e-9;
    };
    EXPECT_TRUE(onTrajectory(19200));
    EXPECT_TRUE(onTrajectory(30000));
    EXPECT_FALSE(onTrajectory(19000));
}

// The glide after the first plan runs in a straight line in azimuth and elevation from straight ahead
// to the trajectory's point at the ramp's end, taking the short way round, and then follows the
// trajectory. Every sample of it is checked against the sines and cosines of those angles.
TEST(Voice, GlideMatchesItsAnglesAtEverySampleAndLandsOnTheTrajectory)
{
    struct Case
    {
        VoiceMovement movement;
        Vector base;
        double degreesPerSecond;
    };
    const Case cases[] = {
        {VoiceMovement::Clockwise, Vector(1.0, 0.0, 0.0), 90.0},           // azimuth only
        {VoiceMovement::CounterClockwise, Vector(-1.0, -1.0, 1.0), 360.0}, // both, across the back
        {VoiceMovement::Random, Vector(0.3, -1.0, -0.4), 240.0},           // both, on a random path
        {VoiceMovement::Clockwise, Vector(0.0, 1.0, 0.0), 0.0},            // no glide at all
    };
    constexpr int64_t ramp = 19200; // 0.4 s, ending inside a block at each block size
    // The directions go by runs of 256 samples from the block's start or the ramp's end, alone, two
    // or four side by side: 512 is two whole runs, 1344 five and a part, 4096 sixteen.
    for (const int64_t block : {512, 1344, 4096})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "block " << block << ", movement " << static_cast<int>(c.movement));
            VoiceRig rig(block);
            rig.voice.setActive(true, 0);
            rig.voice.setMovement(c.movement);
            rig.voice.setSpeed(c.degreesPerSecond / static_cast<double>(sampleRate) / 180.0 * pi);
            rig.voice.setBasePosition(c.base);
            rig.run(0.6, 1000.0);

            const auto start = c.base.toSpherical();
            const double azimuthRate = rig.voice.getAzimuthRate();
            const double elevationRate = rig.voice.getElevationRate();
            const auto trajectory = [&](int64_t t)
            {
                return std::pair{start.azimuth + static_cast<double>(t) * azimuthRate,
                                 start.elevation + static_cast<double>(t) * elevationRate};
            };
            const auto [endAzimuth, endElevation] = trajectory(ramp);
            const double turn = std::remainder(endAzimuth, 2.0 * pi);
            const auto expected = [&](int64_t t)
            {
                const auto fraction = static_cast<double>(t) / static_cast<double>(ramp);
                const auto [azimuth, elevation] =
                    t < ramp ? std::pair{fraction * turn, fraction * endElevation} : trajectory(t);
                return Vector(std::cos(elevation) * std::sin(azimuth), std::cos(elevation) * std::cos(azimuth),
                              std::sin(elevation));
            };
            double largest = 0.0;
            for (int64_t t = 0; t < static_cast<int64_t>(rig.path.size()); ++t)
            {
                const Vector want = expected(t);
                const Vector& got = rig.path[static_cast<size_t>(t)];
                largest =
                    std::max({largest, std::abs(got.x - want.x), std::abs(got.y - want.y), std::abs(got.z - want.z)});
            }
            EXPECT_LT(largest, 1e-12);
            // The glide's last step onto the trajectory is one step of the glide, not a jump.
            const Vector& before = rig.path[ramp - 1];
            const Vector& after = rig.path[ramp];
            const double landing = std::hypot(after.x - before.x, after.y - before.y, after.z - before.z);
            EXPECT_LT(landing, (std::abs(turn) + std::abs(endElevation)) / static_cast<double>(ramp) + 1e-12);
        }
}

TEST(Voice, ClockwiseTurnsAtTheVoiceSpeed)
{
    struct Case
    {
        VoiceMovement movement;
        double sign;
    };
    for (const Case c : {Case{VoiceMovement::Clockwise, 1.0}, Case{VoiceMovement::CounterClockwise, -1.0}})
    {
        VoiceRig rig;
        rig.voice.setActive(true, 0);
        rig.voice.setMovement(c.movement);
        rig.voice.setSpeed(90.0 / static_cast<double>(sampleRate) / 180.0 * pi);
        rig.voice.setBasePosition(Vector(0.0, 1.0, 0.0));
        rig.run(2.0, 1000.0);
        const Vector& a = rig.path[static_cast<size_t>(sampleRate / 2)];
        const Vector& b = rig.path[static_cast<size_t>(sampleRate / 2 + sampleRate)];
        const double turned = std::remainder(std::atan2(b.x, b.y) - std::atan2(a.x, a.y), 2.0 * pi);
        EXPECT_NEAR(turned, c.sign * pi / 2.0, 1e-9);
        EXPECT_NEAR(a.z, b.z, 1e-12) << "elevation is kept";
    }
}

TEST(Voice, InactiveVoiceFinishesItsGrainsThenGoesIdle)
{
    VoiceRig rig;
    rig.voice.setActive(true, 0);
    rig.voice.setBasePosition(Vector(0.0, 1.0, 0.0));
    rig.run(0.5, 1000.0);
    ASSERT_TRUE(rig.voice.isRunning());
    rig.voice.setActive(false, 0);
    EXPECT_TRUE(rig.voice.isReleasing());
    rig.run(0.05, 1000.0);
    EXPECT_TRUE(rig.voice.isRunning()) << "still sounding its last grains";
    rig.run(0.5, 1000.0);
    EXPECT_FALSE(rig.voice.isRunning());
    const size_t produced = rig.output.size();
    rig.run(0.1, 1000.0);
    EXPECT_EQ(rig.output.size(), produced) << "an idle voice hands nothing on";
}

namespace
{
struct SilentOwner : bv::velmora::audio::GrainDelegate
{
    void grainReachedCrossPoint(bv::velmora::audio::Grain&, int64_t) override {}
    void grainFinished(bv::velmora::audio::Grain&) override {}
};
} // namespace

// A grain plays its input from delay + lead samples before its start, the lead being what the reader
// looks ahead (30 output samples lowered, 8 raised, and a raised grain's catching up): a click in the
// input is heard where that reading puts it, within a millisecond, whatever the oversampled reads
// and the levels' filters add. The grain starts late in a block at no delay, the tightest case.
TEST(Grain, HearsAClickWithinAMillisecondOfWhereItsLeadPutsIt)
{
    constexpr int64_t block = 128;
    for (const int64_t rate : {44100, 48000})
        for (const double pitch : {-24.0, -19.0, -12.0, -1.0, -0.2, 0.2, 1.0, 7.0, 13.0, 19.0, 24.0})
        {
            PitchShiftReader reader(24.0, 1);
            reader.prepare(rate, block);
            std::vector<VoiceInputHistory> histories(1);
            histories[0].prepare(rate, block, rate, rate);
            const std::vector<double> flat(static_cast<size_t>(block), 1.0);
            SilentOwner owner;
            bv::velmora::audio::Grain grain(&owner, 0, &reader);
            grain.prepare(block, &flat, &flat, &histories);

            const double ratio = std::exp2(pitch / 12.0);
            const int64_t length = rate / 4;
            const int64_t consumed = PitchShiftReader::inputSamplesFor(length, pitch);
            const int64_t lead = pitch < 0.0 ? static_cast<int64_t>(std::ceil(ratio * 30.0))
                                             : static_cast<int64_t>(std::ceil(ratio * 8.0)) + consumed - length;
            const int64_t startBlock = lead / block + 8;
            const int64_t startOffset = block - 3;
            const int64_t start = startBlock * block + startOffset;
            const int64_t first = start - lead;
            // The click lies where the grain hears it a fifth of its length in.
            const auto click = first + static_cast<int64_t>(std::floor(ratio * static_cast<double>(length) / 5.0));
            const double expected = static_cast<double>(start) + static_cast<double>(click - first) / ratio;

            std::vector<double> output;
            std::vector<double> input(static_cast<size_t>(block));
            std::vector<double> rendered(static_cast<size_t>(block));
            for (int64_t b = 0; static_cast<int64_t>(output.size()) < length + startOffset; ++b)
            {
                for (int64_t i = 0; i < block; ++i)
                    input[static_cast<size_t>(i)] = b * block + i == click ? 1.0 : 0.0;
                histories[0].write(input.data(), block);
                if (b < startBlock)
                    continue;
                int64_t offset = 0;
                if (b == startBlock)
                {
                    grain.start({0, 1.0, pitch, length, 0, false});
                    offset = startOffset;
                    output.assign(static_cast<size_t>(startOffset), 0.0);
                }
                const int64_t n = std::min(block - offset, grain.remainingSamples());
                grain.render(rendered.data(), n, offset);
                output.insert(output.end(), rendered.begin(), rendered.begin() + n);
            }
            const auto peak = std::max_element(output.begin(), output.end(),
                                               [](double p, double q) { return std::abs(p) < std::abs(q); }) -
                              output.begin();
            const double heard = static_cast<double>(startBlock * block + peak);
            EXPECT_LE(std::abs(heard - expected), 0.001 * static_cast<double>(rate))
                << rate << " Hz, pitch " << pitch << ": heard at " << heard << ", read at " << expected;
        }
}

namespace
{
// Two tones well inside every band the test's pitches read, and the signal at any time t.
double twoTones(double t)
{
    return 0.4 * std::sin(2.0 * pi * 600.0 * t / static_cast<double>(sampleRate) + 0.3) +
           0.3 * std::sin(2.0 * pi * 2100.0 * t / static_cast<double>(sampleRate) + 1.1);
}
constexpr double twoTonesPeak = 0.7;

// How a grain is read in shiftError: in blocks of block samples, its history sized for delays up to
// longestDelay and grains up to its length.
struct ShiftCase
{
    int64_t block;
    int64_t delay;
    bool reverse;
    double pitch;
    int64_t length;
    int64_t longestDelay;
};

// The largest difference, in dB of the input's peak, between a grain with flat windows and its input
// ideally shifted: forward sample j is the input ratio j samples after its first input sample, reverse
// that far before it. All but the samples of the last input sample's span: the reader keeps no
// lookahead past the grain's end, so they lie on the spline's free end, where the fade-out window is
// below 2e-6 (0 on the last).
double shiftError(const ShiftCase& c)
{
    constexpr int64_t window = 64;
    PitchShiftReader reader(24.0, 1);
    reader.prepare(sampleRate, c.block);
    std::vector<VoiceInputHistory> histories(1);
    histories[0].prepare(sampleRate, c.block, c.longestDelay, c.length);
    const std::vector<double> flat(static_cast<size_t>(window), 1.0);
    SilentOwner owner;
    bv::velmora::audio::Grain grain(&owner, 0, &reader);
    grain.prepare(window, &flat, &flat, &histories);

    const int level = VoiceInputHistory::levelFor(c.pitch);
    // A level's copy runs late by its filter's delay.
    const auto late = level < 0 ? 0.0 : static_cast<double>(histories[0].filter(level).getTaps().size() / 2);
    const double ratio = std::exp2(c.pitch / 12.0);
    // Late enough that every input the grain reads lies after the filters have settled.
    const int64_t startBlock = (4 * c.length + c.delay + 2000) / c.block;
    const int64_t startOffset = std::max<int64_t>(c.block - 3, 0);
    const int64_t start = startBlock * c.block + startOffset;

    std::vector<double> input(static_cast<size_t>(c.block));
    std::vector<double> rendered(static_cast<size_t>(c.block));
    std::vector<double> output;
    double first = 0.0;
    for (int64_t b = 0; static_cast<int64_t>(output.size()) < c.length; ++b)
    {
        for (int64_t i = 0; i < c.block; ++i)
            input[static_cast<size_t>(i)] = twoTones(static_cast<double>(b * c.block + i));
        histories[0].write(input.data(), c.block);
        if (b < startBlock)
            continue;
        int64_t offset = 0;
        if (b == startBlock)
        {
            grain.start({0, 1.0, c.pitch, c.length, c.delay, c.reverse});
            offset = startOffset;
            // Forward, the run begins read offset samples from the grain's start; reverse, read offset
            // + 1 before it, backwards.
            first = static_cast<double>(c.reverse ? start - grain.getReadOffset() - 1 : start + grain.getReadOffset());
        }
        const int64_t n = std::min(c.block - offset, grain.remainingSamples());
        grain.render(rendered.data(), n, offset);
        output.insert(output.end(), rendered.begin(), rendered.begin() + n);
    }
    double worst = 0.0;
    const auto end = c.length - static_cast<int64_t>(std::ceil(1.0 / ratio));
    for (int64_t j = 0; j < end; ++j)
    {
        const double step = ratio * static_cast<double>(j);
        const double ideal = twoTones((c.reverse ? first - step : first + step) - late);
        worst = std::max(worst, std::abs(output[static_cast<size_t>(j)] - ideal));
    }
    return 20.0 * std::log10(worst / twoTonesPeak + 1e-300);
}
} // namespace

// Short blocks and no delay leave a grain only what the history has just been given: a read that
// reached beyond it (the midpoints and the interpolator's reach come after the samples they follow)
// would hear zeros in the knots of the grain's start (reverse) or of every block's end (forward).
TEST(Grain, PlaysTheIdealShiftOverItsWholeLengthFromAnyDelayAndBlock)
{
    constexpr int64_t length = 2400;
    for (const int64_t block : {4, 128})
        for (const int64_t delay : {0, 4})
            for (const bool reverse : {false, true})
                for (const double pitch : {-12.0, -5.0, 7.0, 13.0})
                    EXPECT_LE(shiftError({block, delay, reverse, pitch, length, delay + 8}), -70.0)
                        << (reverse ? "reverse" : "forward") << ", pitch " << pitch << ", delay " << delay
                        << ", blocks of " << block;
}

// The longest delay and grain at the deepest and the shallowest lowering, and the highest raise: the
// plain history's ring and the top level reach as far back as such a grain reads.
TEST(Grain, TheLongestDelayAndGrainReadWithinTheHistory)
{
    for (const bool reverse : {false, true})
        for (const double pitch : {-24.0, -0.1, 24.0})
            EXPECT_LE(shiftError({512, sampleRate, reverse, pitch, sampleRate, sampleRate}), -70.0)
                << (reverse ? "reverse" : "forward") << ", pitch " << pitch;
}
} // namespace voice_tests
