/*
 * Checks how audio in one channel format is turned into another: through a gain matrix from a
 * shared table, or channel by channel within a family. Most tests put a single non-zero sample
 * into chosen input channels, convert, and read the first output sample, which then equals the
 * gain on that path. The LFE channels stay out of convert() and are carried by copyLfeChannels(),
 * tested last.
 */
#include "bv/plugin/audio/render/MultichannelRenderer.h"
#include "bv/plugin/wrapper/FormatConverter.h"

#include <gtest/gtest.h>

#include <cmath>

using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;
using bv::audio::buffers::PositiveValue;
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::wrapper::copyLfeChannels;
using bv::plugin::wrapper::FormatConversionTable;
using bv::plugin::wrapper::FormatConverter;

namespace
{
// With 1.0 as the only non-zero sample, an output's first sample is the gain from hotChannel
// itself. hotChannel must be below channels, and the default length matches the 4 passed to
// prepare().
AudioBuffer impulse(size_t channels, size_t hotChannel, int64_t length = 4)
{
    AudioBuffer buffer(PositiveValue(48000), channels, PositiveValue(length));
    buffer.getWritePointer(hotChannel)[0] = 1.0;
    return buffer;
}
} // namespace

TEST(FormatConverter, TableHoldsEveryPairOnce)
{
    // The total pins the size of the table, so a change to the set of pairs that have a matrix
    // must be matched here.
    EXPECT_EQ(FormatConversionTable::instance().getMatrixCount(), 1086u);
    EXPECT_FALSE(FormatConversionTable::instance().lookup(RenderFormat::AmbisonicsFirstOrder, RenderFormat::M5_1).exists());
    EXPECT_FALSE(FormatConversionTable::instance().lookup(RenderFormat::M5_1, RenderFormat::Mono).exists());
    EXPECT_TRUE(FormatConversionTable::instance().lookup(RenderFormat::XY, RenderFormat::M7_1_4).exists());
}

TEST(FormatConverter, MonoIntoStereoPansToTheCentre)
{
    FormatConverter converter;
    converter.prepare(4, FormatConverter::Unity);
    AudioBuffer in = impulse(1, 0);
    AudioBuffer out(PositiveValue(48000), 2, PositiveValue(4));
    converter.convert(AudioBufferView(in), RenderFormat::Mono, AudioBufferView(out), RenderFormat::StereoVBAP);
    // 0.70711 is the square root of one half: the squares of the two gains add up to 1, which
    // keeps the power of the mono signal.
    EXPECT_NEAR(out.getReadPointer(0)[0], 0.70711, 1e-5);
    EXPECT_NEAR(out.getReadPointer(1)[0], 0.70711, 1e-5);
}

TEST(FormatConverter, StereoInto51RowsAreTheRendererGainsAtPlusMinus30)
{
    bv::plugin::audio::render::MultichannelRenderer renderer;
    renderer.prepare(1, 48000, 1, 24);
    renderer.setFormat(RenderFormat::M5_1);
    const double pi = 3.14159265358979323846;
    const auto matrix = FormatConversionTable::instance().lookup(RenderFormat::StereoVBAP, RenderFormat::M5_1);
    // One row per input channel and one column per output channel other than the LFE, hence 5
    // columns for the 6 channels of 5.1.
    ASSERT_EQ(matrix.rows, 2);
    ASSERT_EQ(matrix.columns, 5);
    for (int side = 0; side < 2; ++side)
    {
        const double azimuth = (side == 0 ? -30.0 : 30.0) * pi / 180.0;
        // x is the sine and y the cosine of the azimuth: -30 degrees gives (-0.5, 0.866, 0) for
        // side 0, and +30 mirrors x for side 1.
        const bv::plugin::audio::render::Vector3D direction(std::sin(azimuth), std::cos(azimuth), 0.0);
        const double one = 1.0;
        renderer.render(gsl::span<const double>(&one, 1), gsl::span<const bv::plugin::audio::render::Vector3D>(&direction, 1), 0);
        // A new buffer for each side keeps the first side's gains out of the second side's
        // reading.
        AudioBuffer rendered(PositiveValue(48000), 6, PositiveValue(1));
        renderer.addToOutput(AudioBufferView(rendered, 0, 1));
        // Maps a matrix column to its output channel: column 3 is read from channel 4. The
        // comparison below is exact, so the table has to hold the very values the renderer
        // computes.
        const int channels[5] = {0, 1, 2, 4, 5}; // the LFE (3) is left out
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(matrix.at(side, j), rendered.getReadPointer(static_cast<size_t>(channels[j]))[0]) << side << j;
    }
    // And the converter applies them, leaving the LFE channel alone.
    FormatConverter converter;
    converter.prepare(4, FormatConverter::Unity);
    AudioBuffer in = impulse(2, 0);
    AudioBuffer out(PositiveValue(48000), 6, PositiveValue(4));
    converter.convert(AudioBufferView(in), RenderFormat::StereoVBAP, AudioBufferView(out), RenderFormat::M5_1);
    EXPECT_EQ(out.getReadPointer(3)[0], 0.0);
    EXPECT_EQ(out.getReadPointer(0)[0], matrix.at(0, 0));
}

