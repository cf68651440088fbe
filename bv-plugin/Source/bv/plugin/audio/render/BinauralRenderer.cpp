#include "bv/plugin/audio/render/BinauralRenderer.h"

#include "bv/plugin/audio/StreamLimits.h"
#include "bv/plugin/audio/render/binaural/FractionalDelay.h"
#include "bv/plugin/audio/render/RenderedOutput.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace bv::plugin::audio::render
{
namespace
{
using ::bv::audio::buffers::PositiveValue;

constexpr std::size_t startLeft = 0, startRight = 1, endLeft = 2, endRight = 3;

// The convolved part's factor for a squared distance of at most 1: 1 - (1 - distance)^2.
inline double nearFieldFactor(double squared) noexcept
{
    const double depth = 1.0 - std::sqrt(squared);
    return 1.0 - depth * depth;
}

// Inside the sphere the dry source takes over from the convolved one: the convolved part falls
// by nearFieldFactor towards the centre. The distance is below 1
// exactly when its square is (the square root is monotonic and exact at 1); samples outside keep
// their bits, whatever the arithmetic of the lanes beside them.
BV_VECTOR_CLONES
void blendNearField(double* __restrict left, double* __restrict right, const double* __restrict dry,
                    const Vector3D* __restrict path, int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i)
    {
        const Vector3D& v = path[i];
        const double squared = v.x * v.x + v.y * v.y + v.z * v.z;
        const bool inside = squared < 1.0;
        // Outside, the distance counts as 1 and the factor is 1: the choice falls on an operand, so
        // that the loop has no branch.
        const double factor = nearFieldFactor(inside ? squared : 1.0);
        const double direct = (1.0 - factor) * dry[i];
        const double blendedLeft = factor * left[i] + direct;
        const double blendedRight = factor * right[i] + direct;
        left[i] = inside ? blendedLeft : left[i];
        right[i] = inside ? blendedRight : right[i];
    }
}

// The least squared distance from which blendNearField's factor is exactly 1, so that it leaves the
// convolved samples as they are. The factor rises with the squared distance (every step of it is
// monotonic and correctly rounded), so the doubles below 1 split into one run where it is below 1
// and one where it is 1: halving the run of bit patterns between them finds the edge.
double leastUnchangedSquare() noexcept
{
    auto bits = [](double value)
    {
        std::uint64_t pattern = 0;
        std::memcpy(&pattern, &value, sizeof value);
        return pattern;
    };
    auto value = [](std::uint64_t pattern)
    {
        double result = 0.0;
        std::memcpy(&result, &pattern, sizeof result);
        return result;
    };
    std::uint64_t below = bits(0.0); // factor 0
    std::uint64_t unchanged = bits(1.0);
    while (unchanged - below > 1)
    {
        const std::uint64_t middle = below + (unchanged - below) / 2;
        if (nearFieldFactor(value(middle)) == 1.0)
            unchanged = middle;
        else
            below = middle;
    }
    return value(unchanged);
}

// Computed as the library loads: the audio thread never waits for it.
const double leastUnchangedSquared = leastUnchangedSquare();

// Whether blendNearField leaves every sample of the path's block as it is. Four samples at a time
// in the compiler's vector extension, each lane the squared distance blendNearField works out, in
// its order: the directions are objects with a table pointer before their coordinates, which the
// vectoriser gathered one sample at a time.
BV_VECTOR_CLONES
bool nearFieldLeavesUnchanged(const Vector3D* __restrict path, int64_t count, double least) noexcept
{
    using Lanes = double __attribute__((vector_size(32)));
    using Flags = long long __attribute__((vector_size(32)));
    const Lanes bound = {least, least, least, least};
    Flags inside{};
    int64_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const Vector3D* v = path + i;
        const Lanes x = {v[0].x, v[1].x, v[2].x, v[3].x};
        const Lanes y = {v[0].y, v[1].y, v[2].y, v[3].y};
        const Lanes z = {v[0].z, v[1].z, v[2].z, v[3].z};
        inside |= x * x + y * y + z * z < bound;
    }
    bool changed = (inside[0] | inside[1] | inside[2] | inside[3]) != 0;
    for (; i < count; ++i)
    {
        const Vector3D& v = path[i];
        changed = changed || v.x * v.x + v.y * v.y + v.z * v.z < least;
    }
    return !changed;
}

