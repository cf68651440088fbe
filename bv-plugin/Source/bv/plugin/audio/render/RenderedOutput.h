#pragma once

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"

#include <gsl/span>

#include <cstddef>
#include <cstdint>

namespace bv::plugin::audio::render
{
// The part of a renderer's add operation that is the same for every renderer: which samples meet.
// Destination samples [destinationBegin, destinationBegin + count) receive the rendered samples (and
// gains) [renderedBegin, renderedBegin + count). The range is cut to what the rendered block, the
// destination buffer and the gains hold, so a short or misplaced view never reads or writes outside.
// Audio thread; no allocation.
struct MixRange
{
    int64_t destinationBegin = 0;
    int64_t renderedBegin = 0;
    int64_t count = 0;

    // gains is empty when the add has no gains (every gain 1).
    static MixRange between(const ::bv::audio::buffers::AudioBuffer& rendered,
                            const ::bv::audio::buffers::AudioBufferView& destination, gsl::span<const double> gains,
                            bool withGains) noexcept;
    // The same for a rendered block of renderedCount samples that the renderer did not keep.
    static MixRange between(int64_t renderedCount, const ::bv::audio::buffers::AudioBufferView& destination,
                            gsl::span<const double> gains, bool withGains) noexcept;
};

// Readies a renderer's buffer for a new block: keeps its channel count, sets its length to the samples
// that both the source and its directions provide, cut to the prepared block size so that the
// buffer never grows on the audio thread, and zeroes it. Returns that length, or -1 for an empty
// source, which leaves the previous block in place.
int64_t startRenderedBlock(::bv::audio::buffers::AudioBuffer& buffer, int64_t blockSize, size_t sourceSamples,
                           size_t directionCount) noexcept;

// destination[destinationBegin + i] += scale * rendered[renderedBegin + i] (* gains[renderedBegin + i]).
void mixInto(double* destination, const double* rendered, double scale, gsl::span<const double> gains, bool withGains,
             const MixRange& range) noexcept;

// Adds the first channelCount rendered channels one to one into the destination's channels.
void addRenderedChannels(const ::bv::audio::buffers::AudioBuffer& rendered, size_t channelCount,
                         const ::bv::audio::buffers::AudioBufferView& destination, gsl::span<const double> gains,
                         bool withGains) noexcept;
} // namespace bv::plugin::audio::render
