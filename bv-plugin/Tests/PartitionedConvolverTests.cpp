#include "ConvolutionReference.h"

#include "bv/plugin/audio/render/binaural/PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <complex>
#include <string>
#include <tuple>

namespace partitioned_convolver_tests
{

namespace
{
using bv::plugin::audio::render::PartitionedConvolver;
using namespace convolution_test;

// A convolver with a bank of responses, asked for them one by one: blend k of a call is bank
// response indices[k] alone, at weight 1.
class BankConvolver
{
public:
    BankConvolver(std::size_t sources, std::int64_t maxBlock, std::int64_t length, std::vector<Samples> responses)
        : bank(std::move(responses))
    {
        convolver.prepare(sources, maxBlock, length);
        convolver.prepareBank(bank.size(), [this](std::size_t i) { return bank[i].data(); });
    }

    std::vector<Samples> process(const double* input, std::int64_t count, std::size_t source,
                                 const std::vector<std::int64_t>& indices)
    {
        std::vector<PartitionedConvolver::BankBlend> blends;
        for (const auto index : indices)
            blends.push_back({{index, -1, -1}, {1.0, 0.0, 0.0}});
        std::vector<Samples> outputs(indices.size(), Samples(static_cast<std::size_t>(count)));
        std::vector<double*> pointers;
        for (auto& output : outputs)
            pointers.push_back(output.data());
        convolver.process(input, count, source, blends, pointers.data());
        return outputs;
    }

    const Samples& response(std::size_t index) const { return bank[index]; }

