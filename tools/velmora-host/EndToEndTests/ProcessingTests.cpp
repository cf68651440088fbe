// The plug-in's audio under the conditions hosts create: blocks of any size up to the prepared one,
// silence, and the common sample rates.
#include "EndToEndSupport.h"

#include "bv/host/ComponentState.h"

#include <random>

namespace bv::host
{
namespace
{
std::vector<int> randomBlockSizes(int largest, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(1, largest);
    std::vector<int> sizes(400);
    for (auto& each : sizes)
        each = size(random);
    // The two edges themselves, too.
    sizes[3] = 1;
    sizes[7] = largest;
    return sizes;
}

class RandomBlocks : public testing::TestWithParam<std::string>
{
};

// Blocks from 1 sample to the prepared maximum, in random order: finite output at about the level
// of whole blocks (a piece left out or doubled would show).
TEST_P(RandomBlocks, FromOneSampleToThePreparedMaximumGiveFiniteOutput)
{
    constexpr double seconds = 1.0;
    const auto input = test::demoPhrase(48000.0, seconds);
    auto whole = test::openSession(GetParam(), test::multipitchMode, 48000.0, 512);
    const auto reference = test::render(*whole, input, seconds);
    auto random = test::openSession(GetParam(), test::multipitchMode, 48000.0, 512);
    const auto output = test::render(*random, input, seconds, randomBlockSizes(512, 20240601));

    ASSERT_EQ(output.getNumChannels(), reference.getNumChannels());
    EXPECT_EQ(test::nonFiniteSamples(output), 0);
    double referenceEnergy = 0.0, energy = 0.0;
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
    {
        referenceEnergy += std::pow(test::rms(reference, channel), 2.0);
        energy += std::pow(test::rms(output, channel), 2.0);
    }
    ASSERT_GT(referenceEnergy, 1e-6);
    const auto decibels = 10.0 * std::log10(energy / referenceEnergy);
    EXPECT_LT(std::abs(decibels), 3.0) << decibels << " dB";
}

INSTANTIATE_TEST_SUITE_P(Families, RandomBlocks,
                         testing::Values("Stereo", "Binaural", "7.1.4", "3rd Order Ambisonics"),
                         [](const testing::TestParamInfo<std::string>& info)
                         { return std::string(info.index == 3 ? "Ambisonics3" : info.index == 2 ? "M7_1_4" : info.param); });

// The most voices the plug-in has: Multipitch with all eight slots taking part, 25 voices each.
TEST(Voices, TwoHundredInEightSlotsGiveFiniteBoundedOutput)
{
    PluginSession::Options options;
    options.bundle = test::velmoraBundle();
    options.settings.mode = test::multipitchMode;
    options.settings.outputFormat = &test::outputFormat("Binaural");
    std::uint64_t slots = 0;
    options.settings.edit = [&slots](ProductState& state)
    { slots = state.setAllFlags(ProductState::slotEnablementsKey, true); };
    PluginSession session(options);
    EXPECT_EQ(slots, 8u);
    for (int slot = 1; slot <= 8; ++slot)
        test::setParameters(session, {{"Slot " + std::to_string(slot) + " Voices Nr.", "25"}});

    constexpr double seconds = 0.5;
    const auto output = test::render(session, test::demoPhrase(48000.0, seconds), seconds);
    EXPECT_EQ(test::nonFiniteSamples(output), 0);
    EXPECT_GT(test::peak(output), 0.01f);
    EXPECT_LT(test::peak(output), 4.0f);
    const auto state = ProductState::fromBytes(*ComponentState::read(session.plugin()));
    ASSERT_TRUE(state);
    for (std::uint64_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(state->getFlag(ProductState::slotEnablementsKey, slot), true) << slot;
    for (int slot = 1; slot <= 8; ++slot)
    {
        const auto& parameter = ParameterControl::find(session.plugin(), "Slot " + std::to_string(slot) + " Voices Nr.");
        EXPECT_EQ(ParameterControl::displayText(parameter, parameter.getValue()), "25") << slot;
    }
}

struct SilenceCase
{
    std::int64_t mode;
    const char* delay;
    const char* grainSize;
    // When the voices have ended after the input has: the longest delay and grain, and some room.
    double voicesEndSeconds;
};

class Silence : public testing::TestWithParam<SilenceCase>
{
};

// The voices read what the input left in their buffers; once the longest delay and grain have
// passed, nothing but zeros is left, so the output is exact silence (no noise floor, no denormals).
TEST_P(Silence, InGivesExactSilenceOutOnceTheVoicesHaveEnded)
{
    const auto& c = GetParam();
    auto session = test::openSession("Binaural", c.mode);
    test::setParameters(*session, {{"Delay Range", c.delay}, {"Grain Size", c.grainSize}});
    constexpr double inputSeconds = 0.5;
    const auto total = inputSeconds + c.voicesEndSeconds + 0.5;
    const auto output = test::render(*session, test::demoPhrase(48000.0, inputSeconds), total);
    EXPECT_EQ(test::nonFiniteSamples(output), 0);
    const auto ended = static_cast<int>((inputSeconds + c.voicesEndSeconds) * 48000.0);
    EXPECT_GT(test::peak(output, 0, ended), 0.01f);
    EXPECT_EQ(test::peak(output, ended), 0.0f);

    // And silence from the start is silence throughout.
    juce::AudioBuffer<float> silence(1, 48000);
    silence.clear();
    EXPECT_EQ(test::peak(test::render(*session, silence, 1.0)), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, Silence,
                         testing::Values(SilenceCase{test::basicMode, "100 ms", "200 ms", 1.0},
                                         SilenceCase{test::detuneMode, "100 ms", "200 ms", 1.0},
                                         SilenceCase{test::multipitchMode, "1000 ms", "1000 ms", 2.5}));

class SampleRates : public testing::TestWithParam<double>
{
};

// At each rate the dry path is exact (the speaker pair's equal-power gains) and the voices come out
// finite, at about the level they have at 48 kHz.
TEST_P(SampleRates, TheDryPathIsExactAndTheVoicesAreFinite)
{
    const auto rate = GetParam();
    constexpr double seconds = 1.0;
    const auto input = test::demoPhrase(rate, seconds);

    auto dry = test::openSession("Stereo", test::basicMode, rate, 512);
    test::setParameters(*dry, {{"Voices", "-inf dB"}});
    const auto front = test::render(*dry, input, seconds, {}, test::dryPreRollSeconds);
    ASSERT_EQ(front.getNumSamples(), static_cast<int>(rate * seconds));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < front.getNumSamples(); ++i)
            ASSERT_NEAR(front.getSample(channel, i), std::sqrt(0.5) * input.getSample(0, i), 1e-5) << i;

    const auto voicesLevel = [seconds](double sampleRate)
    {
        auto session = test::openSession("Binaural", test::detuneMode, sampleRate, 512);
        test::setParameters(*session, {{"Input", "-inf dB"}});
        const auto output = test::render(*session, test::demoPhrase(sampleRate, seconds), seconds);
        EXPECT_EQ(test::nonFiniteSamples(output), 0) << sampleRate;
        return test::rms(output, 0) + test::rms(output, 1);
    };
    const auto level = voicesLevel(rate);
    EXPECT_GT(level, 1e-3);
    if (rate != 48000.0)
    {
        EXPECT_LT(std::abs(20.0 * std::log10(level / voicesLevel(48000.0))), 6.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SampleRates, testing::Values(44100.0, 48000.0, 96000.0),
                         [](const testing::TestParamInfo<double>& info)
                         { return std::to_string(static_cast<int>(info.param)) + "Hz"; });
} // namespace
} // namespace bv::host
