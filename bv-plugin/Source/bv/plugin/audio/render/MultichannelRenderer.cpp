#include "bv/plugin/audio/render/MultichannelRenderer.h"

#include "bv/plugin/audio/StreamLimits.h"
#include "bv/plugin/audio/render/RenderedOutput.h"

#include <algorithm>
#include <cmath>

// The per-sample loops below run for every source and speaker of every block; GCC's default -O2
// cost model leaves them scalar because their trip counts are not known at compile time.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace bv::plugin::audio::render
{
namespace
{
using ::bv::audio::ChannelLayout;
using ::bv::audio::buffers::PositiveValue;

constexpr double pi = 3.14159265358979323846;

// A vertex weight below this rejects the triangle; slightly negative weights on a shared edge are
// rounding and count as 0.
constexpr double triangleTolerance = -0.01;

// Rear speakers of StereoVBAP reach the front pair at -6 dB.
constexpr double rearFoldGain = 0.5;

bool hasOwnSetup(RenderFormat format)
{
    return format == RenderFormat::StereoVBAP || isSpeakerLayout(format);
}

MultichannelRenderer::SpeakerSetup makeStereoSetup()
{
    using Speaker = MultichannelRenderer::SpeakerSetup::Speaker;
    MultichannelRenderer::SpeakerSetup setup;
    auto& speakers = setup.getMainSpeakers();
    speakers.push_back(Speaker(-pi / 6.0, 0.0, "Left"));
    speakers.push_back(Speaker(pi / 6.0, 0.0, "Right"));
    setup.addMainSpeaker({1.0, -5.0 * pi / 6.0, 0.0}, "Left Back");
    setup.addMainSpeaker({1.0, 5.0 * pi / 6.0, 0.0}, "Right Back");
    setup.update();
    return setup;
}
} // namespace

ChannelLayout MultichannelRenderer::toChannelLayout(RenderFormat format) noexcept
{
    switch (format)
    {
    case RenderFormat::M5_0:
        return ChannelLayout::Surround5_0;
    case RenderFormat::M5_1:
        return ChannelLayout::Surround5_1;
    case RenderFormat::M7_0:
        return ChannelLayout::Surround7_0;
    case RenderFormat::M7_1:
        return ChannelLayout::Surround7_1;
    case RenderFormat::M7_0_2:
        return ChannelLayout::Surround7_0_2;
    case RenderFormat::M7_1_2:
        return ChannelLayout::Surround7_1_2;
    case RenderFormat::M7_1_4:
        return ChannelLayout::Surround7_1_4;
    case RenderFormat::M9_0:
        return ChannelLayout::Surround9_0;
    case RenderFormat::M9_1:
        return ChannelLayout::Surround9_1;
    case RenderFormat::M9_1_4:
        return ChannelLayout::Surround9_1_4;
    case RenderFormat::M9_1_6:
        return ChannelLayout::Surround9_1_6;
    case RenderFormat::M11_1:
        return ChannelLayout::Auro11_1;
    case RenderFormat::M12_0:
        return ChannelLayout::Imax12_0;
    case RenderFormat::M13_1:
        return ChannelLayout::Auro13_1;
    case RenderFormat::M22_2:
        return ChannelLayout::Nhk22_2;
    case RenderFormat::LCR:
        return ChannelLayout::LRCS;
    case RenderFormat::LCRS:
        return ChannelLayout::LRCS;
    case RenderFormat::Quad:
        return ChannelLayout::Quad;
    case RenderFormat::M4_0:
        return ChannelLayout::Surround4_0;
    case RenderFormat::M5_0_2:
        return ChannelLayout::Surround5_0_2;
    case RenderFormat::M5_1_2:
        return ChannelLayout::Surround5_1_2;
    case RenderFormat::M5_0_4:
        return ChannelLayout::Surround5_0_4;
    case RenderFormat::M5_1_4:
        return ChannelLayout::Surround5_1_4;
    case RenderFormat::M7_0_4:
        return ChannelLayout::Surround7_0_4;
    case RenderFormat::M7_0_6:
        return ChannelLayout::Surround7_0_6;
    case RenderFormat::M7_1_6:
        return ChannelLayout::Surround7_1_6;
    case RenderFormat::M9_0_8:
        return ChannelLayout::Surround9_0_8;
    case RenderFormat::M9_1_8:
        return ChannelLayout::Surround9_1_8;
    case RenderFormat::M11_1_8:
        return ChannelLayout::Surround11_1_8;
    default:
        return ChannelLayout::Surround5_1;
    }
}

MultichannelRenderer::MultichannelRenderer()
{
    for (int32_t value = 0; value < renderFormatCount; ++value)
    {
        const auto candidate = static_cast<RenderFormat>(value);
        if (!hasOwnSetup(candidate))
            continue;

        FormatSetup entry;
        if (candidate == RenderFormat::StereoVBAP)
            entry.setup = makeStereoSetup();
        else
            entry.setup.setChannelLayout(toChannelLayout(candidate));

        // Main speakers skip the LFE channel at index 3; NHK 22.2 keeps its two LFE channels last.
        const auto mainCount = entry.setup.getMainSpeakers().size();
        const bool lfeAtThree = renderFormatHasLfe(candidate) && candidate != RenderFormat::M22_2;
        for (size_t k = 0; k < mainCount; ++k)
            entry.speakerChannels.push_back(lfeAtThree && k >= 3 ? k + 1 : k);

        if (candidate == RenderFormat::StereoVBAP)
            entry.addedChannels = 2;
        else
            // LCR is built on the LRCS sphere; its surround speaker is never output.
            entry.addedChannels =
                mainCount + entry.setup.getLfeSpeakers().size() - (candidate == RenderFormat::LCR ? 1 : 0);

        speakerSetups.emplace(candidate, std::move(entry));
    }
    setFormat(format);
}

const MultichannelRenderer::SpeakerSetup* MultichannelRenderer::getSpeakerSetup(RenderFormat wanted) const noexcept
{
    const auto found = speakerSetups.find(wanted);
    return found == speakerSetups.end() ? nullptr : &found->second.setup;
}

void MultichannelRenderer::prepare(int64_t newBlockSize, int64_t sampleRate, size_t, size_t outputChannelCount)
{
    // A caller's unusable values size nothing: the renderer stays as it was prepared before.
    if (!isSizableStream(sampleRate, newBlockSize))
        return;
    // Four channels at least, so that the four-speaker spheres of StereoVBAP and LCR fit.
    const auto channels = std::max<size_t>(outputChannelCount, 4);
    buffer.resize(PositiveValue(sampleRate), channels, PositiveValue(newBlockSize));
    blockSize = newBlockSize;

    // One gain row per main speaker of the largest setup, even when the buffer has fewer channels.
    size_t rows = channels;
    for (const auto& [key, entry] : speakerSetups)
        rows = std::max(rows, entry.setup.getMainSpeakers().size());
    // Rows of the size held already are cleared in place: preparing again takes no memory.
    speakerGains.resize(rows);
    for (auto& row : speakerGains)
        row.assign(static_cast<size_t>(blockSize), 0.0);
    gainRows.clear();
    for (auto& row : speakerGains)
        gainRows.push_back(row.data());
    directedSamples.assign(static_cast<size_t>(blockSize), 0.0);
    undirectedSamples.assign(static_cast<size_t>(blockSize), 0.0);
}

void MultichannelRenderer::setFormat(RenderFormat newFormat)
{
    format = newFormat;
    const auto found = speakerSetups.find(newFormat);
    current = found == speakerSetups.end() ? nullptr : &found->second;
}

void MultichannelRenderer::renderSample(double, const Vector3D&, size_t) {}

void MultichannelRenderer::computeSpeakerGains(const Vector3D* directions, int64_t count) noexcept
{
    const auto& setup = current->setup;
    const size_t mainCount = setup.getMainSpeakers().size();
    const size_t triangleCount = setup.getTriangleCount();
    const auto* triangles = setup.getTriangles().data();
    const auto* inverses = setup.getInverseBases().data();
    const auto* virtualWeights = setup.getVirtualWeights().data();

    auto** rows = gainRows.data();
    for (size_t k = 0; k < mainCount; ++k)
        std::fill(rows[k], rows[k] + count, 0.0);

    for (int64_t i = 0; i < count; ++i)
    {
        const auto& v = directions[i];
        // Sources that stand still repeat their direction sample after sample.
        if (i > 0 && v.x == directions[i - 1].x && v.y == directions[i - 1].y && v.z == directions[i - 1].z)
        {
            for (size_t k = 0; k < mainCount; ++k)
                rows[k][i] = rows[k][i - 1];
            continue;
        }
        // The first triangle that holds the direction wins, so shared edges go to the earlier one.
        for (size_t t = 0; t < triangleCount; ++t)
        {
            const double* inverse = inverses + 9 * t;
            double g0 = inverse[0] * v.x + inverse[1] * v.y + inverse[2] * v.z;
            if (g0 < triangleTolerance)
                continue;
            double g1 = inverse[3] * v.x + inverse[4] * v.y + inverse[5] * v.z;
            if (g1 < triangleTolerance)
                continue;
            double g2 = inverse[6] * v.x + inverse[7] * v.y + inverse[8] * v.z;
            if (g2 < triangleTolerance)
                continue;

            g0 = std::max(g0, 0.0);
            g1 = std::max(g1, 0.0);
            g2 = std::max(g2, 0.0);
            const double norm = std::sqrt(g0 * g0 + g1 * g1 + g2 * g2);
            if (norm > 0.0)
            {
                const double scale = 1.0 / norm;
                g0 *= scale;
                g1 *= scale;
                g2 *= scale;
            }

            const uint64_t* vertices = triangles + 3 * t;
            const double g[3] = {g0, g1, g2};
            // A virtual vertex's share goes to the main speakers by power, along its weights row.
            const double* spreadRows[3];
            double spreadGains[3];
            int virtualVertices = 0;
            for (int j = 0; j < 3; ++j)
            {
                if (vertices[j] < mainCount)
                {
                    rows[vertices[j]][i] = g[j];
                }
                else
                {
                    spreadRows[virtualVertices] = virtualWeights + (vertices[j] - mainCount) * mainCount;
                    spreadGains[virtualVertices] = g[j];
                    ++virtualVertices;
                }
            }
            for (size_t k = 0; k < mainCount && virtualVertices > 0; ++k)
            {
                double spread = 0.0;
                for (int j = 0; j < virtualVertices; ++j)
                {
                    const double share = spreadGains[j] * spreadRows[j][k];
                    spread += share * share;
                }
                if (spread != 0.0)
                    rows[k][i] = std::sqrt(rows[k][i] * rows[k][i] + spread);
            }
            break;
        }
    }
}

void MultichannelRenderer::render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t)
{
    const auto count = startRenderedBlock(buffer, blockSize, source.size(), directions.size());
    if (count <= 0 || current == nullptr)
        return;

    const auto* samples = source.data();
    const auto* sampleDirections = directions.data();
    computeSpeakerGains(sampleDirections, count);

    // Inside the sphere every speaker takes part: x (G F + 1 - F), all at unit gain at the centre.
    auto* directed = directedSamples.data();
    auto* undirected = undirectedSamples.data();
    for (int64_t i = 0; i < count; ++i)
    {
        const auto& v = sampleDirections[i];
        const double distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const double inside = distance < 1.0 ? 1.0 - distance : 0.0;
        const double blend = 1.0 - inside * inside;
        directed[i] = samples[i] * blend;
        undirected[i] = samples[i] * (1.0 - blend);
    }

    for (size_t k = 0; k < current->speakerChannels.size(); ++k)
    {
        const auto channel = current->speakerChannels[k];
        if (channel >= buffer.getChannelCount())
            continue;
        auto* out = buffer.getWritePointer(channel);
        const auto* gains = gainRows[k];
        for (int64_t i = 0; i < count; ++i)
            out[i] = directed[i] * gains[i] + undirected[i];
    }
}

void MultichannelRenderer::add(const ::bv::audio::buffers::AudioBufferView& destination, gsl::span<const double> gains,
                               bool withGains) noexcept
{
    if (current == nullptr)
        return;
    if (format != RenderFormat::StereoVBAP)
    {
        addRenderedChannels(buffer, current->addedChannels, destination, gains, withGains);
        return;
    }

    const auto range = MixRange::between(buffer, destination, gains, withGains);
    auto& target = destination.getBuffer();
    if (range.count <= 0 || buffer.getChannelCount() < 4)
        return;
    for (size_t channel = 0; channel < std::min<size_t>(2, target.getChannelCount()); ++channel)
    {
        auto* out = target.getWritePointer(channel);
        mixInto(out, buffer.getReadPointer(channel), 1.0, gains, withGains, range);
        mixInto(out, buffer.getReadPointer(channel + 2), rearFoldGain, gains, withGains, range);
    }
}

void MultichannelRenderer::addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                                                gsl::span<const double> gains)
{
    add(destination, gains, true);
}

void MultichannelRenderer::addToOutput(::bv::audio::buffers::AudioBufferView destination)
{
    add(destination, {}, false);
}
} // namespace bv::plugin::audio::render