BV_VECTOR_CLONES
bool isConstant(const double* __restrict values, int64_t count) noexcept
{
    const double first = values[0];
    int64_t differing = 0;
    for (int64_t i = 0; i < count; ++i)
        differing += values[i] != first ? 1 : 0;
    return differing == 0;
}

// out[i] += (1 - t) from[i] + t to[i], with t rising from 0 at the chunk's first sample to 1 at its
// last; first is out[0]'s index in the chunk.
BV_VECTOR_CLONES
void addCrossFade(double* __restrict out, const double* __restrict from, const double* __restrict to, int32_t first,
                  int32_t count, double step) noexcept
{
    for (int32_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(first + i) * step;
        out[i] += (1.0 - t) * from[i] + t * to[i];
    }
}

// The same times gains[i], in the order a source's own rendering takes: its cross-fade, then its gain.
BV_VECTOR_CLONES
void addCrossFadeWithGains(double* __restrict out, const double* __restrict from, const double* __restrict to,
                           const double* __restrict gains, int32_t first, int32_t count, double step) noexcept
{
    for (int32_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(first + i) * step;
        out[i] += gains[i] * ((1.0 - t) * from[i] + t * to[i]);
    }
}
} // namespace

BinauralRenderer::BinauralRenderer(gsl::not_null<std::shared_ptr<HrtfUtility>> utility)
    : convolutionOutputs(blendsPerChunk), sumOutputs(blendsPerChunk), hrtf(utility.get()),
      convolver(std::make_unique<PartitionedConvolver>())
{
}

BinauralRenderer::~BinauralRenderer() = default;

