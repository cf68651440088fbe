/*
 * Checks the ambisonic renderer's gains against directions with known results and against an
 * independent angular formula, then its channel sizing and its writing of single samples.
 * encodeOne renders one unit sample through a fresh renderer, so the first value of each channel
 * is the gain itself. Channels are numbered l * l + l + m for degree l and index m.
 */
#include "bv/plugin/audio/render/AmbisonicsRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace bv::plugin::audio::render;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;

namespace
{
// The gains written for a unit sample from one direction, one per active channel.
std::vector<double> encodeOne(RenderFormat format, const Vector3D& direction, size_t outputs = 49)
{
    AmbisonicsRenderer renderer;
    // The default of 49 outputs is (6 + 1) squared, enough for sixth order, so the format alone
    // decides how many gains come back.
    renderer.prepare(4, 48000, 1, outputs);
    renderer.setFormat(format);
    const std::vector<double> source{1.0};
    const std::vector<Vector3D> directions{direction};
    renderer.render(source, directions, 0);
    std::vector<double> gains;
    for (size_t n = 0; n < renderer.getActiveChannelCount(); ++n)
        gains.push_back(renderer.getBuffer().getReadPointer(n)[0]);
    return gains;
}

// The real SN3D harmonic from its angular definition, independent of the renderer's polynomials.
double referenceHarmonic(int l, int m, const Vector3D& direction)
{
    const auto spherical = direction.toSpherical();
    // The harmonics count phi towards the left, where {-1, 0, 0} must give sin phi = +1 in channel
    // 1, so the azimuth changes sign.
    const double phi = -spherical.azimuth;
    const int am = std::abs(m);
    // tgamma(n + 1) is n factorial. For l = 2, m = 2 the norm is sqrt(2 * 0! / 4!) = sqrt(1 / 12);
    // times the Legendre value 3 on the horizon that gives sqrt(3) / 2, the factor used for
    // channels 4 and 8 below.
    const double norm = std::sqrt((m == 0 ? 1.0 : 2.0) * std::tgamma(l - am + 1) / std::tgamma(l + am + 1));
    // std::assoc_legendre carries no Condon-Shortley phase.
    const double legendre = std::assoc_legendre(l, am, std::sin(spherical.elevation));
    return norm * legendre * (m >= 0 ? std::cos(am * phi) : std::sin(am * phi));
}
} // namespace

TEST(AmbisonicsRenderer, TellingDirections)
{
    // +y is the front: channel 3 carries the front-back part, channel 1 the left-right part and
    // channel 2 the height.
    const auto front = encodeOne(RenderFormat::AmbisonicsFirstOrder, {0, 1, 0});
    ASSERT_EQ(front.size(), 4u);
    EXPECT_NEAR(front[0], 1.0, 1e-12);
    EXPECT_NEAR(front[1], 0.0, 1e-12);
    EXPECT_NEAR(front[2], 0.0, 1e-12);
    EXPECT_NEAR(front[3], 1.0, 1e-12);

    const auto left = encodeOne(RenderFormat::AmbisonicsFirstOrder, {-1, 0, 0});
    EXPECT_NEAR(left[1], 1.0, 1e-12);
    EXPECT_NEAR(left[3], 0.0, 1e-12);

    const auto zenith = encodeOne(RenderFormat::AmbisonicsSixthOrder, {0, 0, 1});
    ASSERT_EQ(zenith.size(), 49u);
    // These are the channels l * l + l, the m = 0 harmonic of each degree from 0 to 6, whose
    // Legendre polynomial is 1 straight up.
    for (const size_t channel : {0u, 2u, 6u, 12u, 20u, 30u, 42u})
        EXPECT_NEAR(zenith[channel], 1.0, 1e-12) << channel;

    const auto horizon = encodeOne(RenderFormat::AmbisonicsSecondOrder, {0.6, 0.8, 0});
    // Channel 6 is 2,0, which is (3 z^2 - 1) / 2 and so -0.5 at z = 0.
    EXPECT_NEAR(horizon[6], -0.5, 1e-12);
    // 2,2: (sqrt 3 / 2) cos 2 phi with cos phi = 0.8, sin phi = -0.6.
    EXPECT_NEAR(horizon[8], std::sqrt(3.0) / 2.0 * (0.64 - 0.36), 1e-12);
    // Channel 4 is 2,-2, with sin 2 phi = 2 * -0.6 * 0.8 = -0.96; the sine is negative because the
    // source lies to the right.
    EXPECT_NEAR(horizon[4], std::sqrt(3.0) / 2.0 * (2.0 * -0.6 * 0.8), 1e-12);
}

TEST(AmbisonicsRenderer, NearFieldKeepsOnlyTheOmnidirectionalChannelAtTheCentre)
{
    const auto half = encodeOne(RenderFormat::AmbisonicsFirstOrder, {0, 0.5, 0});
    EXPECT_NEAR(half[0], 1.0, 1e-12);
    // At half the unit distance the front gain drops from 1 to 0.75, while channel 0 stays at 1.
    EXPECT_NEAR(half[3], 0.75, 1e-12);
    EXPECT_NEAR(half[1], 0.0, 1e-12);

    const auto centre = encodeOne(RenderFormat::AmbisonicsSixthOrder, {0, 0, 0});
    // The zero vector has no direction to normalise. The exact comparisons also fail on a NaN from
    // a division by zero.
    EXPECT_EQ(centre[0], 1.0);
    for (size_t n = 1; n < centre.size(); ++n)
        EXPECT_EQ(centre[n], 0.0) << n;
}

