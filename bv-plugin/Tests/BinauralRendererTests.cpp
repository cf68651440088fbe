#include "ConvolutionReference.h"

#include "BlendedResponses.h"

#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/plugin/audio/render/BinauralRenderer.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"
#include "bv/test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <sstream>
#include <thread>
#include <tuple>

namespace
{
using namespace bv::plugin::audio::render;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;
using namespace convolution_test;

Samples channel(const BinauralRenderer& renderer, std::size_t index)
{
    const auto& buffer = renderer.getBuffer();
    const double* samples = buffer.getReadPointer(index);
    return Samples(samples, samples + buffer.getSampleCount());
}

class BinauralRendererTest : public testing::Test
{
protected:
    BinauralRendererTest()
        : hrtf(std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded())), renderer(hrtf),
          reference(embeddedHrtfDatabaseId, &HrtfTables::embedded())
    {
        hrtf->prepare(48000);
        reference.prepare(48000);
    }

    // The pair an independent utility gives for a direction, as the renderer convolves a still source
    // with it: the aligned blend, delayed.
    std::pair<Samples, Samples> responsesFor(const Vector3D& direction)
    {
        Samples left, right;
        hrtf_test::renderedResponses(reference, direction, left, right);
        return {left, right};
    }

    void render(const Samples& source, std::size_t offset, std::size_t count, const std::vector<Vector3D>& directions,
                std::size_t sourceIndex)
    {
        renderer.render(gsl::span<const double>(source.data() + offset, count),
                        gsl::span<const Vector3D>(directions.data() + offset, count), sourceIndex);
    }

    std::shared_ptr<HrtfUtility> hrtf;
    BinauralRenderer renderer;
    HrtfUtility reference;
};

TEST_F(BinauralRendererTest, AStationarySourceIsConvolvedWithItsBlendedPair)
{
    renderer.prepare(512, 48000, 4, 2);
    const Vector3D direction = Vector3D(0.3, 0.8, 0.25).normalized();
    const auto [left, right] = responsesFor(direction);
    ASSERT_GE(left.size(), 256u);

    const Samples source = randomSignal(1600, 3);
    const std::vector<Vector3D> directions(source.size(), direction);
    // The one-sample block is held to the stream's level, the first block's peak.
    const double leftLevel = largest(directBlock(source, 0, 512, left));
    const double rightLevel = largest(directBlock(source, 0, 512, right));
    std::size_t start = 0;
    for (const std::size_t count : {512u, 64u, 1u, 512u, 511u})
    {
        render(source, start, count, directions, 2);
        expectBlendedSamplesNear(channel(renderer, 0), directBlock(source, start, count, left),
                                 "left at " + std::to_string(start), leftLevel);
        expectBlendedSamplesNear(channel(renderer, 1), directBlock(source, start, count, right),
                                 "right at " + std::to_string(start), rightLevel);
        start += count;
    }
}

TEST_F(BinauralRendererTest, ASourceOnTheLeftReachesTheLeftEarEarlierAndLouder)
{
    renderer.prepare(512, 48000, 1, 2);
    Samples impulse(512, 0.0);
    impulse[0] = 1.0;
    const std::vector<Vector3D> left(512, Vector3D(-1.0, 0.0, 0.0));
    render(impulse, 0, 512, left, 0);
    const Samples leftEar = channel(renderer, 0), rightEar = channel(renderer, 1);

    auto onset = [](const Samples& ear)
    {
        const double threshold = 0.1 * largest(ear);
        return std::find_if(ear.begin(), ear.end(), [&](double v) { return std::abs(v) >= threshold; }) - ear.begin();
    };
    auto energy = [](const Samples& ear)
    {
        double sum = 0.0;
        for (const double value : ear)
            sum += value * value;
        return sum;
    };
    EXPECT_LT(onset(leftEar) + 10, onset(rightEar)); // the far ear hears it a fraction of a millisecond later
    EXPECT_GT(energy(leftEar), 4.0 * energy(rightEar));
}

// The source as one ear hears it before its aligned responses, in chunks of `chunk` samples whose
// delays glide from the one before (the first chunk's from its own) to delays[c] for chunk c.
Samples delayedStream(const Samples& source, std::size_t chunk, const std::vector<double>& delays)
{
    Samples out(source.size());
    for (std::size_t c = 0; c * chunk < source.size(); ++c)
    {
        const std::size_t first = c * chunk, m = std::min(chunk, source.size() - first);
        const double from = c == 0 ? delays[0] : delays[c - 1];
        for (std::size_t j = 0; j < m; ++j)
            out[first + j] =
                hrtf_test::glidedSample(source, first, j, m, from, delays[c], BinauralRenderer::glideRun);
    }
    return out;
}

