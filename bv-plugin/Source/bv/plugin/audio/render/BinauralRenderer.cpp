#include "bv/plugin/audio/render/BinauralRenderer.h"

#include "bv/plugin/audio/render/RenderedOutput.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio::render
{
namespace
{
using ::bv::audio::buffers::PositiveValue;

constexpr std::size_t startLeft = 0, startRight = 1, endLeft = 2, endRight = 3;

// 1 outside the reference sphere, falling to 0 at its centre.
double nearFieldFactor(double distance) noexcept
{
    if (distance >= 1.0)
        return 1.0;
    const double inside = 1.0 - distance;
    return 1.0 - inside * inside;
}
} // namespace

BinauralRenderer::BinauralRenderer(gsl::not_null<std::shared_ptr<HrtfUtility>> utility)
    : impulseResponses(4), convolutionOutputs(4), hrtf(utility.get()),
      convolver(std::make_unique<PartitionedConvolver>())
{
}

BinauralRenderer::~BinauralRenderer() = default;

void BinauralRenderer::prepare(int64_t newBlockSize, int64_t sampleRate, size_t sourceCount, size_t)
{
    buffer.resize(PositiveValue(sampleRate), 2, PositiveValue(newBlockSize));
    blockSize = newBlockSize;
    chunkSize = std::min(newBlockSize, maxChunkSamples);
    const int64_t responseLength = hrtf->getImpulseResponseLength(sampleRate);

    // Every source starts anew, as in a fresh renderer: the convolver's histories start silent too,
    // and the same input must render the same after every prepare.
    startedSources.assign(sourceCount, false);
    lastDirections.assign(sourceCount, Vector3D(0.0, 0.0, 0.0));

    for (auto& output : convolutionOutputs)
    {
        output.reserve(static_cast<size_t>(chunkSize));
        output.assign(static_cast<size_t>(chunkSize), 0.0);
    }
    // Lookups return the length the utility is prepared for, which is responseLength when the
    // effect prepares the utility first, as it does; room for both keeps rendering allocation-free.
    const auto room = static_cast<size_t>(std::max(responseLength, hrtf->getResponseLength()));
    for (auto& response : impulseResponses)
    {
        response.reserve(room);
        response.assign(static_cast<size_t>(responseLength), 0.0);
    }

    endResponseLength = hrtf->getResponseLength();
    endResponses.assign(2 * sourceCount * static_cast<size_t>(endResponseLength), 0.0);
    endResponsesKnown.assign(sourceCount, false);

    // Prepared again for the same sizes, the convolver keeps its memory.
    if (newBlockSize > 0 && responseLength > 0 && sourceCount > 0)
        convolver->prepare(sourceCount, newBlockSize, responseLength);
    else
        convolver->reset();
}

void BinauralRenderer::setFormat(RenderFormat) {}

void BinauralRenderer::renderSample(double, const Vector3D&, size_t) {}

void BinauralRenderer::render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex)
{
    const int64_t count = startRenderedBlock(buffer, blockSize, source.size(), directions.size());
    if (count <= 0 || sourceIndex >= startedSources.size() || !convolver->isPrepared())
        return;

    for (int64_t first = 0; first < count; first += maxChunkSamples)
        renderChunk(source.data(), directions.data(), first, std::min(maxChunkSamples, count - first), sourceIndex);

    double* left = buffer.getWritePointer(0);
    double* right = buffer.getWritePointer(1);
    for (int64_t i = 0; i < count; ++i)
    {
        const Vector3D& v = directions[static_cast<size_t>(i)];
        const double distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (distance < 1.0)
        {
            const double factor = nearFieldFactor(distance);
            const double dry = (1.0 - factor) * source[static_cast<size_t>(i)];
            left[i] = factor * left[i] + dry;
            right[i] = factor * right[i] + dry;
        }
    }
}

void BinauralRenderer::renderChunk(const double* source, const Vector3D* directions, int64_t first, int64_t count,
                                   size_t sourceIndex) noexcept
{
    findResponses(sourceIndex, directions, first, count);
    convolver->process(source + first, count, sourceIndex, impulseResponses, convolutionOutputs);

    double* left = buffer.getWritePointer(0) + first;
    double* right = buffer.getWritePointer(1) + first;
    const double* fromLeft = convolutionOutputs[startLeft].data();
    const double* fromRight = convolutionOutputs[startRight].data();
    const double* toLeft = convolutionOutputs[endLeft].data();
    const double* toRight = convolutionOutputs[endRight].data();
    if (count == 1)
    {
        left[0] = toLeft[0];
        right[0] = toRight[0];
        return;
    }
    const auto last = static_cast<double>(count - 1);
    for (int64_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / last;
        left[i] = (1.0 - t) * fromLeft[i] + t * toLeft[i];
        right[i] = (1.0 - t) * fromRight[i] + t * toRight[i];
    }
}

void BinauralRenderer::findResponses(size_t sourceIndex, const Vector3D* directions, int64_t first,
                                     int64_t count) noexcept
{
    auto& startLeftResponse = impulseResponses[startLeft];
    auto& startRightResponse = impulseResponses[startRight];
    auto& endLeftResponse = impulseResponses[endLeft];
    auto& endRightResponse = impulseResponses[endRight];
    const int64_t length = hrtf->getResponseLength();
    double* known = endResponses.data() + 2 * static_cast<int64_t>(sourceIndex) * endResponseLength;
    const bool rememberable = length == endResponseLength;

    const Vector3D* start = &directions[first];
    if (startedSources[sourceIndex])
    {
        start = &lastDirections[sourceIndex];
        if (rememberable && endResponsesKnown[sourceIndex])
        {
            startLeftResponse.assign(known, known + length);
            startRightResponse.assign(known + length, known + 2 * length);
        }
        else
            hrtf->getImpulseResponses(*start, startLeftResponse, startRightResponse);
    }
    else
    {
        hrtf->getImpulseResponses(*start, startLeftResponse, startRightResponse);
        startedSources[sourceIndex] = true;
    }

    const Vector3D& end = directions[first + count - 1];
    if (end.x == start->x && end.y == start->y && end.z == start->z)
    {
        endLeftResponse = startLeftResponse;
        endRightResponse = startRightResponse;
    }
    else
        hrtf->getImpulseResponses(end, endLeftResponse, endRightResponse);
    lastDirections[sourceIndex] = end;

    if (rememberable)
    {
        std::copy(endLeftResponse.begin(), endLeftResponse.end(), known);
        std::copy(endRightResponse.begin(), endRightResponse.end(), known + length);
        endResponsesKnown[sourceIndex] = true;
    }
}

void BinauralRenderer::addToOutputWithGains(::bv::audio::buffers::AudioBufferView destination,
                                            gsl::span<const double> gains)
{
    addRenderedChannels(buffer, 2, destination, gains, true);
}

void BinauralRenderer::addToOutput(::bv::audio::buffers::AudioBufferView destination)
{
    addRenderedChannels(buffer, 2, destination, {}, false);
}
} // namespace bv::plugin::audio::render
