// The mix's one-step path against the two steps it stands for: for every renderer and a family of its
// formats, renderInto (with finishInto after the block's last source) adds what render followed by
// addToOutputWithGains adds. The renderers that hold nothing back give the same bits; the binaural
// renderer, which sums the spectra of the sources it holds back, agrees to rounding.
#include "bv/plugin/audio/render/AmbisonicsRenderer.h"
#include "bv/plugin/audio/render/BinauralRenderer.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"
#include "bv/plugin/audio/render/binaural/HrtfTables.h"
#include "bv/plugin/audio/render/binaural/HrtfUtility.h"
#include "bv/plugin/audio/render/MultichannelRenderer.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"
#include "bv/plugin/audio/render/StereoRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bv::plugin::audio::render
{
namespace render_into_tests
{
namespace
{
using ::bv::audio::buffers::AudioBuffer;
using ::bv::audio::buffers::AudioBufferView;

constexpr int64_t sampleRate = 48000;
// The longest entry in the block list below; no block may exceed what the renderers were prepared
// for.
constexpr int64_t preparedBlock = 128;
constexpr size_t sourceCount = 4;
// Blocks of the prepared size, shorter ones and a single sample; the destination view starts this far
// into its buffer.
const int64_t blockLengths[] = {128, 37, 128, 1, 64, 128, 100};
// A non-zero start shows whether a renderer honours the view's offset or writes from the start of
// the buffer.
constexpr int64_t destinationOffset = 5;

// Four sources: one far away and still, one circling on the sphere, one passing through the inside
// and the listener's own position, one on the sphere that jumps every block.
struct Sources
{
    std::vector<std::vector<double>> signals;
    std::vector<std::vector<Vector3D>> paths;

    // The length must be the sum of all blocks, since the paths are spread over the whole scene.
    // The fixed seed gives both ways of rendering the same input.
    explicit Sources(size_t length) : signals(sourceCount), paths(sourceCount)
    {
        std::mt19937 generator(4242);
        std::uniform_real_distribution<double> sample(-1.0, 1.0);
        for (size_t s = 0; s < sourceCount; ++s)
            for (size_t i = 0; i < length; ++i)
            {
                signals[s].push_back(sample(generator));
                // Runs from 0 to just under 1 over the scene, so the motion does not depend on how
                // the scene is cut into blocks.
                const double t = static_cast<double>(i) / static_cast<double>(length);
                const double angle = 2.0 * 3.14159265358979323846 * t;
                switch (s)
                {
                case 0:
                    paths[s].emplace_back(1.5, 2.0, 0.5);
                    break;
                case 1:
                    // Three turns around the listener over the scene, while the height swings
                    // through one slow cycle.
                    paths[s].emplace_back(std::sin(3.0 * angle), std::cos(3.0 * angle), 0.3 * std::sin(angle));
                    break;
                case 2:
                    // The block lengths add up to 586, so sample 293 has t = 0.5 and lies exactly
                    // at the origin. The first three blocks cover 293 samples, which makes that
                    // sample the whole of the one-sample block.
                    paths[s].emplace_back(1.2 * (2.0 * t - 1.0), 0.2 * (1.0 - 2.0 * t), 0.0);
                    break;
                default:
                {
                    // Integer division holds a position for 64 samples, and the five positions
                    // repeat after 320. The first jump falls at sample 64, in the middle of the
                    // first block, so a renderer must cope with jumps inside a block too.
                    const double jump = static_cast<double>((i / 64) % 5);
                    // The factors 0.6 and 0.8 keep the point at distance one, since 0.36 + 0.64 =
                    // 1.
                    paths[s].emplace_back(std::sin(jump), std::cos(jump) * 0.6, 0.8 * std::cos(jump));
                    break;
                }
                }
            }
    }
};

struct Rendering
{
    // One vector per output channel, with the blocks appended in order, so an index here is a
    // sample position in the scene.
    std::vector<std::vector<double>> channels;
    // The largest absolute sample over all channels; it scales the tolerance and proves that
    // something was rendered.
    double peak = 0.0;
};

// The same scene through two renderers of one kind, summed both ways.
std::pair<Rendering, Rendering> renderBothWays(RendererInterface& alone, RendererInterface& mixing, size_t outputs)
{
    // Both renderers must already be prepared for the same format. They are separate objects so
    // that anything one carries from block to block is untouched by the calls made on the other.
    size_t length = 0;
    for (const int64_t block : blockLengths)
        length += static_cast<size_t>(block);
    const Sources sources(length);
    std::pair<Rendering, Rendering> result;
    result.first.channels.resize(outputs);
    result.second.channels.resize(outputs);

    size_t start = 0;
    for (size_t b = 0; b < std::size(blockLengths); ++b)
    {
        const int64_t count = blockLengths[b];
        const auto samples = static_cast<size_t>(count);
        // Fresh buffers for each block keep one block's sums out of the next. They hold the offset
        // as well as the block, and the check below expects that leading part to be zero.
        AudioBuffer twoStep(sampleRate, outputs, destinationOffset + count);
        AudioBuffer oneStep(sampleRate, outputs, destinationOffset + count);
        const AudioBufferView twoStepView(twoStep, destinationOffset, count);
        const AudioBufferView oneStepView(oneStep, destinationOffset, count);
        for (size_t s = 0; s < sourceCount; ++s)
        {
            // A constant gain, a silent one, a ramp and a gain that changes every sample.
            std::vector<double> gains(samples, 0.8);
            // Source 1 is silent in blocks 0, 3 and 6 and at 1.3 in the others, so it drops out
            // and comes back. Source 2 climbs from 0.5 towards 0.75 and starts over in each block,
            // and source 3 alternates between 0.9 and 0.4.
            for (size_t i = 0; i < samples; ++i)
                gains[i] = s == 1   ? (b % 3 == 0 ? 0.0 : 1.3)
                           : s == 2 ? 0.5 + 0.25 * static_cast<double>(i) / static_cast<double>(samples)
                           : s == 3 ? (i % 2 == 0 ? 0.9 : 0.4)
                                    : 0.8;
            const gsl::span<const double> signal(sources.signals[s].data() + start, samples);
            const gsl::span<const Vector3D> path(sources.paths[s].data() + start, samples);
            alone.render(signal, path, s);
            // The call names no source, so it has to follow directly on the render whose result it
            // adds, before the next source is rendered.
            alone.addToOutputWithGains(twoStepView, gains);
            mixing.renderInto(signal, path, s, oneStepView, gains);
        }
        // Called once per block and before the buffers are read; otherwise the contribution of
        // sources held back would be missing from this block's sums.
        mixing.finishInto(oneStepView);
        const std::pair<const AudioBuffer*, Rendering*> sums[] = {{&twoStep, &result.first},
                                                                  {&oneStep, &result.second}};
        for (size_t channel = 0; channel < outputs; ++channel)
            for (const auto& [buffer, rendering] : sums)
            {
                const double* read = buffer->getReadPointer(channel);
                // Nothing lands before the view.
                for (int64_t i = 0; i < destinationOffset; ++i)
                    EXPECT_EQ(read[i], 0.0);
                // Only the part inside the view is kept, which lets blocks of different lengths
                // join without gaps.
                rendering->channels[channel].insert(rendering->channels[channel].end(), read + destinationOffset,
                                                    read + destinationOffset + count);
                for (int64_t i = 0; i < count; ++i)
                    rendering->peak = std::max(rendering->peak, std::abs(read[destinationOffset + i]));
            }
        // Moves on only after all sources have been rendered, because they share the same stretch
        // of the scene.
        start += samples;
    }
    return result;
}

void expectSameSums(const std::pair<Rendering, Rendering>& sums, double tolerance, const std::string& name)
{
    const auto& [twoStep, oneStep] = sums;
    // Two silent renderings would match perfectly and prove nothing. A failed assertion leaves
    // only this function, so the caller still goes on to the next format.
    ASSERT_GT(twoStep.peak, 0.0) << name;
    for (size_t channel = 0; channel < twoStep.channels.size(); ++channel)
    {
        const auto& expected = twoStep.channels[channel];
        const auto& actual = oneStep.channels[channel];
        // The lengths must agree before the comparison below reads both arrays by the expected
        // length.
        ASSERT_EQ(actual.size(), expected.size());
        // Zero tolerance asks for identical bits, which is stricter than ==: it tells 0.0 from
        // -0.0.
        if (tolerance == 0.0)
        {
            EXPECT_EQ(std::memcmp(actual.data(), expected.data(), sizeof(double) * expected.size()), 0)
                << name << ", channel " << channel << ": not the same bits";
            continue;
        }
        // The allowed difference is relative to the peak of the whole rendering: with a peak of 2
        // and a tolerance of 1e-12 it is 2e-12, also for samples near zero. Stopping at the first
        // bad sample avoids a flood of messages.
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(actual[i], expected[i], tolerance * twoStep.peak)
                << name << ", channel " << channel << ", sample " << i;
    }
}

std::string nameOf(RenderFormat format)
{
    return "format " + std::to_string(static_cast<int>(format));
}
} // namespace

TEST(RenderInto, AddsWhatRenderThenAddAddsForEveryRenderer)
{
    StereoRenderer stereoAlone, stereoMixing;
    for (const RenderFormat format :
         {RenderFormat::Mono, RenderFormat::Stereo, RenderFormat::XY, RenderFormat::MS, RenderFormat::Blumlein})
    {
        // The same pair is prepared again for each format, with the format set afterwards, so both
        // members enter every comparison having been through the same calls.
        for (RendererInterface* renderer : {&stereoAlone, &stereoMixing})
        {
            renderer->prepare(preparedBlock, sampleRate, sourceCount, 2);
            renderer->setFormat(format);
        }
        // Two outputs are used for Mono as well as for the stereo formats.
        expectSameSums(renderBothWays(stereoAlone, stereoMixing, 2), 0.0, nameOf(format));
    }

    // StereoVBAP is tested here rather than with the stereo renderer.
    MultichannelRenderer multichannelAlone, multichannelMixing;
    for (const RenderFormat format :
         {RenderFormat::StereoVBAP, RenderFormat::LCR, RenderFormat::M5_1, RenderFormat::M7_1_4, RenderFormat::M22_2})
    {
        // Passing false keeps the LFE channels in the count, so 5.1 is compared over all 6 outputs
        // and 22.2 over 24.
        const auto outputs = static_cast<size_t>(getRenderFormatChannelCount(format, false));
        for (RendererInterface* renderer : {&multichannelAlone, &multichannelMixing})
        {
            renderer->prepare(preparedBlock, sampleRate, sourceCount, outputs);
            renderer->setFormat(format);
        }
        expectSameSums(renderBothWays(multichannelAlone, multichannelMixing, outputs), 0.0, nameOf(format));
    }

    AmbisonicsRenderer ambisonicsAlone, ambisonicsMixing;
    for (const RenderFormat format :
         {RenderFormat::AmbisonicsFirstOrder, RenderFormat::AmbisonicsThirdOrder, RenderFormat::AmbisonicsSixthOrder})
    {
        // First, third and sixth order give 4, 16 and 49 outputs.
        const auto outputs = static_cast<size_t>(getRenderFormatChannelCount(format, false));
        for (RendererInterface* renderer : {&ambisonicsAlone, &ambisonicsMixing})
        {
            renderer->prepare(preparedBlock, sampleRate, sourceCount, outputs);
            renderer->setFormat(format);
        }
        expectSameSums(renderBothWays(ambisonicsAlone, ambisonicsMixing, outputs), 0.0, nameOf(format));
    }

    // Both binaural renderers share this one object, so they work from the same HRTF data. It is
    // prepared for the sample rate before either renderer is built on it.
    auto hrtf = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    hrtf->prepare(sampleRate);
    BinauralRenderer binauralAlone(hrtf), binauralMixing(hrtf);
    for (RendererInterface* renderer : {&binauralAlone, &binauralMixing})
        renderer->prepare(preparedBlock, sampleRate, sourceCount, 2);
    // Summing spectra before the inverse transform adds the numbers in another order than summing
    // finished signals, so the last bits may differ and a small tolerance replaces the bit
    // comparison.
    expectSameSums(renderBothWays(binauralAlone, binauralMixing, 2), 1e-12, "binaural");
}
} // namespace render_into_tests
} // namespace bv::plugin::audio::render