// A long block is cut into chunks of the convolver's pieces (20000 samples into 40 of 500), each of
// which fades from the responses of the direction its predecessor ended with to those of its own last
// sample, each ear's delay gliding between theirs: a moving source's responses follow it every 500
// samples however long the block.
TEST_F(BinauralRendererTest, ALongBlockCrossFadesInChunksOfAPiece)
{
    renderer.prepare(20000, 48000, 1, 2);
    EXPECT_EQ(renderer.getChunkSize(), 500);
    const Vector3D front(0.0, 1.0, 0.0), side = Vector3D(1.0, 0.2, -0.3).normalized();
    // The direction changes once, at sample 8192, inside the chunk of samples 8000 to 8499: the chunks
    // before it are front only, it fades from front to the side over its 500 samples, the chunks
    // after it are the side only.
    std::vector<Vector3D> directions(20000, front);
    std::fill(directions.begin() + 8192, directions.end(), side);
    const Samples source = randomSignal(20000, 11);
    render(source, 0, 20000, directions, 0);

    Samples frontResponses[2], sideResponses[2];
    std::array<double, 2> frontDelays{}, sideDelays{};
    hrtf_test::alignedBlendedResponses(reference, front, frontResponses[0], frontResponses[1], frontDelays);
    hrtf_test::alignedBlendedResponses(reference, side, sideResponses[0], sideResponses[1], sideDelays);
    ASSERT_GT(std::abs(sideDelays[0] - frontDelays[0]), 1.0);
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        // Chunks 0 to 15 end at the front, 16 (samples 8000 to 8499) on.
        std::vector<double> delays(40, sideDelays[ear]);
        std::fill(delays.begin(), delays.begin() + 16, frontDelays[ear]);
        const Samples heard = delayedStream(source, 500, delays);
        const Samples fromFront = directBlock(heard, 0, 20000, frontResponses[ear]);
        const Samples fromSide = directBlock(heard, 0, 20000, sideResponses[ear]);
        Samples expected(20000);
        for (std::size_t i = 0; i < 20000; ++i)
        {
            if (i < 8000)
                expected[i] = fromFront[i];
            else if (i < 8500)
            {
                const double t = static_cast<double>(i - 8000) / 499.0;
                expected[i] = (1.0 - t) * fromFront[i] + t * fromSide[i];
            }
            else
                expected[i] = fromSide[i];
        }
        expectBlendedSamplesNear(channel(renderer, ear), expected, "ear " + std::to_string(ear));
    }
    EXPECT_EQ(renderer.getLastDirection(0).x, side.x);
}

// A block of one sample is its end: the back's aligned responses alone, the ear's input delayed by
// the back's delay at that sample and by the front's before it.
TEST_F(BinauralRendererTest, AOneSampleBlockGivesTheEndDirectionOnly)
{
    renderer.prepare(64, 48000, 1, 2);
    const Vector3D front(0.0, 1.0, 0.0), back(0.0, -1.0, 0.0);
    const Samples source = randomSignal(65, 5);
    std::vector<Vector3D> directions(65, front);
    directions[64] = back;
    render(source, 0, 64, directions, 0);
    render(source, 64, 1, directions, 0);
    Samples frontResponses[2], backResponses[2];
    std::array<double, 2> frontDelays{}, backDelays{};
    hrtf_test::alignedBlendedResponses(reference, front, frontResponses[0], frontResponses[1], frontDelays);
    hrtf_test::alignedBlendedResponses(reference, back, backResponses[0], backResponses[1], backDelays);
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        // A chunk of 64 samples at the front, then one of one sample, at the back.
        Samples heard = delayedStream(Samples(source.begin(), source.begin() + 64), 64, {frontDelays[ear]});
        heard.push_back(hrtf_test::glidedSample(source, 64, 0, 1, frontDelays[ear], backDelays[ear],
                                                BinauralRenderer::glideRun));
        expectBlendedSamplesNear(channel(renderer, ear), directBlock(heard, 64, 1, backResponses[ear]),
                                 "ear " + std::to_string(ear));
    }
}

TEST_F(BinauralRendererTest, SourcesInsideTheSphereBlendTowardsTheDrySignal)
{
    renderer.prepare(128, 48000, 2, 2);
    const Samples source = randomSignal(128, 8);

    render(source, 0, 128, std::vector<Vector3D>(128, Vector3D(0.0, 0.0, 0.0)), 0);
    EXPECT_EQ(channel(renderer, 0), source);
    EXPECT_EQ(channel(renderer, 1), source);

    // At half the reference distance F = 1 - 0.5^2 = 0.75 of the convolution and 0.25 of the source.
    const Vector3D halfway(0.0, 0.5, 0.0);
    render(source, 0, 128, std::vector<Vector3D>(128, halfway), 1);
    const Samples convolved = directBlock(source, 0, 128, responsesFor(halfway).first);
    Samples expected(128);
    for (std::size_t i = 0; i < 128; ++i)
        expected[i] = 0.75 * convolved[i] + 0.25 * source[i];
    expectBlendedSamplesNear(channel(renderer, 0), expected, "halfway");
}

