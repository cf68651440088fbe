/*
 * Sends mono blocks with one direction per sample through the stereo renderer and reads the mix
 * from a real destination buffer. The calls go in the order prepare, setFormat, render and then
 * one of the add methods: render fills the renderer's own buffer, and the add step mixes that into
 * a view. In the directions, x points right, y ahead and z up. The expected gains follow from the
 * pan law or the microphone pattern of the chosen format.
 */
#include "bv/plugin/audio/render/StereoRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace stereo_renderer_tests
{

using namespace bv::plugin::audio::render;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;

namespace
{
constexpr double sqrtHalf = 0.7071067811865476;

struct Gains
{
    double left;
    double right;
};

// Renders a unit sample from one direction and adds it to a fresh two-channel destination.
Gains renderOne(RenderFormat format, const Vector3D& direction)
{
    // A new renderer for each call keeps one case from influencing the next.
    StereoRenderer renderer;
    renderer.prepare(8, 48000, 1, 2);
    renderer.setFormat(format);
    // With a sample of 1.0 the output in each channel is the gain itself.
    const std::vector<double> source{1.0};
    const std::vector<Vector3D> directions{direction};
    renderer.render(source, directions, 0);
    AudioBuffer destination(48000, 2, 1);
    renderer.addToOutput(AudioBufferView(destination, 0, 1));
    return {destination.getReadPointer(0)[0], destination.getReadPointer(1)[0]};
}
} // namespace

TEST(StereoRenderer, PanLawAndMicrophonePairs)
{
    // Straight ahead both sides get 0.9 * 0.7071 + 0.1 = 0.7364; behind, this is lowered by 2 dB
    // to about 0.585.
    const double panFront = 0.9 * std::cos(M_PI / 4.0) + 0.1;
    struct Case
    {
        const char* what;
        RenderFormat format;
        Vector3D direction;
        double left;
        double right;
    };
    // Blumlein at distance 2 and MS at distance 3 show that beyond distance 1 only the direction
    // counts. The zero vector has no direction and has to give gain 1 on both sides. MS on the
    // left is 0.5 plus and minus 1, hence the negative right gain.
    const Case cases[] = {
        {"pan law ahead", RenderFormat::Stereo, {0, 1, 0}, 0.7364, 0.7364},
        {"pan law left", RenderFormat::Stereo, {-1, 0, 0}, 1.0, 0.1},
        {"pan law right", RenderFormat::Stereo, {1, 0, 0}, 0.1, 1.0},
        {"pan law behind",
         RenderFormat::Stereo,
         {0, -1, 0},
         panFront * std::pow(10.0, -0.1),
         panFront * std::pow(10.0, -0.1)},
        {"pan law zenith", RenderFormat::Stereo, {0, 0, 1}, std::pow(10.0, -3.0 / 20.0), std::pow(10.0, -3.0 / 20.0)},
        {"pan law nadir", RenderFormat::Stereo, {0, 0, -1}, std::pow(10.0, -6.0 / 20.0), std::pow(10.0, -6.0 / 20.0)},
        {"pan law at the centre", RenderFormat::Stereo, {0, 0, 0}, 1.0, 1.0},
        {"XY ahead", RenderFormat::XY, {0, 1, 0}, 0.5 + 0.5 * sqrtHalf, 0.5 + 0.5 * sqrtHalf},
        {"XY left", RenderFormat::XY, {-1, 0, 0}, 0.5 + 0.5 * sqrtHalf, 0.5 - 0.5 * sqrtHalf},
        {"XY at the centre", RenderFormat::XY, {0, 0, 0}, 1.0, 1.0},
        {"Blumlein far left", RenderFormat::Blumlein, {-2, 0, 0}, sqrtHalf, -sqrtHalf},
        {"MS ahead", RenderFormat::MS, {0, 3, 0}, 1.0, 1.0},
        {"MS left", RenderFormat::MS, {-1, 0, 0}, 1.5, -0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto gains = renderOne(c.format, c.direction);
        // The tolerance is this wide because 0.7364 is written with four digits only.
        EXPECT_NEAR(gains.left, c.left, 1e-4);
        EXPECT_NEAR(gains.right, c.right, 1e-4);
    }
}

TEST(StereoRenderer, NearFieldBlendsTowardsUnitGain)
{
    // Halfway in: F = 1 - 0.25 = 0.75, so the quiet side reaches 0.1 * 0.75 + 0.25.
    const auto gains = renderOne(RenderFormat::Stereo, {-0.5, 0, 0});
    EXPECT_NEAR(gains.left, 1.0, 1e-12);
    EXPECT_NEAR(gains.right, 0.1 * 0.75 + 0.25, 1e-12);
    // XY halfway in on the left: 1 - 0.5 * 0.25 + 0.5 * sqrtHalf * 0.25.
    const auto xy = renderOne(RenderFormat::XY, {-0.5, 0, 0});
    // The full pattern gives 0.8536 here; it weighs 0.25 at this distance, against 0.75 in the pan
    // law, so the result is 0.75 + 0.25 * 0.8536 = 0.9634.
    EXPECT_NEAR(xy.left, 1.0 - 0.125 + 0.125 * sqrtHalf, 1e-12);
}

TEST(StereoRenderer, AddsWithGainsAtTheViewStartAndIgnoresEmptyViews)
{
    StereoRenderer renderer;
    renderer.prepare(4, 48000, 1, 2);
    renderer.setFormat(RenderFormat::MS);
    const std::vector<double> source{1.0, 2.0, 3.0};
    const std::vector<Vector3D> directions(3, Vector3D(0, 1, 0));
    renderer.render(source, directions, 0);
    EXPECT_EQ(renderer.getBuffer().getSampleCount(), 3);

    AudioBuffer destination(48000, 2, 6);
    const std::vector<double> gains{0.5, 1.0, 2.0};
    renderer.addToOutputWithGains(AudioBufferView(destination, 2, 3), gains);
    renderer.addToOutputWithGains(AudioBufferView(destination, 0, 0), gains);
    // MS straight ahead has gain 1 on both sides, which leaves 1 * 0.5, 2 * 1 and 3 * 2 from index
    // 2 on. The zero-length view must add nothing, although three gains are passed with it.
    const double expected[] = {0, 0, 0.5, 2.0, 6.0, 0};
    for (size_t channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(destination.getReadPointer(channel)[i], expected[i]) << channel << " " << i;

    // An empty source keeps the previous block.
    renderer.render({}, {}, 0);
    EXPECT_EQ(renderer.getBuffer().getSampleCount(), 3);
}

TEST(StereoRenderer, NeverRendersBeyondThePreparedBlock)
{
    StereoRenderer renderer;
    renderer.prepare(2, 48000, 1, 2);
    const std::vector<double> source(5, 1.0);
    const std::vector<Vector3D> directions(5, Vector3D(0, 1, 0));
    renderer.render(source, directions, 0);
    // Five samples go in and two are kept: the surplus is dropped and the prepared buffer does not
    // grow.
    EXPECT_EQ(renderer.getBuffer().getSampleCount(), 2);
}
} // namespace stereo_renderer_tests