void BinauralRenderer::prepare(int64_t newBlockSize, int64_t sampleRate, size_t sourceCount, size_t)
{
    // A caller's unusable values size nothing: the renderer stays as it was prepared before.
    if (!isSizableStream(sampleRate, newBlockSize))
        return;
    buffer.resize(PositiveValue(sampleRate), 2, PositiveValue(newBlockSize));
    blockSize = newBlockSize;
    const int64_t responseLength = hrtf->getImpulseResponseLength(sampleRate);

    // Every source starts anew, as in a fresh renderer: the convolver's histories start silent too,
    // and the same input must render the same after every prepare.
    startedSources.assign(sourceCount, false);
    lastDirections.assign(sourceCount, Vector3D(0.0, 0.0, 0.0));
    endBlends.assign(sourceCount, Blend{});
    endBlendsKnown.assign(sourceCount, false);

    // The longest delay the blends ask for at this rate: how far back the delay lines read. The
    // convolver's blends carry none: it convolves the ears' delayed inputs, two per source.
    longestDelay = hrtf->getDelayLimit(sampleRate);
    historyLength = static_cast<int64_t>(std::ceil(longestDelay)) + FractionalDelay::taps + 1;
    histories.assign(sourceCount * static_cast<size_t>(historyLength), 0.0f);
    const size_t streams = 2 * sourceCount;
    const bool keepsBank = convolver->isPreparedFor(streams, newBlockSize, responseLength) && bankRate != 0 &&
                           bankRate == hrtf->getSampleRate();
    chunkSize = std::min(newBlockSize, maxChunkSamples);
    if (newBlockSize > 0 && responseLength > 0 && sourceCount > 0)
    {
        convolver->prepare(streams, newBlockSize, responseLength);
        // A chunk is one of the convolver's pieces: a chunk's start and end responses cost what the
        // block's did, and the cross-fade spans at most a piece whatever the block's length.
        chunkSize = std::min(chunkSize, convolver->getPieceLength());
        if (!keepsBank)
        {
            bankRate = 0;
            // The utility is prepared for the rate before its renderers are; until it is, its responses
            // have another length and stay out.
            const size_t records = hrtf->getRecordCount();
            if (hrtf->getResponseLength() == responseLength && records > 0)
            {
                // The other process unit's renderer, prepared alike, takes the same spectra.
                const size_t responses = 2 * records;
                convolver->shareBank(
                    hrtf->shareSpectra(convolver->getBankKey(responses), [this, responses]
                                       { return convolver->makeBankSpectra(responses, hrtf->resampledResponses()); }));
                bankRate = hrtf->getSampleRate();
            }
        }
    }
    else
    {
        convolver->reset();
        bankRate = 0;
    }
    for (auto& output : convolutionOutputs)
    {
        output.reserve(static_cast<size_t>(chunkSize));
        output.assign(static_cast<size_t>(chunkSize), 0.0);
    }
    const int64_t roundLength = std::min(newBlockSize, maxChunkSamples);
    const auto sizeForRound = [roundLength](auto& samples)
    {
        samples.reserve(static_cast<size_t>(roundLength));
        samples.assign(static_cast<size_t>(roundLength), {});
    };
    std::for_each(sumOutputs.begin(), sumOutputs.end(), sizeForRound);
    std::for_each(delayedInputs.begin(), delayedInputs.end(), sizeForRound);
    delayWindow.assign(static_cast<size_t>(historyLength + roundLength), 0.0f);
    // The blends of every chunk of a block that joins the convolver's sums.
    const auto chunks = chunkSize > 0 ? static_cast<size_t>((roundLength + chunkSize - 1) / chunkSize) : 0;
    heldBlends.assign(chunks * blendsPerChunk, PartitionedConvolver::BankBlend{});
    heldRightBlends.assign(chunks * blendsPerChunk, PartitionedConvolver::BankBlend{});
    heldEnds.assign(2 * chunks, Blend{});
    rampGains.resize(PartitionedConvolver::roundCount);
    for (auto& gains : rampGains)
        gains.assign(static_cast<size_t>(roundLength), 0.0);
}

void BinauralRenderer::setFormat(RenderFormat) {}

void BinauralRenderer::renderSample(double, const Vector3D&, size_t) {}

void BinauralRenderer::render(gsl::span<const double> source, gsl::span<const Vector3D> directions, size_t sourceIndex)
{
    const int64_t count = startRenderedBlock(buffer, blockSize, source.size(), directions.size());
    if (count <= 0 || sourceIndex >= startedSources.size() || !convolver->isPrepared())
        return;

    for (int64_t first = 0; first < count; first += chunkSize)
    {
        const int64_t length = std::min(chunkSize, count - first);
        Blend start, end;
        findBlends(sourceIndex, directions.data(), first, length, start, end);
        const int64_t parts = partsOf(directions.data() + first, length, previousDirection);
        // A steady movement too far for one cross-fade: the chunk in equal parts, each fading from
        // the blend where the last ended to the one at its own last sample.
        Blend from = start;
        for (int64_t part = 0; part < parts; ++part)
        {
            const int64_t begin = first + part * length / parts, stop = first + (part + 1) * length / parts;
            const Blend to = part + 1 == parts ? end : hrtf->findBlend(directions[static_cast<size_t>(stop - 1)]);
            delayChunk(source.data() + begin, stop - begin, sourceIndex, from, to, delayedInputs[0].data(),
                       delayedInputs[1].data());
            renderChunk(begin, stop - begin, sourceIndex, from, to);
            from = to;
        }
    }

    blendNearField(buffer.getWritePointer(0), buffer.getWritePointer(1), source.data(), directions.data(), count);
}