// A mix holds back only the blocks the near field leaves alone: one sample inside the sphere,
// wherever it falls in the block, must still reach the mix blended towards the dry signal, as the
// source's own rendering has it. Blocks of 128 and 37 samples, the inside sample at each place a
// run of four may put it and at the block's ends.
TEST_F(BinauralRendererTest, OneSampleInsideTheSphereKeepsItsNearFieldInAMix)
{
    using bv::audio::buffers::PositiveValue;
    for (const std::size_t count : {std::size_t{128}, std::size_t{37}})
        for (const std::size_t inside : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                         count / 2, count - 4, count - 3, count - 2, count - 1})
        {
            BinauralRenderer alone(hrtf), mixing(hrtf);
            alone.prepare(static_cast<std::int64_t>(count), 48000, 1, 2);
            mixing.prepare(static_cast<std::int64_t>(count), 48000, 1, 2);
            const Samples source = randomSignal(count, 11);
            std::vector<Vector3D> path(count, Vector3D(0.0, 1.0, 0.0));
            path[inside] = Vector3D(0.0, 0.5, 0.0);
            const Samples gains(count, 1.0);
            const auto samples = static_cast<std::int64_t>(count);
            AudioBuffer mix(PositiveValue(48000), 2, PositiveValue(samples));
            const AudioBufferView mixView(mix, 0, samples);
            mixing.renderInto(source, path, 0, mixView, gains);
            mixing.finishInto(mixView);
            alone.render(source, path, 0);
            for (std::size_t ear = 0; ear < 2; ++ear)
            {
                SCOPED_TRACE(testing::Message() << count << " samples, inside at " << inside << ", ear " << ear);
                const Samples expected = channel(alone, ear);
                expectBlendedSamplesNear(
                    Samples(mix.getReadPointer(ear), mix.getReadPointer(ear) + count),
                    Samples(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(count)), "mix");
            }
        }
}

TEST_F(BinauralRendererTest, SourcesKeepTheirOwnHistory)
{
    renderer.prepare(256, 48000, 2, 2);
    const Samples loud = randomSignal(256, 1), quiet(256, 0.0);
    const std::vector<Vector3D> directions(256, Vector3D(0.0, 1.0, 0.0));
    render(loud, 0, 256, directions, 0);
    render(quiet, 0, 256, directions, 1);
    EXPECT_EQ(largest(channel(renderer, 0)), 0.0);
    EXPECT_EQ(largest(channel(renderer, 1)), 0.0);
    render(quiet, 0, 256, directions, 0);
    EXPECT_GT(largest(channel(renderer, 0)), 0.0) << "source 0's tail rings on";
}

// After a prepare the renderer renders as a new one would: the same input gives the same output
// whatever was rendered before.
TEST_F(BinauralRendererTest, PrepareStartsEverySourceAnewAndSilencesTheHistories)
{
    renderer.prepare(64, 48000, 1, 2);
    const Samples loud = randomSignal(64, 2), quiet(64, 0.0);
    const Vector3D right(1.0, 0.0, 0.0);
    const Vector3D ahead(0.0, 1.0, 0.0);
    render(loud, 0, 64, std::vector<Vector3D>(64, right), 0);

    for (const size_t sources : {size_t{3}, size_t{3}})
    {
        renderer.prepare(64, 48000, sources, 2);
        for (size_t source = 0; source < sources; ++source)
        {
            EXPECT_FALSE(renderer.isSourceStarted(source)) << source;
            EXPECT_EQ(renderer.getLastDirection(source).x, 0.0) << source;
        }
        render(quiet, 0, 64, std::vector<Vector3D>(64, right), 0);
        EXPECT_EQ(largest(channel(renderer, 0)), 0.0);
    }

    BinauralRenderer fresh(hrtf);
    fresh.prepare(64, 48000, 3, 2);
    renderer.prepare(64, 48000, 3, 2);
    const std::vector<Vector3D> directions(64, ahead);
    for (BinauralRenderer* each : {&renderer, &fresh})
        each->render(gsl::span<const double>(loud.data(), 64), gsl::span<const Vector3D>(directions.data(), 64), 0);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ(channel(renderer, c), channel(fresh, c)) << c;

    for (const auto& [block, sources] : {std::pair<int64_t, size_t>{0, 2}, {64, 0}})
    {
        renderer.prepare(block, 48000, sources, 2);
        EXPECT_FALSE(renderer.getConvolver().isPrepared());
    }
}

