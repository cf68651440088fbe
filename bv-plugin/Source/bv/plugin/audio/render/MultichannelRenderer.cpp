#include "bv/plugin/audio/render/MultichannelRenderer.h"

#include "bv/plugin/audio/render/FirstTriangleTracker.h"
#include "bv/plugin/audio/render/RenderedOutput.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio::render
{
namespace
{
using ::bv::audio::ChannelLayout;
using ::bv::audio::buffers::PositiveValue;

constexpr double pi = 3.14159265358979323846;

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

void MultichannelRenderer::collectVirtualShares(FormatSetup& entry)
{
    const auto& setup = entry.setup;
    const size_t mainCount = setup.getMainSpeakers().size();
    const auto& triangles = setup.getTriangles();
    const auto& virtualWeights = setup.getVirtualWeights();
    entry.shareStarts.assign(1, 0);
    for (size_t t = 0; t < entry.tracker.getTriangleCount(); ++t)
    {
        const uint64_t* vertices = triangles.data() + 3 * t;
        for (size_t k = 0; k < mainCount; ++k)
        {
            VirtualShare share;
            share.speaker = k;
            bool reached = false;
            for (size_t j = 0; j < 3; ++j)
            {
                if (vertices[j] == k)
                    share.ownSlot = j;
                else if (vertices[j] >= mainCount)
                {
                    const size_t row = (vertices[j] - mainCount) * mainCount + k;
                    share.weights[j] = row < virtualWeights.size() ? virtualWeights[row] : 0.0;
                    // A speaker no virtual vertex reaches takes no share.
                    reached = reached || share.weights[j] != 0.0;
                }
            }
            if (reached)
                entry.shares.push_back(share);
        }
        for (size_t j = 0; j < 3; ++j)
            entry.vertexShares.push_back(
                std::any_of(entry.shares.begin() + static_cast<std::ptrdiff_t>(entry.shareStarts.back()),
                            entry.shares.end(), [&](const VirtualShare& share) { return share.speaker == vertices[j]; })
                    ? 1
                    : 0);
        entry.shareStarts.push_back(entry.shares.size());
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

        entry.tracker.build(entry.setup.getInverseBases(), entry.setup.getTriangles(), entry.setup.getDirections());
        collectVirtualShares(entry);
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
    rowInUse.assign(rows, 0);
    rowWritten.assign(rows, 0);
    directedSamples.assign(static_cast<size_t>(blockSize), 0.0);
    sampleTriangles.assign(static_cast<size_t>(blockSize), 0);
    trackerScratch.resize(static_cast<size_t>(blockSize));
    for (auto& weights : vertexWeights)
        weights.assign(static_cast<size_t>(blockSize), 0.0);
    undirectedSamples.assign(static_cast<size_t>(blockSize), 0.0);
}

void MultichannelRenderer::setFormat(RenderFormat newFormat)
{
    format = newFormat;
    const auto found = speakerSetups.find(newFormat);
    current = found == speakerSetups.end() ? nullptr : &found->second;
}

void MultichannelRenderer::renderSample(double, const Vector3D&, size_t) {}

namespace
{
// The clamped weights of each sample scaled to unit power, where any is above 0.
BV_VECTOR_CLONES
void normaliseWeights(double* __restrict w0, double* __restrict w1, double* __restrict w2, int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i)
    {
        const double g0 = std::max(w0[i], 0.0);
        const double g1 = std::max(w1[i], 0.0);
        const double g2 = std::max(w2[i], 0.0);
        const double norm = std::sqrt(g0 * g0 + g1 * g1 + g2 * g2);
        // Weights without power stay as they are (times 1): the choice falls on an operand, so
        // that the loop has no branch.
        const double scale = 1.0 / (norm > 0.0 ? norm : 1.0);
        w0[i] = g0 * scale;
        w1[i] = g1 * scale;
        w2[i] = g2 * scale;
    }
}

// A main speaker's gain from its own vertex weight (null for none) and its shares of up to three
// virtual vertices: the power of each share adds to its own.
BV_VECTOR_CLONES
void spreadVirtualShares(double* __restrict row, const double* __restrict own, const double* __restrict g0,
                         const double* __restrict g1, const double* __restrict g2, double weight0, double weight1,
                         double weight2, int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i)
    {
        const double share0 = g0[i] * weight0;
        const double share1 = g1[i] * weight1;
        const double share2 = g2[i] * weight2;
        const double gain = own != nullptr ? own[i] : 0.0;
        row[i] = std::sqrt(gain * gain + share0 * share0 + share1 * share1 + share2 * share2);
    }
}

// The gain of a main speaker that is no vertex and takes the share of one virtual vertex alone.
BV_VECTOR_CLONES
void scaleShare(double* __restrict row, const double* __restrict g, double weight, int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i)
        row[i] = g[i] * weight;
}
} // namespace

