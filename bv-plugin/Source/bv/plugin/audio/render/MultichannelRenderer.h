#pragma once

#include "bv/audio/audio_formats/ChannelLayout.h"
#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/model/SpeakerSetupConfiguration.h"
#include "bv/plugin/audio/render/FirstTriangleTracker.h"
#include "bv/plugin/audio/render/RendererInterface.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace bv::plugin::audio::render
{
// Vector-base amplitude panning over the triangulated speaker sphere of each channel-based format,
// and of StereoVBAP, which pans over four speakers (left and right at +/-30 degrees, two rear ones at
// +/-150 degrees) and folds the rear pair into the front pair at -6 dB when it adds.
//
// Buffer channel k is output channel k of the format; LFE channels stay silent. A format without a
// setup (the stereo variants, binaural, ambisonics) renders silence. The setups are built once per
// library, by the first constructor (a thread-safe one-time initialisation, so constructors belong off
// the audio thread), and read by every renderer without locks afterwards; setFormat only looks one up,
// so it is safe where the owner switches formats. Otherwise threads as RendererInterface.
class MultichannelRenderer : public RendererInterface
{
public:
    using SpeakerSetup = ::bv::audio::model::SpeakerSetupConfiguration<double>;

    MultichannelRenderer();
    // Not copied: a renderer's buffers and rows are its own.
    MultichannelRenderer(const MultichannelRenderer&) = delete;
    MultichannelRenderer& operator=(const MultichannelRenderer&) = delete;

    void prepare(int64_t blockSize, int64_t sampleRate, size_t sourceCount, size_t outputChannelCount) override;
    void setFormat(RenderFormat format) override;
    void renderSample(double sample, const Vector3D& direction, size_t sampleIndex) override;
    void render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex) override;
    void addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                              gsl::span<const double> gains) override;
    void addToOutput(::bv::audio::buffers::AudioBufferView destination) override;
    void renderInto(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex,
                    ::bv::audio::buffers::AudioBufferView destination, gsl::span<const double> gains) override;

    RenderFormat getFormat() const noexcept { return format; }
    const ::bv::audio::buffers::AudioBuffer& getBuffer() const noexcept { return buffer; }
    // The setup of a format, or nullptr for a format without one.
    const SpeakerSetup* getSpeakerSetup(RenderFormat format) const noexcept;

    // The catalogue layout a format's sphere is built from; 5.1 for the formats without their own.
    static ::bv::audio::ChannelLayout toChannelLayout(RenderFormat format) noexcept;

private:
    // A main speaker that takes a share of a triangle's virtual vertices: its gain is
    // sqrt(g_own^2 + sum_j (g_j weights[j])^2), with g_own its own vertex weight when it is a vertex of
    // the triangle (ownSlot below 3), and weights[j] 0 for the vertices that are not virtual.
    struct VirtualShare
    {
        size_t speaker = 0;
        size_t ownSlot = 3;
        std::array<double, 3> weights{};
    };

    // One speaker a triangle reaches, as renderInto mixes it: its gain is g[slots[0]] * weights[0] for
    // one term (a vertex alone, weight 1, or one virtual vertex's share) and
    // sqrt(sum_n (g[slots[n]] * weights[n])^2) for more, its own vertex weight (weight 1) first and the
    // virtual vertices that reach it after, in slot order: the expressions and order the gain rows are
    // written with, without the terms of weight 0 (adding 0 changes no bit). Up to four terms are
    // listed; renderInto mixes speakers of one or two.
    struct MixedSpeaker
    {
        size_t speaker = 0;
        size_t terms = 0;
        std::array<size_t, 4> slots{};
        std::array<double, 4> weights{};
    };

    struct FormatSetup
    {
        SpeakerSetup setup;
        std::vector<size_t> speakerChannels; // the output channel of each main speaker
        size_t addedChannels = 0;            // the channels the add operations mix out
        FirstTriangleTracker tracker;
        // The main speakers that a triangle's virtual vertices reach, triangle by triangle: entries
        // shareStarts[t] to shareStarts[t + 1] of shares.
        std::vector<VirtualShare> shares;
        std::vector<size_t> shareStarts;
        // Per triangle and vertex: whether that vertex's speaker takes a share too.
        std::vector<char> vertexShares;
        // Every speaker a triangle reaches, in speaker order: entries mixStarts[t] to mixStarts[t + 1].
        std::vector<MixedSpeaker> mixedSpeakers;
        std::vector<size_t> mixStarts;
        std::vector<char> mixable; // per triangle: no speaker of more than two terms
    };

    static void collectVirtualShares(FormatSetup& entry);
    // The setups of every format that has one, the same for every renderer.
    static std::unordered_map<RenderFormat, FormatSetup> buildSetups();
    static const std::unordered_map<RenderFormat, FormatSetup>& sharedSetups();
    void add(const ::bv::audio::buffers::AudioBufferView& destination, gsl::span<const double> gains,
             bool withGains) noexcept;
    // The accepting triangle of each sample (FirstTriangleTracker) and its weights at unit power;
    // returns the triangle that pans the whole block, or the triangle count when more than one does.
    size_t weighBlock(const Vector3D* directions, int64_t count) noexcept;
    // Each main speaker's gain for each sample from the weights: the triangle's vertices and the
    // shares of its virtual vertices.
    void writeSpeakerGains(size_t single, int64_t count) noexcept;
    // The gains of a run of samples that one triangle pans, from their weights.
    void writeRunGains(size_t triangle, int64_t first, int64_t run) noexcept;
    // The near-field split of the source; returns whether any sample lies inside the sphere.
    bool splitNearField(const double* samples, const Vector3D* directions, int64_t count) noexcept;

    const std::unordered_map<RenderFormat, FormatSetup>& speakerSetups;
    const FormatSetup* current = nullptr;
    RenderFormat format = RenderFormat::M5_1;
    int64_t blockSize = 0;
    ::bv::audio::buffers::AudioBuffer buffer;
    std::vector<std::vector<double>> speakerGains;
    std::vector<double*> gainRows; // speakerGains' storage, row by row
    // Rows that may hold a gain other than 0; every other row is 0 throughout.
    std::vector<char> rowInUse;
    std::vector<char> rowWritten; // scratch of writeSpeakerGains, all 0 between calls
    // Whether any direction of the last block may lie in the near field; where none does, the
    // near-field split is the source itself and nothing.
    bool blockMayBeInside = true;
    // Per sample: the source times the near-field factor F, and times 1 - F.
    std::vector<double> directedSamples;
    std::vector<double> undirectedSamples;
    // Per sample: the triangle that pans it (the triangle count for none) and its vertex weights.
    std::vector<uint32_t> sampleTriangles;
    std::array<std::vector<double>, 3> vertexWeights;
    FirstTriangleTracker::Scratch trackerScratch;
};
} // namespace bv::plugin::audio::render