    std::vector<Samples> bank;
    PartitionedConvolver convolver;
};

// Four output blocks of up to 128 samples, and where they start, for the convolver to write.
struct OutputBlocks
{
    std::array<Samples, 4> outputs{Samples(128), Samples(128), Samples(128), Samples(128)};
    std::array<double*, 4> pointers{outputs[0].data(), outputs[1].data(), outputs[2].data(), outputs[3].data()};
};

struct StreamCase
{
    std::int64_t maxBlock;
    std::int64_t responseLength;
    std::vector<std::int64_t> blocks;
};

class ConvolverStream : public testing::TestWithParam<StreamCase>
{
};

// Blocks of varying length with four responses per call, changing from call to call the way a
// moving source's do (each call starts with the responses the previous one ended with), must give
// the exact blocks of the whole signal's convolution with each response.
TEST_P(ConvolverStream, EqualsTheDirectConvolutionOfTheWholeSamples)
{
    const StreamCase& setup = GetParam();
    const auto length = static_cast<std::size_t>(setup.responseLength);
    // Responses 0 and 1 start; each call adds two new ones, but now and then a stationary call ends
    // with the responses it starts with.
    std::vector<Samples> responses{randomSignal(length, 100), randomSignal(length, 101)};
    for (std::size_t call = 0; call < setup.blocks.size(); ++call)
    {
        responses.push_back(randomSignal(length, 200 + static_cast<unsigned>(call)));
        responses.push_back(randomSignal(length, 300 + static_cast<unsigned>(call)));
    }
    BankConvolver rig(3, setup.maxBlock, setup.responseLength, responses);

    std::size_t total = 0;
    for (const auto block : setup.blocks)
        total += static_cast<std::size_t>(block);
    const Samples signal = randomSignal(total, 1);

    std::vector<std::int64_t> asked{0, 1, 0, 0};
    std::size_t start = 0;
    for (std::size_t call = 0; call < setup.blocks.size(); ++call)
    {
        const auto count = static_cast<std::size_t>(setup.blocks[call]);
        if (call % 3 == 2)
        {
            asked[2] = asked[0];
            asked[3] = asked[1];
        }
        else
        {
            asked[2] = static_cast<std::int64_t>(2 + 2 * call);
            asked[3] = static_cast<std::int64_t>(3 + 2 * call);
        }
        const auto outputs = rig.process(signal.data() + start, static_cast<std::int64_t>(count), 1, asked);
        for (std::size_t k = 0; k < 4; ++k)
            expectBlendedSamplesNear(
                outputs[k], directBlock(signal, start, count, rig.response(static_cast<std::size_t>(asked[k]))),
                "call " + std::to_string(call) + ", response " + std::to_string(k));
        start += count;
        asked[0] = asked[2];
        asked[1] = asked[3];
    }
}

INSTANTIATE_TEST_SUITE_P(
    BlockAndResponseLengths, ConvolverStream,
    testing::Values(StreamCase{512, 256, {64, 1, 512, 512, 100, 3, 512, 64, 64}}, // FFT and direct paths
                    StreamCase{64, 256, {64, 1, 64, 64, 17, 64}},
                    // partitions of nine pieces, the ring holding nineteen
                    StreamCase{16, 300, {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                         16, 16, 16, 5,  16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16}},
                    StreamCase{8192, 236, {8192, 1, 5000, 8192}}, // blocks computed in pieces
                    StreamCase{16, 3, {16, 1, 16, 7}}, StreamCase{32, 1, {32, 1, 32}},
                    // pieces convolved in time between transformed ones, with partitions of two pieces
                    // whose input spectra the short pieces never made
                    StreamCase{512, 1100, {512, 16, 512, 1, 7, 512, 488, 512, 3, 509, 512}},
                    StreamCase{128, 236, {128, 1, 2, 125, 128, 9, 128, 128}}));

// Which pieces are convolved in time: only pieces shorter than the prepared one (a stream of
// prepared blocks is transformed throughout), and in a stream prepared for 512 samples the short
// blocks a host splits its blocks into at 44.1-96 kHz, where a transformed piece costs its whole
// transform and blends whatever its length.
TEST(PartitionedConvolver, OnlyPiecesMuchShorterThanTheTransformAreConvolvedInTime)
{
    struct Case
    {
        std::int64_t block;
        std::int64_t responseLength;
        double longestDelay;
        std::int64_t leastDirect; // the limit is at least this
    };
    for (const Case& test : {Case{512, 236, 40.0, 16}, Case{512, 256, 45.0, 16}, Case{512, 512, 90.0, 8},
                             Case{128, 256, 45.0, 1}, Case{64, 256, 45.0, 0}, Case{16, 256, 45.0, 0},
                             Case{8192, 256, 45.0, 16}, Case{1, 256, 45.0, 0}, Case{37, 3, 0.0, 0}})
    {
        PartitionedConvolver convolver;
        convolver.prepare(2, test.block, test.responseLength, test.longestDelay);
        const std::string name = std::to_string(test.block) + "/" + std::to_string(test.responseLength);
        EXPECT_LT(convolver.getDirectLimit(), convolver.getPieceLength()) << name;
        EXPECT_GE(convolver.getDirectLimit(), test.leastDirect) << name;
    }
}

TEST(PartitionedConvolver, AUnitImpulseReproducesTheResponseAcrossBlocks)
{
    const std::int64_t length = 256;
    BankConvolver rig(1, 64, length, {randomSignal(static_cast<std::size_t>(length), 5)});
    const Samples& h = rig.response(0);
    Samples block(64, 0.0), heard;
    block[0] = 1.0;
    for (int call = 0; call < 6; ++call)
    {
        const auto outputs = rig.process(block.data(), 64, 0, {0});
        heard.insert(heard.end(), outputs[0].begin(), outputs[0].end());
        block[0] = 0.0;
    }
    // To the blends' rounding (their single precision) of the response's peak.
    const double tolerance = blendPrecision * largest(h);
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], i < h.size() ? h[i] : 0.0, tolerance) << "sample " << i;
}

TEST(PartitionedConvolver, SourcesKeepIndependentHistories)
{
    BankConvolver rig(2, 128, 100, {randomSignal(100, 9)});
    const Samples& h = rig.response(0);
    const Samples loud = randomSignal(128, 10);
    const Samples quiet(128, 0.0);
    rig.process(loud.data(), 128, 0, {0});
    const Samples other = rig.process(quiet.data(), 128, 1, {0})[0];
    EXPECT_EQ(other, Samples(128, 0.0));

    // Source 0's tail continues undisturbed by source 1's block in between.
    const auto outputs = rig.process(quiet.data(), 128, 0, {0});
    Samples both(loud);
    both.insert(both.end(), quiet.begin(), quiet.end());
    expectBlendedSamplesNear(outputs[0], directBlock(both, 128, 128, h), "source 0 tail");
}

