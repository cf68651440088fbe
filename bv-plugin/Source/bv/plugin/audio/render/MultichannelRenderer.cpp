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
    entry.mixStarts.assign(1, 0);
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

        // With the top and bottom as the only virtual speakers a speaker shares at most one virtual
        // vertex of a triangle; a triangle whose speakers would need more goes through the rows.
        bool mixable = true;
        const VirtualShare* shares = entry.shares.data() + entry.shareStarts[t];
        const VirtualShare* sharesEnd = entry.shares.data() + entry.shareStarts[t + 1];
        for (size_t k = 0; k < mainCount; ++k)
        {
            MixedSpeaker mixed;
            mixed.speaker = k;
            const auto share = std::find_if(shares, sharesEnd, [k](const VirtualShare& s) { return s.speaker == k; });
            if (share == sharesEnd)
            {
                for (size_t j = 0; j < 3; ++j)
                    if (vertices[j] == k)
                    {
                        mixed.slots[0] = j;
                        mixed.weights[0] = 1.0;
                        mixed.terms = 1;
                    }
            }
            else
            {
                if (share->ownSlot < 3)
                {
                    mixed.slots[0] = share->ownSlot;
                    mixed.weights[0] = 1.0;
                    mixed.terms = 1;
                }
                for (size_t j = 0; j < 3; ++j)
                    if (share->weights[j] != 0.0)
                    {
                        mixed.slots[mixed.terms] = j;
                        mixed.weights[mixed.terms] = share->weights[j];
                        ++mixed.terms;
                    }
            }
            if (mixed.terms > 0)
                entry.mixedSpeakers.push_back(mixed);
            mixable = mixable && mixed.terms <= 2;
        }
        entry.mixStarts.push_back(entry.mixedSpeakers.size());
        entry.mixable.push_back(mixable ? 1 : 0);
    }
}

const std::unordered_map<RenderFormat, MultichannelRenderer::FormatSetup>& MultichannelRenderer::sharedSetups()
{
    static const std::unordered_map<RenderFormat, FormatSetup> setups = buildSetups();
    return setups;
}

std::unordered_map<RenderFormat, MultichannelRenderer::FormatSetup> MultichannelRenderer::buildSetups()
{
    std::unordered_map<RenderFormat, FormatSetup> speakerSetups;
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
    return speakerSetups;
}

