// What a DAW session relies on: a state in effect the moment the host sets it, the defaults of a new
// instance there at once, the same bits from the same state and input, and a tail that keeps the
// ring-out of every note. Nothing here turns the message loop between a state call and what it
// checks: a host need not.
#include "EndToEndSupport.h"

#include "bv/host/ComponentState.h"

#include <cmath>

namespace bv::host
{
namespace session_tests
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

const std::vector<ParameterSetting> sessionSettings{
    {"Output", "-4.0 dB"},          {"Detune", "35.0 C E N T S"},
    {"Delay Range", "450 ms"},      {"Grain Size", "310 ms"},
    {"Slot 1 Pitch", "5"},          {"Slot 2 Voices Nr.", "9"},
    {"Voice Speed", "120.0 deg/s"}, {"Position Divergence", "60.0 %"},
};

juce::MemoryBlock hostState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

void restore(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// A session's state: Multipitch into 7.1.4 (or another format) with settings away from the defaults.
juce::MemoryBlock sessionState(const std::string& format = "7.1.4")
{
    auto source = test::openSession(format, test::multipitchMode);
    test::setParameters(*source, sessionSettings);
    return hostState(source->plugin());
}

// The dry input at its lowest, so only the voices sound.
void withoutDryInput(juce::AudioPluginInstance& plugin)
{
    test::setParameters(plugin, {{"Input", "normalised:0"}});
}

juce::AudioBuffer<float> sine(double frequency, double seconds)
{
    juce::AudioBuffer<float> samples(1, static_cast<int>(std::lround(seconds * sampleRate)));
    for (int i = 0; i < samples.getNumSamples(); ++i)
        samples.setSample(0, i, static_cast<float>(0.5 * std::sin(2.0 * pi * frequency * i / sampleRate)));
    return samples;
}

bool bitIdentical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp(a.getReadPointer(channel), b.getReadPointer(channel),
                        sizeof(float) * static_cast<std::size_t>(a.getNumSamples())) != 0)
            return false;
    return true;
}

double energy(const juce::AudioBuffer<float>& samples, int start, int end)
{
    double sum = 0.0;
    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        for (int i = start; i < std::min(end, samples.getNumSamples()); ++i)
            sum += static_cast<double>(samples.getSample(channel, i)) * samples.getSample(channel, i);
    return sum;
}

// The energy of all channels between two frequencies, from a plain DFT at 1 Hz steps over the
// window (a whole number of periods of every step).
double bandEnergy(const juce::AudioBuffer<float>& samples, int start, int length, double low, double high)
{
    double sum = 0.0;
    for (double frequency = low; frequency <= high; frequency += 1.0)
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < length; ++i)
            {
                const double phase = 2.0 * pi * frequency * i / sampleRate;
                re += samples.getSample(channel, start + i) * std::cos(phase);
                im += samples.getSample(channel, start + i) * std::sin(phase);
            }
            sum += re * re + im * im;
        }
    return sum;
}
} // namespace

TEST(Session, AStateIsInEffectWhenSetStateReturns)
{
    const juce::MemoryBlock saved = sessionState();
    auto source = test::openSession("7.1.4", test::multipitchMode);
    test::setParameters(*source, sessionSettings);
    const auto expected = test::parameterValues(source->plugin());
    const auto expectedChunk = ComponentState::read(source->plugin());
    ASSERT_TRUE(expectedChunk);

    auto restored = test::openSession("7.1.4");
    ASSERT_NE(ComponentState::read(restored->plugin()), expectedChunk);
    restore(restored->plugin(), saved);

    const auto values = test::parameterValues(restored->plugin());
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-6f)
            << restored->plugin().getParameters()[static_cast<int>(i)]->getName(64);
    // The state the host reads back at once is the one it set, to the byte, and setting that again
    // changes nothing.
    EXPECT_EQ(ComponentState::read(restored->plugin()), expectedChunk);
    restore(restored->plugin(), hostState(restored->plugin()));
    EXPECT_EQ(ComponentState::read(restored->plugin()), expectedChunk);
    EXPECT_EQ(test::parameterValues(restored->plugin()), values);
}

