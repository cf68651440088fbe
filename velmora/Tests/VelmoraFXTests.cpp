#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/smoothing/AzimuthSmoother.h"
#include "bv/test/AllocationCounter.h"
#include "bv/plugin/audio/MemoryPrefaulter.h"
#include "bv/test/PageFaultCounter.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/audio/VelmoraProcessUnit.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using bv::plugin::audio::MemoryPrefaulter;
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::smoothing::AzimuthSmoother;
using bv::plugin::smoothing::SmootherMode;
using bv::plugin::smoothing::ValueSmoother;
using bv::velmora::audio::EnsembleSize;
using bv::velmora::audio::PluginMode;
using bv::velmora::audio::VelmoraFX;
using bv::velmora::plugin::ParameterId;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int64_t sampleRate = 48000;
constexpr int64_t blockSize = 512;

// The voice effect as the product processor drives it: one smoother per parameter row at the
// row's default, the slot smoothers at 0 dB.
struct VoiceEffectRig
{
    VelmoraFX::SmootherList smoothers;
    std::unique_ptr<VelmoraFX> effect;
    int64_t inputs;
    int64_t outputs;
    int64_t blockLength;
    int64_t written = 0;

    VoiceEffectRig(int64_t inputChannels, int64_t outputChannels, RenderFormat input, RenderFormat output,
                   int64_t block = blockSize, int64_t rate = sampleRate)
        : inputs(inputChannels), outputs(outputChannels), blockLength(block)
    {
        const auto& table = bv::velmora::plugin::parameterInfoCollections();
        for (const auto& row : table)
        {
            if (row.range->kind == ParameterKind::Azimuth)
                smoothers.push_back(std::make_unique<AzimuthSmoother>(SmootherMode::Continuous, 0.2, rate));
            else
                smoothers.push_back(std::make_unique<ValueSmoother>(SmootherMode::Continuous, 0.2, rate));
            smoothers.back()->setTarget(row.range->defaultValue, true);
        }
        effect = std::make_unique<VelmoraFX>(&bv::velmora::plugin::supportedRenderFormats(), &table, &smoothers, 0);
        effect->setFormats({input, output, false});
        effect->prepare(rate, blockLength, inputs, outputs, 200);
        // As the host's own prepare does.
        effect->makeResident();
        effect->prepareSmoothers(rate);
    }

    void set(ParameterId id, double value) { smoothers[static_cast<size_t>(id)]->setTarget(value, true); }

    // One block; input channel c is signal(t, c). Returns the output block, channel by channel.
    template <typename Signal> std::vector<std::vector<double>> block(Signal signal)
    {
        process(signal);
        auto& working = effect->getWorkingBuffer().getBuffer();
        std::vector<std::vector<double>> out(static_cast<size_t>(outputs));
        for (int64_t c = 0; c < outputs; ++c)
            out[static_cast<size_t>(c)].assign(working.getReadPointer(static_cast<size_t>(c)),
                                               working.getReadPointer(static_cast<size_t>(c)) + blockLength);
        return out;
    }

    // One block as the product processor's block hook runs it, leaving its output in the working buffer.
    template <typename Signal> void process(Signal signal)
    {
        effect->setHostSamplePosition(written);
        effect->setBlockLength(blockLength);
        effect->clearWorkingBuffer();
        auto& working = effect->getWorkingBuffer().getBuffer();
        for (int64_t c = 0; c < inputs; ++c)
            for (int64_t j = 0; j < blockLength; ++j)
                working.getWritePointer(static_cast<size_t>(c))[j] = signal(written + j, c);
        written += blockLength;
        effect->pushInput();
        effect->render();
        effect->finishBlock();
        for (auto& smoother : smoothers)
            smoother->advance(blockLength);
    }

    int activeVoices() const
    {
        int count = 0;
        for (int v = 0; v < VelmoraFX::voiceCount; ++v)
            count += effect->getVoice(v).isActive() ? 1 : 0;
        return count;
    }
};

double noise(int64_t t, int64_t channel)
{
    // A fixed pseudo-random signal, so delays are unambiguous.
    uint64_t x =
        static_cast<uint64_t>(t) * 6364136223846793005ull + static_cast<uint64_t>(channel) * 1442695040888963407ull;
    x ^= x >> 33;
    return static_cast<double>(x % 20001) / 10000.0 - 1.0;
}

double sine1k(int64_t t, int64_t)
{
    return std::sin(2.0 * pi * 1000.0 * static_cast<double>(t) / static_cast<double>(sampleRate));
}
} // namespace