TEST_F(BinauralRendererTest, OutOfRangeCallsStayInsideThePreparedBuffers)
{
    renderer.prepare(64, 48000, 2, 2);
    const Samples source = randomSignal(100, 4);
    const std::vector<Vector3D> directions(100, Vector3D(0.0, 1.0, 0.0));

    render(source, 0, 64, directions, 2); // no such source
    EXPECT_EQ(renderer.getBuffer().getSampleCount(), 64);
    EXPECT_EQ(largest(channel(renderer, 0)), 0.0);

    render(source, 0, 100, directions, 0); // longer than prepared: cut to the prepared block
    EXPECT_EQ(renderer.getBuffer().getSampleCount(), 64);
    expectBlendedSamplesNear(channel(renderer, 0), directBlock(source, 0, 64, responsesFor(directions[0]).first),
                             "cut block");
}

TEST_F(BinauralRendererTest, AddsBothEarsWithGains)
{
    renderer.prepare(32, 48000, 1, 2);
    const Samples source = randomSignal(32, 6);
    render(source, 0, 32, std::vector<Vector3D>(32, Vector3D(0.0, 0.0, 0.0)), 0);

    AudioBuffer destination(48000, 2, 40);
    const Samples gains(32, 0.5);
    renderer.addToOutputWithGains(AudioBufferView(destination, 8, 32), gains);
    renderer.addToOutput(AudioBufferView(destination, 8, 32));
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        const double* samples = destination.getReadPointer(ear);
        EXPECT_EQ(samples[7], 0.0);
        for (std::size_t i = 0; i < 32; ++i)
            ASSERT_DOUBLE_EQ(samples[8 + i], 1.5 * source[i]);
    }
}

// The renderer's output as its algorithm defines it, computed the slow way: each chunk's start and
// end aligned responses blended sample by sample by a utility of its own, convolved directly with
// the source's whole input delayed per ear (the delay gliding sample by sample from the start
// blend's to the end blend's, read tap by tap through FractionalDelay's filter), cross-faded, then
// blended towards the dry signal inside the sphere.
class ReferenceRenderer
{
public:
    // chunk: the length of the chunks a block is cut into.
    ReferenceRenderer(std::int64_t sampleRate, std::size_t sources, std::size_t chunk)
        : chunkLength(chunk), utility(embeddedHrtfDatabaseId, &HrtfTables::embedded()),
          histories(sources, Samples(historyMargin, 0.0)), delayedHistories(2 * sources, Samples(historyMargin, 0.0)),
          started(sources, false), lastDirections(sources, Vector3D(0.0, 0.0, 0.0))
    {
        utility.prepare(sampleRate);
    }

