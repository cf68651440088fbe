// Every output family renders what it says, through the bundle: the formats the plug-in reads back,
// and the speakers or harmonics that a source straight ahead must reach. With the voices at -inf dB
// only the dry input is heard, and the product places a mono input straight ahead.
#include "EndToEndSupport.h"

#include "bv/plugin/audio/render/RenderFormat.h"

namespace bv::host
{
namespace output_format_tests
{
namespace
{
using plugin::audio::render::RenderFormat;

constexpr double seconds = 1.0;

std::unique_ptr<PluginSession> dryOnly(const std::string& format)
{
    auto session = test::openSession(format, test::basicMode);
    test::setParameters(*session, {{"Voices", "-inf dB"}});
    return session;
}

// Each channel is the input times its gain, sample for sample.
void expectChannelGains(const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                        const std::vector<double>& gains)
{
    ASSERT_EQ(output.getNumChannels(), static_cast<int>(gains.size()));
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
    {
        double worst = 0.0;
        for (int i = 0; i < output.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(output.getSample(channel, i) -
                                              gains[static_cast<std::size_t>(channel)] * input.getSample(0, i)));
        EXPECT_LT(worst, 1e-5) << "channel " << channel << " gain " << gains[static_cast<std::size_t>(channel)];
    }
}

// ACN order with SN3D weights at azimuth 0, elevation 0: W, X, R = -1/2, U = sqrt(3)/2,
// the third order's L = -sqrt(3/8) and P = sqrt(5/8); every harmonic with a sine of the azimuth or
// of the elevation is 0.
TEST(OutputFormats, ThirdOrderAmbisonicsEncodesAFrontSourceInAcnOrderWithSn3dWeights)
{
    auto session = dryOnly("3rd Order Ambisonics");
    EXPECT_EQ(session->state().outputFormat, static_cast<std::int64_t>(RenderFormat::AmbisonicsThirdOrder));
    EXPECT_EQ(session->layout().output, juce::AudioChannelSet::ambisonic(3));
    const auto input = test::demoPhrase(48000.0, seconds);
    const auto output = test::render(*session, input, seconds, {}, test::dryPreRollSeconds);
    expectChannelGains(output, input,
                       {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, -0.5, 0.0, std::sqrt(3.0) / 2.0, 0.0, 0.0, 0.0, 0.0,
                        -std::sqrt(3.0 / 8.0), 0.0, std::sqrt(5.0 / 8.0)});
}

// The SN3D weight, without the Condon-Shortley phase, of harmonic (l, m) at azimuth 0, elevation 0:
// sqrt((2 - [m = 0]) (l - m)! / (l + m)!) times the associated Legendre value at 0, which is
// (-1)^((l - m) / 2) (l + m - 1)!! / (l - m)!! when l + m is even and 0 otherwise; the harmonics of
// negative m (sines of the azimuth) are 0.
double frontWeight(int l, int m)
{
    if (m < 0 || (l + m) % 2 != 0)
        return 0.0;
    const auto factorial = [](int n) { return std::tgamma(n + 1.0); };
    const auto doubleFactorial = [](int n)
    {
        double product = 1.0;
        for (; n > 1; n -= 2)
            product *= n;
        return product;
    };
    const auto norm = std::sqrt((m == 0 ? 1.0 : 2.0) * factorial(l - m) / factorial(l + m));
    return norm * (((l - m) / 2) % 2 == 0 ? 1.0 : -1.0) * doubleFactorial(l + m - 1) / doubleFactorial(l - m);
}

struct WideOrder
{
    const char* format;
    int order;
    juce::AudioChannelSet layout;
};

class WideAmbisonics : public testing::TestWithParam<WideOrder>
{
};

// Fifth and sixth order, wider than the speakers a VST3 bus names one to one: each harmonic on the
// bus channel of its ACN index, channel n = l^2 + l + m.
TEST_P(WideAmbisonics, EncodesAFrontSourceInAcnOrderWithSn3dWeights)
{
    const auto& c = GetParam();
    auto session = dryOnly(c.format);
    EXPECT_EQ(session->layout().output, c.layout);
    const auto input = test::demoPhrase(48000.0, seconds);
    const auto output = test::render(*session, input, seconds, {}, test::dryPreRollSeconds);
    std::vector<double> gains;
    for (int l = 0; l <= c.order; ++l)
        for (int m = -l; m <= l; ++m)
            gains.push_back(frontWeight(l, m));
    expectChannelGains(output, input, gains);
}

INSTANTIATE_TEST_SUITE_P(Orders, WideAmbisonics,
                         testing::Values(WideOrder{"5th Order Ambisonics", 5, juce::AudioChannelSet::ambisonic(5)},
                                         WideOrder{"6th Order Ambisonics", 6,
                                                   juce::AudioChannelSet::discreteChannels(49)}),
                         [](const testing::TestParamInfo<WideOrder>& info)
                         { return "Order" + std::to_string(info.param.order); });

TEST(OutputFormats, ThirdOrderAmbisonicsKeepsTheVoicesInFront)
{
    auto session = test::openSession("3rd Order Ambisonics", test::detuneMode);
    EXPECT_EQ(session->state().outputFormat, static_cast<std::int64_t>(RenderFormat::AmbisonicsThirdOrder));
    EXPECT_EQ(session->state().mode, test::detuneMode);
    const auto output = test::render(*session, test::demoPhrase(48000.0, seconds), seconds);
    ASSERT_EQ(output.getNumChannels(), 16);
    EXPECT_EQ(test::nonFiniteSamples(output), 0);
    const auto w = test::rms(output, 0), y = test::rms(output, 1), x = test::rms(output, 3);
    EXPECT_GT(w, 0.01);
    EXPECT_GT(x, y);
    EXPECT_GT(x, 0.5 * w);
}

// The speaker pair at +-30 degrees shares a source between them at equal power.
TEST(OutputFormats, StereoPlacesAFrontSourceEquallyOnBothSpeakers)
{
    auto session = dryOnly("Stereo");
    EXPECT_EQ(session->state().outputFormat, static_cast<std::int64_t>(RenderFormat::StereoVBAP));
    const auto input = test::demoPhrase(48000.0, seconds);
    expectChannelGains(test::render(*session, input, seconds, {}, test::dryPreRollSeconds), input,
                       {std::sqrt(0.5), std::sqrt(0.5)});
}

// A source straight ahead is the centre speaker's alone; the LFE never gets a mono input, voices
// or not.
TEST(OutputFormats, SevenOneFourPutsAFrontSourceOnTheCentreAndNothingOnTheLfe)
{
    auto session = dryOnly("7.1.4");
    EXPECT_EQ(session->state().outputFormat, static_cast<std::int64_t>(RenderFormat::M7_1_4));
    const auto layout = session->layout().output;
    ASSERT_EQ(layout, test::outputFormat("7.1.4").channels);
    const auto input = test::demoPhrase(48000.0, seconds);
    std::vector<double> gains(12, 0.0);
    gains[static_cast<std::size_t>(layout.getChannelIndexForType(juce::AudioChannelSet::centre))] = 1.0;
    expectChannelGains(test::render(*session, input, seconds, {}, test::dryPreRollSeconds), input, gains);

    auto voices = test::openSession("7.1.4", test::multipitchMode);
    const auto output = test::render(*voices, input, seconds);
    EXPECT_EQ(test::nonFiniteSamples(output), 0);
    const auto lfe = voices->layout().output.getChannelIndexForType(juce::AudioChannelSet::LFE);
    ASSERT_GE(lfe, 0);
    EXPECT_EQ(output.getMagnitude(lfe, 0, output.getNumSamples()), 0.0f);
    for (const auto speaker : {juce::AudioChannelSet::left, juce::AudioChannelSet::right, juce::AudioChannelSet::centre})
        EXPECT_GT(test::rms(output, voices->layout().output.getChannelIndexForType(speaker)), 1e-3) << speaker;
}

// The dry input reaches headphones as it reaches the speaker pair (the format converter pans it
// from the pair's speakers); the voices are convolved with the responses of their directions, so
// the two ears hear them differently, and not as the speaker pair would.
TEST(OutputFormats, BinauralTellsTheEarsApartAndIsNoSpeakerPair)
{
    auto dry = dryOnly("Binaural");
    EXPECT_EQ(dry->state().outputFormat, static_cast<std::int64_t>(RenderFormat::Binaural));
    const auto input = test::demoPhrase(48000.0, seconds);
    expectChannelGains(test::render(*dry, input, seconds, {}, test::dryPreRollSeconds), input,
                       {std::sqrt(0.5), std::sqrt(0.5)});

    const auto voicesOnly = [&input](const std::string& format)
    {
        auto session = test::openSession(format, test::detuneMode);
        test::setParameters(*session, {{"Input", "-inf dB"}});
        return test::render(*session, input, seconds);
    };
    const auto binaural = voicesOnly("Binaural");
    const auto speakers = voicesOnly("Stereo");
    ASSERT_EQ(binaural.getNumChannels(), 2);
    EXPECT_EQ(test::nonFiniteSamples(binaural), 0);
    double ears = 0.0, fromSpeakers = 0.0;
    for (int i = 0; i < binaural.getNumSamples(); ++i)
    {
        ears += std::pow(binaural.getSample(0, i) - binaural.getSample(1, i), 2.0);
        for (int channel = 0; channel < 2; ++channel)
            fromSpeakers += std::pow(binaural.getSample(channel, i) - speakers.getSample(channel, i), 2.0) / 2.0;
    }
    const auto level = test::rms(binaural, 0);
    EXPECT_GT(level, 1e-3);
    EXPECT_GT(std::sqrt(ears / binaural.getNumSamples()), 0.05 * level);
    EXPECT_GT(std::sqrt(fromSpeakers / binaural.getNumSamples()), 0.1 * level);
}
} // namespace
} // namespace output_format_tests
} // namespace bv::host
