#include "bv/plugin/audio/render/MultichannelRenderer.h"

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

// Speaker spheres have few, large triangles: this grid leaves about two of them per cell.
constexpr int locatorCellsPerEdge = 8;
// Below this many triangles walking them all costs less than finding a direction's cell.
constexpr size_t smallestLocatedSphere = 12;

// The vertex weights of a triangle for a direction; false as soon as one falls below the tolerance.
// Inlined: it runs for several triangles of every sample.
[[gnu::always_inline]] inline bool triangleAccepts(const double* inverse, const Vector3D& v, double weights[3]) noexcept
{
    weights[0] = inverse[0] * v.x + inverse[1] * v.y + inverse[2] * v.z;
    if (weights[0] < triangleTolerance)
        return false;
    weights[1] = inverse[3] * v.x + inverse[4] * v.y + inverse[5] * v.z;
    if (weights[1] < triangleTolerance)
        return false;
    weights[2] = inverse[6] * v.x + inverse[7] * v.y + inverse[8] * v.z;
    return !(weights[2] < triangleTolerance);
}

bool isFinite(const Vector3D& v) noexcept
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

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

        planTriangles(entry);
        speakerSetups.emplace(candidate, std::move(entry));
    }

    size_t mostSpeakers = 0;
    for (const auto& [key, entry] : speakerSetups)
        mostSpeakers = std::max(mostSpeakers, entry.setup.getMainSpeakers().size());
    speakerOutputs.assign(mostSpeakers, nullptr);
    lastGains.assign(mostSpeakers, 0.0);
    setFormat(format);
}

void MultichannelRenderer::planTriangles(FormatSetup& entry)
{
    const auto& setup = entry.setup;
    const size_t mainCount = setup.getMainSpeakers().size();
    const auto& triangles = setup.getTriangles();
    const auto& virtualWeights = setup.getVirtualWeights();
    for (size_t t = 0; t < setup.getTriangleCount(); ++t)
    {
        const uint64_t* vertices = triangles.data() + 3 * t;
        TrianglePlan plan;
        plan.firstSpeaker = static_cast<uint32_t>(entry.triangleSpeakers.size());
        for (int j = 0; j < 3; ++j)
            if (vertices[j] >= mainCount)
                plan.virtualVertices[plan.virtualCount++] = j;

        // A speaker left out of the list keeps the gain 0 for any finite direction: it is no vertex,
        // and every virtual vertex hands it a share of weight 0.
        for (size_t k = 0; k < mainCount; ++k)
        {
            TriangleSpeaker speaker;
            speaker.speaker = static_cast<uint32_t>(k);
            speaker.vertex = noVertex;
            bool shared = false;
            for (int j = 0; j < 3; ++j)
                if (vertices[j] == k)
                    speaker.vertex = j;
            for (int v = 0; v < plan.virtualCount; ++v)
            {
                const auto row = vertices[plan.virtualVertices[v]] - mainCount;
                speaker.virtualWeights[v] = virtualWeights[row * mainCount + k];
                shared = shared || speaker.virtualWeights[v] != 0.0;
            }
            if (speaker.vertex != noVertex || shared)
                entry.triangleSpeakers.push_back(speaker);
        }
        plan.speakerCount = static_cast<uint32_t>(entry.triangleSpeakers.size()) - plan.firstSpeaker;
        entry.plans.push_back(plan);
    }
    if (setup.getTriangleCount() >= smallestLocatedSphere)
        entry.locator.build(setup.getInverseBases().data(), setup.getTriangleCount(), triangleTolerance,
                            locatorCellsPerEdge);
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

    directedSamples.assign(static_cast<size_t>(blockSize), 0.0);
    undirectedSamples.assign(static_cast<size_t>(blockSize), 0.0);
    silentSpeakerSamples.assign(static_cast<size_t>(blockSize), 0.0);
}

void MultichannelRenderer::setFormat(RenderFormat newFormat)
{
    format = newFormat;
    const auto found = speakerSetups.find(newFormat);
    current = found == speakerSetups.end() ? nullptr : &found->second;
}