TEST(VelmoraFX, BasicModeEnsembleSizesAndWindows)
{
    struct Case
    {
        EnsembleSize size;
        bool addBass;
        int voices;
        int bass;
    };
    for (const Case c : {Case{EnsembleSize::Small, false, 4, 0}, Case{EnsembleSize::Small, true, 6, 2},
                         Case{EnsembleSize::Large, false, 16, 0}, Case{EnsembleSize::Large, true, 22, 6}})
    {
        VoiceEffectRig rig(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
        rig.effect->setPluginMode(PluginMode::Basic);
        rig.effect->setEnsemble(c.size);
        rig.effect->setAddBass(c.addBass);
        rig.block(sine1k);
        EXPECT_EQ(rig.activeVoices(), c.voices);
        int lowered = 0;
        for (int v = 0; v < c.voices; ++v)
            lowered += rig.effect->getVoice(v).getGrainA().getPitch() <= -11.0 ? 1 : 0;
        EXPECT_EQ(lowered, c.bass) << c.voices;
        EXPECT_EQ(rig.effect->getFadeInWindow().size(), 3600u);
    }
}

TEST(VelmoraFX, GainCompensationNeverBoosts)
{
    struct Case
    {
        int64_t inputs;
        RenderFormat format;
        double voices;
        double expectedDecibels;
    };
    // -10 log10(k) + 3 x 100 / 500 + 0.05 x 6 at the default delay and dynamic range.
    for (const Case c : {Case{1, RenderFormat::Mono, 8.0, -8.13}, Case{2, RenderFormat::StereoVBAP, 8.0, -5.12},
                         Case{1, RenderFormat::Mono, 1.0, 0.0}})
    {
        VoiceEffectRig rig(c.inputs, 2, c.format, RenderFormat::StereoVBAP);
        rig.effect->setPluginMode(PluginMode::Detune);
        rig.set(ParameterId::voice_count, c.voices);
        rig.block(sine1k);
        EXPECT_NEAR(rig.effect->getCompensationSmoother().getTarget(), c.expectedDecibels, 0.005);
    }
}

TEST(VelmoraFX, OneUndisturbedVoiceIsADelayLine)
{
    VoiceEffectRig rig(1, 2, RenderFormat::Mono, RenderFormat::StereoVBAP);
    rig.effect->setPluginMode(PluginMode::Detune);
    rig.effect->setFixDelay(true);
    rig.set(ParameterId::voice_count, 1.0);
    rig.set(ParameterId::detune, 0.0);
    rig.set(ParameterId::dynamic_range, 0.0);
    rig.set(ParameterId::voice_speed, 0.0);
    rig.set(ParameterId::voices_divergence, 0.0);
    rig.set(ParameterId::input_gain, -200.0);
    rig.set(ParameterId::voices_gain, 0.0);
    std::vector<double> left, right, input;
    for (int b = 0; b < 200; ++b)
    {
        const auto out = rig.block(noise);
        left.insert(left.end(), out[0].begin(), out[0].end());
        right.insert(right.end(), out[1].begin(), out[1].end());
    }
    for (int64_t t = 0; t < static_cast<int64_t>(left.size()); ++t)
        input.push_back(noise(t, 0));

    // Find the delay from a sample well after the start, then check every later sample.
    const size_t probe = 60000;
    int64_t delay = -1;
    for (int64_t d = 0; d < 48000 && delay < 0; ++d)
        if (std::abs(left[probe] - std::sqrt(0.5) * input[probe - static_cast<size_t>(d)]) < 1e-12 &&
            std::abs(left[probe + 1] - std::sqrt(0.5) * input[probe + 1 - static_cast<size_t>(d)]) < 1e-12)
            delay = d;
    ASSERT_GE(delay, 0);
    for (size_t t = probe; t < left.size(); ++t)
    {
        ASSERT_NEAR(left[t], std::sqrt(0.5) * input[t - static_cast<size_t>(delay)], 1e-12) << t;
        ASSERT_NEAR(right[t], left[t], 1e-12) << t;
    }
}

TEST(VelmoraFX, MutedSlotFadesToExactSilence)
{
    VoiceEffectRig rig(1, 2, RenderFormat::Mono, RenderFormat::StereoVBAP);
    rig.effect->setPluginMode(PluginMode::Multipitch);
    rig.effect->setSlotEnabled(0, true);
    rig.set(ParameterId::input_gain, -200.0);
    rig.set(ParameterId::slot1_voice_count, 4.0);
    for (int b = 0; b < 40; ++b)
        rig.block(sine1k);
    rig.effect->setSlotGainTarget(0, -200.0);
    double energyFirstBlock = 0.0;
    const auto firstBlock = rig.block(sine1k);
    for (const double s : firstBlock[0])
        energyFirstBlock += s * s;
    EXPECT_GT(energyFirstBlock, 0.0) << "muting fades";
    for (int b = 0; b < 20; ++b) // 0.2 s
        rig.block(sine1k);
    const auto silentBlock = rig.block(sine1k);
    for (const auto& channel : silentBlock)
        for (const double s : channel)
            ASSERT_EQ(s, 0.0);
}

TEST(VelmoraFX, PublishedPositionsPerMode)
{
    struct Case
    {
        PluginMode mode;
        int published;
    };
    for (const Case c : {Case{PluginMode::Basic, 0}, Case{PluginMode::Detune, 100}, Case{PluginMode::Multipitch, 200}})
    {
        VoiceEffectRig rig(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
        rig.effect->setPluginMode(c.mode);
        for (int k = 0; k < 8; ++k)
        {
            rig.effect->setSlotEnabled(k, true);
            rig.set(static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_voice_count) + 3 * k), 25.0);
        }
        rig.set(ParameterId::voice_count, 100.0);
        rig.block(sine1k);
        const auto* positions = rig.effect->copyVoicePositions();
        int nonZero = 0;
        for (int v = 0; v < VelmoraFX::voiceCount; ++v)
            nonZero += (*positions)[static_cast<size_t>(3 * v)] != 0.0 ? 1 : 0;
        EXPECT_EQ(nonZero, c.published);
        // Two reads without a block in between give the same positions.
        const auto first = *positions;
        EXPECT_EQ(*rig.effect->copyVoicePositions(), first);
    }
}

TEST(VelmoraFX, TransportJumpBackReproducesTheOutputWithoutAllocating)
{
    VoiceEffectRig rig(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
    rig.effect->setPluginMode(PluginMode::Multipitch);
    for (int k = 0; k < 8; ++k)
        rig.effect->setSlotEnabled(k, true);
    rig.set(ParameterId::voice_speed, 90.0);
    for (int k = 0; k < 8; ++k)
        rig.set(static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_voice_count) + 3 * k), 25.0);
    // What the product processor does on a jump back to 0: the effect resets, the host position restarts.
    const auto playFromStart = [&rig](std::vector<double>& out, size_t& allocations)
    {
        out.clear();
        rig.written = 0;
        rig.effect->reset();
        bv::test::AllocationCounter counter;
        for (int b = 0; b < 30; ++b)
        {
            const auto& working = rig.effect->getWorkingBuffer().getBuffer();
            rig.effect->setHostSamplePosition(rig.written);
            rig.effect->setBlockLength(blockSize);
            rig.effect->clearWorkingBuffer();
            auto& input = rig.effect->getWorkingBuffer().getBuffer();
            for (int64_t c = 0; c < 2; ++c)
                for (int64_t j = 0; j < blockSize; ++j)
                    input.getWritePointer(static_cast<size_t>(c))[j] = noise(rig.written + j, c);
            rig.written += blockSize;
            rig.effect->pushInput();
            rig.effect->render();
            rig.effect->finishBlock();
            for (auto& smoother : rig.smoothers)
                smoother->advance(blockSize);
            out.insert(out.end(), working.getReadPointer(0), working.getReadPointer(0) + blockSize);
        }
        allocations = counter.count();
    };
    std::vector<double> first, second, third;
    first.reserve(30 * blockSize);
    second.reserve(30 * blockSize);
    third.reserve(30 * blockSize);
    size_t allocations = 0;
    playFromStart(first, allocations);
    playFromStart(second, allocations);
    playFromStart(third, allocations);
    EXPECT_EQ(second, third);
    EXPECT_EQ(allocations, 0u);
}

// A host probing its bus layouts prepares again for each: one for the input channels the effect
// holds takes no memory, one for fewer gives back what they do not need (probing wide layouts and
// settling on stereo leaves what a fresh stereo effect holds), and each prepare starts the same
// voices on the same input.
TEST(VelmoraFX, APrepareThatDoesNotGrowAllocatesNothingAndRepeatsTheOutput)
{
    VoiceEffectRig rig(2, 12, RenderFormat::StereoVBAP, RenderFormat::M7_1_4);
    rig.effect->setPluginMode(PluginMode::Multipitch);
    rig.effect->setSlotEnabled(0, true);
    rig.effect->setSlotEnabled(1, true);
    const auto render = [&rig]
    {
        // As the product processor prepares them with the effect.
        rig.effect->prepareSmoothers(sampleRate);
        rig.written = 0;
        std::vector<double> out;
        for (int b = 0; b < 12; ++b)
        {
            const auto block = rig.block(noise);
            for (const auto& channel : block)
                out.insert(out.end(), channel.begin(), channel.end());
        }
        return out;
    };
    const std::vector<double> first = render();

    struct Probe
    {
        int64_t inputs;
        int64_t outputs;
    };
    for (const Probe probe : {Probe{2, 2}, Probe{2, 6}, Probe{2, 12}})
    {
        bv::test::AllocationCounter allocations;
        rig.effect->prepare(sampleRate, blockSize, probe.inputs, probe.outputs, 200);
        EXPECT_EQ(allocations.count(), 0u) << probe.inputs << " in, " << probe.outputs << " out";
    }
    EXPECT_EQ(render(), first);

    const size_t stereoBytes = rig.effect->getHistoryBytes();
    EXPECT_GT(stereoBytes, 0u);
    for (const int64_t inputs : {24, 12, 16, 1, 4, 2})
        rig.effect->prepare(sampleRate, blockSize, inputs, 12, 200);
    EXPECT_EQ(rig.effect->getHistoryBytes(), stereoBytes);
    EXPECT_EQ(render(), first);
}

