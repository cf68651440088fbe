/*
 * Renders unit samples from chosen directions through one shared MultichannelRenderer and checks
 * the gains that come out. renderOne takes a format and a direction through prepare, setFormat,
 * render and addToOutput, in that order, and returns one output value per channel. bufferOf then
 * reads the renderer's own buffer, so it shows the gains of the latest render. The tests hold
 * these values against the speaker tables, unit power, the stereo fold-down, silent LFE channels
 * and the virtual speakers' weights; the last one compares whole blocks with samples rendered
 * singly.
 */
#include "bv/plugin/audio/render/MultichannelRenderer.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace bv::plugin::audio::render;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;

namespace
{
constexpr double sqrtHalf = 0.7071067811865476;

// Azimuth is counted in radians from straight ahead (+y) towards +x, elevation up towards +z. An
// azimuth of -M_PI / 6 gives about {-0.5, 0.866, 0}, the left speaker of the stereo test. Distance
// scales the vector: 1 lies on the sphere, 0 at its centre whatever the angles.
Vector3D directionOf(double azimuth, double elevation, double distance = 1.0)
{
    return {distance * std::cos(elevation) * std::sin(azimuth), distance * std::cos(elevation) * std::cos(azimuth),
            distance * std::sin(elevation)};
}

std::vector<RenderFormat> formatsWithSetups()
{
    // StereoVBAP is put in by hand: it pans on a sphere too, though the tests against the speaker
    // tables skip it.
    std::vector<RenderFormat> formats{RenderFormat::StereoVBAP};
    for (int value = 0; value < renderFormatCount; ++value)
        if (isSpeakerLayout(static_cast<RenderFormat>(value)))
            formats.push_back(static_cast<RenderFormat>(value));
    return formats;
}

class MultichannelRendererTest : public ::testing::Test
{
protected:
    // The renderer's setups are costly to build: one renderer serves every test of the suite.
    static MultichannelRenderer& renderer()
    {
        // Built on the first call and kept until the program ends, so what one test set is still
        // there in the next. A test must prepare the renderer and set the format before it
        // renders.
        static MultichannelRenderer shared;
        return shared;
    }

    // The output of one unit sample from one direction, one value per channel of the format.
    static std::vector<double> renderOne(RenderFormat format, const Vector3D& direction)
    {
        auto& r = renderer();
        const auto channels = static_cast<size_t>(getRenderFormatChannelCount(format, false));
        r.prepare(4, 48000, 1, channels);
        r.setFormat(format);
        const std::vector<double> source{1.0};
        const std::vector<Vector3D> directions{direction};
        r.render(source, directions, 0);
        AudioBuffer destination(48000, channels, 1);
        r.addToOutput(AudioBufferView(destination, 0, 1));
        std::vector<double> output;
        for (size_t channel = 0; channel < channels; ++channel)
            output.push_back(destination.getReadPointer(channel)[0]);
        return output;
    }

    // The gains before any fold-down: the renderer's own buffer channels.
    static std::vector<double> bufferOf(size_t channels)
    {
        // The next render replaces these gains, so they must be read right after the renderOne
        // they belong to.
        std::vector<double> gains;
        for (size_t channel = 0; channel < channels; ++channel)
            gains.push_back(renderer().getBuffer().getReadPointer(channel)[0]);
        return gains;
    }
};
} // namespace