void BinauralRenderer::renderChunk(int64_t first, int64_t count, size_t sourceIndex, const Blend& start,
                                   const Blend& end) noexcept
{
    const auto outputs = outputPointers(convolutionOutputs);
    const auto blends = chunkBlends(start, end, count);
    for (size_t ear = 0; ear < 2; ++ear)
    {
        const std::array<PartitionedConvolver::BankBlend, 2> own{blends[startLeft + ear], blends[endLeft + ear]};
        const std::array<double*, 2> to{outputs[startLeft + ear], outputs[endLeft + ear]};
        convolver->process(delayedInputs[ear].data(), count, 2 * sourceIndex + ear, own, to.data());
    }

    double* left = buffer.getWritePointer(0) + first;
    double* right = buffer.getWritePointer(1) + first;
    const double* fromLeft = outputs[startLeft];
    const double* fromRight = outputs[startRight];
    const double* toLeft = outputs[endLeft];
    const double* toRight = outputs[endRight];
    if (count == 1)
    {
        left[0] = toLeft[0];
        right[0] = toRight[0];
        return;
    }
    // A chunk holds at most 8192 samples: its indices convert from 32 bits, which vectorises.
    const double step = 1.0 / static_cast<double>(count - 1);
    const auto samples = static_cast<int32_t>(count);
    for (int32_t i = 0; i < samples; ++i)
    {
        const double t = static_cast<double>(i) * step;
        left[i] = (1.0 - t) * fromLeft[i] + t * toLeft[i];
        right[i] = (1.0 - t) * fromRight[i] + t * toRight[i];
    }
}

void BinauralRenderer::findBlends(size_t sourceIndex, const Vector3D* directions, int64_t first, int64_t count,
                                  Blend& start, Blend& end) noexcept
{
    const Vector3D* from = &directions[first];
    previousDirection = directions[first];
    if (startedSources[sourceIndex])
    {
        from = &lastDirections[sourceIndex];
        previousDirection = *from;
        start = endBlendsKnown[sourceIndex] ? endBlends[sourceIndex] : hrtf->findBlend(*from);
    }
    else
    {
        start = hrtf->findBlend(*from);
        startedSources[sourceIndex] = true;
    }

    const Vector3D& to = directions[first + count - 1];
    end = to.x == from->x && to.y == from->y && to.z == from->z ? start : hrtf->findBlend(to);
    lastDirections[sourceIndex] = to;
    endBlends[sourceIndex] = end;
    endBlendsKnown[sourceIndex] = true;
}

int64_t BinauralRenderer::partsOf(const Vector3D* path, int64_t count, const Vector3D& previous) const noexcept
{
    if (count < 2 * shortestPart)
        return 1;
    const auto distance = [](const Vector3D& a, const Vector3D& b)
    {
        const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
        return std::sqrt(x * x + y * y + z * z);
    };
    const Vector3D& first = path[0];
    const Vector3D& last = path[count - 1];
    // The angle between where the source was and where the chunk ends.
    const double from = distance(previous, Vector3D(0.0, 0.0, 0.0)), to = distance(last, Vector3D(0.0, 0.0, 0.0));
    if (!(from > 0.0 && to > 0.0))
        return 1;
    const double cosine = (previous.x * last.x + previous.y * last.y + previous.z * last.z) / (from * to);
    const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
    constexpr double limit = longestFadeDegrees * 3.14159265358979323846 / 180.0;
    if (!(angle > limit))
        return 1;
    // Only a source that moves steadily along its path: it goes on from where its last chunk ended,
    // and its middle lies about halfway between its ends. A jump, before the chunk or inside it,
    // keeps the one cross-fade over the whole chunk that smooths it.
    const Vector3D& middle = path[(count - 1) / 2];
    const double span = distance(first, last);
    const double perSample = span / static_cast<double>(count - 1);
    const Vector3D halfway(0.5 * (first.x + last.x), 0.5 * (first.y + last.y), 0.5 * (first.z + last.z));
    if (!(distance(previous, first) <= 2.0 * perSample && distance(middle, halfway) <= 0.25 * span))
        return 1;
    return std::min(static_cast<int64_t>(std::ceil(angle / limit)), count / shortestPart);
}

