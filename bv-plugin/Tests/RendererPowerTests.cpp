// The power a far source reaches the listener with, as it moves over the whole sphere, through the
// path the voices take (renderInto, one block after another): every speaker layout keeps it at 1 in
// every direction, ambisonics keeps it at 1 in its omnidirectional channel and in its decoded energy,
// and the speaker pair, whose rear speakers fold into the front pair at -6 dB, keeps it on average
// over the sphere.
#include "bv/plugin/audio/render/AmbisonicsRenderer.h"
#include "bv/plugin/audio/render/MultichannelRenderer.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

namespace renderer_power_tests
{

using namespace bv::plugin::audio::render;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr size_t blockSize = 512;

// A source circling the listener 40 times while it goes from the zenith to the nadir, at distance
// 1.5 (outside the sphere, where no near-field blend applies), in steps of about a third of a degree:
// it crosses every triangle of every layout and keeps each for many samples.
std::vector<Vector3D> spiralOverTheSphere()
{
    constexpr size_t count = blockSize * 200;
    constexpr double turns = 40.0;
    constexpr double distance = 1.5;
    std::vector<Vector3D> points;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = (static_cast<double>(i) + 0.5) / static_cast<double>(count);
        const double z = 1.0 - 2.0 * t;
        const double r = std::sqrt(1.0 - z * z);
        const double azimuth = 2.0 * pi * turns * t;
        points.push_back({distance * r * std::sin(azimuth), distance * r * std::cos(azimuth), distance * z});
    }
    return points;
}

// The output of a unit source along the directions, block by block, measured per sample by measure
// (the output channels, the sample index).
using Measure = std::function<double(const AudioBuffer&, size_t)>;

std::vector<double> sweep(RendererInterface& renderer, RenderFormat format, const std::vector<Vector3D>& directions,
                          const Measure& measure)
{
    const auto channels = static_cast<size_t>(getRenderFormatChannelCount(format, false));
    renderer.prepare(blockSize, 48000, 1, channels);
    renderer.setFormat(format);
    const std::vector<double> source(blockSize, 1.0);
    const std::vector<double> gains(blockSize, 1.0);
    std::vector<double> powers;
    for (size_t start = 0; start + blockSize <= directions.size(); start += blockSize)
    {
        AudioBuffer output(48000, channels, blockSize);
        renderer.renderInto(source, gsl::span<const Vector3D>(directions.data() + start, blockSize), 0,
                            AudioBufferView(output, 0, static_cast<int64_t>(blockSize)), gains);
        for (size_t i = 0; i < blockSize; ++i)
            powers.push_back(measure(output, i));
    }
    return powers;
}

// The summed power of every output channel.
double channelPower(const AudioBuffer& output, size_t i)
{
    double power = 0.0;
    for (size_t channel = 0; channel < output.getChannelCount(); ++channel)
        power += output.getReadPointer(channel)[i] * output.getReadPointer(channel)[i];
    return power;
}

struct Figures
{
    double lowest = 0.0, highest = 0.0, mean = 0.0; // dB
};

// The directions are spread evenly over the sphere, so the plain mean of the powers is the mean
// over the sphere.
Figures figuresOf(const std::vector<double>& powers)
{
    const auto [lowest, highest] = std::minmax_element(powers.begin(), powers.end());
    double sum = 0.0;
    for (const double power : powers)
        sum += power;
    return {10.0 * std::log10(*lowest), 10.0 * std::log10(*highest),
            10.0 * std::log10(sum / static_cast<double>(powers.size()))};
}

std::string describe(const Figures& figures)
{
    std::ostringstream text;
    text << "lowest " << figures.lowest << " dB, highest " << figures.highest << " dB, mean " << figures.mean << " dB";
    return text.str();
}
} // namespace

TEST(RendererPower, EverySpeakerLayoutKeepsUnitPowerInEveryDirection)
{
    const auto directions = spiralOverTheSphere();
    MultichannelRenderer renderer;
    for (int value = 0; value < renderFormatCount; ++value)
    {
        const auto format = static_cast<RenderFormat>(value);
        // LCR never outputs the surround speaker of its sphere: behind it the power goes there.
        if (!isSpeakerLayout(format) || format == RenderFormat::LCR)
            continue;
        SCOPED_TRACE(getRenderFormatName(format));
        const auto figures = figuresOf(sweep(renderer, format, directions, channelPower));
        EXPECT_NEAR(figures.lowest, 0.0, 1e-9);
        EXPECT_NEAR(figures.highest, 0.0, 1e-9);
        if (format == RenderFormat::M7_1_4)
        {
            RecordProperty("power_7_1_4", describe(figures));
            std::cout << "7.1.4: " << describe(figures) << "\n";
        }
    }
}

TEST(RendererPower, ThirdOrderAmbisonicsKeepsUnitPowerInItsOmniChannelAndItsDecodedEnergy)
{
    const auto directions = spiralOverTheSphere();
    AmbisonicsRenderer renderer;
    const auto format = RenderFormat::AmbisonicsThirdOrder;
    const auto omni = figuresOf(sweep(renderer, format, directions,
                                      [](const AudioBuffer& output, size_t i)
                                      { return output.getReadPointer(0)[i] * output.getReadPointer(0)[i]; }));
    // What an energy-preserving decoder hands its speakers: each SN3D degree l weighted by 2l + 1 (its
    // N3D power), over the (order + 1)^2 channels.
    const auto decoded = figuresOf(sweep(renderer, format, directions,
                                         [](const AudioBuffer& output, size_t i)
                                         {
                                             double energy = 0.0;
                                             for (size_t channel = 0; channel < 16; ++channel)
                                             {
                                                 const auto degree = static_cast<double>(
                                                     static_cast<int>(std::sqrt(static_cast<double>(channel))));
                                                 const double sample = output.getReadPointer(channel)[i];
                                                 energy += (2.0 * degree + 1.0) * sample * sample;
                                             }
                                             return energy / 16.0;
                                         }));
    for (const auto* figures : {&omni, &decoded})
    {
        EXPECT_NEAR(figures->lowest, 0.0, 1e-9);
        EXPECT_NEAR(figures->highest, 0.0, 1e-9);
    }
    RecordProperty("power_ambisonics_omni", describe(omni));
    RecordProperty("power_ambisonics_decoded", describe(decoded));
    std::cout << "third-order ambisonics, omni: " << describe(omni) << "; decoded: " << describe(decoded) << "\n";
}

// The speaker pair pans over four speakers and folds the rear pair into the front pair at -6 dB: a
// source straight behind reaches the pair 6 dB down, one at the side, where a front and a rear speaker
// add in phase, up to 1 dB up; over the whole sphere the two balance out.
TEST(RendererPower, TheSpeakerPairKeepsUnitPowerOnAverageOverTheSphere)
{
    MultichannelRenderer renderer;
    auto directions = spiralOverTheSphere();
    // Straight behind, on the spiral's last block.
    directions.back() = {0.0, -1.5, 0.0};
    const auto figures = figuresOf(sweep(renderer, RenderFormat::StereoVBAP, directions, channelPower));
    EXPECT_NEAR(figures.lowest, 20.0 * std::log10(0.5), 1e-9);
    EXPECT_LE(figures.highest, 1.0);
    EXPECT_NEAR(figures.mean, 0.0, 0.1);
    RecordProperty("power_stereo_pair", describe(figures));
    std::cout << "speaker pair: " << describe(figures) << "\n";
}
} // namespace renderer_power_tests
