#include "bv/plugin/audio/render/binaural/HrtfUtility.h"
#include "bv/plugin/wrapper/AudioFXProcessor.h"
#include "bv/plugin/wrapper/ProcessUnit.h"
#include "bv/test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using bv::plugin::audio::render::FormatType;
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::audio::render::SupportedFormatMap;
using bv::plugin::smoothing::SmootherMode;
using bv::plugin::smoothing::ValueSmoother;
using bv::plugin::wrapper::AudioFXProcessor;
using bv::plugin::wrapper::FormatSelection;

namespace
{
constexpr int64_t sampleRate = 48000;
constexpr int64_t blockSize = 512;
constexpr int64_t fadeLength = 9600; // ceil(0.2 x 48000)

SupportedFormatMap everyFormat()
{
    SupportedFormatMap map;
    for (int f = 0; f < 42; ++f)
    {
        const auto format = static_cast<RenderFormat>(f);
        map[bv::plugin::audio::render::isAmbisonic(format) ? FormatType::Ambisonic : FormatType::ChannelBased]
            .push_back(format);
    }
    return map;
}

// The effect as the processor core drives it: a gain smoother at index 0, blocks of a constant input.
struct EffectRig
{
    SupportedFormatMap formats = everyFormat();
    AudioFXProcessor::SmootherList smoothers;
    std::unique_ptr<AudioFXProcessor> effect;
    int64_t outputs;

    explicit EffectRig(int64_t inputs = 2, int64_t outputChannels = 2) : outputs(outputChannels)
    {
        smoothers.push_back(std::make_unique<ValueSmoother>(SmootherMode::Continuous, 0.2, sampleRate));
        effect = std::make_unique<AudioFXProcessor>(&formats, &smoothers, 0);
        effect->prepare(sampleRate, blockSize, inputs, outputChannels, std::nullopt);
    }

    void setGainDecibels(double decibels) { smoothers[0]->setTarget(decibels, true); }

    // One block with every input channel at value (channel c at value + c); returns output channels.
    std::vector<std::vector<double>> block(double value, int64_t length = blockSize)
    {
        effect->setBlockLength(length);
        effect->clearWorkingBuffer();
        auto& working = effect->getWorkingBuffer().getBuffer();
        for (int64_t c = 0; c < effect->getInputCount(); ++c)
            std::fill(working.getWritePointer(static_cast<size_t>(c)),
                      working.getWritePointer(static_cast<size_t>(c)) + length, value * (1.0 + static_cast<double>(c)));
        effect->pushInput();
        effect->render();
        effect->finishBlock();
        std::vector<std::vector<double>> out(static_cast<size_t>(outputs));
        for (int64_t c = 0; c < outputs; ++c)
        {
            const double* samples = working.getReadPointer(static_cast<size_t>(c));
            out[static_cast<size_t>(c)].assign(samples, samples + length);
        }
        for (auto& smoother : smoothers)
            smoother->advance(length);
        return out;
    }
};
} // namespace