namespace
{
// A stand-in for the system's populating: counts its calls and refuses each as a system that cannot
// populate does, or as one with no memory left.
struct PopulateStandIn
{
    static inline int calls = 0;
    // Counts from nothing for as long as it lives.
    struct InPlace : MemoryPrefaulter::PopulateOverride
    {
        explicit InPlace(MemoryPrefaulter::Populate populate) : PopulateOverride(populate) { calls = 0; }
    };
    static int refuse(void*, std::size_t)
    {
        ++calls;
        return EINVAL;
    }
    static int noMemory(void*, std::size_t)
    {
        ++calls;
        return ENOMEM;
    }
};

// Multipitch with every slot on at 25 voices: all 200 voices play.
void playEveryVoice(VoiceEffectRig& rig)
{
    rig.effect->setPluginMode(PluginMode::Multipitch);
    for (int k = 0; k < VelmoraFX::slotCount; ++k)
    {
        rig.effect->setSlotEnabled(k, true);
        rig.set(static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_voice_count) + 3 * k), 25.0);
    }
}
} // namespace

// The host's prepare returns with every page of the voices' input history resident, so the blocks
// straight after it take no page fault, with all 200 voices playing, in every output family, through
// the first pass of the history (the longest ring six seconds): nothing runs beside them and nothing
// needs waiting for. So too where the system cannot populate memory (the pages are written as the
// host prepares), and after a bus layout of the same width tried again, which keeps the rings where
// they were. Left to the blocks, the rings fault at every page they cross.
TEST(VelmoraFX, TheBlocksAfterAPrepareTakeNoPageFault)
{
    if (!bv::test::PageFaultCounter::countsOnlyTheProgram)
        GTEST_SKIP() << "the sanitizer's shadow memory faults on the rendering thread";
    enum class Setting
    {
        populated,
        written,
        layoutTriedAgain,
    };
    struct Case
    {
        RenderFormat output;
        int64_t channels;
        Setting setting;
    };
    for (const Case c : {Case{RenderFormat::StereoVBAP, 2, Setting::populated},
                         Case{RenderFormat::M7_1_4, 12, Setting::populated},
                         Case{RenderFormat::AmbisonicsThirdOrder, 16, Setting::populated},
                         Case{RenderFormat::Binaural, 2, Setting::populated},
                         Case{RenderFormat::StereoVBAP, 2, Setting::written},
                         Case{RenderFormat::M7_1_4, 12, Setting::layoutTriedAgain}})
    {
        const std::string name = std::to_string(static_cast<int>(c.output)) + ", setting " +
                                 std::to_string(static_cast<int>(c.setting));
        // The code of the family's rendering run once before, by another effect that stays: its first run
        // in a process maps the program's own pages, which no prepare can do for it.
        VoiceEffectRig warm(2, c.channels, RenderFormat::StereoVBAP, c.output);
        playEveryVoice(warm);
        for (int b = 0; b < 4; ++b)
            warm.process(noise);
        std::unique_ptr<PopulateStandIn::InPlace> refused;
        if (c.setting == Setting::written)
            refused = std::make_unique<PopulateStandIn::InPlace>(&PopulateStandIn::refuse);
        VoiceEffectRig rig(2, c.channels, RenderFormat::StereoVBAP, c.output);
        if (c.setting == Setting::written)
        {
            EXPECT_GT(PopulateStandIn::calls, 0) << name;
        }
        if (c.setting == Setting::layoutTriedAgain)
            rig.effect->prepare(sampleRate, blockSize, 2, c.channels, 200);
        playEveryVoice(rig);
        bv::test::PageFaultCounter faults;
        for (int64_t b = 0; rig.written < 13 * sampleRate / 2; ++b)
        {
            rig.process(noise);
            if (b == 1 || b == 300)
            {
                ASSERT_EQ(rig.activeVoices(), VelmoraFX::voiceCount) << name << ", block " << b;
            }
        }
        EXPECT_EQ(faults.count(), 0) << name;
    }
}

