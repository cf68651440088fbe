/*
 * Turns pieces of input into the delayed spectra a partitioned convolution multiplies,
 * transforming again only what earlier pieces have not left behind. A piece is first appended to
 * its source's sample history; the ring is then searched by absolute start position, gaps are
 * transformed from the history into scratch memory, and the piece's own spectrum takes over a ring
 * slot no partition is reading. prepare must size everything before samples arrive, and restart
 * returns to silence at those sizes. The scratch buffers and the returned pointer tables are
 * shared by all sources, so a result has to be consumed before the next piece is added.
 */
#include "bv/plugin/audio/render/binaural/InputSpectraRing.h"

#include "bv/plugin/audio/dsp/VectorOps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace bv::plugin::audio::render
{
namespace
{
// The smallest value serves twice: no wanted start equals it, since positions count up from 0, and
// an empty slot sorts as the earliest, so empty slots are filled before a spectrum is replaced.
constexpr std::int64_t noPiece = std::numeric_limits<std::int64_t>::min();
} // namespace

// Only the size and bin count are taken from transform; floatFft gets its own plan. The other
// methods index by the strides and counts set here.
void InputSpectraRing::prepare(const dsp::RealFft& transform, const SpectrumLayout& sizes, std::size_t sources)
{
    layout = sizes;
    sourceCount = sources;
    const auto partitions = static_cast<std::size_t>(layout.partitionCount);
    const auto spectrum = static_cast<std::size_t>(layout.spectrumStride);
    // A partition may span several pieces: the ring keeps every piece back to the earliest a partition
    // starts at, and this one's own.
    const std::int64_t piecesPerPartition = (layout.partitionLength + layout.pieceLength - 1) / layout.pieceLength;
    // With pieces of 256, partitions of 512 and 3 partitions, a partition spans 2 pieces and this
    // gives 2 * 2 + 1 = 5 slots: the starts 1024, 768, 512 and 256 samples back, and the piece
    // itself.
    slots = static_cast<std::size_t>((layout.partitionCount - 1) * piecesPerPartition + 1);

    // The last partition's segment begins this far before the piece. With 3 partitions of 512 and
    // a segmentReach of 511 it is 1024 + 511 = 1535 samples.
    historyKept = (layout.partitionCount - 1) * layout.partitionLength + layout.segmentReach;
    const auto perAlignment = static_cast<std::int64_t>(dsp::AlignedBuffer<float>::elementsPerAlignment);
    // Rounded up to a whole alignment: 1535 + 2 * 256 = 2047 becomes 2048 where an alignment holds
    // 16 floats. The second piece of room lets the window slide before it has to be moved.
    historyCapacity = (historyKept + 2 * layout.pieceLength + perAlignment - 1) / perAlignment * perAlignment;
    histories.allocate(sourceCount * static_cast<std::size_t>(historyCapacity));
    // The write position starts a full window in, so that the first piece already has historyKept
    // samples before it to read.
    historyEnds.assign(sourceCount, historyKept);
    positions.assign(sourceCount, 0);

    ring.allocate(sourceCount * slots * spectrum);
    ringStarts.assign(sourceCount * slots, noPiece);
    ringLengths.assign(sourceCount * slots, 0);

    floatFft.prepare(transform.getSize());
    paddedInput.allocate(static_cast<std::size_t>(transform.getSize()));
    transformed.allocate(static_cast<std::size_t>(transform.getBinCount()));
    pairedInput.allocate(static_cast<std::size_t>(transform.getSize()));
    // The paired signal is complex, so its spectrum has no mirrored half to leave out and needs
    // getSize() bins instead of getBinCount().
    pairedTransformed.allocate(static_cast<std::size_t>(transform.getSize()));
    pairedParts.allocate(2 * static_cast<std::size_t>(transform.getSize()));
    missingSpectra.allocate(2 * partitions * spectrum);
    pieceSpectra.assign(2 * partitions, nullptr);
}

void InputSpectraRing::restart() noexcept
{
    std::fill(histories.data(), histories.data() + histories.size(), 0.0F);
    std::fill(historyEnds.begin(), historyEnds.end(), historyKept);
    // Positions count from 0 again, so the ring's starts must be cleared with them: an old start
    // would otherwise match a new piece's and hand back the spectrum of earlier input.
    std::fill(positions.begin(), positions.end(), 0);
    std::fill(ringStarts.begin(), ringStarts.end(), noPiece);
    std::fill(ringLengths.begin(), ringLengths.end(), 0);
    for (auto* buffer : {&ring, &missingSpectra, &paddedInput, &pairedParts})
        std::fill(buffer->data(), buffer->data() + buffer->size(), 0.0F);
    for (auto* buffer : {&transformed, &pairedInput, &pairedTransformed})
        std::fill(buffer->data(), buffer->data() + buffer->size(), std::complex<float>{});
    std::fill(pieceSpectra.begin(), pieceSpectra.end(), nullptr);
}

void InputSpectraRing::release() noexcept
{
    layout = {};
    sourceCount = 0;
    slots = 0;
    historyKept = historyCapacity = 0;
    floatFft.release();
    histories.release();
    paddedInput.release();
    transformed.release();
    pairedInput.release();
    pairedTransformed.release();
    pairedParts.release();
    missingSpectra.release();
    ring.release();
    // Swapping with an empty temporary gives the storage back, which clear() would not do.
    std::vector<std::int64_t>().swap(historyEnds);
    std::vector<std::int64_t>().swap(positions);
    std::vector<std::int64_t>().swap(ringStarts);
    std::vector<std::int64_t>().swap(ringLengths);
    std::vector<const float*>().swap(pieceSpectra);
}

// count may be at most pieceLength: after the window is moved back, the buffer has room for at
// least two pieces beyond it.
template <typename Sample>
inline __attribute__((always_inline)) std::int64_t InputSpectraRing::append(const Sample* input, std::int64_t count,
                                                                            std::size_t sourceIndex) noexcept
{
    float* history = historyOf(sourceIndex);
    std::int64_t& end = historyEnds[sourceIndex];
    if (end + count > historyCapacity)
    {
        // The ranges can overlap, hence memmove. With a window of 1535 in a buffer of 2048 and
        // pieces of 256, the end goes 1535, 1791, 2047; the third piece would reach 2303, so the
        // last 1535 samples move to the front and it ends at 1791.
        std::memmove(history, history + end - historyKept, static_cast<std::size_t>(historyKept) * sizeof(float));
        end = historyKept;
    }
    if constexpr (std::is_same_v<Sample, float>)
        std::copy(input, input + count, history + end);
    else
        dsp::roundToFloats(input, count, history + end);
    end += count;
    const std::int64_t start = positions[sourceIndex];
    positions[sourceIndex] += count;
    return start;
}

// The ring gets no entry for these samples, so a later partition that wants them finds no matching
// start and transforms them from the history. The pointer holds until the source's next append,
// which may move the window.
template <typename Sample>
const float* InputSpectraRing::addSamples(const Sample* input, std::int64_t count, std::size_t sourceIndex) noexcept
{
    append(input, count, sourceIndex);
    return historyOf(sourceIndex) + historyEnds[sourceIndex] - count;
}

std::size_t InputSpectraRing::findInRing(std::size_t sourceIndex, std::int64_t start, std::int64_t count,
                                         const float** spectra) noexcept
{
    // One slot stays free for this piece's own spectrum, which replaces the earliest one not in use.
    const auto partitions = static_cast<std::size_t>(layout.partitionCount);
    const std::size_t first = sourceIndex * slots;
    std::uint64_t used = 0; // slots found, for rings of up to 64 slots; larger ones reuse nothing
    const bool trackable = slots <= 64;
    for (std::size_t p = 1; p < partitions; ++p)
    {
        // Negative near the beginning of a stream: the piece at 0 wants -512 for partition 1,
        // which no slot holds, so that partition is transformed from the history before the first
        // sample.
        const std::int64_t wanted = start - static_cast<std::int64_t>(p) * layout.partitionLength;
        std::size_t slot = slots;
        // The start must match exactly, but a longer piece will do: its segment begins at the same
        // sample, and what it holds beyond count affects only later results or those overlap-save
        // discards. A shorter piece would lack samples.
        if (trackable)
            for (std::size_t s = 0; s < slots && slot == slots; ++s)
                if (ringStarts[first + s] == wanted && ringLengths[first + s] >= count)
                    slot = s;
        if (slot < slots)
        {
            // The slot is marked so that the piece's own spectrum cannot overwrite what spectra[p]
            // now points at.
            used |= std::uint64_t{1} << slot;
            spectra[p] = ringSpectrum(sourceIndex, slot);
        }
        else
            spectra[p] = nullptr;
    }
    // At most partitionCount - 1 slots are marked and the ring has at least one more, so one is
    // found. With 5 slots holding starts 0 to 1024 in steps of 256, the piece at 1280 reads 768
    // and 256 and takes the slot of 0.
    std::size_t own = slots;
    for (std::size_t s = 0; s < slots; ++s)
    {
        // Shifting a 64-bit value by 64 or more is undefined, so the slot number is tested first;
        // in rings that large no slot is marked anyway.
        const bool inUse = s < 64 && (used & (std::uint64_t{1} << s)) != 0;
        if (!inUse && (own == slots || ringStarts[first + s] < ringStarts[first + own]))
            own = s;
    }
    return own;
}

// The stored length lets a later search tell whether this spectrum covers its whole piece.
void InputSpectraRing::keepOwn(std::size_t sourceIndex, std::size_t slot, std::int64_t start,
                               std::int64_t count) noexcept
{
    ringStarts[sourceIndex * slots + slot] = start;
    ringLengths[sourceIndex * slots + slot] = count;
}

template <typename Sample>
const float* const* InputSpectraRing::addPiece(const Sample* input, std::int64_t count,
                                               std::size_t sourceIndex) noexcept
{
    // The append comes first because the transforms below measure their segments back from the new
    // end of the history.
    const std::int64_t start = append(input, count, sourceIndex);
    const float** spectra = pieceSpectra.data();
    const std::size_t own = findInRing(sourceIndex, start, count, spectra);
    for (std::size_t p = 1; p < static_cast<std::size_t>(layout.partitionCount); ++p)
        if (spectra[p] == nullptr)
        {
            // Goes to scratch and not into the ring, so the ring keeps one entry per transformed
            // piece. The next call may overwrite it.
            float* spectrum = missingSpectrum(0, p);
            transformSegment(sourceIndex, static_cast<std::int64_t>(p) * layout.partitionLength, count, spectrum);
            spectra[p] = spectrum;
        }
    float* ownSpectrum = ringSpectrum(sourceIndex, own);
    transformSegment(sourceIndex, 0, count, ownSpectrum);
    keepOwn(sourceIndex, own, start, count);
    spectra[0] = ownSpectrum;
    return spectra;
}

template <typename Sample>
std::array<const float* const*, 2> InputSpectraRing::addPieces(const Sample* first, const Sample* second,
                                                               std::int64_t count, std::size_t firstSource,
                                                               std::size_t secondSource) noexcept
{
    const std::array<std::size_t, 2> sources{firstSource, secondSource};
    // The two sources must differ: both appends are done before any segment is read, so one source
    // given twice would have its first piece read at the wrong place.
    const std::array<std::int64_t, 2> starts{append(first, count, firstSource), append(second, count, secondSource)};
    const auto partitions = static_cast<std::size_t>(layout.partitionCount);
    const std::array<const float**, 2> spectra{pieceSpectra.data(), pieceSpectra.data() + partitions};
    const std::array<std::size_t, 2> own{findInRing(firstSource, starts[0], count, spectra[0]),
                                         findInRing(secondSource, starts[1], count, spectra[1])};
    for (std::size_t p = 1; p < partitions; ++p)
    {
        const std::int64_t delay = static_cast<std::int64_t>(p) * layout.partitionLength;
        const std::array<bool, 2> missing{spectra[0][p] == nullptr, spectra[1][p] == nullptr};
        // The paired transform is worth it only when both sources lack the partition; if one has
        // it in the ring, the other is transformed alone.
        if (missing[0] && missing[1])
        {
            const std::array<float*, 2> into{missingSpectrum(0, p), missingSpectrum(1, p)};
            transformSegments(sources, delay, count, into);
            spectra[0][p] = into[0];
            spectra[1][p] = into[1];
            continue;
        }
        for (std::size_t ear = 0; ear < 2; ++ear)
            if (missing[ear])
            {
                float* spectrum = missingSpectrum(ear, p);
                transformSegment(sources[ear], delay, count, spectrum);
                spectra[ear][p] = spectrum;
            }
    }
    // A piece's own spectrum is new for both sources, so this transform is always a paired one.
    const std::array<float*, 2> ownSpectra{ringSpectrum(firstSource, own[0]), ringSpectrum(secondSource, own[1])};
    transformSegments(sources, 0, count, ownSpectra);
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        keepOwn(sources[ear], own[ear], starts[ear], count);
        spectra[ear][0] = ownSpectra[ear];
    }
    return {spectra[0], spectra[1]};
}