    std::pair<Samples, Samples> render(const double* source, const Vector3D* directions, std::size_t count,
                                       std::size_t s)
    {
        Samples left(count), right(count);
        for (std::size_t chunk = 0; chunk < count; chunk += chunkLength)
        {
            const std::size_t length = std::min(chunkLength, count - chunk);
            const Vector3D from = started[s] ? lastDirections[s] : directions[chunk];
            const std::size_t parts = partsOf(from, directions + chunk, length);
            for (std::size_t part = 0; part < parts; ++part)
                renderChunk(source, directions, chunk + part * length / parts,
                            chunk + (part + 1) * length / parts - chunk - part * length / parts, s, left, right);
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            const Vector3D& v = directions[i];
            const double d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (d < 1.0)
            {
                const double f = 1.0 - (1.0 - d) * (1.0 - d);
                left[i] = f * left[i] + (1.0 - f) * source[i];
                right[i] = f * right[i] + (1.0 - f) * source[i];
            }
        }
        return {left, right};
    }

private:
    // A chunk of a source moving steadily (on from where it was, its middle near halfway between its
    // ends) by more than 1.5 degrees is rendered in as many equal parts as bring each part's move
    // within that, none shorter than 64 samples.
    std::size_t partsOf(const Vector3D& from, const Vector3D* path, std::size_t length) const
    {
        if (length < 128)
            return 1;
        const Vector3D& first = path[0];
        const Vector3D& last = path[length - 1];
        const auto norm = [](const Vector3D& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); };
        if (!(norm(from) > 0.0 && norm(last) > 0.0))
            return 1;
        const double angle = std::acos(std::clamp(
            (from.x * last.x + from.y * last.y + from.z * last.z) / (norm(from) * norm(last)), -1.0, 1.0));
        const double limit = 1.5 * std::acos(-1.0) / 180.0;
        const auto apart = [](const Vector3D& a, const Vector3D& b)
        { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); };
        const Vector3D halfway((first.x + last.x) / 2.0, (first.y + last.y) / 2.0, (first.z + last.z) / 2.0);
        const bool steady = apart(from, first) <= 2.0 * apart(first, last) / static_cast<double>(length - 1) &&
                            apart(path[(length - 1) / 2], halfway) <= apart(first, last) / 4.0;
        if (!steady || !(angle > limit))
            return 1;
        return std::min(static_cast<std::size_t>(std::ceil(angle / limit)), length / 64);
    }

    // Samples first ... first + m - 1 of source s, faded from where it was to its last direction.
    void renderChunk(const double* source, const Vector3D* directions, std::size_t first, std::size_t m,
                     std::size_t s, Samples& left, Samples& right)
    {
        Samples& history = histories[s];
        Samples startResponses[2], endResponses[2];
        std::array<double, 2> startDelays{}, endDelays{};
        hrtf_test::alignedBlendedResponses(utility, started[s] ? lastDirections[s] : directions[first],
                                           startResponses[0], startResponses[1], startDelays);
        started[s] = true;
        hrtf_test::alignedBlendedResponses(utility, directions[first + m - 1], endResponses[0], endResponses[1],
                                           endDelays);
        lastDirections[s] = directions[first + m - 1];

        const std::size_t at = history.size();
        history.insert(history.end(), source + first, source + first + m);
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            Samples& delayed = delayedHistories[2 * s + ear];
            for (std::size_t i = 0; i < m; ++i)
                delayed.push_back(hrtf_test::glidedSample(history, at, i, m, startDelays[ear], endDelays[ear],
                                                          BinauralRenderer::glideRun));
            const Samples from = directBlock(delayed, at, m, startResponses[ear]);
            const Samples to = directBlock(delayed, at, m, endResponses[ear]);
            Samples& out = ear == 0 ? left : right;
            for (std::size_t i = 0; i < m; ++i)
            {
                const double t = m == 1 ? 1.0 : static_cast<double>(i) / static_cast<double>(m - 1);
                out[first + i] = (1.0 - t) * from[i] + t * to[i];
            }
        }
    }

    // Zeros before each source's input, as far back as a response reaches.
    static constexpr std::size_t historyMargin = 2048;
    std::size_t chunkLength;
    HrtfUtility utility;
    std::vector<Samples> histories;
    std::vector<Samples> delayedHistories; // per source its left ear's, then its right's
    std::vector<bool> started;
    std::vector<Vector3D> lastDirections;
};

// The chunks of blocks of at most preparedBlock samples: equal pieces of at most 512 samples, as
// few as hold the block.
std::size_t chunkLengthFor(std::int64_t preparedBlock)
{
    const std::int64_t pieces = (preparedBlock + 511) / 512;
    return static_cast<std::size_t>((preparedBlock + pieces - 1) / pieces);
}

struct SceneCase
{
    std::int64_t sampleRate;
    std::int64_t preparedBlock;
    std::vector<std::size_t> blocks; // repeated until the scene's length
};

std::string sceneName(const testing::TestParamInfo<SceneCase>& info)
{
    std::string name = std::to_string(info.param.sampleRate) + "Hz_prepared" + std::to_string(info.param.preparedBlock);
    for (const std::size_t block : info.param.blocks)
        name += "_" + std::to_string(block);
    return name;
}

// Sources that circle fast enough to change triangles from block to block (and to be rendered in
// parts), jump to a new direction every block, dive through the sphere and its centre, stand still
// inside it, or circle slowly outside it.
struct Scene
{
    static constexpr std::size_t sourceCount = 5, length = 2600;
    std::vector<Samples> signals;
    std::vector<std::vector<Vector3D>> paths{sourceCount, std::vector<Vector3D>(length)};

    explicit Scene(const std::vector<std::size_t>& blocks)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (std::size_t s = 0; s < sourceCount; ++s)
            signals.push_back(randomSignal(length, 40 + static_cast<unsigned>(s)));
        Vector3D jump(0.0, 1.0, 0.0);
        for (std::size_t i = 0, block = 0, next = 0; i < length; ++i)
        {
            if (i == next)
            {
                const Vector3D towards = Vector3D(unit(random), unit(random), unit(random)).normalized();
                jump = Vector3D(1.2 * towards.x, 1.2 * towards.y, 1.2 * towards.z);
                next += blocks[block++ % blocks.size()];
            }
            const double a = 0.006 * static_cast<double>(i);
            paths[0][i] = Vector3D(std::sin(a) * std::cos(0.3 * a), std::cos(a) * std::cos(0.3 * a), std::sin(0.3 * a));
            paths[1][i] = jump;
            // Distance 1.5 down to the centre, reached exactly now and then, and out again.
            const double distance = std::abs(1.5 * std::cos(0.004 * static_cast<double>(i)));
            paths[2][i] =
                i % 700 == 350 ? Vector3D(0.0, 0.0, 0.0) : Vector3D(-0.6 * distance, 0.48 * distance, 0.64 * distance);
            paths[3][i] = Vector3D(0.2, -0.9, 0.1);
            const double slow = 0.00002 * static_cast<double>(i);
            paths[4][i] = Vector3D(1.1 * std::sin(slow), -1.1 * std::cos(slow), 0.2);
        }
    }
};

