#include "bv/velmora/audio/Grain.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace bv::velmora::audio
{
namespace
{
int64_t ceilToSamples(double value)
{
    return static_cast<int64_t>(std::ceil(value));
}
} // namespace

Grain::Grain(GrainDelegate* owner_, int64_t number_, ::bv::plugin::audio::PitchShiftReader* pitchReader_)
    : owner(owner_), number(number_), pitchReader(pitchReader_)
{
    assert(owner != nullptr && pitchReader != nullptr);
}

void Grain::prepare(int64_t windowLength_, const std::vector<double>* fadeInWindow_,
                    const std::vector<double>* fadeOutWindow_,
                    const std::vector<::bv::plugin::audio::MirroredRingBuffer>* forwardRings_,
                    const std::vector<::bv::plugin::audio::ReverseRingBuffer>* reverseRings_)
{
    windowLength = windowLength_;
    fadeInWindow = fadeInWindow_;
    fadeOutWindow = fadeOutWindow_;
    forwardRings = forwardRings_;
    reverseRings = reverseRings_;
}

void Grain::start(const GrainStartValues& values)
{
    rendered = 0;
    fadeOutPosition = 0;
    inputChannel = values.inputChannel;
    gain = values.gain;
    pitch = values.pitch;
    reverse = values.reverse;
    // Never shorter than its two windows.
    length = std::max(values.length, ceilToSamples(2.0 * static_cast<double>(windowLength)));

    const int64_t consumed = pitchReader->start(static_cast<int>(number), length, pitch);
    if (reverse)
    {
        readOffset = values.delay;
    }
    else
    {
        const double ratio = std::exp2(pitch / 12.0);
        int64_t lead = 0;
        if (pitch < 0.0)
            lead = ceilToSamples(ratio * 30.0);
        else if (pitch > 0.0)
            // A raised grain consumes input faster than time passes: it starts that much further back.
            lead = ceilToSamples(ratio * 8.0) + consumed - length;
        readOffset = -(values.delay + lead);
    }
    crossState = 0;
    crossOffset = 0;
}

void Grain::render(double* output, int64_t count, int64_t blockOffset)
{
    assert(count >= 0 && count <= remainingSamples());
    count = std::clamp<int64_t>(count, 0, remainingSamples());

    fadeInApplied = 0;
    remainingInRender = count;
    fadeOutApplied = 0;

    read(output, count, blockOffset);
    for (int64_t i = 0; i < count; ++i)
        output[i] *= gain;
    applyWindows(output, count);
    rendered += count;

    if (rendered == length)
        owner->grainFinished(*this);
    if (crossState == 1)
    {
        crossState = 2;
        owner->grainReachedCrossPoint(*this, crossOffset);
    }
}

void Grain::read(double* output, int64_t count, int64_t blockOffset)
{
    const auto [consumed, needed] = pitchReader->getInputRange(static_cast<int>(number), count);
    const auto channel = static_cast<size_t>(inputChannel);
    if (!reverse)
    {
        const bool haveRing = forwardRings != nullptr && channel < forwardRings->size();
        assert(haveRing);
        const ::bv::plugin::audio::SampleView view =
            haveRing ? (*forwardRings)[channel].readPointer(blockOffset + readOffset - consumed, consumed + needed)
                     : ::bv::plugin::audio::SampleView{};
        pitchReader->read(static_cast<int>(number), view, output, count);
        readOffset += needed - count;
    }
    else
    {
        const bool haveRing = reverseRings != nullptr && channel < reverseRings->size();
        assert(haveRing);
        const ::bv::plugin::audio::SampleView view =
            haveRing ? (*reverseRings)[channel].readPointer(readOffset - blockOffset, consumed + needed)
                     : ::bv::plugin::audio::SampleView{};
        pitchReader->read(static_cast<int>(number), view, output, count);
        readOffset += count;
    }
}

void Grain::applyWindows(double* output, int64_t count)
{
    const int64_t window = windowLength;
    const int64_t before = rendered;
    const int64_t left = length - rendered;

    if (before < window)
    {
        const int64_t k = std::min(window - before, count);
        const double* fadeIn = fadeInWindow->data() + before;
        for (int64_t i = 0; i < k; ++i)
            output[i] *= fadeIn[i];
        remainingInRender -= k;
        fadeInApplied += k;
    }

    if (left - count < window)
    {
        // The render reaches the last window of the grain.
        const int64_t inside = window + count - left;
        const int64_t k = std::min(inside, count);
        const int64_t first = inside < count ? count - inside : 0;
        const double* fadeOut = fadeOutWindow->data() + fadeOutPosition;
        for (int64_t i = 0; i < k; ++i)
            output[first + i] *= fadeOut[i];
        remainingInRender -= k;
        fadeOutApplied += k;
        fadeOutPosition += k;
        if (crossState == 0)
        {
            crossState = 1;
            crossOffset = fadeInApplied + remainingInRender;
        }
    }
}
} // namespace bv::velmora::audio