TEST(Session, ANewInstanceHoldsItsDefaultsAtOnce)
{
    auto hosted = HostedPlugin::load(test::velmoraBundle(), sampleRate, 512);
    auto& plugin = hosted->getInstance();
    const auto first = ComponentState::read(plugin);
    const auto second = ComponentState::read(plugin);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    // The default preset's two slots: six voices at the input's pitch, two an octave down.
    for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Slot 1 Voices Nr.", "6"}, {"Slot 1 Pitch", "0"}, {"Slot 2 Voices Nr.", "2"}, {"Slot 2 Pitch", "-12"}})
    {
        const auto& parameter = ParameterControl::find(plugin, name);
        EXPECT_TRUE(ParameterControl::textsAgree(shown, ParameterControl::displayText(parameter, parameter.getValue())))
            << name << ": " << ParameterControl::displayText(parameter, parameter.getValue());
    }
}

// Multipitch into 7.1.4 and into Binaural (whose renderer keeps each voice's history) in blocks of
// 100 samples, in two instances each restored from the session's state and rendered from the first
// block after the restore: the same bits.
TEST(Session, TheSameStateAndInputRenderTheSameBits)
{
    const auto input = test::demoPhrase(sampleRate, 1.5);
    for (const std::string format : {"7.1.4", "Binaural"})
    {
        const juce::MemoryBlock saved = sessionState(format);
        std::vector<juce::AudioBuffer<float>> renders;
        for (int run = 0; run < 2; ++run)
        {
            auto session = test::openSession(format, test::multipitchMode, sampleRate, 100);
            restore(session->plugin(), saved);
            renders.push_back(test::render(*session, input, 1.5, {}, 0.0));
            // The same instance again: what it rendered before leaves no trace.
            if (run == 1)
                renders.push_back(test::render(*session, input, 1.5, {}, 0.0));
        }
        ASSERT_GT(test::peak(renders[0]), 0.01f) << format;
        EXPECT_TRUE(bitIdentical(renders[0], renders[1])) << format;
        EXPECT_TRUE(bitIdentical(renders[1], renders[2])) << format;
    }
}

// A one-second note through a long-ringing setting: the tail the plug-in reports keeps all but a
// thousandth of the energy a much longer render finds.
TEST(Session, TheReportedTailKeepsTheRingOutOfANote)
{
    auto session = test::openSession("Stereo", test::multipitchMode);
    test::setParameters(*session, {{"Slot 1 Pitch", "7"}, {"Delay Range", "1000 ms"}, {"Grain Size", "1000 ms"}});
    withoutDryInput(session->plugin());
    const double tail = session->plugin().getTailLengthSeconds();
    EXPECT_GT(tail, 2.0);
    EXPECT_LT(tail, 10.0);
    const auto note = test::demoPhrase(sampleRate, 1.0);
    const auto output = test::render(*session, note, 1.0 + tail + 3.0, {}, 0.0);
    const double total = energy(output, 0, output.getNumSamples());
    ASSERT_GT(total, 0.0);
    const auto kept = static_cast<int>(std::ceil((1.0 + tail) * sampleRate));
    EXPECT_GE(energy(output, 0, kept), 0.999 * total);
}

TEST(Session, MultipitchWithTheDefaultPresetSoundsTheOctaveBelow)
{
    auto session = test::openSession("Stereo", test::multipitchMode);
    withoutDryInput(session->plugin());
    const auto output = test::render(*session, sine(440.0, 2.0), 2.0);
    const int start = static_cast<int>(sampleRate / 2);
    const int length = static_cast<int>(sampleRate);
    const double octaveBelow = bandEnergy(output, start, length, 214.0, 226.0);
    const double unison = bandEnergy(output, start, length, 434.0, 446.0);
    const double between = bandEnergy(output, start, length, 300.0, 380.0);
    EXPECT_GT(octaveBelow, 20.0 * between);
    EXPECT_GT(unison, 20.0 * between);
    // Two voices against six at the input's pitch.
    EXPECT_GT(octaveBelow, 0.05 * unison);
}
} // namespace session_tests
} // namespace bv::host