void MultichannelRenderer::computeSpeakerGains(const Vector3D* directions, int64_t count) noexcept
{
    const auto& setup = current->setup;
    const size_t mainCount = setup.getMainSpeakers().size();
    const size_t triangleCount = setup.getTriangleCount();

    auto* winners = sampleTriangles.data();
    const auto tracked = current->tracker.track(directions, count, trackerScratch, winners, vertexWeights[0].data(),
                                                vertexWeights[1].data(), vertexWeights[2].data());
    normaliseWeights(vertexWeights[0].data(), vertexWeights[1].data(), vertexWeights[2].data(), count);

    // One triangle for the whole block (the usual case) writes its rows in full: only the other rows
    // in use need clearing.
    blockMayBeInside = tracked.anyInside;
    const size_t single = tracked.oneTriangle && count > 0 ? winners[0] : triangleCount;
    if (single < triangleCount)
    {
        const uint64_t* vertices = setup.getTriangles().data() + 3 * single;
        for (size_t j = 0; j < 3; ++j)
            if (vertices[j] < mainCount)
                rowWritten[vertices[j]] = 1;
        for (size_t s = current->shareStarts[single]; s < current->shareStarts[single + 1]; ++s)
            rowWritten[current->shares[s].speaker] = 1;
    }
    for (size_t k = 0; k < mainCount; ++k)
    {
        if (rowInUse[k] != 0 && rowWritten[k] == 0)
        {
            std::fill(gainRows[k], gainRows[k] + blockSize, 0.0);
            rowInUse[k] = 0;
        }
        rowWritten[k] = 0;
    }
    if (single < triangleCount)
    {
        writeRunGains(single, 0, count);
        return;
    }

    // Each run of samples that one triangle pans goes row by row.
    for (int64_t first = 0; first < count;)
    {
        const size_t t = winners[first];
        int64_t end = first + 1;
        while (end < count && winners[end] == t)
            ++end;
        if (t < triangleCount)
            writeRunGains(t, first, end - first);
        first = end;
    }
}

void MultichannelRenderer::writeRunGains(size_t triangle, int64_t first, int64_t run) noexcept
{
    const auto& setup = current->setup;
    const size_t mainCount = setup.getMainSpeakers().size();
    const uint64_t* vertices = setup.getTriangles().data() + 3 * triangle;
    const double* g[3] = {vertexWeights[0].data() + first, vertexWeights[1].data() + first,
                          vertexWeights[2].data() + first};
    const VirtualShare* shares = current->shares.data() + current->shareStarts[triangle];
    const VirtualShare* sharesEnd = current->shares.data() + current->shareStarts[triangle + 1];
    for (size_t j = 0; j < 3; ++j)
    {
        const size_t speaker = vertices[j];
        // A vertex that takes shares as well gets its gain with them.
        if (speaker < mainCount && current->vertexShares[3 * triangle + j] == 0)
        {
            std::copy(g[j], g[j] + run, gainRows[speaker] + first);
            rowInUse[speaker] = 1;
        }
    }
    // A virtual vertex's share goes to the main speakers by power, along its weights row.
    for (const VirtualShare* share = shares; share != sharesEnd; ++share)
    {
        double* row = gainRows[share->speaker] + first;
        const auto& w = share->weights;
        const int virtualCount = (w[0] != 0.0) + (w[1] != 0.0) + (w[2] != 0.0);
        if (share->ownSlot >= 3 && virtualCount == 1)
        {
            const size_t j = w[0] != 0.0 ? 0 : w[1] != 0.0 ? 1 : 2;
            scaleShare(row, g[j], w[j], run);
        }
        else
            spreadVirtualShares(row, share->ownSlot < 3 ? g[share->ownSlot] : nullptr, g[0], g[1], g[2], w[0], w[1],
                                w[2], run);
        rowInUse[share->speaker] = 1;
    }
}

namespace
{
// What render puts in a speaker's channel, scaled and weighted as the add operation does.
BV_VECTOR_CLONES
void addSpeakerSamples(double* __restrict out, const double* __restrict directed, const double* __restrict speakerGain,
                       const double* __restrict undirected, const double* __restrict gain, double scale,
                       int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i)
        out[i] += scale * (directed[i] * speakerGain[i] + undirected[i]) * gain[i];
}

// The same for a speaker no triangle of the block reached (a gain of 0): the undirected part alone.
BV_VECTOR_CLONES
void addUndirectedSamples(double* __restrict out, const double* __restrict undirected, const double* __restrict gain,
                          double scale, int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i)
        out[i] += scale * undirected[i] * gain[i];
}

// The same for a block that lies outside the sphere throughout, where the directed part is the
// source itself and the undirected part 0.
BV_VECTOR_CLONES
void addDirectedSamples(double* __restrict out, const double* __restrict samples, const double* __restrict speakerGain,
                        const double* __restrict gain, double scale, int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i)
        out[i] += scale * (samples[i] * speakerGain[i]) * gain[i];
}

