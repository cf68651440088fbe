#pragma once

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/plugin/audio/render/binaural/HrtfUtility.h"
#include "bv/plugin/audio/render/binaural/PartitionedConvolver.h"
#include "bv/plugin/audio/render/RendererInterface.h"

#include <gsl/pointers>

#include <array>
#include <memory>
#include <vector>

namespace bv::plugin::audio::render
{
// Renders sources for headphones (RenderFormat::Binaural): each source is convolved with the pair of
// head-related impulse responses of its direction, from the process's shared HrtfUtility. Channel 0
// is the left ear, channel 1 the right ear.
//
// The renderer keeps state per source (the caller passes the source's index): its last direction,
// whether it has been rendered, and in the convolver the tail of its input. A block is rendered in
// chunks, the convolver's pieces (at most 512 samples, the whole block when it is no longer); each
// chunk is convolved with the responses of the chunk's start direction and of its end direction, and
// the two results are cross-faded linearly, so that a moving source's filter changes smoothly and a
// jump cross-fades from where the source was. A chunk's start and end cost what a whole block's
// would, and however long the host's blocks, a moving source's responses follow it at least every
// piece; a chunk of a source that moves steadily and fast (more than longestFadeDegrees a chunk) is
// rendered in equal parts of at least 64 samples, each fading over its own part. The convolution
// runs over the source's whole input history, so the result adds no latency
// and a change of responses never clicks.
//
// A direction's response is the blend of three measured responses, and convolution is linear: so
// prepare hands every measured response to the convolver once, which keeps their spectra, and a
// chunk asks it for blends, named by the records and weights of the utility's lookup. No response is
// blended or transformed while rendering. The responses are the aligned ones (all beginning at one
// onset), which blend without cancelling each other's high band. Each ear's onset is a delay of the
// source's input instead, through FractionalDelay's filter in time: per source the renderer keeps the
// tail of its input, and each chunk delays it once per ear, the delay gliding sample by sample from
// the start blend's to the end blend's. The convolver takes the two delayed inputs as two sources of
// its own (source s's left ear at 2 s, its right at 2 s + 1). Two responses of different onsets
// cross-faded would cancel part of each other's high band in the middle of the fade (5 us apart 0.3
// dB at 16 kHz, 20 us about 5 dB), a flutter at the piece rate on a fast voice; aligned responses
// fade into each other without it, and the glide is the ear's own change of distance. It costs a
// forward transform more per source and piece, and its delay filter in time, where the delay on the
// spectrum cost four delayed blends and transforms long enough to hold them.
// The spectra are those of the utility's responses at prepare; should the utility move to another
// rate without this renderer being prepared again, the responses are silent until it is.
//
// In a mix, renderInto holds back every source that needs neither the per-sample slot gain nor the
// near field, whose block has the round's common length: the convolver adds their blended spectra,
// times the gain, to four sums per chunk (both ears at the chunk's start and end), and finishInto
// transforms the sums once and cross-fades them, chunk by chunk, into the destination. The result is the
// sum of the sources' own renderings to rounding (about 1e-15 of the peak), and a mix of N sources
// costs four inverse transforms per piece instead of 4 N.
// A source whose gain ramps over the block (a slot's gain gliding, a mute's ramp) is held back
// too, into a round of the convolver's own for that ramp: every source of the same gains over the
// block joins it, and finishInto applies the ramp to the round's cross-faded samples, as the
// source's own rendering applies it to its samples. A block brings up to roundCount - 1 ramps so; a
// source of yet another ramp, one inside the sphere, or one whose chunk is rendered in parts, is
// rendered on its own.
//
// Threads as RendererInterface. The HrtfUtility is shared with the other process unit's binaural
// renderer; both render on the audio thread one after the other.
class BinauralRenderer : public RendererInterface
{
public:
    explicit BinauralRenderer(gsl::not_null<std::shared_ptr<HrtfUtility>> hrtf);
    ~BinauralRenderer() override;

    void prepare(int64_t blockSize, int64_t sampleRate, size_t sourceCount, size_t outputChannelCount) override;
    void setFormat(RenderFormat format) override;
    void renderSample(double sample, const Vector3D& direction, size_t sampleIndex) override;
    // A source index at or beyond the prepared source count renders silence.
    void render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex) override;
    void addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                              gsl::span<const double> gains) override;
    void addToOutput(::bv::audio::buffers::AudioBufferView destination) override;
    void renderInto(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex,
                    ::bv::audio::buffers::AudioBufferView destination, gsl::span<const double> gains) override;
    void finishInto(::bv::audio::buffers::AudioBufferView destination) override;
    void discardHeld() override;

    int64_t getChunkSize() const noexcept { return chunkSize; }
    const ::bv::audio::buffers::AudioBuffer& getBuffer() const noexcept { return buffer; }
    const PartitionedConvolver& getConvolver() const noexcept { return *convolver; }
    bool isSourceStarted(size_t sourceIndex) const noexcept
    {
        return sourceIndex < startedSources.size() && startedSources[sourceIndex];
    }
    const Vector3D& getLastDirection(size_t sourceIndex) const noexcept { return lastDirections.at(sourceIndex); }

    // The longest block that joins the convolver's sums, and the longest chunk of an unprepared
    // convolver; a prepared one's chunks are its pieces (getChunkSize).
    static constexpr int64_t maxChunkSamples = 8192;
    // How often along a chunk a gliding delay takes its filter's row, in samples (the samples
    // between fade from one row to the next).
    static constexpr int64_t glideRun = 16;