TEST(PartitionedConvolver, PrepareAfterResetStartsFromSilence)
{
    BankConvolver rig(1, 64, 32, {randomSignal(32, 3)});
    const Samples loud = randomSignal(64, 4), quiet(64, 0.0);
    rig.process(loud.data(), 64, 0, {0});
    rig.convolver.reset();
    EXPECT_FALSE(rig.convolver.isPrepared());
    rig.convolver.prepare(1, 64, 32);
    rig.convolver.prepareBank(1, [&](std::size_t) { return rig.response(0).data(); });
    EXPECT_EQ(rig.process(quiet.data(), 64, 0, {0})[0], Samples(64, 0.0));
}

TEST(PartitionedConvolver, OutOfRangeCallsGiveSilenceAndWriteNothingOutside)
{
    const Samples h = randomSignal(16, 3);
    const Samples input = randomSignal(40, 4);
    BankConvolver rig(0, 8, 16, {h}); // never prepared: no sources
    EXPECT_FALSE(rig.convolver.isPrepared());
    EXPECT_EQ(rig.process(input.data(), 8, 0, {0})[0], Samples(8, 0.0));

    for (const auto& [sources, block, length] :
         {std::tuple<std::size_t, std::int64_t, std::int64_t>{0, 8, 16}, {2, 0, 16}, {2, 8, 0}})
    {
        rig.convolver.prepare(sources, block, length);
        EXPECT_FALSE(rig.convolver.isPrepared());
    }

    BankConvolver prepared(2, 8, 16, {h});
    EXPECT_EQ(prepared.process(input.data(), 8, 2, {0, 0})[1], Samples(8, 0.0)); // source index beyond the count

    // A block longer than prepared is processed in pieces and stays exact.
    prepared.process(input.data(), 8, 0, {0});
    expectBlendedSamplesNear(prepared.process(input.data() + 8, 32, 0, {0})[0], directBlock(input, 8, 32, h),
                             "long block");
}