class BinauralRendererScene : public testing::TestWithParam<SceneCase>
{
};

// The renderer must give what the slow reference gives, to rounding: the blends' single precision
// (blendPrecision).
TEST_P(BinauralRendererScene, MatchesTheDirectRenderingOfItsAlgorithm)
{
    const SceneCase& scene = GetParam();
    constexpr std::size_t sourceCount = Scene::sourceCount, length = Scene::length;
    auto hrtf = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    hrtf->prepare(scene.sampleRate);
    BinauralRenderer renderer(hrtf);
    renderer.prepare(scene.preparedBlock, scene.sampleRate, sourceCount, 2);
    ReferenceRenderer reference(scene.sampleRate, sourceCount, chunkLengthFor(scene.preparedBlock));
    const Scene sources(scene.blocks);
    const auto& signals = sources.signals;
    const auto& paths = sources.paths;

    std::vector<Samples> expected(2 * sourceCount), actual(2 * sourceCount);
    for (std::size_t start = 0, block = 0; start < length; ++block)
    {
        const std::size_t count = std::min(scene.blocks[block % scene.blocks.size()], length - start);
        for (std::size_t s = 0; s < sourceCount; ++s)
        {
            const auto [left, right] = reference.render(signals[s].data() + start, paths[s].data() + start, count, s);
            expected[2 * s].insert(expected[2 * s].end(), left.begin(), left.end());
            expected[2 * s + 1].insert(expected[2 * s + 1].end(), right.begin(), right.end());
            renderer.render(gsl::span<const double>(signals[s].data() + start, count),
                            gsl::span<const Vector3D>(paths[s].data() + start, count), s);
            for (std::size_t ear = 0; ear < 2; ++ear)
            {
                const Samples rendered = channel(renderer, ear);
                actual[2 * s + ear].insert(actual[2 * s + ear].end(), rendered.begin(), rendered.end());
            }
        }
        start += count;
    }

    double worst = 0.0;
    for (std::size_t k = 0; k < 2 * sourceCount; ++k)
    {
        const double peak = largest(expected[k]);
        ASSERT_GT(peak, 0.0);
        double error = 0.0;
        for (std::size_t i = 0; i < length; ++i)
            error = std::max(error, std::abs(actual[k][i] - expected[k][i]));
        EXPECT_LE(error, blendPrecision * peak) << "source " << k / 2 << ", ear " << k % 2;
        worst = std::max(worst, error / peak);
    }
    std::ostringstream worstText;
    worstText << std::scientific << worst;
    RecordProperty("largest_error_relative_to_peak", worstText.str());
}