// The templates are defined in this source file, so the sample types other files can link against
// are the ones instantiated here.
template const float* InputSpectraRing::addSamples(const double*, std::int64_t, std::size_t) noexcept;
template const float* InputSpectraRing::addSamples(const float*, std::int64_t, std::size_t) noexcept;
template const float* const* InputSpectraRing::addPiece(const double*, std::int64_t, std::size_t) noexcept;
template const float* const* InputSpectraRing::addPiece(const float*, std::int64_t, std::size_t) noexcept;
template std::array<const float* const*, 2> InputSpectraRing::addPieces(const double*, const double*, std::int64_t,
                                                                        std::size_t, std::size_t) noexcept;
template std::array<const float* const*, 2> InputSpectraRing::addPieces(const float*, const float*, std::int64_t,
                                                                        std::size_t, std::size_t) noexcept;

// The furthest segment just fits: with the end at 1791, a piece of 256, a delay of 1024 and a
// reach of 511, it starts at 1791 - 256 - 1024 - 511 = 0, the buffer's first sample.
const float* InputSpectraRing::segmentOf(std::size_t sourceIndex, std::int64_t delay, std::int64_t count) noexcept
{
    return historyOf(sourceIndex) + historyEnds[sourceIndex] - count - delay - layout.segmentReach;
}