// Blends of bank responses, as the binaural renderer asks for them: a start and an end blend of the
// same responses (computed together), of different ones, a repeated blend and a silent one, over
// blocks of irregular lengths.
TEST(PartitionedConvolver, BankBlendsEqualTheDirectConvolutionWithTheBlendedResponse)
{
    const std::int64_t length = 236;
    PartitionedConvolver convolver;
    convolver.prepare(2, 128, length);
    EXPECT_EQ(convolver.getPieceLength(), 128);
    std::vector<Samples> bank;
    for (unsigned i = 0; i < 5; ++i)
        bank.push_back(randomSignal(static_cast<std::size_t>(length), 60 + i));
    convolver.prepareBank(bank.size(), [&](std::size_t i) { return bank[i].data(); });
    ASSERT_EQ(convolver.getBankSize(), 5u);

    using Blend = PartitionedConvolver::BankBlend;
    auto blended = [&](const Blend& blend)
    {
        Samples response(static_cast<std::size_t>(length), 0.0);
        for (std::size_t j = 0; j < 3; ++j)
            if (blend.members[j] >= 0 && blend.members[j] < 5)
                for (std::size_t i = 0; i < response.size(); ++i)
                    response[i] += blend.weights[j] * bank[static_cast<std::size_t>(blend.members[j])][i];
        return response;
    };

    const std::vector<std::size_t> blocks{128, 128, 1, 128, 100, 128, 128, 27, 128};
    const Samples signal = randomSignal(1000, 2);
    OutputBlocks out;
    const auto& outputs = out.outputs;
    double* const* pointers = out.pointers.data();
    std::size_t start = 0;
    for (std::size_t call = 0; call < blocks.size(); ++call)
    {
        const double w = 0.1 * static_cast<double>(call);
        const std::vector<Blend> blends{
            {{0, 1, 2}, {0.6, 0.3 + w, 0.1}},
            {{3, 4, -1}, {0.5, -0.7, 0.0}},
            {{0, 1, 2}, {0.2, 0.5, 0.3 - w}}, // the first's responses with other weights
            {{3, 4, -1}, {0.5, -0.7, 0.0}},   // the second again
        };
        const std::vector<Blend> odd{blends[0], {{4, 1, 3}, {0.3, 0.3, 0.3}}, {{7, 0, 1}, {1.0, 1.0, 1.0}}};
        const auto& asked = call % 3 == 2 ? odd : blends;
        const std::size_t count = blocks[call];
        convolver.process(signal.data() + start, static_cast<std::int64_t>(count), 1, asked, pointers);
        for (std::size_t k = 0; k < asked.size(); ++k)
        {
            const Samples expected = k == 2 && &asked == &odd ? Samples(count, 0.0) // a member outside the bank
                                                              : directBlock(signal, start, count, blended(asked[k]));
            expectBlendedSamplesNear(
                Samples(outputs[k].begin(), outputs[k].begin() + static_cast<std::ptrdiff_t>(count)), expected,
                "call " + std::to_string(call) + ", blend " + std::to_string(k));
        }
        start += count;
    }
}
// Two sources added to a round together, their pieces transformed in pairs: each sum must be the exact
// block of gain times the sources' convolutions with the blends that reach it, to the blends' rounding,
// over blocks of every kind (whole pieces, short ones convolved in time, lengths the ring does not hold).
// The response spans several partitions, so that later partitions read the ring and, after an odd block,
// transform what it lacks.
TEST(PartitionedConvolver, APairOfSourcesAddsToTheSumsWhatEachAddsAlone)
{
    const std::int64_t length = 300;
    PartitionedConvolver convolver;
    convolver.prepare(3, 128, length);
    std::vector<Samples> bank;
    for (unsigned i = 0; i < 4; ++i)
        bank.push_back(randomSignal(static_cast<std::size_t>(length), 80 + i));
    convolver.prepareBank(bank.size(), [&](std::size_t i) { return bank[i].data(); });

    using Blend = PartitionedConvolver::BankBlend;
    const Blend none{{-1, -1, -1}, {0.0, 0.0, 0.0}};
    auto alone = [](std::int64_t index) { return Blend{{index, -1, -1}, {1.0, 0.0, 0.0}}; };
    // Sum 0 hears the first source through response 0, sum 1 the second through 1, sum 2 both, sum 3 nothing.
    const std::vector<Blend> firstBlends{alone(0), none, alone(2), none};
    const std::vector<Blend> secondBlends{none, alone(1), alone(3), none};
    const double gain = 0.5;

    const std::vector<std::size_t> blocks{128, 128, 1, 128, 100, 128, 3, 128, 128, 27, 128};
    const Samples first = randomSignal(1200, 5), second = randomSignal(1200, 6);
    OutputBlocks out;
    const auto& outputs = out.outputs;
    double* const* pointers = out.pointers.data();
    std::size_t start = 0;
    for (std::size_t call = 0; call < blocks.size(); ++call)
    {
        const auto count = static_cast<std::int64_t>(blocks[call]);
        ASSERT_TRUE(convolver.addPairToSums(first.data() + start, second.data() + start, count, 0, 2, firstBlends,
                                            secondBlends, gain));
        ASSERT_EQ(convolver.takeSums(pointers), count);
        auto scaled = [&](Samples samples, const Samples* added = nullptr)
        {
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = gain * (samples[i] + (added != nullptr ? (*added)[i] : 0.0));
            return samples;
        };
        const Samples fromSecond = directBlock(second, start, blocks[call], bank[3]);
        const std::array<Samples, 4> expected{scaled(directBlock(first, start, blocks[call], bank[0])),
                                              scaled(directBlock(second, start, blocks[call], bank[1])),
                                              scaled(directBlock(first, start, blocks[call], bank[2]), &fromSecond),
                                              Samples(blocks[call], 0.0)};
        for (std::size_t k = 0; k < 4; ++k)
            expectBlendedSamplesNear(Samples(outputs[k].begin(), outputs[k].begin() + count), expected[k],
                                     "call " + std::to_string(call) + ", sum " + std::to_string(k), 0.5);
        start += blocks[call];
    }

    // A pair that cannot join (a source out of range, or one source twice) changes nothing.
    EXPECT_FALSE(convolver.addPairToSums(first.data(), second.data(), 128, 0, 3, firstBlends, secondBlends, gain));
    EXPECT_FALSE(convolver.addPairToSums(first.data(), second.data(), 128, 1, 1, firstBlends, secondBlends, gain));
    EXPECT_EQ(convolver.getSumLength(), 0);
}