// Rendered into one mix, the sources that can be are held back and summed as spectra: the mix must
// be the sum of every source's own rendering times its gain, to rounding. Source 0 keeps one gain,
// source 1 is muted every third block, source 2 (which dives through the sphere) has a gain that
// moves every other block, source 3 keeps another gain. Every fourth block sources 0 and 3 share a
// falling ramp and source 1 has a rising one: each ramp's sources are summed in a round of their own,
// weighed by the ramp after the inverse transform, as each source's own rendering is.
TEST_P(BinauralRendererScene, AMixIsTheSumOfItsSourcesRenderings)
{
    const SceneCase& scene = GetParam();
    constexpr std::size_t sourceCount = Scene::sourceCount, length = Scene::length;
    auto hrtf = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    hrtf->prepare(scene.sampleRate);
    BinauralRenderer alone(hrtf), mixing(hrtf);
    alone.prepare(scene.preparedBlock, scene.sampleRate, sourceCount, 2);
    mixing.prepare(scene.preparedBlock, scene.sampleRate, sourceCount, 2);
    const Scene sources(scene.blocks);
    using bv::audio::buffers::PositiveValue;
    const PositiveValue rate(scene.sampleRate);

    Samples expected[2], actual[2];
    std::size_t heldRounds = 0, heldRamps = 0;
    for (std::size_t start = 0, block = 0; start < length; ++block)
    {
        const std::size_t count = std::min(scene.blocks[block % scene.blocks.size()], length - start);
        const auto samples = static_cast<std::int64_t>(count);
        AudioBuffer sum(rate, 2, PositiveValue(samples)), mix(rate, 2, PositiveValue(samples));
        const AudioBufferView sumView(sum, 0, samples), mixView(mix, 0, samples);
        for (std::size_t s = 0; s < sourceCount; ++s)
        {
            Samples gains(count, s == 3 ? 0.8 : 1.3);
            if (s == 1 && block % 3 == 0)
                std::fill(gains.begin(), gains.end(), 0.0);
            if (s == 2 && block % 2 == 0)
                for (std::size_t i = 0; i < count; ++i)
                    gains[i] = 0.5 + 0.25 * static_cast<double>(i) / static_cast<double>(count);
            if (s != 2 && block % 4 == 1)
                for (std::size_t i = 0; i < count; ++i)
                {
                    const double t = static_cast<double>(i) / static_cast<double>(count);
                    gains[i] = s == 1 ? 0.2 + 1.1 * t * t : 0.9 - 0.6 * t;
                }
            const gsl::span<const double> signal(sources.signals[s].data() + start, count);
            const gsl::span<const Vector3D> path(sources.paths[s].data() + start, count);
            alone.render(signal, path, s);
            alone.addToOutputWithGains(sumView, gains);
            mixing.renderInto(signal, path, s, mixView, gains);
        }
        heldRounds += mixing.getConvolver().getSumLength() == samples ? 1 : 0;
        std::size_t rampRounds = 0;
        for (std::size_t round = 1; round < PartitionedConvolver::roundCount; ++round)
            rampRounds += mixing.getConvolver().getSumLength(round) == samples ? 1 : 0;
        // Blocks of one sample have no ramp; the others' two ramps have a round each.
        if (block % 4 == 1 && samples > 1)
        {
            EXPECT_EQ(rampRounds, 2u) << "block " << block;
        }
        heldRamps += rampRounds;
        mixing.finishInto(mixView);
        for (std::size_t round = 0; round < PartitionedConvolver::roundCount; ++round)
            EXPECT_EQ(mixing.getConvolver().getSumLength(round), 0);
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            expected[ear].insert(expected[ear].end(), sum.getReadPointer(ear), sum.getReadPointer(ear) + count);
            actual[ear].insert(actual[ear].end(), mix.getReadPointer(ear), mix.getReadPointer(ear) + count);
        }
        start += count;
    }
    EXPECT_GT(heldRounds, 0u);
    EXPECT_GT(heldRamps, 0u);
    for (std::size_t ear = 0; ear < 2; ++ear)
        expectBlendedSamplesNear(actual[ear], expected[ear], ear == 0 ? "left" : "right");

    // What a block held back and then discarded is never added.
    AudioBuffer after(rate, 2, PositiveValue(2));
    const AudioBufferView afterView(after, 0, 2);
    const Samples gains(2, 1.0);
    const std::vector<Vector3D> ahead(2, Vector3D(0.0, 1.0, 0.0));
    mixing.renderInto(gsl::span<const double>(sources.signals[0].data(), 2), ahead, 0, afterView, gains);
    EXPECT_EQ(mixing.getConvolver().getSumLength(), 2);
    mixing.discardHeld();
    mixing.finishInto(afterView);
    for (std::size_t ear = 0; ear < 2; ++ear)
        EXPECT_EQ(largest(Samples(after.getReadPointer(ear), after.getReadPointer(ear) + 2)), 0.0);

    // A block of one sample is held back too (the scenes' one-sample blocks check what it adds).
    mixing.renderInto(gsl::span<const double>(sources.signals[0].data(), 1), gsl::span<const Vector3D>(ahead.data(), 1),
                      0, AudioBufferView(after, 0, 1), gsl::span<const double>(gains.data(), 1));
    EXPECT_EQ(mixing.getConvolver().getSumLength(), 1);
    mixing.discardHeld();
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, BinauralRendererScene,
                         testing::Values(SceneCase{48000, 64, {64}}, SceneCase{48000, 128, {128}},
                                         SceneCase{48000, 512, {512}}, SceneCase{44100, 64, {64}},
                                         SceneCase{96000, 128, {128}}, SceneCase{44100, 100, {100}},
                                         SceneCase{48000, 37, {37}}, SceneCase{96000, 512, {300, 512, 1, 77}},
                                         SceneCase{48000, 128, {64, 1, 128, 127, 128, 33, 128, 128}},
                                         SceneCase{48000, 1200, {1200, 1000}}, SceneCase{44100, 2048, {2048}},
                                         SceneCase{96000, 1100, {1100, 401, 1}},
                                         SceneCase{48000, 512, {16, 1, 7, 1, 16}},
                                         // short blocks convolved in time between transformed ones
                                         SceneCase{48000, 512, {512, 16, 1, 512, 7, 489, 512}},
                                         SceneCase{192000, 512, {512, 16, 512, 1, 5, 506, 512}}),
                         sceneName);