TEST_F(MultichannelRendererTest, EveryLayoutsSphereHasTheSpeakersOfItsTableInChannelOrder)
{
    // A mismatch between the catalogue's channel order and the format's speaker table would mis-pan.
    int layouts = 0;
    for (const auto format : formatsWithSetups())
    {
        if (format == RenderFormat::StereoVBAP)
            continue;
        ++layouts;
        SCOPED_TRACE(getRenderFormatName(format));
        const auto* setup = renderer().getSpeakerSetup(format);
        ASSERT_NE(setup, nullptr);
        const auto positions = getSpeakerPositions(format);
        const auto& speakers = setup->getMainSpeakers();
        // The LCR setup holds one speaker more than its table: the surround speaker of its sphere.
        // It comes last, so the loop over the table's positions does not reach it.
        ASSERT_EQ(speakers.size(), positions.size() + (format == RenderFormat::LCR ? 1 : 0));
        for (size_t k = 0; k < positions.size(); ++k)
        {
            EXPECT_NEAR(speakers[k].azimuth, positions[k].azimuth, 1e-12) << k;
            EXPECT_NEAR(speakers[k].elevation, positions[k].elevation, 1e-12) << k;
        }
        EXPECT_EQ(static_cast<int64_t>(setup->getLfeSpeakers().size()), getLfeCount(format));
    }
    // Keeps the loop from passing because it met too few formats; adding a speaker layout changes
    // this number.
    EXPECT_EQ(layouts, 29);
}

TEST_F(MultichannelRendererTest, ASourceOnASpeakerDrivesThatSpeakersChannelAlone)
{
    for (const auto format : formatsWithSetups())
    {
        if (format == RenderFormat::StereoVBAP)
            continue;
        SCOPED_TRACE(getRenderFormatName(format));
        const auto positions = getSpeakerPositions(format);
        const auto& labels = getChannelLabels(format);
        // Index into positions, which leave the LFE out, while channel counts it. In M5_1 the LFE
        // is channel 3, so channel 4 takes positions[3].
        size_t speaker = 0;
        for (size_t channel = 0; channel < labels.size(); ++channel)
        {
            if (labels[channel] == "LFE")
                continue;
            const auto& position = positions[speaker++];
            const auto output = renderOne(format, directionOf(position.azimuth, position.elevation));
            for (size_t c = 0; c < output.size(); ++c)
                EXPECT_NEAR(output[c], c == channel ? 1.0 : 0.0, 1e-9) << labels[channel] << " -> channel " << c;
        }
    }
}

TEST_F(MultichannelRendererTest, PanningKeepsUnitPowerEverywhereOnTheSphere)
{
    std::mt19937 random(11);
    std::normal_distribution<double> normal;
    for (const auto format : formatsWithSetups())
    {
        SCOPED_TRACE(getRenderFormatName(format));
        for (int trial = 0; trial < 50; ++trial)
        {
            // Three independent normal values scaled to one length give directions spread evenly
            // over the sphere. The length 1.5 keeps the source outside it, for inside the gains
            // spread to all speakers and the power grows: at the centre of M5_0 five unit gains
            // make 5.
            const Vector3D raw(normal(random), normal(random), normal(random));
            const double length = std::sqrt(raw.x * raw.x + raw.y * raw.y + raw.z * raw.z);
            const Vector3D far(raw.x / length * 1.5, raw.y / length * 1.5, raw.z / length * 1.5);
            renderOne(format, far);
            double power = 0.0;
            // Summed in the renderer's buffer, because the fold-down of StereoVBAP loses power.
            // Straight behind, the buffer holds 0.5 + 0.5 = 1, while the two outputs hold 2 *
            // 0.3536 * 0.3536 = 0.25.
            for (const double gain : bufferOf(renderer().getBuffer().getChannelCount()))
                power += gain * gain;
            EXPECT_NEAR(power, 1.0, 1e-9);
        }
    }
}

TEST_F(MultichannelRendererTest, StereoPairFoldsTheRearSpeakersAtMinusSixDecibels)
{
    auto output = renderOne(RenderFormat::StereoVBAP, directionOf(-M_PI / 6.0, 0.0));
    const auto atLeft = bufferOf(4);
    EXPECT_NEAR(atLeft[0], 1.0, 1e-12);
    EXPECT_NEAR(atLeft[1], 0.0, 1e-12);
    EXPECT_NEAR(atLeft[2], 0.0, 1e-12);
    EXPECT_NEAR(atLeft[3], 0.0, 1e-12);
    EXPECT_NEAR(output[0], 1.0, 1e-12);
    EXPECT_NEAR(output[1], 0.0, 1e-12);

    // Straight behind, the rear pair shares the source equally, sqrtHalf each. The fold-down
    // halves that on its way to the outputs, 0.5 being about -6 dB, so each gets 0.5 * 0.7071 =
    // 0.3536.
    output = renderOne(RenderFormat::StereoVBAP, {0, -1, 0});
    const auto behind = bufferOf(4);
    EXPECT_NEAR(behind[2], sqrtHalf, 1e-12);
    EXPECT_NEAR(behind[3], sqrtHalf, 1e-12);
    EXPECT_NEAR(output[0], 0.5 * sqrtHalf, 1e-12);
    EXPECT_NEAR(output[1], 0.5 * sqrtHalf, 1e-12);
}