// Inside the sphere every speaker takes part: x (G F + 1 - F), all at unit gain at the centre.
// Returns whether any sample lies inside.
BV_VECTOR_CLONES
bool splitSamples(const double* __restrict samples, const Vector3D* __restrict directions, int64_t count,
                  double* __restrict directed, double* __restrict undirected) noexcept
{
    int64_t anyInside = 0;
    for (int64_t i = 0; i < count; ++i)
    {
        const Vector3D& v = directions[i];
        const double distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // 1 - distance where the distance is below 1, else 0 (also for a distance that is not a number).
        const double inside = std::max(0.0, 1.0 - distance);
        const double blend = 1.0 - inside * inside;
        directed[i] = samples[i] * blend;
        undirected[i] = samples[i] * (1.0 - blend);
        anyInside |= static_cast<int64_t>(distance < 1.0);
    }
    return anyInside != 0;
}
} // namespace

bool MultichannelRenderer::splitNearField(const double* samples, const Vector3D* directions, int64_t count) noexcept
{
    return splitSamples(samples, directions, count, directedSamples.data(), undirectedSamples.data());
}

void MultichannelRenderer::render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t)
{
    const auto count = startRenderedBlock(buffer, blockSize, source.size(), directions.size());
    if (count <= 0 || current == nullptr)
        return;

    const auto* sampleDirections = directions.data();
    computeSpeakerGains(sampleDirections, count);
    const bool anyInside = blockMayBeInside && splitNearField(source.data(), sampleDirections, count);
    const auto* directed = directedSamples.data();
    const auto* undirected = undirectedSamples.data();
    const auto* samples = source.data();

    for (size_t k = 0; k < current->speakerChannels.size(); ++k)
    {
        const auto channel = current->speakerChannels[k];
        if (channel >= buffer.getChannelCount())
            continue;
        auto* out = buffer.getWritePointer(channel);
        const auto* gains = gainRows[k];
        if (anyInside)
            for (int64_t i = 0; i < count; ++i)
                out[i] = directed[i] * gains[i] + undirected[i];
        else
            for (int64_t i = 0; i < count; ++i)
                out[i] = samples[i] * gains[i];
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

void MultichannelRenderer::renderInto(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t,
                                      ::bv::audio::buffers::AudioBufferView destination, gsl::span<const double> gains)
{
    const auto count =
        std::min({static_cast<int64_t>(source.size()), static_cast<int64_t>(directions.size()), blockSize});
    if (count <= 0 || current == nullptr)
        return;
    const auto range = MixRange::between(count, destination, gains, true);
    auto& target = destination.getBuffer();
    if (range.count <= 0)
        return;

    const auto* sampleDirections = directions.data();
    computeSpeakerGains(sampleDirections, count);
    // Outside the sphere a speaker no triangle of the block reached would add x * 0, which changes
    // no sum: it is left out. Inside, every speaker plays.
    const bool anyInside = blockMayBeInside && splitNearField(source.data(), sampleDirections, count);
    const double* directed = directedSamples.data() + range.renderedBegin;
    const double* undirected = undirectedSamples.data() + range.renderedBegin;
    const double* samples = source.data() + range.renderedBegin;
    const double* gain = gains.data() + range.renderedBegin;
    const auto addSpeaker = [&](size_t speaker, double* out, double scale)
    {
        const double* speakerGain = gainRows[speaker] + range.renderedBegin;
        if (anyInside && rowInUse[speaker] == 0)
            addUndirectedSamples(out + range.destinationBegin, undirected, gain, scale, range.count);
        else if (anyInside)
            addSpeakerSamples(out + range.destinationBegin, directed, speakerGain, undirected, gain, scale,
                              range.count);
        else if (rowInUse[speaker] != 0)
            addDirectedSamples(out + range.destinationBegin, samples, speakerGain, gain, scale, range.count);
    };

    const size_t speakers = current->speakerChannels.size();
    if (format != RenderFormat::StereoVBAP)
    {
        const size_t channels = std::min({current->addedChannels, buffer.getChannelCount(), target.getChannelCount()});
        for (size_t k = 0; k < speakers; ++k)
            if (current->speakerChannels[k] < channels)
                addSpeaker(k, target.getWritePointer(current->speakerChannels[k]), 1.0);
        return;
    }
    if (buffer.getChannelCount() < 4 || speakers < 4)
        return;
    for (size_t channel = 0; channel < std::min<size_t>(2, target.getChannelCount()); ++channel)
    {
        double* out = target.getWritePointer(channel);
        addSpeaker(channel, out, 1.0);
        addSpeaker(channel + 2, out, rearFoldGain);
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