void MultichannelRenderer::renderSample(double, const Vector3D&, size_t) {}

int64_t MultichannelRenderer::findTriangle(const Vector3D& v, double weights[3]) const noexcept
{
    const auto& setup = current->setup;
    const double* inverses = setup.getInverseBases().data();
    int64_t found = -1;
    // The candidates hold every triangle that may accept the direction, in stored order, so the first
    // of them that accepts is the first of all triangles that does: shared edges go to the earlier one.
    size_t candidateCount = 0;
    const uint32_t* candidates = current->locator.candidates(v.x, v.y, v.z, candidateCount);
    for (size_t c = 0; c < candidateCount && found < 0; ++c)
        if (triangleAccepts(inverses + 9 * static_cast<size_t>(candidates[c]), v, weights))
            found = candidates[c];
    for (size_t t = 0; t < setup.getTriangleCount() && found < 0; ++t)
        if (triangleAccepts(inverses + 9 * t, v, weights))
            found = static_cast<int64_t>(t);
    if (found < 0)
        return -1;

    for (int j = 0; j < 3; ++j)
        weights[j] = std::max(weights[j], 0.0);
    const double norm = std::sqrt(weights[0] * weights[0] + weights[1] * weights[1] + weights[2] * weights[2]);
    if (norm > 0.0)
    {
        const double scale = 1.0 / norm;
        for (int j = 0; j < 3; ++j)
            weights[j] *= scale;
    }
    return found;
}