TEST(FormatConverter, SameFamilyCopiesByIndexAndSkipsLfe)
{
    FormatConverter converter;
    converter.prepare(4, FormatConverter::Unity);
    {
        // Third order has 16 channels and first order 4. Channel 2 goes across unchanged, while
        // the impulse in channel 10 has no counterpart and must be dropped.
        AudioBuffer in = impulse(16, 10);
        in.getWritePointer(2)[0] = 0.5;
        AudioBuffer out(PositiveValue(48000), 4, PositiveValue(4));
        converter.convert(AudioBufferView(in), RenderFormat::AmbisonicsThirdOrder, AudioBufferView(out),
                          RenderFormat::AmbisonicsFirstOrder);
        EXPECT_EQ(out.getReadPointer(2)[0], 0.5);
    }
    {
        AudioBuffer in = impulse(6, 3);
        in.getWritePointer(4)[0] = 0.25;
        AudioBuffer out(PositiveValue(48000), 6, PositiveValue(4));
        converter.convert(AudioBufferView(in), RenderFormat::M5_1, AudioBufferView(out), RenderFormat::M5_1);
        EXPECT_EQ(out.getReadPointer(3)[0], 0.0) << "the LFE is carried separately";
        EXPECT_EQ(out.getReadPointer(4)[0], 0.25);
    }
    {
        // Both formats have two channels, so channel 1 arrives at full level instead of being
        // panned.
        AudioBuffer in = impulse(2, 1);
        AudioBuffer out(PositiveValue(48000), 2, PositiveValue(4));
        converter.convert(AudioBufferView(in), RenderFormat::XY, AudioBufferView(out), RenderFormat::Binaural);
        EXPECT_EQ(out.getReadPointer(1)[0], 1.0);
    }
    {
        // An ambisonic input has no matrix into speakers: nothing is added, nothing is read.
        AudioBuffer in = impulse(4, 0);
        AudioBuffer out(PositiveValue(48000), 6, PositiveValue(4));
        converter.convert(AudioBufferView(in), RenderFormat::AmbisonicsFirstOrder, AudioBufferView(out),
                          RenderFormat::M5_1);
        for (size_t c = 0; c < 6; ++c)
            EXPECT_EQ(out.getReadPointer(c)[0], 0.0);
    }
}

TEST(FormatConverter, LfeChannelsAreSummedOrCopied)
{
    // Channels 22 and 23 are the two LFE channels here. They are summed without scaling: 0.25 +
    // 0.5 = 0.75.
    AudioBuffer nhk(PositiveValue(48000), 24, PositiveValue(4));
    nhk.getWritePointer(22)[0] = 0.25;
    nhk.getWritePointer(23)[0] = 0.5;
    AudioBuffer fiveOne(PositiveValue(48000), 6, PositiveValue(4));
    copyLfeChannels(AudioBufferView(nhk), RenderFormat::M22_2, AudioBufferView(fiveOne), RenderFormat::M5_1);
    EXPECT_EQ(fiveOne.getReadPointer(3)[0], 0.75);

    // The other way, the single LFE goes to both channels at full level, not halved. A round trip
    // therefore does not restore the 0.25 and 0.5.
    AudioBuffer back(PositiveValue(48000), 24, PositiveValue(4));
    copyLfeChannels(AudioBufferView(fiveOne), RenderFormat::M5_1, AudioBufferView(back), RenderFormat::M22_2);
    EXPECT_EQ(back.getReadPointer(22)[0], 0.75);
    EXPECT_EQ(back.getReadPointer(23)[0], 0.75);
}