private:
    using Blend = HrtfUtility::Blend;

    // Convolves the ears' delayed inputs of a chunk (delayedInputs, from their first sample) and
    // cross-fades them into the buffer at first.
    void renderChunk(int64_t first, int64_t count, size_t sourceIndex, const Blend& start,
                     const Blend& end) noexcept;
    // The blends a chunk fades between, from where the source was to its chunk's last direction;
    // previousDirection is left at the first of them.
    void findBlends(size_t sourceIndex, const Vector3D* directions, int64_t first, int64_t count, Blend& start,
                    Blend& end) noexcept;
    // Delays count samples of the source's input, after its kept tail, once per ear into left and
    // right: the delay glides from the start blend's to the end blend's, reached at the last sample.
    // The tail moves on by the chunk.
    void delayChunk(const double* input, int64_t count, size_t sourceIndex, const Blend& start, const Blend& end,
                    float* left, float* right) noexcept;
    // How many equal parts a chunk of count samples along path is rendered in: 1 unless the source
    // moves steadily from previous on by more than longestFadeDegrees, then enough parts to bring
    // each part's move within it (none shorter than shortestPart).
    int64_t partsOf(const Vector3D* path, int64_t count, const Vector3D& previous) const noexcept;
    // Two aligned responses cross-faded still lose a little of their high band in the middle of the
    // fade, where they differ in their fine detail: a voice circling at 180 degrees per second, 1.9
    // degrees a 512-sample chunk, sank up to 0.8 dB (99th percentile of 5 ms frames); in two parts
    // 0.2 dB. A source in parts leaves the shared sums for its own transforms, so the limit lies
    // above the moves of a crowd at its usual speeds (90 degrees per second is 0.96 degrees a
    // 512-sample chunk at 48 kHz; at 1.2 degrees 200 voices of up to 143 degrees per second cost 8 %
    // more instructions, at 1.5 none).
    static constexpr double longestFadeDegrees = 1.5;
    static constexpr int64_t shortestPart = 64;
    PartitionedConvolver::BankBlend bankBlend(const Blend& blend, size_t ear) const noexcept;
    // Left and right at the chunk's start (0, 1) and at its end (2, 3).
    static constexpr size_t blendsPerChunk = 4;
    static std::array<double*, blendsPerChunk> outputPointers(std::vector<std::vector<double>>& outputs) noexcept;
    // Both ears' blends at the start and end of a chunk of count samples, in the order of the outputs
    // (the start ones silent for a chunk of one sample).
    std::array<PartitionedConvolver::BankBlend, blendsPerChunk> chunkBlends(const Blend& start, const Blend& end,
                                                                            int64_t count) const noexcept;
    // The round a source of these gains over count samples joins: 0 for steady gains, else the round
    // of the same ramp or a free one (claimed, its gains kept); roundCount when none is left.
    size_t roundFor(gsl::span<const double> gains, int64_t count) noexcept;
    // Adds a round's held-back samples, cross-faded and (a ramp's round) times its gains, to destination.
    void finishRound(size_t round, const ::bv::audio::buffers::AudioBufferView& destination) noexcept;
    // Adds the source to the convolver's sums when it can join them; false leaves everything as it was.
    bool holdBack(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex,
                  const ::bv::audio::buffers::AudioBufferView& destination, gsl::span<const double> gains) noexcept;

    int64_t chunkSize = 0;
    int64_t blockSize = 0;
    Vector3D previousDirection{0.0, 0.0, 0.0};
    std::vector<Vector3D> lastDirections;
    std::vector<bool> startedSources;
    // Left and right at the chunk's start (0, 1) and at its end (2, 3).
    std::vector<std::vector<double>> convolutionOutputs;
    // The same for a held-back round, a block long (at most maxChunkSamples), and the blends of its
    // chunks, blendsPerChunk each.
    std::vector<std::vector<double>> sumOutputs;
    std::vector<PartitionedConvolver::BankBlend> heldBlends;
    // Per round of a gain ramp (rounds 1 on), the ramp's round-length gains; round 0 holds sources of
    // steady gains, whose gain the convolver applies to their spectra.
    std::vector<std::vector<double>> rampGains;
    // Per source the blend its last chunk ended with: the one its next chunk starts with. A lookup is
    // a search over the triangles, the dearest step of a chunk after the convolution.
    std::vector<Blend> endBlends;
    std::vector<bool> endBlendsKnown;
    // Per source the last historyLength samples of its input (the delays' reach and the filter's),
    // one after the other, in single precision as the delay filter reads them; a chunk's tail and
    // input side by side; each ear's delayed input of a block (at most maxChunkSamples), in single
    // precision too, as the convolver keeps its input.
    int64_t historyLength = 0;
    double longestDelay = 0.0;
    std::vector<float> histories;
    std::vector<float> delayWindow;
    std::array<std::vector<float>, 2> delayedInputs;
    // The blends of a held-back block's chunks for the right ear (heldBlends holds the left's), and
    // each chunk's start and end blend.
    std::vector<PartitionedConvolver::BankBlend> heldRightBlends;
    std::vector<Blend> heldEnds;
    // The utility's rate when the convolver took its responses; 0 when it has none.
    int64_t bankRate = 0;
    ::bv::audio::buffers::AudioBuffer buffer;
    std::shared_ptr<HrtfUtility> hrtf;
    std::unique_ptr<PartitionedConvolver> convolver;
};
} // namespace bv::plugin::audio::render
