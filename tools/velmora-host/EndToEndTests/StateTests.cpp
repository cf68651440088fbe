// The plug-in's state as a host keeps it: saved from one instance and restored into a fresh one,
// and damaged on the way (a cut-off file, a chunk of another plug-in, noise), which must leave the
// plug-in working.
#include "EndToEndSupport.h"

#include "bv/host/ComponentState.h"
#include "bv/host/MessagePump.h"

#include <random>

namespace bv::host
{
namespace
{
const std::vector<ParameterSetting> changedSettings{
    {"Output", "-6.0 dB"},          {"Detune", "50.0 C E N T S"},     {"Voices Nr.", "40"},
    {"Delay Range", "300 ms"},    {"Position Divergence", "80.0 %"}, {"Slot 2 Pitch", "7"},
    {"Slot 1 Voices Nr.", "12"},  {"Voice Speed", "200.0 deg/s"},
};

TEST(State, ARoundTripIntoAFreshInstanceRestoresEverything)
{
    constexpr double seconds = 0.5;
    const auto input = test::demoPhrase(48000.0, seconds);
    auto original = test::openSession("7.1.4", test::multipitchMode);
    test::setParameters(*original, changedSettings);
    // The parameters reach the plug-in's processor with the next block.
    test::render(*original, input, 0.05);
    MessagePump::dispatchPending();
    juce::MemoryBlock saved;
    original->plugin().getStateInformation(saved);
    const auto savedChunk = ComponentState::read(original->plugin());
    ASSERT_TRUE(savedChunk);

    // A host restores the session's layout first, then the state.
    auto restored = test::openSession("7.1.4");
    ASSERT_NE(ComponentState::read(restored->plugin()), savedChunk);
    restored->plugin().setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    MessagePump::dispatchPending();

    EXPECT_EQ(ComponentState::read(restored->plugin()), savedChunk);
    const auto state = ProductSettings::read(restored->plugin());
    EXPECT_EQ(state.mode, test::multipitchMode);
    EXPECT_EQ(state.outputFormat, static_cast<std::int64_t>(test::outputFormat("7.1.4").format));
    const auto expected = test::parameterValues(original->plugin());
    const auto values = test::parameterValues(restored->plugin());
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-6f) << restored->plugin().getParameters()[static_cast<int>(i)]->getName(64);
    for (const auto& setting : changedSettings)
        EXPECT_EQ(ParameterControl::displayText(ParameterControl::find(restored->plugin(), setting.name),
                                                ParameterControl::find(restored->plugin(), setting.name).getValue()),
                  setting.value)
            << setting.name;

    // With the same past (the voices' random choices go on from where they were), both render alike,
    // so the state holds everything the sound depends on; one setting lost would change the voices.
    test::render(*restored, input, 0.05);
    const auto first = test::render(*original, input, seconds);
    const auto second = test::render(*restored, input, seconds);
    ASSERT_EQ(first.getNumChannels(), second.getNumChannels());
    double signal = 0.0, difference = 0.0;
    for (int channel = 0; channel < first.getNumChannels(); ++channel)
        for (int i = 0; i < first.getNumSamples(); ++i)
        {
            signal += std::pow(first.getSample(channel, i), 2.0);
            difference += std::pow(first.getSample(channel, i) - second.getSample(channel, i), 2.0);
        }
    ASSERT_GT(signal, 0.0);
    EXPECT_LT(10.0 * std::log10(difference / signal + 1e-30), -60.0);
}

struct Damage
{
    const char* name;
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> make;
    // Whether the plug-in must ignore the chunk whole (it cannot be read at all).
    bool ignored;
};

std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& chunk, std::size_t length)
{
    return {chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(std::min(length, chunk.size()))};
}

const Damage damages[] = {
    {"Empty", [](const auto&) { return std::vector<std::uint8_t>{}; }, true},
    {"OneByte", [](const auto& chunk) { return cut(chunk, 1); }, true},
    {"CutAfterTheHeader", [](const auto& chunk) { return cut(chunk, 12); }, true},
    {"CutInHalf", [](const auto& chunk) { return cut(chunk, chunk.size() / 2); }, true},
    {"LastByteMissing", [](const auto& chunk) { return cut(chunk, chunk.size() - 1); }, true},
    {"Noise", [](const auto&) { return noise(4096, 7); }, true},
    {"AnotherPluginsText", [](const auto&) { const std::string text = "<?xml version=\"1.0\"?><Other gain=\"1\"/>";
                                             return std::vector<std::uint8_t>(text.begin(), text.end()); }, true},
    // Bytes changed in the middle: the chunk may still parse, and the plug-in takes what it can use.
    {"FlippedBytes", [](const auto& chunk) { auto copy = chunk;
                                             for (std::size_t i = copy.size() / 3; i < copy.size() / 3 + 24 && i < copy.size(); ++i)
                                                 copy[i] ^= 0x5a;
                                             return copy; }, false},
};

class DamagedState : public testing::TestWithParam<Damage>
{
};

// Handed over as the component's own chunk and as a whole host state (the framework's record), the
// damaged bytes leave the plug-in rendering finite audio with a state that still reads.
TEST_P(DamagedState, LeavesAWorkingPlugin)
{
    const auto& damage = GetParam();
    constexpr double seconds = 0.3;
    auto session = test::openSession("Stereo", test::detuneMode);
    const auto before = ComponentState::read(session->plugin());
    ASSERT_TRUE(before);
    const auto bytes = damage.make(*before);

    ComponentState::write(session->plugin(), bytes);
    session->plugin().setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    MessagePump::dispatchPending();

    const auto after = ComponentState::read(session->plugin());
    ASSERT_TRUE(after);
    EXPECT_TRUE(ProductState::fromBytes(*after)) << damage.name;
    if (damage.ignored)
    {
        EXPECT_EQ(after, before) << damage.name;
    }
    const auto output = test::render(*session, test::demoPhrase(48000.0, seconds), seconds);
    EXPECT_EQ(test::nonFiniteSamples(output), 0) << damage.name;
    EXPECT_GT(test::peak(output), 0.01f) << damage.name;
    EXPECT_LT(test::peak(output), 4.0f) << damage.name;
}

INSTANTIATE_TEST_SUITE_P(Chunks, DamagedState, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });
} // namespace
} // namespace bv::host