TEST_F(MultichannelRendererTest, LfeChannelsStaySilentAndLcrOutputsThreeChannels)
{
    // Ahead on the sphere, slightly inside it (length about 0.97) and at its centre. Inside, the
    // main speakers all carry a share, and the LFE channels must still be exactly 0.
    for (const auto& direction : {Vector3D(0, 1, 0), Vector3D(0.3, -0.2, 0.9), Vector3D(0, 0, 0)})
    {
        const auto surround = renderOne(RenderFormat::M5_1, direction);
        EXPECT_EQ(surround[3], 0.0);
        const auto nhk = renderOne(RenderFormat::M22_2, direction);
        EXPECT_EQ(nhk[22], 0.0);
        EXPECT_EQ(nhk[23], 0.0);
    }
    const auto centre = renderOne(RenderFormat::M5_1, {0, 1, 0});
    EXPECT_NEAR(centre[2], 1.0, 1e-12);

    // The LRCS sphere's surround speaker is rendered but never reaches the three outputs.
    MultichannelRenderer& r = renderer();
    // Done by hand and not through renderOne, because the destination is one channel wider than
    // the three outputs: a surround signal spilling into the fourth would show.
    r.prepare(4, 48000, 1, 3);
    r.setFormat(RenderFormat::LCR);
    const std::vector<double> source{1.0};
    const std::vector<Vector3D> behind{Vector3D(0, -1, 0)};
    r.render(source, behind, 0);
    AudioBuffer destination(48000, 4, 1);
    r.addToOutput(AudioBufferView(destination));
    r.addToOutput(AudioBufferView(destination, 0, 1));
    // The source did reach the surround speaker at full gain. Without this check the zeros below
    // could come from a renderer that produced nothing.
    EXPECT_NEAR(r.getBuffer().getReadPointer(3)[0], 1.0, 1e-12);
    for (size_t channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(destination.getReadPointer(channel)[0], 0.0, 1e-12) << channel;
}

TEST_F(MultichannelRendererTest, CentreOfTheSphereFeedsEverySpeakerAtUnitGain)
{
    for (const auto format : {RenderFormat::M5_0, RenderFormat::M7_1_4, RenderFormat::M22_2})
    {
        const auto output = renderOne(format, {0, 0, 0});
        for (size_t channel = 0; channel < output.size(); ++channel)
            EXPECT_NEAR(output[channel], isLfeChannel(format, static_cast<int64_t>(channel)) ? 0.0 : 1.0, 1e-12);
    }
    // Halfway in, a silent speaker already carries 1 - F = 0.25.
    const auto half = renderOne(RenderFormat::M5_0, {0, 0.5, 0});
    // The speaker the source points at: its panning gain of 1 counts by F = 0.75 and the shared
    // part adds 0.25, together 1.
    EXPECT_NEAR(half[2], 1.0, 1e-12);
    EXPECT_NEAR(half[3], 0.25, 1e-12);
}

TEST_F(MultichannelRendererTest, BelowAHorizontalLayoutTheBottomSpeakerIsSharedByItsWeights)
{
    const auto* setup = renderer().getSpeakerSetup(RenderFormat::M5_0);
    ASSERT_EQ(setup->getVirtualSpeakers().size(), 2u);
    // A flat list with 5 weights per virtual speaker, one for each real one. A source straight
    // down lies on the second virtual speaker, so channel 0 must get weights[5] and channel 4
    // weights[9].
    const auto& weights = setup->getVirtualWeights();
    const auto output = renderOne(RenderFormat::M5_0, {0, 0, -1});
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(output[k], weights[5 + k], 1e-12) << k;
}

TEST_F(MultichannelRendererTest, FormatsWithoutASphereRenderSilence)
{
    // These formats still go through prepare, setFormat and render. The output must be exactly 0,
    // with nothing left over from the format rendered before on the shared renderer.
    for (const auto format : {RenderFormat::Binaural, RenderFormat::AmbisonicsFirstOrder, RenderFormat::Stereo})
    {
        EXPECT_EQ(renderer().getSpeakerSetup(format), nullptr);
        for (const double value : renderOne(format, {0, 1, 0}))
            EXPECT_EQ(value, 0.0);
    }
    EXPECT_EQ(MultichannelRenderer::toChannelLayout(RenderFormat::XY), bv::audio::ChannelLayout::Surround5_1);
}

TEST_F(MultichannelRendererTest, AMovingSourceGetsTheGainsOfEachDirectionRenderedAlone)
{
    // Rendered alone, every direction searches the triangles from the first, so where two triangles
    // accept it (on a shared edge, within the tolerance, or anywhere near the centre) the one stored
    // first wins. A block of a moving source must give every sample exactly those gains, wherever the
    // search of the block starts. The paths sweep across speakers and edges, through the centre, at
    // lengths from 0 to beyond the sphere, and stand still for a while.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    constexpr int64_t blockLength = 256;
    for (const RenderFormat format : formatsWithSetups())
    {
        const auto channels = static_cast<size_t>(getRenderFormatChannelCount(format, false));
        for (int path = 0; path < 7; ++path)
        {
            const double azimuth = 3.2 * uniform(random);
            // The last path runs along the horizon, an edge of every triangle there on a layout
            // without lower speakers.
            const double elevation = path == 6 ? 0.0 : 1.6 * uniform(random);
            const double turn = 0.02 * uniform(random);
            const double rise = path == 6 ? 0.0 : 0.01 * uniform(random);
            std::vector<Vector3D> directions;
            std::vector<double> source;
            for (int64_t i = 0; i < blockLength; ++i)
            {
                // The movement stops at t = 200, so samples 200 to 255 have one and the same
                // direction.
                const double t = static_cast<double>(std::min<int64_t>(i, 200));
                // Paths 0, 1 and 6 stay on the sphere. Paths 2 and 3 start at 1.5, pass the centre
                // at t = 120 and are back at 1.0 at t = 200. Paths 4 and 5 move out from 0 to 0.4.
                double distance = path < 2 || path == 6 ? 1.0 : path < 4 ? std::abs(1.5 - t / 80.0) : 0.002 * t;
                directions.push_back(directionOf(azimuth + turn * t, elevation + rise * t, distance));
                source.push_back(1.0);
            }
            // Exactly on a speaker, between two speakers and straight up and down.
            if (path == 5)
            {
                directions[10] = directionOf(0.0, 0.0);
                directions[11] = directionOf(0.5235987755982988, 0.0);
                directions[12] = {0.0, 0.0, 1.0};
                directions[13] = {0.0, 0.0, -1.0};
                directions[14] = {0.0, 0.0, 0.0};
            }

            auto& r = renderer();
            r.prepare(blockLength, 48000, 1, channels);
            r.setFormat(format);
            r.render(source, directions, 0);
            // The block's output is taken out before the loop below, since renderOne prepares and
            // renders on the same shared renderer.
            AudioBuffer block(48000, channels, blockLength);
            r.addToOutput(AudioBufferView(block, 0, blockLength));
            for (int64_t i = 0; i < blockLength; ++i)
            {
                // Compared for equality, without a tolerance: a neighbouring triangle that gives
                // nearly the same gains still counts as a failure.
                const auto alone = renderOne(format, directions[static_cast<size_t>(i)]);
                for (size_t c = 0; c < channels; ++c)
                    ASSERT_EQ(block.getReadPointer(c)[i], alone[c])
                        << "format " << static_cast<int>(format) << ", path " << path << ", sample " << i
                        << ", channel " << c;
            }
        }
    }
}
