#include "bv/velmora/audio/Grain.h"

#include "bv/core/math/VectorClones.h"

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

// samples[i] = samples[i] * gain (* first[i] (* second[i])) for i < count, the factors in that order;
// a null window is left out.
BV_VECTOR_CLONES
void scale(double* __restrict samples, int64_t count, double gain, const double* __restrict first,
           const double* __restrict second)
{
    if (first == nullptr)
    {
        for (int64_t i = 0; i < count; ++i)
            samples[i] *= gain;
    }
    else if (second == nullptr)
    {
        for (int64_t i = 0; i < count; ++i)
            samples[i] = samples[i] * gain * first[i];
    }
    else
    {
        for (int64_t i = 0; i < count; ++i)
            samples[i] = samples[i] * gain * first[i] * second[i];
    }
}
} // namespace

Grain::Grain(GrainDelegate* owner_, int64_t number_, ::bv::plugin::audio::PitchShiftReader* pitchReader_)
    : owner(owner_), number(number_), pitchReader(pitchReader_)
{
    assert(owner != nullptr && pitchReader != nullptr);
}

void Grain::prepare(int64_t windowLength_, const std::vector<double>* fadeInWindow_,
                    const std::vector<double>* fadeOutWindow_,
                    const std::vector<::bv::plugin::audio::VoiceInputHistory>* histories_)
{
    windowLength = windowLength_;
    fadeInWindow = fadeInWindow_;
    fadeOutWindow = fadeOutWindow_;
    histories = histories_;
}

void Grain::start(const GrainStartValues& values)
{
    rendered = 0;
    fadeOutPosition = 0;
    inputChannel = values.inputChannel;
    gain = values.gain;
    pitch = values.pitch;
    reverse = values.reverse;
    // A raised grain reads, for its whole length, the copy of its channel whose band its ratio carries.
    level = ::bv::plugin::audio::VoiceInputHistory::levelFor(pitch);
    const bool haveHistory = histories != nullptr && static_cast<size_t>(inputChannel) < histories->size();
    const ::bv::plugin::audio::ReadPlan plan =
        haveHistory ? (*histories)[static_cast<size_t>(inputChannel)].readPlan(level) : ::bv::plugin::audio::ReadPlan{};
    // Never shorter than its two windows.
    length = std::max(values.length, ceilToSamples(2.0 * static_cast<double>(windowLength)));

    const int64_t consumed = pitchReader->start(static_cast<int>(number), length, pitch, plan);
    // An oversampled read takes the plan's reach beyond its newest input sample.
    const int64_t reach = pitchReader->getSlot(static_cast<int>(number)).reach;
    if (reverse)
    {
        // Its first input sample is the newest it reads, and the reads around it take the reach
        // beyond: that much further back, they are written by the time the grain starts.
        readOffset = values.delay + reach;
    }
    else
    {
        // The input the reader keeps beyond the block in its spline window.
        const int64_t ahead = pitchReader->lookaheadInputs(static_cast<int>(number));
        int64_t lead = 0;
        if (pitch < 0.0)
            lead = ahead + reach;
        else if (pitch > 0.0)
            // A raised grain consumes input faster than time passes: it starts that much further back.
            lead = ahead + consumed - length + reach;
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
    const bool haveHistory = histories != nullptr && channel < histories->size();
    assert(haveHistory);
    ::bv::plugin::audio::HistoryRun run;
    if (haveHistory)
    {
        const auto& history = (*histories)[channel];
        run = reverse ? history.backward(level, readOffset - blockOffset, consumed + needed)
                      : history.forward(level, blockOffset + readOffset - consumed, consumed + needed);
    }
    pitchReader->read(static_cast<int>(number), run, output, count);
    readOffset += reverse ? count : needed - count;
}

void Grain::applyWindows(double* output, int64_t count)
{
    const int64_t window = windowLength;
    const int64_t before = rendered;
    const int64_t left = length - rendered;
    const double g = gain;

    // The gain goes on first and each window after it, as separate passes would apply them, but each
    // sample is visited once.
    int64_t fadeInEnd = 0;
    if (before < window)
    {
        fadeInEnd = std::min(window - before, count);
        remainingInRender -= fadeInEnd;
        fadeInApplied += fadeInEnd;
    }
    int64_t fadeOutStart = count;
    int64_t fadeOutCount = 0;
    const bool reachesFadeOut = left - count < window;
    if (reachesFadeOut)
    {
        // The render reaches the last window of the grain.
        const int64_t inside = window + count - left;
        fadeOutCount = std::min(inside, count);
        fadeOutStart = inside < count ? count - inside : 0;
        remainingInRender -= fadeOutCount;
        fadeOutApplied += fadeOutCount;
    }

    // Sample i lies in the fade-in when i < fadeInEnd and in the fade-out when i >= fadeOutStart; one
    // that lies in both (a render spanning the whole grain) gets the fade-in first.
    const int64_t overlapStart = std::min(fadeInEnd, fadeOutStart);
    const int64_t fadeOutOnlyStart = std::max(fadeInEnd, fadeOutStart);
    if (fadeInEnd > 0)
    {
        const double* fadeIn = fadeInWindow->data() + before;
        scale(output, overlapStart, g, fadeIn, nullptr);
        if (overlapStart < fadeInEnd)
            scale(output + overlapStart, fadeInEnd - overlapStart, g, fadeIn + overlapStart,
                  fadeOutWindow->data() + fadeOutPosition + (overlapStart - fadeOutStart));
    }
    scale(output + fadeInEnd, fadeOutStart - fadeInEnd, g, nullptr, nullptr);
    if (fadeOutOnlyStart < count)
        scale(output + fadeOutOnlyStart, count - fadeOutOnlyStart, g,
              fadeOutWindow->data() + fadeOutPosition + (fadeOutOnlyStart - fadeOutStart), nullptr);

    if (reachesFadeOut)
    {
        fadeOutPosition += fadeOutCount;
        if (crossState == 0)
        {
            crossState = 1;
            crossOffset = fadeInApplied + remainingInRender;
        }
    }
}
} // namespace bv::velmora::audio