// Blocks much shorter than the prepared one, convolved in time, and the prepared blocks between them
// allocate nothing once prepared, rendered alone and into a mix.
TEST(BinauralRendererShortBlocks, AllocateNothingOncePrepared)
{
    constexpr std::size_t sourceCount = Scene::sourceCount;
    auto hrtf = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    hrtf->prepare(48000);
    BinauralRenderer renderer(hrtf);
    renderer.prepare(512, 48000, sourceCount, 2);
    ASSERT_GE(renderer.getConvolver().getDirectLimit(), 16);
    const std::vector<std::size_t> blocks{16, 1, 7, 512, 3, 16};
    const Scene sources(blocks);
    using bv::audio::buffers::PositiveValue;
    AudioBuffer mix(PositiveValue(48000), 2, PositiveValue(512));
    const Samples gains(512, 0.7);

    const bv::test::AllocationCounter allocations;
    for (std::size_t start = 0, block = 0; block < 2 * blocks.size(); start += blocks[block % blocks.size()], ++block)
    {
        const std::size_t count = blocks[block % blocks.size()];
        const AudioBufferView view(mix, 0, static_cast<std::int64_t>(count));
        for (std::size_t s = 0; s < sourceCount; ++s)
        {
            const gsl::span<const double> signal(sources.signals[s].data() + start, count);
            const gsl::span<const Vector3D> path(sources.paths[s].data() + start, count);
            if (block % 2 == 0)
                renderer.render(signal, path, s);
            else
                renderer.renderInto(signal, path, s, view, gsl::span<const double>(gains.data(), count));
        }
        renderer.finishInto(view);
    }
    EXPECT_EQ(allocations.count(), 0u);
}
} // namespace

// A set made ahead on another thread is the one the prepare would have made: the prepare takes it up
// (the utility holds its spectra before any renderer asks, and the renderer reads them), and the
// renderer gives the same bits as with a set made in the prepare, at the set's own rate and at
// resampled ones. A set made for another rate or block size is not taken; the next prepare lets it go.
TEST(BinauralRendererAhead, ASetMadeAheadRendersTheSameBitsAndOneForAnotherPrepareGoes)
{
    struct Case
    {
        std::int64_t rate;
        std::int64_t blockSize;
    };
    const Samples source = randomSignal(1024, 7);
    std::vector<Vector3D> path;
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        const double angle = 0.004 * static_cast<double>(i);
        path.emplace_back(std::sin(angle), std::cos(angle), 0.1);
    }
    // The renderer's output, and the spectra its bank read.
    const auto renderWith = [&](const std::shared_ptr<HrtfUtility>& utility, const Case& test)
    {
        BinauralRenderer renderer(utility);
        renderer.prepare(test.blockSize, test.rate, 1, 2);
        const ResponseSpectra* bank = renderer.getConvolver().getBankSpectra();
        Samples out;
        for (std::size_t first = 0; first < source.size(); first += static_cast<std::size_t>(test.blockSize))
        {
            renderer.render(gsl::span<const double>(source.data() + first, static_cast<std::size_t>(test.blockSize)),
                            gsl::span<const Vector3D>(path.data() + first, static_cast<std::size_t>(test.blockSize)),
                            0);
            for (std::size_t ear = 0; ear < 2; ++ear)
            {
                const Samples samples = channel(renderer, ear);
                out.insert(out.end(), samples.begin(), samples.end());
            }
        }
        return std::make_pair(out, bank);
    };
    const auto utility = [] { return std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded()); };

    for (const Case test : {Case{48000, 512}, Case{96000, 128}, Case{44100, 256}})
    {
        const auto made = utility();
        made->prepare(test.rate);
        const std::size_t responseBytes = made->getBytes();
        const Samples expected = renderWith(made, test).first;

        const auto early = utility();
        std::thread([&] { early->prepareAhead(test.rate, test.blockSize); }).join();
        early->prepare(test.rate);
        const ResponseSpectra* taken = early->getSharedSpectra();
        ASSERT_NE(taken, nullptr) << test.rate << ": the spectra come with the prepare";
        const auto [output, bank] = renderWith(early, test);
        EXPECT_EQ(bank, taken) << test.rate << ": the renderer reads them, not spectra of its own";
        EXPECT_EQ(output, expected) << test.rate;

        // Made ahead for other blocks and for another rate: neither is what these prepares need.
        const auto other = utility();
        other->prepareAhead(test.rate, 2 * test.blockSize);
        other->prepare(test.rate);
        EXPECT_EQ(renderWith(other, test).first, expected) << test.rate;
        other->prepareAhead(test.rate == 48000 ? 96000 : 48000, test.blockSize);
        other->prepare(test.rate == 48000 ? 88200 : 48000);
        other->prepare(test.rate);
        EXPECT_EQ(other->getBytes(), responseBytes) << test.rate << ": nothing made ahead stays";
    }
}