void MultichannelRenderer::computeAllGains(const Vector3D& v, double* gains) const noexcept
{
    const auto& setup = current->setup;
    const size_t mainCount = setup.getMainSpeakers().size();
    std::fill(gains, gains + mainCount, 0.0);
    double weights[3];
    const int64_t triangle = findTriangle(v, weights);
    if (triangle < 0)
        return;

    const uint64_t* vertices = setup.getTriangles().data() + 3 * triangle;
    const double* spreadRows[3];
    double spreadGains[3];
    int virtualVertices = 0;
    for (int j = 0; j < 3; ++j)
    {
        if (vertices[j] < mainCount)
            gains[vertices[j]] = weights[j];
        else
        {
            spreadRows[virtualVertices] = setup.getVirtualWeights().data() + (vertices[j] - mainCount) * mainCount;
            spreadGains[virtualVertices] = weights[j];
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
            gains[k] = std::sqrt(gains[k] * gains[k] + spread);
    }
}

void MultichannelRenderer::writeSpeakerChannels(const Vector3D* directions, int64_t count) noexcept
{
    const size_t mainCount = current->setup.getMainSpeakers().size();
    const auto* directed = directedSamples.data();
    const auto* undirected = undirectedSamples.data();
    double** outputs = speakerOutputs.data();
    double* gains = lastGains.data();

    // Every speaker channel already holds what a speaker of gain 0 receives; a sample overwrites only
    // the speakers its triangle reaches. A direction that is not finite may reach every speaker.
    const TrianglePlan* plan = nullptr;
    const TriangleSpeaker* speakers = nullptr;
    bool allSpeakers = false;
    for (int64_t i = 0; i < count; ++i)
    {
        const auto& v = directions[i];
        // Sources that stand still repeat their direction sample after sample.
        const bool repeated =
            i > 0 && v.x == directions[i - 1].x && v.y == directions[i - 1].y && v.z == directions[i - 1].z;
        if (!repeated)
        {
            plan = nullptr;
            allSpeakers = !isFinite(v);
            double weights[3];
            if (allSpeakers)
                computeAllGains(v, gains);
            else if (const int64_t triangle = findTriangle(v, weights); triangle >= 0)
            {
                plan = &current->plans[static_cast<size_t>(triangle)];
                speakers = current->triangleSpeakers.data() + plan->firstSpeaker;
                // Slot 3 stands for "no vertex" of the speakers that only receive a share.
                const double vertexGains[4] = {weights[0], weights[1], weights[2], 0.0};
                const int virtualCount = plan->virtualCount;
                const uint32_t speakerCount = plan->speakerCount;
                if (virtualCount == 0)
                {
                    for (uint32_t s = 0; s < speakerCount; ++s)
                    {
                        const double gain = vertexGains[speakers[s].vertex];
                        gains[s] = gain;
                        if (double* out = outputs[speakers[s].speaker]; out != nullptr)
                            out[i] = directed[i] * gain + undirected[i];
                    }
                    continue;
                }
                // A virtual vertex's share goes to the main speakers by power, along its weights row.
                const double virtualGains[3] = {weights[plan->virtualVertices[0]], weights[plan->virtualVertices[1]],
                                                weights[plan->virtualVertices[2]]};
                for (uint32_t s = 0; s < speakerCount; ++s)
                {
                    const TriangleSpeaker& speaker = speakers[s];
                    double gain = vertexGains[speaker.vertex];
                    // A sum of squares, which starts at 0, is its first square exactly.
                    const double first = virtualGains[0] * speaker.virtualWeights[0];
                    double spread = first * first;
                    for (int j = 1; j < virtualCount; ++j)
                    {
                        const double share = virtualGains[j] * speaker.virtualWeights[j];
                        spread += share * share;
                    }
                    if (spread != 0.0)
                        gain = std::sqrt(gain * gain + spread);
                    gains[s] = gain;
                    if (double* out = outputs[speaker.speaker]; out != nullptr)
                        out[i] = directed[i] * gain + undirected[i];
                }
                continue;
            }
        }

        if (allSpeakers)
        {
            for (size_t k = 0; k < mainCount; ++k)
                if (outputs[k] != nullptr)
                    outputs[k][i] = directed[i] * gains[k] + undirected[i];
        }
        else if (plan != nullptr)
        {
            for (uint32_t s = 0; s < plan->speakerCount; ++s)
                if (double* out = outputs[speakers[s].speaker]; out != nullptr)
                    out[i] = directed[i] * gains[s] + undirected[i];
        }
    }
}

void MultichannelRenderer::render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t)
{
    const auto count = sizeRenderedBlock(buffer, blockSize, source.size(), directions.size());
    if (count < 0)
        return;
    if (count == 0 || current == nullptr)
    {
        ::bv::audio::buffers::AudioBufferView(buffer).clear();
        return;
    }

    // Inside the sphere every speaker takes part: x (G F + 1 - F), all at unit gain at the centre.
    const auto* samples = source.data();
    const auto* sampleDirections = directions.data();
    auto* directed = directedSamples.data();
    auto* undirected = undirectedSamples.data();
    auto* silent = silentSpeakerSamples.data();
    for (int64_t i = 0; i < count; ++i)
    {
        const auto& v = sampleDirections[i];
        const double distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const double inside = distance < 1.0 ? 1.0 - distance : 0.0;
        const double blend = 1.0 - inside * inside;
        directed[i] = samples[i] * blend;
        undirected[i] = samples[i] * (1.0 - blend);
    }
    for (int64_t i = 0; i < count; ++i)
        silent[i] = directed[i] * 0.0 + undirected[i];

    // Channels of no main speaker (LFE, outputs beyond the format) stay silent.
    const size_t channelCount = buffer.getChannelCount();
    const auto& channels = current->speakerChannels;
    for (size_t channel = 0; channel < channelCount; ++channel)
        if (std::find(channels.begin(), channels.end(), channel) == channels.end())
            std::fill(buffer.getWritePointer(channel), buffer.getWritePointer(channel) + count, 0.0);
    for (size_t k = 0; k < channels.size(); ++k)
    {
        speakerOutputs[k] = channels[k] < channelCount ? buffer.getWritePointer(channels[k]) : nullptr;
        if (speakerOutputs[k] != nullptr)
            std::copy(silent, silent + count, speakerOutputs[k]);
    }
    writeSpeakerChannels(sampleDirections, count);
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