// Where the system will not populate memory, the history is written page by page, and the notice
// that says so comes once: not again at a prepare for another rate, which makes new rings resident.
TEST(VelmoraFX, AHistoryWrittenPageByPageIsToldOnce)
{
    const PopulateStandIn::InPlace refused(&PopulateStandIn::refuse);
    VoiceEffectRig rig(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
    EXPECT_GT(PopulateStandIn::calls, 0);
    const std::string notice = rig.effect->takeNotice();
    EXPECT_NE(notice.find("page by page"), std::string::npos) << notice;
    EXPECT_TRUE(rig.effect->hasHistories());
    PopulateStandIn::calls = 0;
    ASSERT_TRUE(rig.effect->prepare(96000, blockSize, 2, 2, 200));
    EXPECT_TRUE(rig.effect->makeResident());
    EXPECT_GT(PopulateStandIn::calls, 0);
    EXPECT_TRUE(rig.effect->takeNotice().empty());
}

// Where the system has no memory for the voices' history, the host's prepare gives it back and says
// so once, in a sentence that names the channels and the rate; the blocks render the dry input as an
// effect without voices does, and a later prepare that can have the memory brings the voices back.
TEST(VelmoraFX, AHistoryWithoutMemoryTurnsTheVoicesOffAndSaysSo)
{
    VoiceEffectRig dry(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
    dry.effect->setPluginMode(PluginMode::Multipitch);
    std::unique_ptr<VoiceEffectRig> rig;
    {
        const PopulateStandIn::InPlace noMemory(&PopulateStandIn::noMemory);
        rig = std::make_unique<VoiceEffectRig>(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
        EXPECT_FALSE(rig->effect->hasHistories());
        EXPECT_FALSE(rig->effect->makeResident());
    }
    const std::string notice = rig->effect->takeNotice();
    EXPECT_NE(notice.find("The voices are off"), std::string::npos) << notice;
    EXPECT_NE(notice.find("2 input channels at 48000 Hz"), std::string::npos) << notice;
    EXPECT_NE(notice.find("no memory"), std::string::npos) << notice;
    EXPECT_TRUE(rig->effect->takeNotice().empty());
    EXPECT_LT(rig->effect->getHistoryBytes(), std::size_t(1) << 20);

    playEveryVoice(*rig);
    for (int b = 0; b < 40; ++b)
        ASSERT_EQ(rig->block(noise), dry.block(noise)) << b;
    EXPECT_EQ(rig->activeVoices(), 0);

    ASSERT_TRUE(rig->effect->prepare(sampleRate, blockSize, 2, 2, 200));
    EXPECT_TRUE(rig->effect->makeResident());
    EXPECT_TRUE(rig->effect->hasHistories());
    EXPECT_TRUE(rig->effect->takeNotice().empty());
    rig->effect->prepareSmoothers(sampleRate);
    bool differs = false;
    for (int b = 0; b < 40; ++b)
        differs = rig->block(noise) != dry.block(noise) || differs;
    EXPECT_TRUE(differs);
    EXPECT_EQ(rig->activeVoices(), VelmoraFX::voiceCount);
}

// A rate and channel count whose history is more than the process may map (here a limit on its
// address space a little above what it holds; 22 channels at 768 kHz take about 3.9 GiB) fail the
// prepare cleanly: no crash, a sentence that says why, the blocks go on, and the same effect prepared
// for 48 kHz stereo plays its voices again.
TEST(VelmoraFX, AHistoryBeyondTheAddressSpaceFailsThePrepareAndASmallerOneWorks)
{
    if (!bv::test::PageFaultCounter::countsOnlyTheProgram)
        GTEST_SKIP() << "the sanitizer's shadow memory is in the address space a limit counts";
    // Ends with _exit: the forked child must not run the parent's static destructors (the dispatcher's
    // waits for a thread the child does not have).
    const auto run = []
    {
        VoiceEffectRig rig(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
        playEveryVoice(rig);
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const rlim_t limit = pages * MemoryPrefaulter::pageBytes() + (rlim_t(1) << 30);
        const rlimit addressSpace{limit, limit};
        if (setrlimit(RLIMIT_AS, &addressSpace) != 0)
            _exit(3);
        if (rig.effect->prepare(768000, blockSize, 24, 2, 200) || rig.effect->hasHistories())
            _exit(4);
        const std::string notice = rig.effect->takeNotice();
        if (notice.find("22 input channels at 768000 Hz") == std::string::npos ||
            notice.find("no address space") == std::string::npos)
            _exit(5);
        for (int b = 0; b < 10; ++b)
            rig.process(noise);
        if (!rig.effect->prepare(sampleRate, blockSize, 2, 2, 200) || !rig.effect->makeResident())
            _exit(6);
        rig.effect->prepareSmoothers(sampleRate);
        for (int b = 0; b < 4; ++b)
            rig.process(noise);
        _exit(rig.activeVoices() == VelmoraFX::voiceCount ? 0 : 7);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Only the channels a voice can read under some format of that many channels are kept (a preset may
// change the input format without a prepare): one for a mono input and for the ambisonic orders no
// speaker layout shares a channel count with (4th to 6th), none for the LFEs of NHK 22.2 or of 9.1.6,
// all of stereo.
TEST(VelmoraFX, OnlyTheInputChannelsAVoiceReadsAreKept)
{
    EXPECT_EQ(VelmoraFX::channelsReadWith(1), 0b1u);
    EXPECT_EQ(VelmoraFX::channelsReadWith(2), 0b11u);
    EXPECT_EQ(VelmoraFX::channelsReadWith(16), 0xffffu & ~0b1000u);
    for (const int64_t ambisonic : {25, 36, 49})
        EXPECT_EQ(VelmoraFX::channelsReadWith(ambisonic), 0b1u) << ambisonic;
    EXPECT_EQ(VelmoraFX::channelsReadWith(24), (uint64_t(1) << 22) - 1);
}

// A rate or block size the effect cannot be sized from (negative, or more than any machine holds)
// is refused by the base's prepare, and the refusal holds for the voice engine too: nothing throws, the
// rings keep their length and the voices play on as if no prepare had been asked for.
TEST(VelmoraFX, AnUnusableRateOrBlockSizeLeavesTheVoicesAsTheyWere)
{
    const auto multipitch = [](VoiceEffectRig& rig)
    {
        rig.effect->setPluginMode(PluginMode::Multipitch);
        rig.effect->setSlotEnabled(0, true);
        rig.effect->setSlotEnabled(1, true);
    };
    VoiceEffectRig undisturbed(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
    VoiceEffectRig refused(2, 2, RenderFormat::StereoVBAP, RenderFormat::StereoVBAP);
    multipitch(undisturbed);
    multipitch(refused);
    for (int b = 0; b < 10; ++b)
        ASSERT_EQ(refused.block(noise), undisturbed.block(noise));
    const int64_t ringLength = refused.effect->getRingLength();

    const std::pair<int64_t, int64_t> unusable[] = {
        {int64_t(1) << 40, blockSize}, {sampleRate, int64_t(1) << 40}, {-48000, blockSize}, {sampleRate, -512}};
    for (const auto& [rate, size] : unusable)
    {
        bool prepared = true;
        EXPECT_NO_THROW(prepared = refused.effect->prepare(rate, size, 2, 2, 200)) << rate << " " << size;
        EXPECT_FALSE(prepared) << rate << " " << size;
        EXPECT_EQ(refused.effect->getRingLength(), ringLength) << rate << " " << size;
        EXPECT_EQ(refused.effect->getSampleRate(), sampleRate) << rate << " " << size;
        EXPECT_EQ(refused.block(noise), undisturbed.block(noise)) << rate << " " << size;
    }
}

// The reported tail covers every grain that still reads the input once it stops: after a note of
// noise, the output beyond the tail holds nothing (a thousandth of the ring-out's energy at most).
TEST(VelmoraFX, TheTailCoversTheRingOutOfANote)
{
    struct Case
    {
        double delayMs;
        double grainMs;
        int pitch;
        bv::velmora::audio::GrainType grains;
    };
    using bv::velmora::audio::GrainType;
    for (const Case c : {Case{1000.0, 1000.0, 7, GrainType::Regular}, Case{1000.0, 1000.0, 12, GrainType::Both},
                         Case{300.0, 400.0, -12, GrainType::Reverse}})
    {
        VoiceEffectRig rig(1, 2, RenderFormat::Mono, RenderFormat::StereoVBAP);
        rig.effect->setPluginMode(PluginMode::Multipitch);
        rig.effect->setGrainType(c.grains);
        rig.effect->setFixDelay(false);
        rig.effect->setSlotEnabled(0, true);
        rig.set(ParameterId::slot1_pitch, c.pitch);
        rig.set(ParameterId::slot1_voice_count, 25.0);
        rig.set(ParameterId::delay, c.delayMs);
        rig.set(ParameterId::grain_size, c.grainMs);
        rig.set(ParameterId::detune, 1.0);
        rig.set(ParameterId::input_gain, -200.0);
        const double tail = VelmoraFX::tailSecondsFor(c.delayMs / 1000.0, c.grainMs / 1000.0, c.pitch + 1.0,
                                                      c.grains != GrainType::Regular);
        const int64_t noteSamples = sampleRate;
        const auto tailEnd = noteSamples + static_cast<int64_t>(std::ceil(tail * static_cast<double>(sampleRate)));
        double within = 0.0;
        double beyond = 0.0;
        while (rig.written < tailEnd + 2 * sampleRate)
        {
            const int64_t start = rig.written;
            const auto block = rig.block([noteSamples](int64_t t, int64_t channel)
                                         { return t < noteSamples ? noise(t, channel) : 0.0; });
            for (const auto& channel : block)
                for (int64_t j = 0; j < blockSize; ++j)
                    (start + j < tailEnd ? within : beyond) +=
                        channel[static_cast<size_t>(j)] * channel[static_cast<size_t>(j)];
        }
        ASSERT_GT(within, 0.0) << c.pitch;
        EXPECT_LE(beyond, 1e-3 * within) << c.pitch << " semitones, " << c.delayMs << " ms";
        EXPECT_GT(tail, c.delayMs / 1000.0 + c.grainMs / 1000.0) << c.pitch;
    }
}

TEST(VelmoraFX, VoicesAreAsLoudInBinauralAsInStereo)
{
    // Pink noise of a fixed seed (Paul Kellet's economy filter on white noise), as loud in every octave.
    struct PinkNoise
    {
        uint64_t state = 12345;
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        double operator()(int64_t, int64_t)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const double white = static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            return 0.25 * (b0 + b1 + b2 + white * 0.1848);
        }
    };
    struct Case
    {
        PluginMode mode;
        int slots;
    };
    for (const Case c : {Case{PluginMode::Basic, 0}, Case{PluginMode::Detune, 0}, Case{PluginMode::Multipitch, 8}})
    {
        double power[2] = {0.0, 0.0};
        for (const RenderFormat format : {RenderFormat::Stereo, RenderFormat::Binaural})
        {
            VoiceEffectRig rig(1, 2, RenderFormat::Mono, format);
            rig.effect->setPluginMode(c.mode);
            // The large ensemble: Basic's voices stay where they start, and 22 of them average the
            // ears' direction-dependent gains the way the moving voices of the other modes do.
            rig.effect->setEnsemble(EnsembleSize::Large);
            for (int k = 0; k < c.slots; ++k)
                rig.effect->setSlotEnabled(k, true);
            rig.set(ParameterId::input_gain, -200.0);
            PinkNoise pink;
            double& sum = power[format == RenderFormat::Binaural ? 1 : 0];
            for (int b = 0; b < 280; ++b) // 3 s, measured after the first
            {
                const auto out = rig.block([&pink](int64_t t, int64_t channel) { return pink(t, channel); });
                if (b >= 94)
                    for (const auto& channel : out)
                        for (const double s : channel)
                            sum += s * s;
            }
            ASSERT_GT(sum, 0.0);
        }
        EXPECT_NEAR(10.0 * std::log10(power[1] / power[0]), 0.0, 1.0) << static_cast<int>(c.mode);
    }
}

// Kept output: fixed scenes rendered in every output family and compared with the output the voice
// effect rendered when the reference was made (VoiceEffectOutputReference.h). Every scene but the
// binaural ones must repeat it bit for bit, pitch-shifted or not; binaural scenes, whose responses and
// convolution may change in their last bits, stay within 1e-12 of the reference's peak (they differ by
// about 1e-16 between the ways a mix may be summed). The hashes assume the project's build: GCC 12 on
// x86-64, -O2 with -fno-math-errno -fno-trapping-math -ffp-contract=off and no fast-math, and glibc's
// libm; another compiler or libm may round a sine or a division differently and then fails the hashes
// alone (the samples still agree to rounding). After a change meant to alter the output, write a new
// reference by running, from the source tree, on one line,
//   VELMORA_WRITE_OUTPUT_REFERENCE=velmora/Tests/VoiceEffectOutputReference.h
//   build/velmora/bv_velmora_tests --gtest_filter='VelmoraFX.KeepsItsOutput*'
// and then rebuild. The writer prints each scene's largest change against the reference it replaces,
// for the commit message.
namespace
{
struct OutputScene
{
    const char* name;
    RenderFormat output;
    bool pitched;
};

const OutputScene outputScenes[] = {
    {"xy", RenderFormat::XY, false},
    {"ms", RenderFormat::MS, false},
    {"blumlein", RenderFormat::Blumlein, false},
    {"stereo", RenderFormat::StereoVBAP, false},
    {"7.1.4", RenderFormat::M7_1_4, false},
    {"ambisonics3", RenderFormat::AmbisonicsThirdOrder, false},
    {"binaural", RenderFormat::Binaural, false},
    {"xy pitched", RenderFormat::XY, true},
    {"ms pitched", RenderFormat::MS, true},
    {"blumlein pitched", RenderFormat::Blumlein, true},
    {"stereo pitched", RenderFormat::StereoVBAP, true},
    {"7.1.4 pitched", RenderFormat::M7_1_4, true},
    {"ambisonics3 pitched", RenderFormat::AmbisonicsThirdOrder, true},
    {"binaural pitched", RenderFormat::Binaural, true},
};
} // namespace

#include "VoiceEffectOutputReference.h"

namespace
{
constexpr size_t referenceSampleCount = 96;

struct RenderedScene
{
    uint64_t hash = 1469598103934665603ull;
    double peak = 0.0;
    std::vector<double> samples; // channel after channel
};

// Multipitch with eight slots of three moving voices, from a stereo noise input, in blocks of 128.
RenderedScene renderScene(const OutputScene& scene)
{
    constexpr int64_t block = 128;
    constexpr int blocks = 90;
    const int64_t outputs = bv::plugin::audio::render::getRenderFormatChannelCount(scene.output, false);
    VoiceEffectRig rig(2, outputs, RenderFormat::StereoVBAP, scene.output, block);
    rig.effect->setPluginMode(PluginMode::Multipitch);
    rig.set(ParameterId::voice_speed, 120.0);
    rig.set(ParameterId::grain_size, 60.0);
    if (!scene.pitched)
        rig.set(ParameterId::detune, 0.0);
    const double pitches[] = {-12.0, -5.0, -1.0, 3.0, 7.0, 12.0, 19.0, 24.0};
    for (int k = 0; k < 8; ++k)
    {
        rig.effect->setSlotEnabled(k, true);
        rig.set(static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_voice_count) + 3 * k), 3.0);
        rig.set(static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_pitch) + 3 * k),
                scene.pitched ? pitches[k] : 0.0);
    }

    std::vector<std::vector<double>> channels(static_cast<size_t>(outputs));
    for (int b = 0; b < blocks; ++b)
    {
        const auto out = rig.block(noise);
        for (size_t c = 0; c < channels.size(); ++c)
            channels[c].insert(channels[c].end(), out[c].begin(), out[c].end());
    }
    RenderedScene rendered;
    for (const auto& channel : channels)
        for (const double value : channel)
        {
            uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            for (int byte = 0; byte < 8; ++byte)
                rendered.hash = (rendered.hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ull;
            rendered.peak = std::max(rendered.peak, std::abs(value));
            rendered.samples.push_back(value);
        }
    return rendered;
}

// Positions spread over every channel and block, the same for the reference and the check.
size_t referencePosition(size_t k, size_t total)
{
    return static_cast<size_t>((static_cast<uint64_t>(k) * 2654435761ull + 12345u) % total);
}

const char* compilerName()
{
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "an unknown compiler";
#endif
}

// The largest difference between a rendering and a reference, over the peak and the kept samples.
double largestChange(const RenderedScene& rendered, const OutputReference& reference)
{
    double change = std::abs(rendered.peak - reference.peak);
    for (size_t k = 0; k < referenceSampleCount; ++k)
        change = std::max(
            change, std::abs(rendered.samples[referencePosition(k, rendered.samples.size())] - reference.samples[k]));
    return change;
}
} // namespace

TEST(VelmoraFX, KeepsItsOutputInEveryOutputFamily)
{
    const char* writeTo = std::getenv("VELMORA_WRITE_OUTPUT_REFERENCE");
    if (writeTo != nullptr && *writeTo != '\0')
    {
        std::ofstream file(writeTo);
        ASSERT_TRUE(file) << "cannot write " << writeTo;
        file << "// Written by VelmoraFX.KeepsItsOutputInEveryOutputFamily (see VelmoraFXTests.cpp); not edited by "
                "hand.\n"
             << "// Rendered by " << compilerName() << "; the comment above the test says what the hashes assume.\n"
             << "#pragma once\n\nnamespace\n{\nstruct OutputReference\n{\n    unsigned long long hash;\n"
                "    double peak;\n    double samples["
             << referenceSampleCount << "];\n};\n\n// One entry per scene of outputScenes, in its order.\n"
             << "const OutputReference outputReferences[] = {\n";
        file << std::hexfloat;
        const bool replacing = std::size(outputReferences) == std::size(outputScenes);
        for (size_t s = 0; s < std::size(outputScenes); ++s)
        {
            const OutputScene& scene = outputScenes[s];
            const RenderedScene rendered = renderScene(scene);
            if (!replacing)
                std::cout << scene.name << ": new\n";
            else if (rendered.hash == outputReferences[s].hash)
                std::cout << scene.name << ": the same bits\n";
            else
            {
                const double change = largestChange(rendered, outputReferences[s]);
                std::cout << scene.name << ": largest change " << std::scientific << std::setprecision(2) << change
                          << " (" << change / outputReferences[s].peak << " of the peak)\n"
                          << std::defaultfloat;
            }
            file << "    // " << scene.name << "\n    {0x" << std::hex << rendered.hash << "ull, " << std::hexfloat
                 << rendered.peak << ",\n     {";
            for (size_t k = 0; k < referenceSampleCount; ++k)
                file << (k == 0       ? ""
                         : k % 4 == 0 ? ",\n      "
                                      : ", ")
                     << rendered.samples[referencePosition(k, rendered.samples.size())];
            file << "}},\n";
        }
        file << "};\n} // namespace\n";
        GTEST_SKIP() << "wrote the reference to " << writeTo;
    }

    ASSERT_EQ(std::size(outputReferences), std::size(outputScenes)) << "write the reference again";
    for (size_t s = 0; s < std::size(outputScenes); ++s)
    {
        const OutputScene& scene = outputScenes[s];
        const OutputReference& reference = outputReferences[s];
        const RenderedScene rendered = renderScene(scene);
        ASSERT_GT(reference.peak, 0.0) << scene.name;
        const bool binaural = scene.output == RenderFormat::Binaural;
        if (!binaural)
        {
            EXPECT_EQ(rendered.hash, reference.hash)
                << scene.name << ": not the same bits; largest change " << largestChange(rendered, reference);
        }
        const double tolerance = (binaural ? 1e-12 : 0.0) * reference.peak;
        EXPECT_NEAR(rendered.peak, reference.peak, tolerance) << scene.name;
        for (size_t k = 0; k < referenceSampleCount; ++k)
        {
            const size_t position = referencePosition(k, rendered.samples.size());
            EXPECT_NEAR(rendered.samples[position], reference.samples[k], tolerance)
                << scene.name << ", sample " << position;
        }
    }
}

// Up-shifted voices and aliasing: one still voice, dry off, with grains of about a second, is analysed
// only where a single grain sounds past its fade-in, so that each spectrum holds one constant ratio. A
// voice raised by r plays the input's harmonic k at r k f0; anything else in its spectrum is content the
// input never had (what a faster read folds back below Nyquist, or the spline's images).
namespace
{
struct VoicePurity
{
    double awayDecibels = 0.0;       // energy away from the grain's harmonics, relative to all of it
    double loudestAwayDbfs = -400.0; // the strongest component away from them
    double toneDbfs = -400.0;        // the strongest harmonic component
    int frames = 0;
};

// Harmonics of f0 up to 19.8 kHz with amplitudes 1/k (scaled to stay below full scale).
struct Sawtooth
{
    double phaseStep;
    int harmonics;
    Sawtooth(double f0, double rate)
        : phaseStep(2.0 * pi * f0 / rate), harmonics(static_cast<int>(std::floor(19800.0 / f0)))
    {
    }
    double operator()(int64_t t) const
    {
        const double phase = phaseStep * static_cast<double>(t);
        // sin(k x) by the Chebyshev recurrence: one sine and one cosine per sample.
        const double twoCos = 2.0 * std::cos(phase);
        double previous = 0.0;
        double current = std::sin(phase);
        double sum = 0.0;
        for (int k = 1; k <= harmonics; ++k)
        {
            sum += current / k;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        return 0.5 * sum;
    }
};

struct PurityScene
{
    int64_t rate;
    double slotPitch;
    double detune;
    double inputFrequency;
    bool sine; // a sine at full scale, else the sawtooth
    bool reverse = false;
    bool quick = false; // a few grains after warmUpSeconds, not nine seconds after five
    double warmUpSeconds = 5.0;
};

// One still voice, dry off, playing the input; each stretch where a single grain sounds past its
// fade-in goes to onStretch with the grain's ratio, after the histories have filled.
template <typename Input, typename OnStretch>
void playStillVoice(const PurityScene& scene, Input input, OnStretch onStretch, double grainMilliseconds = 1000.0,
                    double warmUpSeconds = 5.0, double measureSeconds = 9.0)
{
    const int64_t rate = scene.rate;
    constexpr int64_t block = 128;
    VoiceEffectRig rig(1, 2, RenderFormat::Mono, RenderFormat::StereoVBAP, block, rate);
    rig.effect->setPluginMode(PluginMode::Multipitch);
    rig.effect->setFixDelay(true);
    rig.effect->setGrainType(scene.reverse ? bv::velmora::audio::GrainType::Reverse
                                           : bv::velmora::audio::GrainType::Regular);
    rig.effect->setSlotEnabled(0, true);
    rig.set(ParameterId::slot1_voice_count, 1.0);
    rig.set(ParameterId::slot1_pitch, scene.slotPitch);
    rig.set(ParameterId::detune, scene.detune);
    rig.set(ParameterId::dynamic_range, 0.0);
    rig.set(ParameterId::grain_size, grainMilliseconds);
    rig.set(ParameterId::voice_speed, 0.0);
    rig.set(ParameterId::voices_divergence, 0.0);
    rig.set(ParameterId::input_gain, -200.0);
    rig.set(ParameterId::voices_gain, 0.0);

    std::vector<double> stretch; // the voice (both channels summed back to its own level)
    const bv::velmora::audio::Grain* stretchGrain = nullptr;
    const auto singleGrain = [&]() -> const bv::velmora::audio::Grain*
    {
        const auto& voice = rig.effect->getVoice(0);
        if (voice.getActiveGrainCount() != 1)
            return nullptr;
        return voice.getGrainA().remainingSamples() > 0 ? &voice.getGrainA() : &voice.getGrainB();
    };
    const int64_t windowLength = static_cast<int64_t>(rig.effect->getFadeInWindow().size());
    // The histories fill first: a raised grain reads up to three grain lengths back.
    const auto warmUp = static_cast<int64_t>(warmUpSeconds * static_cast<double>(rate));
    const int64_t end = warmUp + static_cast<int64_t>(measureSeconds * static_cast<double>(rate));
    while (rig.written < end)
    {
        const auto* before = singleGrain();
        const bool sustained = before != nullptr && before->getLength() - before->remainingSamples() >= windowLength;
        const auto out = rig.block(input);
        const auto* after = singleGrain();
        if (rig.written > warmUp && sustained && after == before)
        {
            if (stretchGrain != before)
            {
                stretch.clear();
                stretchGrain = before;
            }
            for (int64_t j = 0; j < block; ++j)
                stretch.push_back((out[0][static_cast<size_t>(j)] + out[1][static_cast<size_t>(j)]) * std::sqrt(0.5));
        }
        else if (stretchGrain != nullptr)
        {
            EXPECT_EQ(stretchGrain->isReverse(), scene.reverse);
            onStretch(stretch, std::exp2(stretchGrain->getPitch() / 12.0));
            stretch.clear();
            stretchGrain = nullptr;
        }
    }
}

// A Blackman-Harris windowed spectrum (sidelobes below -92 dB) of the middle frame of a stretch.
struct FrameSpectrum
{
    int64_t frame;
    bv::plugin::audio::dsp::RealFft fft;
    bv::plugin::audio::dsp::AlignedBuffer<double> windowed;
    bv::plugin::audio::dsp::AlignedBuffer<std::complex<double>> spectrum;
    std::vector<double> window;
    double windowSum = 0.0;

    explicit FrameSpectrum(int64_t frame_)
        : frame(frame_), windowed(static_cast<size_t>(frame_)), spectrum(static_cast<size_t>(frame_ / 2 + 1)),
          window(static_cast<size_t>(frame_))
    {
        fft.prepare(frame);
        for (int64_t i = 0; i < frame; ++i)
        {
            const double x = 2.0 * pi * static_cast<double>(i) / static_cast<double>(frame);
            window[static_cast<size_t>(i)] =
                0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
            windowSum += window[static_cast<size_t>(i)];
        }
    }
    // False when the stretch is shorter than a frame.
    bool analyse(const std::vector<double>& stretch)
    {
        if (static_cast<int64_t>(stretch.size()) < frame)
            return false;
        const size_t first = (stretch.size() - static_cast<size_t>(frame)) / 2;
        for (int64_t i = 0; i < frame; ++i)
            windowed[static_cast<size_t>(i)] = stretch[first + static_cast<size_t>(i)] * window[static_cast<size_t>(i)];
        fft.forward(windowed.data(), spectrum.data());
        return true;
    }
    int64_t binCount() const { return fft.getBinCount(); }
    double power(int64_t k) const { return std::norm(spectrum[static_cast<size_t>(k)]); }
    double amplitude(int64_t k) const { return 2.0 * std::sqrt(power(k)) / windowSum; }
};

VoicePurity measureVoicePurity(const PurityScene& scene)
{
    const int64_t rate = scene.rate;
    const Sawtooth sawtooth(scene.inputFrequency, static_cast<double>(rate));
    const double sineStep = 2.0 * pi * scene.inputFrequency / static_cast<double>(rate);
    const auto input = [&](int64_t t, int64_t)
    { return scene.sine ? std::sin(sineStep * static_cast<double>(t)) : sawtooth(t); };

    // About a third of a second per spectrum.
    FrameSpectrum spectrum(rate > 48000 ? 32768 : 16384);
    const double binHz = static_cast<double>(rate) / static_cast<double>(spectrum.frame);
    const double harmonicHalfWidthHz = 6.0 * binHz; // the main lobe and the grain's own rounding

    VoicePurity purity;
    double away = 0.0;
    double total = 0.0;
    const auto analyse = [&](const std::vector<double>& stretch, double ratio)
    {
        if (!spectrum.analyse(stretch))
            return;
        const double fundamental = scene.inputFrequency * ratio;
        for (int64_t k = 1; k < spectrum.binCount(); ++k)
        {
            const double frequency = static_cast<double>(k) * binHz;
            const double power = spectrum.power(k);
            const double nearest = std::round(frequency / fundamental) * fundamental;
            const bool harmonic =
                std::abs(frequency - nearest) <= harmonicHalfWidthHz && (!scene.sine || nearest == fundamental);
            total += power;
            if (harmonic)
                purity.toneDbfs = std::max(purity.toneDbfs, 20.0 * std::log10(spectrum.amplitude(k) + 1e-300));
            else
                purity.loudestAwayDbfs =
                    std::max(purity.loudestAwayDbfs, 20.0 * std::log10(spectrum.amplitude(k) + 1e-300));
            if (!harmonic)
                away += power;
        }
        ++purity.frames;
    };
    if (scene.quick)
        playStillVoice(scene, input, analyse, 1000.0, scene.warmUpSeconds, 2.5);
    else
        playStillVoice(scene, input, analyse);
    purity.awayDecibels = 10.0 * std::log10(away / total);
    return purity;
}
} // namespace

// Measured through the effect at each rate. Raised voices fold nothing back: the sawtooth raised by
// one or two octaves keeps -45 dB away from its harmonics, random raises up to an octave -40 dB
// (before their band-limiting: -14 to -25 dB at 44.1 and 48 kHz). Lowered voices read the plain rings as
// before and keep what they measured then (their floor is the spline's images of the input's top band).
TEST(VelmoraFX, VoicesKeepToTheHarmonicsOfTheirRatio)
{
    struct Case
    {
        int64_t rate;
        double slotPitch;
        double detune; // 6 around +6: random ratios between 0 and +12 semitones, one per grain
        double limitDecibels;
        bool reverse = false; // grains read backwards (a reversed sawtooth has the same harmonics)
    };
    const Case cases[] = {
        {44100, 24.0, 0.0, -45.0},       {48000, 24.0, 0.0, -45.0},       {96000, 24.0, 0.0, -45.0},
        {44100, 12.0, 0.0, -45.0},       {48000, 12.0, 0.0, -45.0},       {96000, 12.0, 0.0, -45.0},
        {44100, 6.0, 6.0, -40.0},        {48000, 6.0, 6.0, -40.0},        {96000, 6.0, 6.0, -40.0},
        {44100, -12.0, 0.0, -37.6},      {48000, -12.0, 0.0, -42.3},      {96000, -12.0, 0.0, -72.1},
        {44100, -24.0, 0.0, -37.9},      {48000, -24.0, 0.0, -71.7},      {96000, -24.0, 0.0, -74.2},
        {44100, 24.0, 0.0, -45.0, true}, {48000, 12.0, 0.0, -45.0, true}, {44100, 6.0, 6.0, -40.0, true},
    };
    for (const Case& c : cases)
    {
        const VoicePurity purity = measureVoicePurity({c.rate, c.slotPitch, c.detune, 440.0, false, c.reverse});
        ASSERT_GE(purity.frames, 6) << c.rate;
        EXPECT_LE(purity.awayDecibels, c.limitDecibels)
            << c.rate << " Hz, " << c.slotPitch << " +- " << c.detune << " semitones" << (c.reverse ? ", reverse" : "");
        std::printf("%6lld Hz %+5.1f +- %3.1f semitones%s: %7.2f dB away from the harmonics (%d spectra)\n",
                    static_cast<long long>(c.rate), c.slotPitch, c.detune, c.reverse ? " reverse" : "",
                    purity.awayDecibels, purity.frames);
    }
}

TEST(VelmoraFX, ARaisedSineLeavesNoToneItNeverHad)
{
    // 7 kHz raised by two octaves is 28 kHz: above Nyquist at 44.1 and 48 kHz, where the voice must
    // be silent (it played a 16.1 and a 20.0 kHz tone at -1 dBFS before), and the only tone at 96 kHz.
    for (const int64_t rate : {44100, 48000, 96000})
    {
        const VoicePurity purity = measureVoicePurity({rate, 24.0, 0.0, 7000.0, true});
        ASSERT_GE(purity.frames, 6) << rate;
        EXPECT_LE(purity.loudestAwayDbfs, -60.0) << rate << " Hz";
        std::printf("%6lld Hz: the loudest other tone at %7.2f dBFS\n", static_cast<long long>(rate),
                    purity.loudestAwayDbfs);
    }
}

// The spline's images: a shifted sine leaves nothing but itself, the largest other component at
// most -60 dB against it up to 10.3 kHz, -50 dB at 15.7 kHz and -40 dB at 19.1 kHz (through knots at
// the input's rate they were -40 to -46, -20 to -25 and -9.5 to -15 dB). A tone shifted above 18 kHz is
// left out: the voice's band ends about there.
TEST(VelmoraFX, AShiftedToneLeavesItsImagesFarDown)
{
    for (const int64_t rate : {44100, 48000})
        for (const double pitch : {-24.0, -12.0, -7.0, -1.0, 1.0, 3.0, 7.0, 13.0, 19.0})
            for (const double tone : {5100.0, 10300.0, 15700.0, 19100.0})
            {
                const double ratio = std::exp2(pitch / 12.0);
                if (tone * ratio > 18000.0)
                    continue;
                const double limit = tone <= 10300.0 ? -60.0 : tone <= 15700.0 ? -50.0 : -40.0;
                PurityScene scene{rate, pitch, 0.0, tone, true};
                scene.quick = true;
                scene.warmUpSeconds = std::max(ratio, 1.0) + 0.5;
                const VoicePurity purity = measureVoicePurity(scene);
                ASSERT_GE(purity.frames, 1) << rate << " Hz, " << pitch << ", " << tone;
                const double image = purity.loudestAwayDbfs - purity.toneDbfs;
                EXPECT_LE(image, limit) << rate << " Hz, " << pitch << " semitones, " << tone << " Hz";
                std::printf("%6lld Hz %+5.1f semitones, %7.1f Hz: largest image %7.2f dB against the tone\n",
                            static_cast<long long>(rate), pitch, tone, image);
            }
}

// The top end of raised voices: white noise, which an ideal shift keeps flat, raised by whole
// intervals with the default detune of 0.2 semitones. Every grain keeps 14-16 kHz within 3 dB and
// 16-18 kHz within 6 dB of its 2-6 kHz level, and successive grains of the voice lie within 2 dB of
// each other in both bands (grains reading different copies differed by up to 77 dB).
TEST(VelmoraFX, RaisedNoiseKeepsItsTopEndGrainAfterGrain)
{
    uint64_t state = 88172645463325252ull;
    const auto noise = [&state](int64_t, int64_t)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    for (const int64_t rate : {44100, 48000})
        for (const double pitch : {1.0, 4.0, 7.0, 8.0, 12.0, 13.0, 18.0, 19.0, 24.0})
        {
            FrameSpectrum spectrum(16384);
            const double binHz = static_cast<double>(rate) / static_cast<double>(spectrum.frame);
            const auto density = [&](double from, double to)
            {
                double sum = 0.0;
                int64_t bins = 0;
                for (auto k = static_cast<int64_t>(std::ceil(from / binHz)); static_cast<double>(k) * binHz < to; ++k)
                {
                    sum += spectrum.power(k);
                    ++bins;
                }
                return sum / static_cast<double>(std::max<int64_t>(bins, 1));
            };
            std::vector<double> upper;   // 14-16 kHz against 2-6 kHz, dB, grain after grain
            std::vector<double> topmost; // 16-18 kHz
            PurityScene scene{rate, pitch, 0.2, 0.0, false};
            const double ratio = std::exp2((pitch + 0.2) / 12.0);
            playStillVoice(
                scene, noise,
                [&](const std::vector<double>& stretch, double)
                {
                    if (!spectrum.analyse(stretch))
                        return;
                    const double reference = density(2000.0, 6000.0);
                    upper.push_back(10.0 * std::log10(density(14000.0, 16000.0) / reference));
                    topmost.push_back(10.0 * std::log10(density(16000.0, 18000.0) / reference));
                },
                1000.0, ratio + 0.5, 4.5);
            ASSERT_GE(upper.size(), 2u) << rate << " Hz, " << pitch;
            const auto [upperLow, upperHigh] = std::minmax_element(upper.begin(), upper.end());
            const auto [topLow, topHigh] = std::minmax_element(topmost.begin(), topmost.end());
            EXPECT_GE(*upperLow, -3.0) << rate << " Hz, " << pitch;
            EXPECT_LE(*upperHigh, 3.0) << rate << " Hz, " << pitch;
            EXPECT_GE(*topLow, -6.0) << rate << " Hz, " << pitch;
            EXPECT_LE(*topHigh, 6.0) << rate << " Hz, " << pitch;
            EXPECT_LE(*upperHigh - *upperLow, 2.0) << rate << " Hz, " << pitch;
            EXPECT_LE(*topHigh - *topLow, 2.0) << rate << " Hz, " << pitch;
            std::printf("%6lld Hz %+5.1f semitones: 14-16 kHz %+6.2f..%+6.2f dB, 16-18 kHz %+6.2f..%+6.2f dB "
                        "(%zu grains)\n",
                        static_cast<long long>(rate), pitch, *upperLow, *upperHigh, *topLow, *topHigh, upper.size());
        }
}