// A delay step's spectrum is read as two rows, the turn of its whole samples times its fraction's
// filter: their product must be the spectrum of FractionalDelay's taps at that delay, for every step
// the spectra hold (across each whole sample's boundary) and every bin, with the row of no delay all
// ones; the rows the blends read, rounded to floats, to float rounding. The cases: 128- and
// 512-sample blocks of a 256-tap response at 48 kHz's longest delay, and a 96 kHz one.
struct DelayRowCase
{
    std::int64_t block, length;
    double longestDelay;
};

class DelayRows : public testing::TestWithParam<DelayRowCase>
{
};

TEST_P(DelayRows, MultiplyToTheFiltersSpectrum)
{
    using bv::plugin::audio::render::FractionalDelay;
    using bv::plugin::audio::render::ResponseSpectra;
    const auto [block, length, longestDelay] = GetParam();
    const ResponseSpectra::Key key = PartitionedConvolver::bankKeyFor(block, length, longestDelay, 0);
    bv::plugin::audio::dsp::RealFft fft;
    fft.prepare(key.fftSize);
    const ResponseSpectra spectra(fft, key, [](std::size_t) { return nullptr; });
    ASSERT_GT(spectra.getDelayRows(), 0);

    const std::int64_t size = key.fftSize, bins = fft.getBinCount(), stride = key.layout.binStride;
    const std::int64_t perSample = ResponseSpectra::delayStepsPerSample;
    const std::int64_t firstWhole = spectra.getFirstDelayStep() / perSample;
    constexpr std::int64_t reach = FractionalDelay::taps - 1 - FractionalDelay::lookahead;
    constexpr double pi = 3.14159265358979323846;
    // The blends read the rows rounded to floats, and multiply them in floats.
    double worst = 0.0, worstRounded = 0.0;
    for (std::int64_t row = 0; row < spectra.getDelayRows(); ++row)
    {
        const std::int64_t step = spectra.getFirstDelayStep() + row;
        const auto filter = FractionalDelay::rowOf(static_cast<double>(step) / static_cast<double>(perSample));
        const auto& taps = FractionalDelay::coefficients(filter.phase);
        const double* shift = spectra.getDelayShift(step / perSample - firstWhole);
        const double* fraction = spectra.getDelayFraction(step % perSample);
        const float* roundedShift = spectra.getBlendDelayShift(step / perSample - firstWhole);
        const float* roundedFraction = spectra.getBlendDelayFraction(step % perSample);
        for (std::int64_t k = 0; k < bins; ++k)
        {
            std::complex<double> expected;
            for (int m = 0; m < FractionalDelay::taps; ++m)
            {
                const std::int64_t lag = filter.whole + reach - m;
                const std::int64_t turn = ((k * lag) % size + size) % size;
                expected += taps[static_cast<std::size_t>(m)] *
                            std::polar(1.0, -2.0 * pi * static_cast<double>(turn) / static_cast<double>(size));
            }
            const std::complex<double> product = std::complex<double>(shift[k], shift[stride + k]) *
                                                 std::complex<double>(fraction[k], fraction[stride + k]);
            worst = std::max(worst, std::abs(product - expected));
            const std::complex<float> rounded = std::complex<float>(roundedShift[k], roundedShift[stride + k]) *
                                                std::complex<float>(roundedFraction[k], roundedFraction[stride + k]);
            worstRounded = std::max(worstRounded, std::abs(std::complex<double>(rounded) - expected));
        }
    }
    EXPECT_LE(worst, 1e-14);
    // Two float roundings of each row and one of the product (2^-24 each, on values up to about 1):
    // 1.6e-7 at most in these cases.
    EXPECT_LE(worstRounded, 5e-7);
    const double* none = spectra.getDelayShift(spectra.getShiftRows());
    const float* roundedNone = spectra.getBlendDelayShift(spectra.getShiftRows());
    for (std::int64_t k = 0; k < bins; ++k)
    {
        EXPECT_EQ(none[k], 1.0) << "bin " << k;
        EXPECT_EQ(none[stride + k], 0.0) << "bin " << k;
        EXPECT_EQ(roundedNone[k], 1.0f) << "bin " << k;
        EXPECT_EQ(roundedNone[stride + k], 0.0f) << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(BlocksAndRates, DelayRows,
                         testing::Values(DelayRowCase{128, 256, 36.4}, DelayRowCase{512, 256, 36.4},
                                         DelayRowCase{64, 512, 72.9}));
} // namespace
} // namespace partitioned_convolver_tests