namespace
{
// a += c times the lanes at x.
template <typename Lanes>
inline __attribute__((always_inline)) void addTimes(Lanes& a, float c, const float* x) noexcept
{
    Lanes v;
    std::memcpy(&v, x, sizeof v);
    a += c * v;
}

// The input through FractionalDelay's filter for a delay gliding from `from` (before out[0]) by step
// a sample. The filter's rows are taken every glideRun samples along the glide, at the nearest of
// its phases (FractionalDelay::rowOf), and each sample of a run fades between the rows at the run's
// ends: sample i of the run [first, first + n) weighs the row at first + n by (i - first + 1) / n.
// The run's two delays lie a few hundredths of a sample apart for a voice circling at 180 degrees
// per second, where the filter's taps are nearly linear in the delay. Every delay lies from lookahead
// to the longest that input's reach before input[0] allows (the caller clamps the ends). A still
// delay is one filter. The arithmetic is single precision, as the convolver's input spectra are.
// A run is glideRun / (Lanes' floats) vectors; every lane's sums are the same operations in the same
// order at either width, so the output does not depend on it.
template <typename Lanes>
inline __attribute__((always_inline)) void glideRuns(const float* __restrict input, int64_t count, double from,
                                                     double step, float* __restrict out) noexcept
{
    constexpr int taps = FractionalDelay::taps;
    constexpr int64_t back = taps - 1 - FractionalDelay::lookahead;
    constexpr int64_t glideRun = BinauralRenderer::glideRun;
    constexpr int lanes = static_cast<int>(sizeof(Lanes) / sizeof(float));
    constexpr int parts = static_cast<int>(glideRun) / lanes;
    static_assert(parts * lanes == glideRun && lanes % 8 == 0, "a whole run is whole vectors of eights");
    const float* rows = FractionalDelay::floatRows();
    struct Row
    {
        const float* taps;
        const float* x;
    };
    const auto rowAt = [&](double delay, Row& row)
    {
        const auto found = FractionalDelay::rowOf(delay);
        row.taps = rows + found.phase * taps;
        row.x = input - found.whole - back;
    };
    static_assert(parts == 1 || parts == 2, "a run is one vector or two");
    // The fade's weights over a whole run, (1 ... 16) / 16, each eight lanes as (1 ... 8) / 16 plus
    // the eights before them, (0 or 8) / 16.
    Lanes ones{}, eights{};
    if constexpr (lanes == 8)
        ones = Lanes{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    else
    {
        for (int j = 0; j < lanes; ++j)
        {
            ones[j] = static_cast<float>(j % 8 + 1);
            eights[j] = static_cast<float>(j / 8 * 8);
        }
    }
    Row ra, rb;
    rowAt(from, ra);
    for (int64_t first = 0; first < count; first += glideRun)
    {
        const int64_t n = std::min(glideRun, count - first);
        rowAt(from + static_cast<double>(first + n) * step, rb);
        const float share = 1.0f / static_cast<float>(n);
        if (n == glideRun)
        {
            const float* x = ra.x + first;
            const float* y = rb.x + first;
            Lanes a[parts]{}, b[parts]{};
            if (ra.taps == rb.taps && ra.x == rb.x)
            {
#pragma GCC unroll 12
                for (int k = 0; k < taps; ++k)
#pragma GCC unroll 2
                    for (int p = 0; p < parts; ++p)
                        addTimes(a[p], ra.taps[k], x + k + p * lanes);
            }
            else
            {
#pragma GCC unroll 12
                for (int k = 0; k < taps; ++k)
#pragma GCC unroll 2
                    for (int p = 0; p < parts; ++p)
                    {
                        addTimes(a[p], ra.taps[k], x + k + p * lanes);
                        addTimes(b[p], rb.taps[k], y + k + p * lanes);
                    }
                if constexpr (parts == 2)
                {
                    const Lanes w0 = ones * share;
                    const Lanes w1 = w0 + static_cast<float>(lanes) * share;
                    a[0] += w0 * (b[0] - a[0]);
                    a[1] += w1 * (b[1] - a[1]);
                }
                else
                {
                    const Lanes w = ones * share + eights * share;
                    a[0] += w * (b[0] - a[0]);
                }
            }
#pragma GCC unroll 2
            for (int p = 0; p < parts; ++p)
                std::memcpy(out + first + p * lanes, &a[p], sizeof a[p]);
        }
        else
            for (int64_t i = first; i < first + n; ++i)
            {
                float a = 0.0f, b = 0.0f;
                for (int k = 0; k < taps; ++k)
                {
                    a += ra.taps[k] * ra.x[i + k];
                    b += rb.taps[k] * rb.x[i + k];
                }
                const float w = static_cast<float>(i - first + 1) * share;
                out[i] = a + w * (b - a);
            }
        ra = rb;
    }
}

BV_VECTOR_CLONES
void glideDelayInEights(const float* __restrict input, int64_t count, double from, double step,
                        float* __restrict out) noexcept
{
    glideRuns<float __attribute__((vector_size(32)))>(input, count, from, step, out);
}

#if BV_WIDE_VECTORS
// A run in one vector.
BV_WIDE_VECTOR_TARGET
void glideDelayInSixteens(const float* __restrict input, int64_t count, double from, double step,
                          float* __restrict out) noexcept
{
    glideRuns<float __attribute__((vector_size(64)))>(input, count, from, step, out);
}
#endif

void glideDelay(const float* input, int64_t count, double from, double step, float* out) noexcept
{
#if BV_WIDE_VECTORS
    if (core::math::hasWideVectors)
    {
        glideDelayInSixteens(input, count, from, step, out);
        return;
    }
#endif
    glideDelayInEights(input, count, from, step, out);
}
} // namespace

void BinauralRenderer::delayChunk(const double* input, int64_t count, size_t sourceIndex, const Blend& start,
                                  const Blend& end, float* left, float* right) noexcept
{
    float* tail = histories.data() + sourceIndex * static_cast<size_t>(historyLength);
    float* window = delayWindow.data();
    std::copy(tail, tail + historyLength, window);
    std::copy(input, input + count, window + historyLength);
    for (size_t ear = 0; ear < 2; ++ear)
    {
        // A silent end (no triangle) keeps the delay it had; a silent start takes the end's at once.
        // Clamped at both ends, every delay between them lies within the reach.
        const auto reachable = [this](double delay)
        { return std::clamp(delay, static_cast<double>(FractionalDelay::lookahead), longestDelay); };
        const double to = reachable(end.isSilent() ? start.delays[ear] : end.delays[ear]);
        const double from = start.isSilent() ? to : reachable(start.delays[ear]);
        glideDelay(window + historyLength, count, from, (to - from) / static_cast<double>(count),
                   ear == 0 ? left : right);
    }
    std::copy(window + count, window + count + historyLength, tail);
}

std::array<double*, BinauralRenderer::blendsPerChunk>
BinauralRenderer::outputPointers(std::vector<std::vector<double>>& outputs) noexcept
{
    std::array<double*, blendsPerChunk> pointers{};
    for (size_t k = 0; k < blendsPerChunk; ++k)
        pointers[k] = outputs[k].data();
    return pointers;
}

PartitionedConvolver::BankBlend BinauralRenderer::bankBlend(const Blend& blend, size_t ear) const noexcept
{
    // The bank holds record r's left response at 2 r and its right one at 2 r + 1.
    if (blend.isSilent() || bankRate == 0 || hrtf->getSampleRate() != bankRate)
        return {};
    // The aligned responses all begin together: the ear's delayed input puts its onset back.
    PartitionedConvolver::BankBlend result = blend.forAlignedEar(ear);
    for (size_t j = 0; j < 3; ++j)
        result.members[j] = 2 * blend.members[j] + static_cast<int64_t>(ear);
    return result;
}

std::array<PartitionedConvolver::BankBlend, BinauralRenderer::blendsPerChunk>
BinauralRenderer::chunkBlends(const Blend& start, const Blend& end, int64_t count) const noexcept
{
    // A chunk of one sample is its end: its start blends stay silent and cost nothing.
    std::array<PartitionedConvolver::BankBlend, blendsPerChunk> blends{};
    for (size_t ear = 0; ear < 2; ++ear)
    {
        if (count > 1)
            blends[startLeft + ear] = bankBlend(start, ear);
        blends[endLeft + ear] = bankBlend(end, ear);
    }
    return blends;
}

void BinauralRenderer::renderInto(gsl::span<const double> source, gsl::span<const Vector3D> directions,
                                  size_t sourceIndex, ::bv::audio::buffers::AudioBufferView destination,
                                  gsl::span<const double> gains)
{
    if (source.empty() || holdBack(source, directions, sourceIndex, destination, gains))
        return;
    render(source, directions, sourceIndex);
    addToOutputWithGains(destination, gains);
}

bool BinauralRenderer::holdBack(gsl::span<const double> source, gsl::span<const Vector3D> directions,
                                size_t sourceIndex, const ::bv::audio::buffers::AudioBufferView& destination,
                                gsl::span<const double> gains) noexcept
{
    const auto count = std::min({static_cast<int64_t>(source.size()), static_cast<int64_t>(directions.size()),
                                 blockSize, static_cast<int64_t>(gains.size())});
    // One chunk, added from the destination's first sample like every other source of the round.
    if (count < 1 || count > maxChunkSamples || count != static_cast<int64_t>(source.size()) || chunkSize < 1 ||
        convolver->getPieceLength() != chunkSize || sourceIndex >= startedSources.size() ||
        !convolver->isPrepared())
        return false;
    const auto range = MixRange::between(count, destination, gains, true);
    if (range.destinationBegin != 0 || range.renderedBegin != 0 || range.count != count ||
        destination.getBuffer().getChannelCount() < 2)
        return false;
    if (!nearFieldLeavesUnchanged(directions.data(), count, leastUnchangedSquared))
        return false;
    const size_t round = roundFor(gains, count);
    if (round >= PartitionedConvolver::roundCount || !convolver->canAddToSums(2 * sourceIndex + 1, count, round))
        return false;

    // The convolver's pieces are the chunks: each piece of an ear's delayed input is added with its
    // own chunk's blends of that ear (the other ear's left silent). A source whose chunk would be
    // rendered in parts is rendered on its own, from where it was: the blends are found for every
    // chunk before any input is delayed.
    const bool wasStarted = startedSources[sourceIndex], endKnown = endBlendsKnown[sourceIndex];
    const Vector3D wasAt = lastDirections[sourceIndex];
    const Blend endedWith = endBlends[sourceIndex];
    size_t chunk = 0;
    for (int64_t first = 0; first < count; first += chunkSize, ++chunk)
    {
        Blend& start = heldEnds[2 * chunk];
        Blend& end = heldEnds[2 * chunk + 1];
        const int64_t length = std::min(chunkSize, count - first);
        findBlends(sourceIndex, directions.data(), first, length, start, end);
        if (partsOf(directions.data() + first, length, previousDirection) > 1)
        {
            startedSources[sourceIndex] = wasStarted;
            endBlendsKnown[sourceIndex] = endKnown;
            lastDirections[sourceIndex] = wasAt;
            endBlends[sourceIndex] = endedWith;
            return false;
        }
    }
    chunk = 0;
    for (int64_t first = 0; first < count; first += chunkSize, ++chunk)
    {
        const Blend& start = heldEnds[2 * chunk];
        const Blend& end = heldEnds[2 * chunk + 1];
        const int64_t length = std::min(chunkSize, count - first);
        delayChunk(source.data() + first, length, sourceIndex, start, end, delayedInputs[0].data() + first,
                   delayedInputs[1].data() + first);
        auto blends = chunkBlends(start, end, length);
        const auto at = static_cast<std::ptrdiff_t>(chunk * blendsPerChunk);
        std::copy(blends.begin(), blends.end(), heldBlends.begin() + at);
        std::copy(blends.begin(), blends.end(), heldRightBlends.begin() + at);
        for (const size_t k : {startLeft, endLeft})
        {
            heldBlends[chunk * blendsPerChunk + k + 1] = {};
            heldRightBlends[chunk * blendsPerChunk + k] = {};
        }
    }
    const double gain = round == 0 ? gains[0] : 1.0;
    const auto perEar = chunk * blendsPerChunk;
    // Both ears' pieces transformed together.
    convolver->addPairToSums(delayedInputs[0].data(), delayedInputs[1].data(), count, 2 * sourceIndex,
                             2 * sourceIndex + 1,
                             gsl::span<const PartitionedConvolver::BankBlend>(heldBlends.data(), perEar),
                             gsl::span<const PartitionedConvolver::BankBlend>(heldRightBlends.data(), perEar), gain,
                             round);
    return true;
}

size_t BinauralRenderer::roundFor(gsl::span<const double> gains, int64_t count) noexcept
{
    if (isConstant(gains.data(), count))
        return 0;
    const auto bytes = static_cast<size_t>(count) * sizeof(double);
    size_t free = PartitionedConvolver::roundCount;
    for (size_t round = 1; round < PartitionedConvolver::roundCount; ++round)
    {
        if (convolver->getSumLength(round) == 0)
            free = std::min(free, round);
        else if (convolver->getSumLength(round) == count && std::memcmp(rampGains[round].data(), gains.data(), bytes) == 0)
            return round;
    }
    if (free < PartitionedConvolver::roundCount)
        std::memcpy(rampGains[free].data(), gains.data(), bytes);
    return free;
}

void BinauralRenderer::finishInto(::bv::audio::buffers::AudioBufferView destination)
{
    for (size_t round = 0; round < PartitionedConvolver::roundCount; ++round)
        finishRound(round, destination);
}

void BinauralRenderer::finishRound(size_t round, const ::bv::audio::buffers::AudioBufferView& destination) noexcept
{
    const auto outputs = outputPointers(sumOutputs);
    const int64_t count = convolver->takeSums(outputs.data(), round);
    if (count < 1)
        return;
    const auto range = MixRange::between(count, destination, {}, false);
    auto& target = destination.getBuffer();
    if (range.count <= 0 || target.getChannelCount() < 2)
        return;
    const double* gains = round > 0 ? rampGains[round].data() : nullptr;
    // Chunk by chunk (the round's pieces), each fading from its start to its end over its own samples;
    // a chunk of one sample is its end.
    const int64_t end = range.renderedBegin + range.count;
    for (int64_t chunk = 0; chunk < count; chunk += chunkSize)
    {
        const int64_t length = std::min(chunkSize, count - chunk);
        const int64_t from = std::max(chunk, range.renderedBegin), to = std::min(chunk + length, end);
        if (from >= to)
            continue;
        const double step = length > 1 ? 1.0 / static_cast<double>(length - 1) : 0.0;
        const auto first = static_cast<int32_t>(from - chunk);
        const auto samples = static_cast<int32_t>(to - from);
        const int64_t at = range.destinationBegin + from - range.renderedBegin;
        const bool single = length == 1;
        for (size_t ear = 0; ear < 2; ++ear)
        {
            double* out = target.getWritePointer(ear) + at;
            const double* fade = outputs[single ? endLeft + ear : startLeft + ear] + from;
            const double* toEnd = outputs[endLeft + ear] + from;
            if (gains != nullptr)
                addCrossFadeWithGains(out, fade, toEnd, gains + from, first, samples, step);
            else
                addCrossFade(out, fade, toEnd, first, samples, step);
        }
    }
}

void BinauralRenderer::discardHeld()
{
    convolver->discardSums();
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
