/*
 * Checks that offline rendering keeps audio in its place to the sample, and that a channel layout
 * is either agreed with the plug-in or refused with a full explanation. Both rendering tests
 * follow one order: load the plug-in for a sample rate and largest block, negotiate the layout,
 * set parameters, then render a source with a request whose rate and block size match those of the
 * load. The sources are ramps, so a shift, gap or repeat shows up in the sample values.
 */
#include "HostTestSupport.h"

#include "bv/host/HostError.h"
#include "bv/host/HostedPlugin.h"
#include "bv/host/LayoutNegotiator.h"
#include "bv/host/OfflineRenderer.h"
#include "bv/host/ProductSettings.h"

namespace bv::host
{
namespace
{
// Sample i is (i + 1) / samples, so none is zero and each is larger than the last: 1234 samples
// run from 1/1234 to 1. The start of the source can therefore be told from silence, and a sample
// from its neighbour.
juce::AudioBuffer<float> ramp(int samples)
{
    juce::AudioBuffer<float> buffer(1, samples);
    for (int i = 0; i < samples; ++i)
        buffer.setSample(0, i, static_cast<float>(i + 1) / static_cast<float>(samples));
    return buffer;
}

TEST(OfflineRenderer, KeepsTheSourceInPlaceAfterAPreRollAndAcrossOddBlocks)
{
    auto plugin = HostedPlugin::load(test::testPluginBundle(), 48000.0, 100);
    auto& instance = plugin->getInstance();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto layout = LayoutNegotiator::negotiate(instance, juce::AudioChannelSet::mono(), &stereo, "Stereo");
    EXPECT_EQ(layout.input, juce::AudioChannelSet::mono());
    EXPECT_EQ(layout.sourceForInputChannel, (std::vector<int>{0}));
    ProductSettings::setParameters(instance, ProductSettings::resolve(instance, {{"Gain", "-6 dB"}}).parameters);

    const auto source = ramp(1234);
    // Neither the pre-roll of 777 samples nor the source of 1234 is a whole number of 100-sample
    // blocks, so their ends fall inside a block. The pre-roll is not part of the output, whose
    // sample 0 must be the source's sample 0. The requested length leaves 1500 - 1234 = 266
    // samples after the source.
    OfflineRenderer::Request request;
    request.sampleRate = 48000.0;
    request.blockSize = 100;
    request.lengthSamples = 1500;
    request.preRollSamples = 777;
    const auto output = OfflineRenderer::renderToBuffer(instance, layout, source, request);
    ASSERT_EQ(output.getNumChannels(), 2);
    ASSERT_EQ(output.getNumSamples(), 1500);
    // -6 dB as a factor, about 0.501. Neighbouring samples of the output then differ by about
    // 4e-4, far more than the 1e-6 allowed below, so a shift by one sample fails.
    const auto gain = std::pow(10.0f, -6.0f / 20.0f);
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < source.getNumSamples(); ++i)
            ASSERT_NEAR(output.getSample(channel, i), gain * source.getSample(0, i), 1e-6f) << channel << " " << i;
        // After the source: silence.
        EXPECT_EQ(output.getMagnitude(channel, source.getNumSamples(), 1500 - source.getNumSamples()), 0.0f);
    }
}

TEST(OfflineRenderer, BlocksOfChangingSizesGiveTheSameOutput)
{
    auto plugin = HostedPlugin::load(test::testPluginBundle(), 44100.0, 64);
    auto& instance = plugin->getInstance();
    const auto layout = LayoutNegotiator::negotiate(instance, juce::AudioChannelSet::mono(), nullptr, "Stereo");
    ProductSettings::setParameters(instance, ProductSettings::resolve(instance, {{"Delay", "3 ms"}}).parameters);
    const auto source = ramp(5000);
    OfflineRenderer::Request request;
    request.sampleRate = 44100.0;
    request.blockSize = 64;
    request.lengthSamples = 6000;
    const auto fixed = OfflineRenderer::renderToBuffer(instance, layout, source, request);
    // The fixed seed gives the same sizes on each run. nextInt(64) gives 0 to 63, so these sizes
    // run from 1 to 64, within the block the plug-in was prepared for.
    juce::Random random(15);
    for (int i = 0; i < 200; ++i)
        request.blockSizes.push_back(1 + random.nextInt(64));
    request.blockSizes.push_back(1000); // clamped to the prepared maximum
    const auto varied = OfflineRenderer::renderToBuffer(instance, layout, source, request);
    ASSERT_EQ(varied.getNumSamples(), fixed.getNumSamples());
    // Delayed by 3 ms = 132 samples, in both channels.
    EXPECT_EQ(fixed.getMagnitude(0, 0, 132), 0.0f);
    // The exact product is 132.3, so the delay comes to whole samples, and the first source
    // sample, 1/5000, appears at index 132 unchanged.
    EXPECT_EQ(fixed.getSample(1, 132), source.getSample(0, 0));
    // Compared without tolerance: how the audio is divided into blocks must not change any sample.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < fixed.getNumSamples(); ++i)
            ASSERT_EQ(varied.getSample(channel, i), fixed.getSample(channel, i)) << channel << " " << i;
}

TEST(OfflineRenderer, LayoutRefusedByThePluginIsOneClearFailure)
{
    auto plugin = HostedPlugin::load(test::testPluginBundle(), 48000.0, 512);
    // The test plug-in takes at most 32 channels; 25 (a carrier of fourth-order ambisonics) it takes.
    const auto fourth = juce::AudioChannelSet::ambisonic(4);
    const auto layout = LayoutNegotiator::negotiate(plugin->getInstance(), juce::AudioChannelSet::mono(), &fourth,
                                                    "4th Order Ambisonics");
    // Ambisonics of order 4 have (4 + 1) * (4 + 1) = 25 channels.
    EXPECT_TRUE(layout.outputIsCarrier);
    EXPECT_EQ(layout.output.size(), 25);
    const auto wide = juce::AudioChannelSet::discreteChannels(33);
    try
    {
        LayoutNegotiator::negotiate(plugin->getInstance(), juce::AudioChannelSet::mono(), &wide, "33 channels");
        FAIL() << "negotiated 33 channels";
    }
    catch (const HostError& error)
    {
        // The text gives the caller's name for the format, its channel count and the input widths
        // 1, 2 and 33, so it changes when negotiate offers other inputs.
        EXPECT_EQ(std::string(error.what()),
                  "BvTestPlugin refuses the output format 33 channels (33 channels) with an input of 1 channel, "
                  "2 channels or 33 channels");
    }
}
} // namespace
} // namespace bv::host
