#include "ConvolutionReference.h"

#include "bv/plugin/audio/render/PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using bv::plugin::audio::render::PartitionedConvolver;
using namespace convolution_test;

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
    PartitionedConvolver convolver;
    convolver.prepare(3, setup.maxBlock, setup.responseLength);

    std::size_t total = 0;
    for (const auto block : setup.blocks)
        total += static_cast<std::size_t>(block);
    const Samples signal = randomSignal(total, 1);

    std::vector<Samples> responses{randomSignal(length, 100), randomSignal(length, 101), {}, {}};
    std::vector<Samples> outputs;
    std::size_t start = 0;
    for (std::size_t call = 0; call < setup.blocks.size(); ++call)
    {
        const auto count = static_cast<std::size_t>(setup.blocks[call]);
        if (call % 3 == 2) // now and then a stationary block: the end responses equal the start ones
        {
            responses[2] = responses[0];
            responses[3] = responses[1];
        }
        else
        {
            responses[2] = randomSignal(length, 200 + static_cast<unsigned>(call));
            responses[3] = randomSignal(length, 300 + static_cast<unsigned>(call));
        }
        convolver.process(signal.data() + start, static_cast<std::int64_t>(count), 1, responses, outputs);
        ASSERT_EQ(outputs.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k)
            expectSamplesNear(outputs[k], directBlock(signal, start, count, responses[k]),
                              "call " + std::to_string(call) + ", response " + std::to_string(k));
        start += count;
        responses[0] = responses[2];
        responses[1] = responses[3];
    }
}

INSTANTIATE_TEST_SUITE_P(
    BlockAndResponseLengths, ConvolverStream,
    testing::Values(StreamCase{512, 256, {64, 1, 512, 512, 100, 3, 512, 64, 64}}, // FFT and direct paths
                    StreamCase{64, 256, {64, 1, 64, 64, 17, 64}},
                    StreamCase{8192, 236, {8192, 1, 5000, 8192}}, // blocks computed in pieces
                    StreamCase{16, 3, {16, 1, 16, 7}}, StreamCase{32, 1, {32, 1, 32}}));

TEST(PartitionedConvolver, AUnitImpulseReproducesTheResponseAcrossBlocks)
{
    const std::int64_t length = 256;
    PartitionedConvolver convolver;
    convolver.prepare(1, 64, length);
    const Samples h = randomSignal(static_cast<std::size_t>(length), 5);
    Samples block(64, 0.0), heard;
    block[0] = 1.0;
    std::vector<Samples> outputs;
    for (int call = 0; call < 6; ++call)
    {
        convolver.process(block.data(), 64, 0, {h}, outputs);
        heard.insert(heard.end(), outputs[0].begin(), outputs[0].end());
        block[0] = 0.0;
    }
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], i < h.size() ? h[i] : 0.0, 1e-14) << "sample " << i;
}

TEST(PartitionedConvolver, SourcesKeepIndependentHistories)
{
    PartitionedConvolver convolver;
    convolver.prepare(2, 128, 100);
    const Samples h = randomSignal(100, 9);
    const Samples loud = randomSignal(128, 10);
    const Samples quiet(128, 0.0);
    std::vector<Samples> outputs;
    convolver.process(loud.data(), 128, 0, {h}, outputs);
    convolver.process(quiet.data(), 128, 1, {h}, outputs);
    for (const double value : outputs[0])
        ASSERT_EQ(value, 0.0);

    // Source 0's tail continues undisturbed by source 1's block in between.
    convolver.process(quiet.data(), 128, 0, {h}, outputs);
    Samples both(loud);
    both.insert(both.end(), quiet.begin(), quiet.end());
    expectSamplesNear(outputs[0], directBlock(both, 128, 128, h), "source 0 tail");
}

TEST(PartitionedConvolver, PrepareAfterResetStartsFromSilence)
{
    PartitionedConvolver convolver;
    convolver.prepare(1, 64, 32);
    const Samples h = randomSignal(32, 3);
    const Samples loud = randomSignal(64, 4), quiet(64, 0.0);
    std::vector<Samples> outputs;
    convolver.process(loud.data(), 64, 0, {h}, outputs);
    convolver.reset();
    EXPECT_FALSE(convolver.isPrepared());
    convolver.prepare(1, 64, 32);
    convolver.process(quiet.data(), 64, 0, {h}, outputs);
    for (const double value : outputs[0])
        ASSERT_EQ(value, 0.0);
}

TEST(PartitionedConvolver, OutOfRangeCallsGiveSilenceAndWriteNothingOutside)
{
    PartitionedConvolver convolver;
    const Samples h = randomSignal(16, 3);
    const Samples input = randomSignal(40, 4);
    std::vector<Samples> outputs;

    convolver.process(input.data(), 8, 0, {h}, outputs); // never prepared
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0], Samples(8, 0.0));

    for (const auto& [sources, block, length] :
         {std::tuple<std::size_t, std::int64_t, std::int64_t>{0, 8, 16}, {2, 0, 16}, {2, 8, 0}})
    {
        convolver.prepare(sources, block, length);
        EXPECT_FALSE(convolver.isPrepared());
    }

    convolver.prepare(2, 8, 16);
    convolver.process(input.data(), 8, 2, {h, h}, outputs); // source index beyond the count
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1], Samples(8, 0.0));

    convolver.process(input.data(), 8, 0, {Samples(15, 1.0), h}, outputs); // a response of the wrong length
    EXPECT_EQ(outputs[0], Samples(8, 0.0));
    expectSamplesNear(outputs[1], directBlock(input, 0, 8, h), "valid response beside it");

    // A block longer than prepared is processed in pieces and stays exact.
    convolver.process(input.data() + 8, 32, 0, {h}, outputs);
    expectSamplesNear(outputs[0], directBlock(input, 8, 32, h), "long block");
}
} // namespace