MultichannelRenderer::MultichannelRenderer() : speakerSetups(sharedSetups())
{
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

size_t MultichannelRenderer::weighBlock(const Vector3D* directions, int64_t count) noexcept
{
    const size_t triangleCount = current->setup.getTriangleCount();
    auto* winners = sampleTriangles.data();
    const auto tracked = current->tracker.track(directions, count, trackerScratch, winners, vertexWeights[0].data(),
                                                vertexWeights[1].data(), vertexWeights[2].data());
    blockMayBeInside = tracked.anyInside;
    return tracked.oneTriangle && count > 0 ? std::min<size_t>(winners[0], triangleCount) : triangleCount;
}

void MultichannelRenderer::writeSpeakerGains(size_t single, int64_t count) noexcept
{
    const auto& setup = current->setup;
    const size_t mainCount = setup.getMainSpeakers().size();
    const size_t triangleCount = setup.getTriangleCount();
    const auto* winners = sampleTriangles.data();

    // One triangle for the whole block (the usual case) writes its rows in full: only the other rows
    // in use need clearing.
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

// out[i] += scale * (samples[i] * G) * gain[i] for a speaker whose gain G is t0[i] * w0 for one term
// and sqrt((t0[i] w0)^2 + (t1[i] w1)^2) for two: the gain rows' expressions (writeRunGains) and
// addDirectedSamples' in one pass, so the bits are those of the rows added.
template <bool twoTerms>
inline __attribute__((always_inline)) double pannedGain(double t0, double t1, double w0, double w1) noexcept
{
    double speakerGain = t0 * w0;
    if constexpr (twoTerms)
    {
        const double share = t1 * w1;
        speakerGain = std::sqrt(speakerGain * speakerGain + share * share);
    }
    return speakerGain;
}

template <bool twoTerms>
inline __attribute__((always_inline)) void
addPannedTerms(double* __restrict out, const double* __restrict samples, const double* __restrict gain, double scale,
               const double* __restrict t0, const double* __restrict t1, double w0, double w1, int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i)
        out[i] += scale * (samples[i] * pannedGain<twoTerms>(t0[i], t1[i], w0, w1)) * gain[i];
}

// The speaker pair's front speaker and the rear one folded onto it, in one pass: out[i] receives the
// front's term and then the rear's, as two passes would add them.
struct PannedSpeaker
{
    const double* t0;
    const double* t1;
    double w0;
    double w1;
    double scale;
};

template <bool frontTwoTerms, bool rearTwoTerms>
inline __attribute__((always_inline)) void addPannedPairTerms(double* __restrict out, const double* __restrict samples,
                                                              const double* __restrict gain, const PannedSpeaker& front,
                                                              const PannedSpeaker& rear, int64_t count) noexcept
{
    const double* __restrict f0 = front.t0;
    const double* __restrict f1 = front.t1;
    const double* __restrict r0 = rear.t0;
    const double* __restrict r1 = rear.t1;
    const double fw0 = front.w0, fw1 = front.w1, fs = front.scale;
    const double rw0 = rear.w0, rw1 = rear.w1, rs = rear.scale;
    for (int64_t i = 0; i < count; ++i)
    {
        const double x = samples[i], y = gain[i];
        const double withFront = out[i] + fs * (x * pannedGain<frontTwoTerms>(f0[i], f1[i], fw0, fw1)) * y;
        out[i] = withFront + rs * (x * pannedGain<rearTwoTerms>(r0[i], r1[i], rw0, rw1)) * y;
    }
}

BV_VECTOR_CLONES
void addPannedPair(double* out, const double* samples, const double* gain, const PannedSpeaker& front,
                   bool frontTwoTerms, const PannedSpeaker& rear, bool rearTwoTerms, int64_t count) noexcept
{
    if (frontTwoTerms && rearTwoTerms)
        addPannedPairTerms<true, true>(out, samples, gain, front, rear, count);
    else if (frontTwoTerms)
        addPannedPairTerms<true, false>(out, samples, gain, front, rear, count);
    else if (rearTwoTerms)
        addPannedPairTerms<false, true>(out, samples, gain, front, rear, count);
    else
        addPannedPairTerms<false, false>(out, samples, gain, front, rear, count);
}

BV_VECTOR_CLONES
void addPannedSpeaker(double* out, const double* samples, const double* gain, double scale, size_t terms,
                      const double* t0, const double* t1, double w0, double w1, int64_t count) noexcept
{
    if (terms == 1 && w0 == 1.0)
        addDirectedSamples(out, samples, t0, gain, scale, count); // a vertex alone: its weight is the gain
    else if (terms == 1)
        addPannedTerms<false>(out, samples, gain, scale, t0, t1, w0, w1, count);
    else
        addPannedTerms<true>(out, samples, gain, scale, t0, t1, w0, w1, count);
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
    writeSpeakerGains(weighBlock(sampleDirections, count), count);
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
    const size_t single = weighBlock(sampleDirections, count);
    const double* samples = source.data() + range.renderedBegin;
    const double* gain = gains.data() + range.renderedBegin;
    const size_t speakers = current->speakerChannels.size();
    const bool stereoPair = format == RenderFormat::StereoVBAP;
    if (stereoPair && (buffer.getChannelCount() < 4 || speakers < 4))
        return;
    const size_t channels =
        stereoPair ? std::min<size_t>(2, target.getChannelCount())
                   : std::min({current->addedChannels, buffer.getChannelCount(), target.getChannelCount()});
    // The output channel a speaker adds into (the front pair's for the speaker pair's rear speakers,
    // at the fold's gain), or nullptr for one that is not output.
    const auto outputOf = [&](size_t speaker, double& scale) -> double*
    {
        const size_t channel = stereoPair ? speaker % 2 : current->speakerChannels[speaker];
        scale = stereoPair && speaker >= 2 ? rearFoldGain : 1.0;
        return channel < channels && (!stereoPair || speaker < 4)
                   ? target.getWritePointer(channel) + range.destinationBegin
                   : nullptr;
    };

    if (single < current->setup.getTriangleCount() && !blockMayBeInside && current->mixable[single] != 0)
    {
        // One triangle outside the near field (the usual block): its speakers' gains go straight into
        // the mix, speaker by speaker in the order the rows would be added, so each output channel
        // sums the same terms in the same order.
        const double* g[3] = {vertexWeights[0].data() + range.renderedBegin,
                              vertexWeights[1].data() + range.renderedBegin,
                              vertexWeights[2].data() + range.renderedBegin};
        const MixedSpeaker* mixed = current->mixedSpeakers.data() + current->mixStarts[single];
        const MixedSpeaker* mixedEnd = current->mixedSpeakers.data() + current->mixStarts[single + 1];
        if (stereoPair && mixedEnd - mixed == 4)
        {
            // All four speakers (each triangle of the pair has a virtual vertex that reaches them all):
            // the front and the rear speaker of each side in one pass.
            const auto panned = [&](const MixedSpeaker& speaker, double scale) {
                return PannedSpeaker{g[speaker.slots[0]], g[speaker.slots[1]], speaker.weights[0], speaker.weights[1],
                                     scale};
            };
            for (size_t side = 0; side < channels; ++side)
                addPannedPair(target.getWritePointer(side) + range.destinationBegin, samples, gain,
                              panned(mixed[side], 1.0), mixed[side].terms == 2, panned(mixed[side + 2], rearFoldGain),
                              mixed[side + 2].terms == 2, range.count);
            return;
        }
        for (; mixed != mixedEnd; ++mixed)
        {
            double scale = 1.0;
            double* out = outputOf(mixed->speaker, scale);
            if (out != nullptr)
                addPannedSpeaker(out, samples, gain, scale, mixed->terms, g[mixed->slots[0]], g[mixed->slots[1]],
                                 mixed->weights[0], mixed->weights[1], range.count);
        }
        return;
    }

    writeSpeakerGains(single, count);
    // Outside the sphere a speaker no triangle of the block reached would add x * 0, which changes
    // no sum: it is left out. Inside, every speaker plays.
    const bool anyInside = blockMayBeInside && splitNearField(source.data(), sampleDirections, count);
    const double* directed = directedSamples.data() + range.renderedBegin;
    const double* undirected = undirectedSamples.data() + range.renderedBegin;
    const auto addSpeaker = [&](size_t speaker, double* out, double scale)
    {
        const double* speakerGain = gainRows[speaker] + range.renderedBegin;
        if (anyInside && rowInUse[speaker] == 0)
            addUndirectedSamples(out, undirected, gain, scale, range.count);
        else if (anyInside)
            addSpeakerSamples(out, directed, speakerGain, undirected, gain, scale, range.count);
        else if (rowInUse[speaker] != 0)
            addDirectedSamples(out, samples, speakerGain, gain, scale, range.count);
    };

    // Speaker by speaker: the speaker pair's front speakers before the rear ones folded onto them.
    for (size_t k = 0; k < speakers; ++k)
    {
        double scale = 1.0;
        double* out = outputOf(k, scale);
        if (out != nullptr)
            addSpeaker(k, out, scale);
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