TEST(AudioFXProcessor, BypassChangeHoldsOneBlockThenCrossesOverTheRamp)
{
    EffectRig rig(1, 2);
    rig.effect->setFormats({RenderFormat::Mono, RenderFormat::StereoVBAP, false});
    for (int i = 0; i < 30; ++i)
        rig.block(0.5); // settle the format change
    ASSERT_FALSE(rig.effect->isCrossfading());

    // Live base unit: the mono channel passes through to output 0 only. Bypassed: the dry mono is
    // panned to the mono speaker, 1/sqrt(2) into each of the pair.
    rig.effect->setBypassed(true);
    std::vector<double> left, right;
    for (int i = 0; i < 30; ++i)
    {
        const auto out = rig.block(1.0);
        left.insert(left.end(), out[0].begin(), out[0].end());
        right.insert(right.end(), out[1].begin(), out[1].end());
    }
    for (int64_t j = 0; j < blockSize; ++j)
        ASSERT_EQ(right[static_cast<size_t>(j)], 0.0) << "first block: the old unit alone";
    const double pi = 3.14159265358979323846;
    for (int64_t i = 0; i < fadeLength; i += 600)
    {
        const double fadeOut =
            (std::cos(pi * static_cast<double>(i) / static_cast<double>(fadeLength - 1)) + 1.0) / 2.0;
        EXPECT_NEAR(right[static_cast<size_t>(blockSize + i)], (1.0 - fadeOut) * std::sqrt(0.5), 1e-9) << i;
    }
    EXPECT_NEAR(right[static_cast<size_t>(blockSize + fadeLength)], std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(left.back(), std::sqrt(0.5), 1e-9);
    EXPECT_FALSE(rig.effect->isCrossfading());
}

TEST(AudioFXProcessor, ChangesDuringAFadeMergeIntoOneFurtherFadeWithTheLast)
{
    EffectRig rig(2, 8);
    rig.block(0.1);
    rig.effect->setBypassed(true);
    rig.effect->setFormats({RenderFormat::StereoVBAP, RenderFormat::M5_1, true});
    rig.block(0.1);
    ASSERT_TRUE(rig.effect->isCrossfading());
    rig.effect->setFormats({RenderFormat::StereoVBAP, RenderFormat::M7_1, true});
    rig.effect->setFormats({RenderFormat::StereoVBAP, RenderFormat::Quad, true});
    rig.effect->setFormats({RenderFormat::StereoVBAP, RenderFormat::LCR, true});
    int fades = 0;
    bool wasCrossfading = true;
    for (int i = 0; i < 60; ++i)
    {
        rig.block(0.1);
        if (rig.effect->isCrossfading() && !wasCrossfading)
            ++fades;
        wasCrossfading = rig.effect->isCrossfading();
    }
    EXPECT_EQ(fades, 1);
    EXPECT_EQ(rig.effect->getCurrentUnit().getOutputFormat(), RenderFormat::LCR);
    EXPECT_EQ(rig.effect->getOutputFormat(), RenderFormat::LCR);
}

TEST(AudioFXProcessor, OutputGainSilencesAtMinus120AndIsExactAtZero)
{
    EffectRig rig(2, 2);
    rig.setGainDecibels(0.0);
    const auto unity = rig.block(0.25);
    EXPECT_EQ(unity[0][100], 0.25);
    EXPECT_EQ(unity[1][100], 0.5);
    rig.setGainDecibels(-120.0);
    const auto silent = rig.block(0.25);
    for (const auto& channel : silent)
        for (const double sample : channel)
            ASSERT_EQ(sample, 0.0);
}

TEST(AudioFXProcessor, ClipFlagsLatchAboveOneUntilReset)
{
    EffectRig rig(2, 2);
    rig.block(1.0 / 2.0); // channel 1 peaks at exactly 1.0
    EXPECT_EQ(rig.effect->getPeak(false, 1), 1.0);
    EXPECT_FALSE(rig.effect->isClipped(false, 1));
    EXPECT_FALSE(rig.effect->isClipped(true, 1));
    rig.block(1.0000001 / 2.0);
    EXPECT_TRUE(rig.effect->isClipped(false, 1));
    EXPECT_TRUE(rig.effect->isClipped(true, 1));
    rig.block(0.01);
    EXPECT_TRUE(rig.effect->isClipped(true, 1)) << "latched";
    EXPECT_NEAR(rig.effect->getPeak(true, 1), 0.02, 1e-15) << "peaks are the last block's";
    rig.effect->requestClipReset(true);
    rig.block(0.01);
    EXPECT_FALSE(rig.effect->isClipped(true, 1));
    EXPECT_TRUE(rig.effect->isClipped(false, 1));
}

TEST(AudioFXProcessor, RequestedFormatIsResolvedAgainstTheBus)
{
    EffectRig rig(2, 2);
    const auto fitsTheBus = [&rig]
    { return bv::plugin::audio::render::getRenderFormatChannelCount(rig.effect->getOutputFormat(), false) <= 2; };
    rig.effect->setOutputFormat(RenderFormat::M7_1_4, true);
    EXPECT_TRUE(fitsTheBus()) << "7.1.4 does not fit a stereo bus";
    rig.effect->setOutputFormat(RenderFormat::M7_1_4, false);
    EXPECT_TRUE(fitsTheBus());
    for (int i = 0; i < 30; ++i)
        rig.block(0.3);
}

TEST(AudioFXProcessor, SelectionPendingAtPrepareIsAppliedWithoutAFade)
{
    EffectRig rig(2, 6);
    rig.effect->setBypassed(true);
    rig.effect->setFormats({RenderFormat::StereoVBAP, RenderFormat::M5_1, true});
    rig.effect->prepare(sampleRate, blockSize, 2, 6, std::nullopt);
    EXPECT_FALSE(rig.effect->isCrossfading());
    EXPECT_EQ(rig.effect->getCurrentUnit().getOutputFormat(), RenderFormat::M5_1);
    EXPECT_TRUE(rig.effect->getCurrentUnit().isBypassed());
    rig.block(0.1);
    EXPECT_FALSE(rig.effect->isCrossfading());
}

// A host that restores its state while the bus is still stereo and then prepares a 16-channel bus
// gets the ambisonic output the state asked for, not the stereo fallback of the moment.
TEST(AudioFXProcessor, PrepareFitsTheFormatsAskedForToTheNewBus)
{
    EffectRig rig(2, 2);
    rig.effect->setFormats({RenderFormat::StereoVBAP, RenderFormat::AmbisonicsThirdOrder, false});
    EXPECT_NE(rig.effect->getOutputFormat(), RenderFormat::AmbisonicsThirdOrder);
    rig.effect->prepare(sampleRate, blockSize, 2, 16, std::nullopt);
    EXPECT_EQ(rig.effect->getOutputFormat(), RenderFormat::AmbisonicsThirdOrder);
    EXPECT_EQ(rig.effect->getCurrentUnit().getOutputFormat(), RenderFormat::AmbisonicsThirdOrder);
    // Back on a stereo bus it falls back again, and returns with the bus.
    rig.effect->prepare(sampleRate, blockSize, 2, 2, std::nullopt);
    EXPECT_NE(rig.effect->getOutputFormat(), RenderFormat::AmbisonicsThirdOrder);
    rig.effect->prepare(sampleRate, blockSize, 2, 16, std::nullopt);
    EXPECT_EQ(rig.effect->getOutputFormat(), RenderFormat::AmbisonicsThirdOrder);
}

// What the buses a host arranges make of the formats asked for. A bus that names its speakers is
// its own format, in and out (else its channels would reach other speakers); Mono is the input of a
// mono bus only; an ambisonic input still renders to the largest ambisonic order the output holds;
// buses that name nothing keep the formats asked for. On a stereo bus Mono gives way to the table's
// last two-channel format: here, with every format in value order, Binaural.
TEST(AudioFXProcessor, TheBusesChooseTheFormatsTheyName)
{
    using RF = RenderFormat;
    using Named = std::optional<RF>;
    struct Case
    {
        const char* what;
        FormatSelection asked;
        int64_t inputs, outputs;
        Named inputBus, outputBus;
        RF input, output;
    };
    const Case cases[]{
        {"a named pair over other formats of its width",
         {RF::Quad, RF::Quad, false},
         4,
         4,
         RF::LCRS,
         RF::LCRS,
         RF::LCRS,
         RF::LCRS},
        {"a named 5.1.4 pair over 7.1.2",
         {RF::M7_1_2, RF::M7_1_2, false},
         10,
         10,
         RF::M5_1_4,
         RF::M5_1_4,
         RF::M5_1_4,
         RF::M5_1_4},
        {"ambisonic buses over speaker formats",
         {RF::Quad, RF::M4_0, false},
         4,
         4,
         RF::AmbisonicsFirstOrder,
         RF::AmbisonicsFirstOrder,
         RF::AmbisonicsFirstOrder,
         RF::AmbisonicsFirstOrder},
        {"an ambisonic input on a named 7.1.4 output",
         {RF::Quad, RF::M7_1_4, false},
         4,
         12,
         RF::AmbisonicsFirstOrder,
         RF::M7_1_4,
         RF::AmbisonicsFirstOrder,
         RF::AmbisonicsSecondOrder},
        {"Mono asked for on a stereo bus", {RF::Mono, RF::Binaural, false}, 2, 2, {}, {}, RF::Binaural, RF::Binaural},
        {"Mono asked for on a mono bus", {RF::Mono, RF::StereoVBAP, false}, 1, 2, {}, {}, RF::Mono, RF::StereoVBAP},
        {"discrete buses keep what was asked", {RF::M12_0, RF::M11_1, false}, 12, 12, {}, {}, RF::M12_0, RF::M11_1},
        {"a named bus of another width names nothing",
         {RF::M5_1, RF::M5_1, false},
         6,
         6,
         RF::M7_1_4,
         RF::M7_1_4,
         RF::M5_1,
         RF::M5_1},
        {"formats no bus names, carried on others of their width",
         {RF::M4_0, RF::M12_0, false},
         4,
         12,
         RF::Quad,
         RF::M7_1_4,
         RF::M4_0,
         RF::M12_0},
    };
    for (const Case& c : cases)
    {
        EffectRig rig(c.inputs, c.outputs);
        rig.effect->setFormats(c.asked);
        rig.effect->setBusFormats(c.inputBus, c.outputBus);
        rig.effect->prepare(sampleRate, blockSize, c.inputs, c.outputs, std::nullopt);
        EXPECT_EQ(rig.effect->getInputFormat(), c.input) << c.what;
        EXPECT_EQ(rig.effect->getOutputFormat(), c.output) << c.what;
        EXPECT_EQ(rig.effect->getCurrentUnit().getInputFormat(), c.input) << c.what;
        EXPECT_EQ(rig.effect->getCurrentUnit().getOutputFormat(), c.output) << c.what;
        // The request stays what was asked, for the state and for a bus that names nothing later.
        EXPECT_EQ(rig.effect->getRequestedFormats().input, c.asked.input) << c.what;
    }
}

TEST(AudioFXProcessor, DrySignalReachesEveryOutputFormatWithoutAllocating)
{
    for (int f = 0; f < 42; ++f)
    {
        const auto format = static_cast<RenderFormat>(f);
        if (format == RenderFormat::Mono)
            continue;
        const int64_t channels = bv::plugin::audio::render::getRenderFormatChannelCount(format, false);
        EffectRig rig(1, channels);
        rig.effect->setBypassed(true);
        rig.effect->setFormats({RenderFormat::Mono, format, true});
        for (int i = 0; i < 25; ++i)
            rig.block(0.5);
        ASSERT_EQ(rig.effect->getOutputFormat(), format) << f;

        std::vector<std::vector<double>> out;
        {
            bv::test::AllocationCounter allocations;
            for (int i = 0; i < 8; ++i)
            {
                rig.effect->setBlockLength(blockSize);
                rig.effect->clearWorkingBuffer();
                auto& working = rig.effect->getWorkingBuffer().getBuffer();
                std::fill(working.getWritePointer(0), working.getWritePointer(0) + blockSize, 0.5);
                rig.effect->setBypassed(i % 4 < 2);
                rig.effect->pushInput();
                rig.effect->render();
                rig.effect->finishBlock();
            }
            EXPECT_EQ(allocations.count(), 0u) << f;
        }
        // Some output channel carries the dry signal.
        double energy = 0.0;
        auto& working = rig.effect->getWorkingBuffer().getBuffer();
        for (int64_t c = 0; c < channels; ++c)
            energy += std::abs(working.getReadPointer(static_cast<size_t>(c))[blockSize - 1]);
        EXPECT_GT(energy, 0.0) << f;
    }
}

// The editor publishes a format while the audio thread toggles the smooth bypass in the same moment,
// many times over: each keeps what it changed, the format its format and the toggle its bypass.
TEST(AudioFXProcessor, AFormatChangeAndABypassToggleOfTheSameMomentBothSurvive)
{
    EffectRig rig(2, 8);
    constexpr int rounds = 20000;
    const RenderFormat formats[] = {RenderFormat::M5_1, RenderFormat::M7_1};
    std::atomic<int> arrived{0};
    std::atomic<int> round{-1};
    const auto waitForRound = [&round](int r)
    {
        while (round.load(std::memory_order_acquire) < r)
        {
        }
    };
    int lostFormats = 0;
    int lostBypasses = 0;
    std::thread audio(
        [&]
        {
            for (int r = 0; r < rounds; ++r)
            {
                waitForRound(r);
                rig.effect->setBypassed(r % 2 == 0);
                arrived.fetch_add(1);
            }
        });
    for (int r = 0; r < rounds; ++r)
    {
        round.store(r, std::memory_order_release);
        rig.effect->setFormats({RenderFormat::StereoVBAP, formats[r % 2], rig.effect->isBypassed()});
        while (arrived.load() < r + 1)
        {
        }
        const FormatSelection now = rig.effect->getFormats();
        lostFormats += now.output != formats[r % 2] ? 1 : 0;
        lostBypasses += now.bypass != (r % 2 == 0) ? 1 : 0;
    }
    audio.join();
    EXPECT_EQ(lostFormats, 0);
    EXPECT_EQ(lostBypasses, 0);
}

// Rates and block sizes that nothing can be sized from: negative, or beyond any machine.
const std::pair<int64_t, int64_t> unusableStreams[] = {
    {-48000, blockSize}, {sampleRate, -512}, {-1, -1}, {int64_t(1) << 40, blockSize}, {sampleRate, int64_t(1) << 40},
};

TEST(AudioFXProcessor, UnusableRatesAndSizesThrowNothingAndKeepTheLastPreparation)
{
    EffectRig rig;
    rig.setGainDecibels(0.0);
    // Past any fade of the start.
    for (int warmUp = 0; warmUp < 40; ++warmUp)
        rig.block(0.25);
    const auto expected = rig.block(0.25);
    for (const auto& [rate, size] : unusableStreams)
    {
        bool prepared = true;
        EXPECT_NO_THROW(prepared = rig.effect->prepare(rate, size, 2, 2, std::nullopt)) << rate << " " << size;
        EXPECT_FALSE(prepared) << rate << " " << size;
        EXPECT_EQ(rig.effect->getSampleRate(), sampleRate) << rate << " " << size;
        EXPECT_EQ(rig.effect->getPreparedBlockSize(), blockSize) << rate << " " << size;
        EXPECT_EQ(rig.block(0.25), expected) << rate << " " << size;
    }
    EXPECT_TRUE(rig.effect->prepare(sampleRate, blockSize, 2, 2, std::nullopt));
}

// The binaural set costs an effect what the rate in use takes, once: both process units read one copy
// of the responses' spectra, and a rate left behind keeps nothing. Per direction (both ears) at
// 512-sample blocks: at 48 kHz the aligned responses resampled (4.1 kB), their spectra (14.1 kB) and
// the direction's share of the delay steps' spectra (9.9 kB), 28.1 kB in all; at 96 kHz the spectra
// alone (18.7 kB and 28.3 kB: the set's own responses serve); at 44.1 kHz 25.1 kB. The delay steps
// reach as far as the latest ear's onset after the earliest (0.76 ms, the interaural delay at
// 100 degrees) and the delay filter's lookahead.
TEST(AudioFXProcessor, BothUnitsReadOneCopyOfTheBinauralSetAtTheRateInUse)
{
    using bv::plugin::audio::render::BinauralRenderer;
    EffectRig rig;
    rig.effect->setOutputFormat(RenderFormat::Binaural, false);
    const auto& utility = *rig.effect->getHrtfUtility();
    const auto spectraOf = [](bv::plugin::wrapper::ProcessUnit& unit)
    {
        const auto* binaural = dynamic_cast<const BinauralRenderer*>(unit.getRenderers().getActiveRenderer());
        return binaural != nullptr ? binaural->getConvolver().getBankSpectra() : nullptr;
    };
    struct Case
    {
        int64_t rate;
        size_t bytesPerDirection;
    };
    std::map<int64_t, size_t> bytesAt;
    for (const Case test : {Case{48000, 26500}, Case{96000, 51000}, Case{44100, 23500}, Case{48000, 26500}})
    {
        ASSERT_TRUE(rig.effect->prepare(test.rate, blockSize, 2, 2, std::nullopt));
        const auto* current = spectraOf(rig.effect->getCurrentUnit());
        ASSERT_NE(current, nullptr) << test.rate;
        EXPECT_EQ(spectraOf(rig.effect->getNextUnit()), current) << test.rate;
        const size_t bytes = utility.getBytes();
        EXPECT_LE(bytes, test.bytesPerDirection * utility.getRecordCount()) << test.rate;
        EXPECT_GE(bytes, current->getBytes()) << "the spectra are the utility's own";
        // The same rate again holds what it held the first time, whatever came between.
        EXPECT_EQ(bytesAt.emplace(test.rate, bytes).first->second, bytes) << test.rate;
    }
}

// A host may prepare on one thread while another still renders: the binaural set made ahead for the
// coming rate changes nothing the blocks read, and the prepare that follows takes it up.
TEST(AudioFXProcessor, ABinauralSetMadeAheadWhileBlocksRunLeavesThemAsTheyWere)
{
    EffectRig rig, twin;
    for (EffectRig* each : {&rig, &twin})
        each->effect->setOutputFormat(RenderFormat::Binaural, false);
    std::atomic<bool> made{false};
    std::thread preparing(
        [&]
        {
            rig.effect->prepareAhead(96000, blockSize);
            made.store(true);
        });
    int blocks = 0;
    while (!made.load() || blocks < 4)
    {
        const double value = 0.001 * static_cast<double>(blocks++ % 100);
        ASSERT_EQ(rig.block(value), twin.block(value)) << "block " << blocks;
    }
    preparing.join();

    const size_t before = rig.effect->getHrtfUtility()->getBytes();
    ASSERT_TRUE(rig.effect->prepare(96000, blockSize, 2, 2, std::nullopt));
    ASSERT_TRUE(twin.effect->prepare(96000, blockSize, 2, 2, std::nullopt));
    EXPECT_EQ(rig.effect->getHrtfUtility()->getBytes(), twin.effect->getHrtfUtility()->getBytes());
    EXPECT_LT(rig.effect->getHrtfUtility()->getBytes(), before) << "the 48 kHz set went with the prepare";
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(rig.block(0.25), twin.block(0.25)) << "block " << b;
}