void InputSpectraRing::transformSegment(std::size_t sourceIndex, std::int64_t delay, std::int64_t count,
                                        float* spectrum) noexcept
{
    // The piece delayed by delay samples, with the segmentReach samples before it: overlap-save keeps
    // the results that do not wrap around.
    const std::int64_t used = count + layout.segmentReach;
    const float* segment = segmentOf(sourceIndex, delay, count);
    float* padded = paddedInput.data();
    std::copy(segment, segment + used, padded);
    // The buffer still holds the previous segment, and a shorter piece would leave its tail in the
    // transform.
    std::fill(padded + used, padded + floatFft.getSize(), 0.0F);
    floatFft.forward(padded, transformed.data());
    // The standard lets an array of std::complex<float> be read as floats, real part then
    // imaginary part.
    splitSpectrum(reinterpret_cast<const float*>(transformed.data()), spectrum, floatFft.getBinCount(),
                  layout.binStride);
}

void InputSpectraRing::transformSegments(const std::array<std::size_t, 2>& sources, std::int64_t delay,
                                         std::int64_t count, const std::array<float*, 2>& spectra) noexcept
{
    const std::int64_t used = count + layout.segmentReach;
    // One source becomes the real part and the other the imaginary part. For z = a + ib with real
    // a and b, A[k] = (Z[k] + conj(Z[N - k])) / 2 and B[k] = (Z[k] - conj(Z[N - k])) / 2i, so
    // separating them takes bins from both halves of the spectrum.
    dsp::interleaveSignals(segmentOf(sources[0], delay, count), segmentOf(sources[1], delay, count), used,
                           pairedInput.data());
    std::fill(pairedInput.data() + used, pairedInput.data() + floatFft.getSize(), std::complex<float>{});
    floatFft.forwardTwo(pairedInput.data(), pairedTransformed.data());
    splitPairSpectrum(reinterpret_cast<const float*>(pairedTransformed.data()), pairedParts.data(), spectra[0],
                      spectra[1], floatFft.getSize(), layout.binStride);
}

// Set 0 belongs to the first source of a call and set 1 to the second, so a pair's spectra never
// share memory: with 3 partitions, set 1's partition 2 is the spectrum at index 5.
float* InputSpectraRing::missingSpectrum(std::size_t set, std::size_t partition) noexcept
{
    const auto partitions = static_cast<std::size_t>(layout.partitionCount);
    return missingSpectra.data() + (set * partitions + partition) * static_cast<std::size_t>(layout.spectrumStride);
}

// A source's slots lie side by side, in the same order as its entries in ringStarts and
// ringLengths: with 5 slots, source 2's slot 3 is at index 13 in all three.
float* InputSpectraRing::ringSpectrum(std::size_t sourceIndex, std::size_t slot) noexcept
{
    return ring.data() + (sourceIndex * slots + slot) * static_cast<std::size_t>(layout.spectrumStride);
}

float* InputSpectraRing::historyOf(std::size_t sourceIndex) noexcept
{
    return histories.data() + sourceIndex * static_cast<std::size_t>(historyCapacity);
}
} // namespace bv::plugin::audio::render