TEST(AmbisonicsRenderer, EachDegreeHasUnitPowerAndMatchesTheAngularDefinition)
{
    // The fixed seed gives the same directions on each run, so a failing trial can be repeated.
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    for (int trial = 0; trial < 200; ++trial)
    {
        const Vector3D direction(normal(random), normal(random), normal(random));
        const auto length =
            std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        // Far sources only: the near field scales every degree but the first.
        const double scale = length < 1.0 ? 1.0 / length : 1.0;
        // A vector of length 0.5 is scaled by 2 onto the unit sphere; one of length 2 stays as it
        // is, so distances beyond 1 are covered too.
        const Vector3D far(direction.x * scale, direction.y * scale, direction.z * scale);
        const int order = 1 + trial % 6;
        // The orders cycle from 1 to 6. The cast relies on the enumerators of first to sixth order
        // having the consecutive values 22 to 27; the size check that follows stops the test if
        // they move.
        const auto gains = encodeOne(static_cast<RenderFormat>(21 + order), far);
        ASSERT_EQ(gains.size(), static_cast<size_t>((order + 1) * (order + 1)));
        // The single-direction encoder (used for one sample) agrees with the block encoder.
        double single[49];
        AmbisonicsRenderer::encode(far, order, single);
        for (size_t n = 0; n < gains.size(); ++n)
            EXPECT_NEAR(single[n], gains[n], 1e-12) << n;
        for (int l = 0; l <= order; ++l)
        {
            // With this normalisation the squares of a degree's gains add up to 1 for any
            // direction; for degree 1 this is just x^2 + y^2 + z^2 of the unit vector.
            double power = 0.0;
            for (int m = -l; m <= l; ++m)
            {
                // Degree l fills channels l * l to l * l + 2 * l, so degree 2 takes 4 to 8.
                const auto channel = static_cast<size_t>(l * l + l + m);
                power += gains[channel] * gains[channel];
                EXPECT_NEAR(gains[channel], referenceHarmonic(l, m, far), 1e-12) << l << "," << m;
            }
            EXPECT_NEAR(power, 1.0, 1e-12) << "degree " << l;
        }
    }
}

TEST(AmbisonicsRenderer, SizesByOutputsAndNeverWritesMoreThanPrepared)
{
    AmbisonicsRenderer unsized;
    // Two outputs cannot hold even the four channels of first order, so nothing is allotted.
    unsized.prepare(16, 48000, 1, 2);
    EXPECT_EQ(unsized.getBuffer().getChannelCount(), 0u);

    // Each pair is the output count and the largest square from 4 to 49 that fits: 24 outputs hold
    // 16 channels, as the next square is 25, and 64 stop at 49.
    const std::pair<size_t, size_t> sizes[] = {{4, 4}, {8, 4}, {9, 9}, {24, 16}, {25, 25}, {48, 36}, {64, 49}};
    for (const auto& [outputs, channels] : sizes)
    {
        AmbisonicsRenderer renderer;
        renderer.prepare(16, 48000, 1, outputs);
        EXPECT_EQ(renderer.getBuffer().getChannelCount(), channels) << outputs;
    }

    // Sixth order asked of a renderer prepared for 16 outputs: third order, in a 16-channel output.
    AmbisonicsRenderer renderer;
    renderer.prepare(4, 48000, 1, 16);
    renderer.setFormat(RenderFormat::AmbisonicsSixthOrder);
    EXPECT_EQ(renderer.getActiveChannelCount(), 16u);
    const std::vector<double> source{1.0, 1.0};
    const std::vector<Vector3D> directions(2, Vector3D(0, 0, 1));
    renderer.render(source, directions, 0);
    AudioBuffer destination(48000, 16, 2);
    renderer.addToOutput(AudioBufferView(destination));
    renderer.addToOutput(AudioBufferView(destination, 0, 2));
    // Channels 6 and 12 are the m = 0 harmonics of degrees 2 and 3, both 1 for a source straight
    // above; 12 is reached only if third order is rendered.
    EXPECT_NEAR(destination.getReadPointer(6)[1], 1.0, 1e-12);
    EXPECT_NEAR(destination.getReadPointer(12)[1], 1.0, 1e-12);

    // A speaker format writes nothing.
    renderer.setFormat(RenderFormat::M5_1);
    EXPECT_EQ(renderer.getActiveChannelCount(), 0u);
}

TEST(AmbisonicsRenderer, RenderSampleWritesOnePositionOnly)
{
    AmbisonicsRenderer renderer;
    renderer.prepare(4, 48000, 1, 4);
    const std::vector<double> source{1.0, 1.0, 1.0};
    const std::vector<Vector3D> directions(3, Vector3D(0, 1, 0));
    renderer.render(source, directions, 0);
    // The new value replaces the old one at position 1: the front gain in channel 3 falls from 1
    // to 0 there, where adding would have left it at 1, and positions 0 and 2 keep theirs.
    renderer.renderSample(2.0, Vector3D(-1, 0, 0), 1);
    renderer.renderSample(2.0, Vector3D(-1, 0, 0), 7); // outside the block: ignored
    const auto& buffer = renderer.getBuffer();
    EXPECT_NEAR(buffer.getReadPointer(3)[0], 1.0, 1e-12);
    EXPECT_NEAR(buffer.getReadPointer(1)[1], 2.0, 1e-12);
    EXPECT_NEAR(buffer.getReadPointer(3)[1], 0.0, 1e-12);
    EXPECT_NEAR(buffer.getReadPointer(3)[2], 1.0, 1e-12);
}
