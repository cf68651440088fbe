/*
 * Convolves each source's stream with long responses in the frequency domain: the response is cut
 * into equal partitions, the input into pieces, and the output of a piece is the sum over the
 * partitions of input spectrum times partition spectrum. preparePiece must run before the convolve
 * and accumulate methods, because it extends the source's history and leaves in pieceSpectra one
 * input spectrum per partition, valid until its next call. From there a result is either inverted
 * at once (process) or gathered over many sources in sums (addToSums) and inverted once by
 * takeSums. The transform buffers are shared scratch, so one object handles one call at a time.
 */
#include "bv/plugin/audio/render/PartitionedConvolver.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace bv::plugin::audio::render
{
namespace
{
// Start position of a ring slot that holds no spectrum. As the smallest 64-bit value it matches no
// position a piece asks for, and it makes empty slots the earliest ones, so preparePiece fills
// them before it replaces a real spectrum.
constexpr std::int64_t noPiece = std::numeric_limits<std::int64_t>::min();

// Compares bits, not values: 0.0 and -0.0 count as different, and two NaNs with the same bits as
// equal. A match therefore means that the convolution would repeat exactly, and the earlier output
// can be copied.
bool sameSamples(const double* a, const double* b, std::int64_t count) noexcept
{
    return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(double)) == 0;
}

// The spectrum loops below run for every piece of every source and take most of its time. Spectra
// are held split, real parts then imaginary parts, so that the loops vectorise without shuffles;
// the AVX2 clone (BV_VECTOR_CLONES) runs the same operations in the same order four bins at a time,
// so it gives the same bits as the baseline.

// Stores one bin's product: into the split sum (adding to it when accumulating), or, for the last
// partition, the finished sum interleaved as the library's inverse transform takes it.
template <bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void storeBin(const double* sum, double* out, std::int64_t b, std::int64_t stride,
                                                    double re, double im) noexcept
{
    // Accumulating in place reads the sum through out itself: a second pointer to the same array
    // would make the vectoriser's overlap check send every such call down its scalar path.
    if (Accumulate && !Interleave)
    {
        // sum is not read on this path, so a caller that accumulates without interleaving must
        // pass the same array as sum and out; with two different arrays the products gathered so
        // far would be lost.
        out[b] += re;
        out[stride + b] += im;
        return;
    }
    if (Accumulate)
    {
        // Reached when the last of several partitions is stored: the split sum is read here and
        // the total leaves through out, so sum itself keeps the value it had before this
        // partition.
        re += sum[b];
        im += sum[stride + b];
    }
    if (Interleave)
    {
        out[2 * b] = re;
        out[2 * b + 1] = im;
    }
    else
    {
        out[b] = re;
        out[stride + b] = im;
    }
}

// input * (w0 h0 + w1 h1 + w2 h2), bin by bin, stored by storeBin. Each split spectrum is its real
// parts followed, at stride, by its imaginary parts.
template <bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void blendBins(const double* __restrict input, const double* __restrict h0,
                                                     const double* __restrict h1, const double* __restrict h2,
                                                     const double* weights, const double* sum, double* out,
                                                     std::int64_t bins, std::int64_t stride) noexcept
{
    // All three spectra are read for every bin, even at weight 0, so h0, h1 and h2 must point to
    // real spectra. They may be the same one: __restrict matters for memory that is written, and
    // these are read.
    const double w0 = weights[0], w1 = weights[1], w2 = weights[2];
    for (std::int64_t b = 0; b < bins; ++b)
    {
        const double re = w0 * h0[b] + w1 * h1[b] + w2 * h2[b];
        const double im = w0 * h0[stride + b] + w1 * h1[stride + b] + w2 * h2[stride + b];
        const double xr = input[b], xi = input[stride + b];
        storeBin<Accumulate, Interleave>(sum, out, b, stride, xr * re - xi * im, xr * im + xi * re);
    }
}

// The same for two blends of the same three spectra, as a moving source's start and end responses
// of one ear mostly are: each spectrum is read once for both.
template <bool Accumulate, bool Interleave>
inline __attribute__((always_inline)) void
blendBinPairs(const double* __restrict input, const double* __restrict h0, const double* __restrict h1,
              const double* __restrict h2, const double* a, const double* b, const double* sumA, double* outA,
              const double* sumB, double* outB, std::int64_t bins, std::int64_t stride) noexcept
{
    // Evaluates for each of the two weight sets the expression blendBins uses. With a = (1, 0, 0)
    // and b = (0.5, 0.5, 0), output A gets input * h0 and output B gets input * (h0 + h1) / 2,
    // from one pass over the spectra.
    const double a0 = a[0], a1 = a[1], a2 = a[2], b0 = b[0], b1 = b[1], b2 = b[2];
    for (std::int64_t k = 0; k < bins; ++k)
    {
        const double r0 = h0[k], r1 = h1[k], r2 = h2[k];
        const double i0 = h0[stride + k], i1 = h1[stride + k], i2 = h2[stride + k];
        const double xr = input[k], xi = input[stride + k];
        const double reA = a0 * r0 + a1 * r1 + a2 * r2, imA = a0 * i0 + a1 * i1 + a2 * i2;
        const double reB = b0 * r0 + b1 * r1 + b2 * r2, imB = b0 * i0 + b1 * i1 + b2 * i2;
        storeBin<Accumulate, Interleave>(sumA, outA, k, stride, xr * reA - xi * imA, xr * imA + xi * reA);
        storeBin<Accumulate, Interleave>(sumB, outB, k, stride, xr * reB - xi * imB, xr * imB + xi * reB);
    }
}

// Turns the two run-time flags into template arguments once per call, so that the loop over the
// bins holds no branch on them. The flags follow the partition: the first of several stores, the
// middle ones accumulate, the last accumulates and interleaves, and a single partition interleaves
// without accumulating, in which case sum is not read.
BV_VECTOR_CLONES void multiplyBlend(const double* input, const double* h0, const double* h1, const double* h2,
                                    const double* weights, const double* sum, double* out, std::int64_t bins,
                                    std::int64_t stride, bool accumulate, bool interleave) noexcept
{
    if (accumulate && interleave)
        blendBins<true, true>(input, h0, h1, h2, weights, sum, out, bins, stride);
    else if (accumulate)
        blendBins<true, false>(input, h0, h1, h2, weights, sum, out, bins, stride);
    else if (interleave)
        blendBins<false, true>(input, h0, h1, h2, weights, sum, out, bins, stride);
    else
        blendBins<false, false>(input, h0, h1, h2, weights, sum, out, bins, stride);
}

// The flags apply to both outputs alike, so the two blends have to be at the same partition and in
// the same stage of their sums.
BV_VECTOR_CLONES void multiplyBlendPair(const double* input, const double* h0, const double* h1, const double* h2,
                                        const double* a, const double* b, const double* sumA, double* outA,
                                        const double* sumB, double* outB, std::int64_t bins, std::int64_t stride,
                                        bool accumulate, bool interleave) noexcept
{
    if (accumulate && interleave)
        blendBinPairs<true, true>(input, h0, h1, h2, a, b, sumA, outA, sumB, outB, bins, stride);
    else if (accumulate)
        blendBinPairs<true, false>(input, h0, h1, h2, a, b, sumA, outA, sumB, outB, bins, stride);
    else if (interleave)
        blendBinPairs<false, true>(input, h0, h1, h2, a, b, sumA, outA, sumB, outB, bins, stride);
    else
        blendBinPairs<false, false>(input, h0, h1, h2, a, b, sumA, outA, sumB, outB, bins, stride);
}

// Takes bins pairs of real and imaginary part and writes the real parts from 0 and the imaginary
// parts from stride. The elements between bins and stride are padding and are left untouched;
// interleave is the reverse.
BV_VECTOR_CLONES void split(const double* __restrict values, double* __restrict spectrum, std::int64_t bins,
                            std::int64_t stride) noexcept
{
    for (std::int64_t b = 0; b < bins; ++b)
    {
        spectrum[b] = values[2 * b];
        spectrum[stride + b] = values[2 * b + 1];
    }
}

BV_VECTOR_CLONES void interleave(const double* __restrict spectrum, double* __restrict values, std::int64_t bins,
                                 std::int64_t stride) noexcept
{
    for (std::int64_t b = 0; b < bins; ++b)
    {
        values[2 * b] = spectrum[b];
        values[2 * b + 1] = spectrum[stride + b];
    }
}
} // namespace

void PartitionedConvolver::prepare(std::size_t sources, std::int64_t blockLength, std::int64_t length)
{
    // The same sizes again (a host trying bus layouts prepares once per layout): the state a fresh
    // prepare leaves, in the memory already held, and the bank of responses kept.
    if (isPreparedFor(sources, blockLength, length))
    {
        // A zeroed history alone would not do: the ring would still offer spectra of the old
        // input, since positions restart at 0 and old start positions would match again. Marking
        // every slot with noPiece rules that out.
        std::fill(histories.begin(), histories.end(), 0.0);
        std::fill(historyEnds.begin(), historyEnds.end(), historyKept);
        std::fill(positions.begin(), positions.end(), 0);
        std::fill(ringStarts.begin(), ringStarts.end(), noPiece);
        std::fill(ringLengths.begin(), ringLengths.end(), 0);
        for (auto* buffer : {&ring, &paddedInput, &circularOutput, &productSpectrum, &pairedSpectrum, &missingSpectra,
                             &responseSpectra, &sums})
            std::fill(buffer->data(), buffer->data() + buffer->size(), 0.0);
        sumLength = 0;
        sumReached.fill(false);
        for (auto* buffer : {&transformed, &pairedTransformed})
            std::fill(buffer->data(), buffer->data() + buffer->size(), std::complex<double>{});
        std::fill(pieceSpectra.begin(), pieceSpectra.end(), nullptr);
        return;
    }
    // Everything is dropped before the sizes are checked, so a call with a zero or negative size
    // leaves the object empty instead of keeping its former state. The bank goes too, because its
    // layout depends on the sizes, and prepareBank has to be called again after a change of sizes.
    reset();
    if (sources == 0 || blockLength < 1 || length < 1)
        return;

    sourceCount = sources;
    maxBlockLength = blockLength;
    responseLength = length;
    // Equal pieces: a block of the prepared length then never leaves a short piece behind, so every
    // piece of a regular stream finds the input spectra of its predecessors.
    const std::int64_t pieces = (blockLength + longestPiece - 1) / longestPiece;
    // Both divisions round up. If longestPiece were 256, a block of 480 would make 2 pieces of
    // 240. Cutting it into 256 and 224 instead would start pieces at 0, 256, 480 and 736, and the
    // piece at 480 would look for a predecessor at 224 that never existed.
    pieceLength = (blockLength + pieces - 1) / pieces;
    // A response shorter than a piece becomes a single partition of its own length, which needs no
    // older input spectra. Otherwise partitions are as long as pieces, the condition for a
    // spectrum to serve again one partition later.
    partitionLength = std::min(pieceLength, responseLength);
    partitionCount = (responseLength + partitionLength - 1) / partitionLength;

    // Room for a full piece and the partitionLength - 1 samples before it. With less, the wrapped
    // part of the circular convolution would reach into the samples that inverseInto keeps.
    const std::int64_t fftSize = dsp::RealFft::goodSize(pieceLength + partitionLength - 1);
    // The transform plans estimated plans, although measured ones run about a fifth faster here: a
    // measured plan depends on the timings of the moment, so two processes could round differently
    // and the same state and input would not render the same bits. Planning happens here, never
    // while rendering.
    fft.prepare(fftSize);
    const auto bins = static_cast<std::size_t>(fft.getBinCount());
    const std::size_t perAlignment = dsp::AlignedBuffer<double>::elementsPerAlignment;
    // Rounds the bin count up to whole alignment units, so that the imaginary parts start at the
    // same alignment as the real parts. With 8 elements per unit, 257 bins would take a stride of
    // 264.
    binStride = static_cast<std::int64_t>((bins + perAlignment - 1) / perAlignment * perAlignment);
    const auto partitions = static_cast<std::size_t>(partitionCount);

    // The oldest sample a piece needs: the last partition looks (partitionCount - 1) *
    // partitionLength samples back, and its segment starts partitionLength - 1 earlier still. For
    // 2 partitions of 4 samples that is 4 + 3 = 7.
    historyKept = partitionCount * partitionLength - 1;
    // The extra eight pieces let full pieces be appended eight times before preparePiece has to
    // move the kept samples back to the front.
    historyCapacity = historyKept + 8 * pieceLength;
    histories.assign(sourceCount * static_cast<std::size_t>(historyCapacity), 0.0);
    // Writing starts behind historyKept zeros, so the first piece of a stream already finds a
    // full, silent past and needs no special case.
    historyEnds.assign(sourceCount, historyKept);
    positions.assign(sourceCount, 0);

    spectrumStride = 2 * binStride;
    const auto spectrum = static_cast<std::size_t>(spectrumStride);
    // One slot per partition and source: up to partitionCount - 1 slots serve the older partitions
    // of a piece, which leaves at least one for the piece's own spectrum.
    ring.allocate(sourceCount * partitions * spectrum);
    ringStarts.assign(sourceCount * partitions, noPiece);
    ringLengths.assign(sourceCount * partitions, 0);

    paddedInput.allocate(static_cast<std::size_t>(fftSize));
    circularOutput.allocate(static_cast<std::size_t>(fftSize));
    transformed.allocate(bins);
    pairedTransformed.allocate(bins);
    productSpectrum.allocate(spectrum);
    pairedSpectrum.allocate(spectrum);
    missingSpectra.allocate(partitions * spectrum);
    responseSpectra.allocate(partitions * spectrum);
    pieceSpectra.assign(partitions, nullptr);
    // Laid out piece by piece, with maxBlendsPerCall spectra for each piece. Each piece needs its
    // own sums because it is inverted separately in takeSums.
    sums.allocate(static_cast<std::size_t>(pieces) * maxBlendsPerCall * spectrum);
}

// Transforms every response ahead of time, so that a blend costs only weights and products while
// rendering. response(i) must give responseLength samples that stay readable until its transform
// is done. bankSize is set last: until then isAudible rejects every blend that names a member.
// Without prepared sizes or with no responses the bank stays empty.
void PartitionedConvolver::prepareBank(std::size_t responseCount,
                                       const std::function<const double*(std::size_t)>& response)
{
    bank.release();
    bankSize = 0;
    if (!isPrepared() || !fft.isPrepared() || responseCount == 0)
        return;
    const auto perResponse = static_cast<std::size_t>(partitionCount * spectrumStride);
    bank.allocate(responseCount * perResponse);
    for (std::size_t i = 0; i < responseCount; ++i)
        transformResponse(response(i), bank.data() + i * perResponse);
    bankSize = responseCount;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// sizes return to 0 together with the buffers they describe, so no stale stride is left to index a
// released buffer.
void PartitionedConvolver::reset()
{
    sourceCount = 0;
    maxBlockLength = responseLength = pieceLength = partitionLength = partitionCount = binStride = spectrumStride = 0;
    historyKept = historyCapacity = 0;
    fft.release();
    paddedInput.release();
    circularOutput.release();
    transformed.release();
    pairedTransformed.release();
    productSpectrum.release();
    pairedSpectrum.release();
    missingSpectra.release();
    responseSpectra.release();
    ring.release();
    bank.release();
    bankSize = 0;
    sums.release();
    sumLength = 0;
    sumReached.fill(false);
    std::vector<double>().swap(histories);
    std::vector<std::int64_t>().swap(historyEnds);
    std::vector<std::int64_t>().swap(positions);
    std::vector<std::int64_t>().swap(ringStarts);
    std::vector<std::int64_t>().swap(ringLengths);
    std::vector<const double*>().swap(pieceSpectra);
}

// Shared driver of both process overloads. computeOutputs is called once per piece, right after
// preparePiece, and must finish with pieceSpectra before it returns. A count above the prepared
// block length just takes more pieces. When the object is not prepared or the source index is out
// of range, each output is silenced over the whole count and no history advances.
template <typename Output>
void PartitionedConvolver::processPieces(const double* input, std::int64_t count, std::size_t sourceIndex,
                                         std::size_t outputCount, const Output& computeOutputs)
{
    if (!isPrepared() || sourceIndex >= sourceCount || !fft.isPrepared())
    {
        for (std::size_t k = 0; k < outputCount; ++k)
            computeOutputs.silence(k, 0, count);
        return;
    }
    for (std::int64_t offset = 0; offset < count; offset += pieceLength)
    {
        const std::int64_t piece = std::min(pieceLength, count - offset);
        preparePiece(input + offset, piece, sourceIndex);
        computeOutputs(offset, piece);
    }
}

// Takes responses as plain samples and transforms them again for each piece, which costs more than
// the bank but lets them change from call to call. The outputs are resized to match, which can
// allocate when they grow. A negative count is treated as 0.
void PartitionedConvolver::process(const double* input, std::int64_t count, std::size_t sourceIndex,
                                   const std::vector<std::vector<double>>& responses,
                                   std::vector<std::vector<double>>& outputs)
{
    const std::int64_t samples = std::max<std::int64_t>(0, count);
    outputs.resize(responses.size());
    for (auto& output : outputs)
        output.resize(static_cast<std::size_t>(samples));

    struct Vectors
    {
        PartitionedConvolver& convolver;
        const std::vector<std::vector<double>>& responses;
        std::vector<std::vector<double>>& outputs;

        void silence(std::size_t k, std::int64_t offset, std::int64_t count) const
        {
            std::fill(outputs[k].begin() + offset, outputs[k].begin() + offset + count, 0.0);
        }

        // transformResponse reads exactly responseLength samples, so a response of another length
        // is not convolved and its output is silent.
        bool usable(std::size_t k) const
        {
            return static_cast<std::int64_t>(responses[k].size()) == convolver.responseLength;
        }

        void operator()(std::int64_t offset, std::int64_t count) const
        {
            for (std::size_t k = 0; k < responses.size(); ++k)
            {
                double* output = outputs[k].data() + offset;
                if (!usable(k))
                {
                    silence(k, offset, count);
                    continue;
                }
                // Looks for an earlier response with the same samples. Its output for this piece
                // is already written, because k rises, so a copy replaces a transform and a
                // convolution.
                std::size_t earlier = 0;
                while (earlier < k && !(usable(earlier) && sameSamples(responses[earlier].data(), responses[k].data(),
                                                                       convolver.responseLength)))
                    ++earlier;
                if (earlier < k)
                {
                    std::copy(outputs[earlier].data() + offset, outputs[earlier].data() + offset + count, output);
                    continue;
                }
                // This overwrites paddedInput and transformed, which is fine after preparePiece:
                // the input spectra lie in the ring and in missingSpectra, not in those two.
                convolver.transformResponse(responses[k].data(), convolver.responseSpectra.data());
                const double* spectra = convolver.responseSpectra.data();
                // A single response written as a blend: 1 * h + 0 * h + 0 * h. The same pointer is
                // repeated because all three spectra are read whatever their weights.
                const Term term{{spectra, spectra, spectra}, {1.0, 0.0, 0.0}};
                convolver.convolveTerm(term, count, output);
            }
        }
    };
    processPieces(input, samples, sourceIndex, responses.size(), Vectors{*this, responses, outputs});
}

// Handles at most maxBlendsPerCall blends; the outputs of further ones are not written. The
// responses come from the bank, so no response is transformed here.
void PartitionedConvolver::process(const double* input, std::int64_t count, std::size_t sourceIndex,
                                   gsl::span<const BankBlend> blends, double* const* outputs)
{
    const std::int64_t samples = std::max<std::int64_t>(0, count);
    const std::size_t blendCount = std::min(blends.size(), maxBlendsPerCall);

    struct Blends
    {
        PartitionedConvolver& convolver;
        gsl::span<const BankBlend> blends;
        double* const* outputs;

        void silence(std::size_t k, std::int64_t offset, std::int64_t count) const
        {
            std::fill(outputs[k] + offset, outputs[k] + offset + count, 0.0);
        }

        // The first blend before k equal to it, or k.
        std::size_t firstEqual(std::size_t k) const
        {
            std::size_t earlier = 0;
            while (earlier < k && !(blends[earlier] == blends[k]))
                ++earlier;
            return earlier;
        }

        void operator()(std::int64_t offset, std::int64_t count) const
        {
            // Marks blends already written as the partner of an earlier one. It starts afresh for
            // each piece, since each piece has its own part of the outputs to fill.
            std::array<bool, maxBlendsPerCall> done{};
            for (std::size_t k = 0; k < blends.size(); ++k)
            {
                if (done[k])
                    continue;
                const BankBlend& blend = blends[k];
                double* output = outputs[k] + offset;
                if (!convolver.isAudible(blend))
                {
                    silence(k, offset, count);
                    continue;
                }
                if (const std::size_t earlier = firstEqual(k); earlier < k)
                {
                    std::copy(outputs[earlier] + offset, outputs[earlier] + offset + count, output);
                    continue;
                }
                // A partner shares the members but is no duplicate of an earlier blend, since
                // duplicates are cheaper to copy. For blends X, X, Y with equal members, the first
                // X skips the second and pairs with Y; the second X is then copied from the first,
                // and Y is already done.
                std::size_t partner = k + 1;
                while (partner < blends.size() &&
                       !(!done[partner] && blends[partner].members == blend.members && firstEqual(partner) == partner))
                    ++partner;
                if (partner < blends.size())
                {
                    convolver.convolvePair(convolver.termOf(blend, 1.0), convolver.termOf(blends[partner], 1.0), count,
                                           output, outputs[partner] + offset);
                    done[partner] = true;
                }
                else
                    convolver.convolveTerm(convolver.termOf(blend, 1.0), count, output);
            }
        }
    };
    processPieces(input, samples, sourceIndex, blendCount, Blends{*this, blends.first(blendCount), outputs});
}

// Guards termOf against indices past the end of the bank. A negative member passes this loop, as
// it marks an unused place in the blend; with an empty bank, any member from 0 up makes the blend
// silent.
bool PartitionedConvolver::isAudible(const BankBlend& blend) const noexcept
{
    if (blend.isSilent())
        return false;
    for (const std::int64_t member : blend.members)
        if (member >= static_cast<std::int64_t>(bankSize))
            return false;
    return true;
}

PartitionedConvolver::Term PartitionedConvolver::termOf(const BankBlend& blend, double gain) const noexcept
{
    const auto perResponse = static_cast<std::size_t>(partitionCount * spectrumStride);
    Term term{{}, {}};
    for (std::size_t j = 0; j < 3; ++j)
    {
        const bool present = blend.members[j] >= 0;
        // An unused place borrows the spectrum of members[0] at weight 0, because the bin loops
        // read three spectra without asking. members[0] itself must therefore be a valid bank
        // index.
        const auto member = static_cast<std::size_t>(present ? blend.members[j] : blend.members[0]);
        term.spectra[j] = bank.data() + member * perResponse;
        // The gain goes into the weights, so it costs nothing per bin: weights (0.5, 0.3, 0.2) at
        // gain 0.5 become (0.25, 0.15, 0.1).
        term.weights[j] = present ? blend.weights[j] * gain : 0.0;
    }
    return term;
}

// Adds one source to the sums of the current block without any inverse transform; takeSums does
// those once for all sources, so their number does not grow with the source count. Returns false
// before touching anything when canAddToSums refuses, and the source's history then does not
// advance either.
bool PartitionedConvolver::addToSums(const double* input, std::int64_t count, std::size_t sourceIndex,
                                     gsl::span<const BankBlend> blends, double gain)
{
    if (!canAddToSums(sourceIndex, count))
        return false;
    const std::size_t blendCount = std::min(blends.size(), maxBlendsPerCall);
    const auto spectrum = static_cast<std::size_t>(spectrumStride);
    // The first source of a block clears the sums, just as many pieces as count needs, and fixes
    // the block's length in sumLength, which takeSums reads back.
    if (sumLength == 0)
    {
        const auto pieces = static_cast<std::size_t>((count + pieceLength - 1) / pieceLength);
        std::fill(sums.data(), sums.data() + pieces * maxBlendsPerCall * spectrum, 0.0);
        sumReached.fill(false);
        sumLength = count;
    }

    std::array<Term, maxBlendsPerCall> terms{};
    std::array<bool, maxBlendsPerCall> audible{};
    for (std::size_t k = 0; k < blendCount; ++k)
    {
        audible[k] = isAudible(blends[k]);
        if (audible[k])
        {
            terms[k] = termOf(blends[k], gain);
            // Set even at gain 0: the sum then holds the zeros it was cleared to or what other
            // sources added, and takeSums inverts it as usual.
            sumReached[k] = true;
        }
    }
    double* pieceSums = sums.data();
    for (std::int64_t offset = 0; offset < count; offset += pieceLength, pieceSums += maxBlendsPerCall * spectrum)
    {
        preparePiece(input + offset, std::min(pieceLength, count - offset), sourceIndex);
        // A silent source adds nothing, but its history goes on.
        if (gain == 0.0)
            continue;
        // Blends of the same members (a source's start and end of one ear, mostly) read the spectra once.
        std::array<bool, maxBlendsPerCall> done{};
        for (std::size_t k = 0; k < blendCount; ++k)
        {
            if (!audible[k] || done[k])
                continue;
            // Unlike in process, equal blends are not copied, since each sum also holds what
            // earlier sources added to it. They have equal members, so they can be paired here.
            std::size_t partner = k + 1;
            while (partner < blendCount &&
                   !(audible[partner] && !done[partner] && blends[partner].members == blends[k].members))
                ++partner;
            if (partner < blendCount)
            {
                accumulatePair(terms[k], terms[partner], pieceSums + k * spectrum, pieceSums + partner * spectrum);
                done[partner] = true;
            }
            else
                accumulateTerm(terms[k], pieceSums + k * spectrum);
        }
    }
    return true;
}

// Ends the block: writes the sum of all sources added since the last call and returns its length,
// or 0 with the outputs untouched when nothing was added. outputs must hold maxBlendsPerCall
// pointers with room for that many samples, because blends that no source reached are filled with
// zeros.
std::int64_t PartitionedConvolver::takeSums(double* const* outputs) noexcept
{
    const std::int64_t count = sumLength;
    if (count == 0)
        return 0;
    // Marks the sums as taken, so the next addToSums clears them and starts a new block.
    sumLength = 0;
    const std::int64_t bins = fft.getBinCount();
    const auto spectrum = static_cast<std::size_t>(spectrumStride);
    const double* pieceSums = sums.data();
    for (std::int64_t offset = 0; offset < count; offset += pieceLength, pieceSums += maxBlendsPerCall * spectrum)
    {
        const std::int64_t piece = std::min(pieceLength, count - offset);
        for (std::size_t k = 0; k < maxBlendsPerCall; ++k)
        {
            double* output = outputs[k] + offset;
            if (!sumReached[k])
            {
                std::fill(output, output + piece, 0.0);
                continue;
            }
            // An array of std::complex<double> may be read and written as alternating real and
            // imaginary doubles; the standard guarantees that layout.
            interleave(pieceSums + k * spectrum, reinterpret_cast<double*>(transformed.data()), bins, binStride);
            inverseInto(transformed.data(), piece, output);
        }
    }
    return count;
}

// Appends a piece of at most pieceLength samples to the source's history and finds the input
// spectrum for each partition, from the ring where possible and by a new transform otherwise.
// Calls for one source must follow its stream in order, once per piece, since positions and the
// history both advance by count.
void PartitionedConvolver::preparePiece(const double* input, std::int64_t count, std::size_t sourceIndex)
{
    double* history = historyOf(sourceIndex);
    std::int64_t& end = historyEnds[sourceIndex];
    if (end + count > historyCapacity)
    {
        // Keeps just the past that the next piece can reach. The two ranges can overlap when the
        // history is long, hence memmove.
        std::memmove(history, history + end - historyKept, static_cast<std::size_t>(historyKept) * sizeof(double));
        end = historyKept;
    }
    std::copy(input, input + count, history + end);
    end += count;
    const std::int64_t start = positions[sourceIndex];
    positions[sourceIndex] += count;

    // Partition p of this piece convolves the input p partitions back: in a regular stream, the input
    // of the piece p pieces back, whose spectrum the ring still holds. One slot stays free for this
    // piece's own spectrum, which replaces the earliest one not in use.
    const auto partitions = static_cast<std::size_t>(partitionCount);
    const std::size_t first = sourceIndex * partitions;
    std::uint64_t used = 0; // slots found, for rings of up to 64 slots; larger ones reuse nothing
    const bool trackable = partitions <= 64;
    for (std::size_t p = 1; p < partitions; ++p)
    {
        // For 3 partitions of 256 samples, the piece at 768 wants the spectra of the pieces at 512
        // and 256. A slot recorded for a longer piece serves too: its extra samples come later
        // than the ones wanted and do not affect the results before them.
        const std::int64_t wanted = start - static_cast<std::int64_t>(p) * partitionLength;
        std::size_t slot = partitions;
        if (trackable)
            for (std::size_t s = 0; s < partitions && slot == partitions; ++s)
                if (ringStarts[first + s] == wanted && ringLengths[first + s] >= count)
                    slot = s;
        if (slot < partitions)
        {
            used |= std::uint64_t{1} << slot;
            pieceSpectra[p] = ringSpectrum(sourceIndex, slot);
        }
        else
        {
            // Happens at the start of a stream, where the history is zeros, and when piece lengths
            // vary so that no earlier piece began at the wanted position. The spectrum stays out
            // of the ring and serves this piece alone.
            double* spectrum = missingSpectra.data() + p * static_cast<std::size_t>(spectrumStride);
            transformSegment(sourceIndex, static_cast<std::int64_t>(p) * partitionLength, count, spectrum);
            pieceSpectra[p] = spectrum;
        }
    }
    // Chosen after the older partitions have found their slots; writing this piece's spectrum
    // earlier could overwrite one of them. In the example of 3 partitions, the piece at 768
    // replaces the one at 0.
    std::size_t own = partitions;
    for (std::size_t s = 0; s < partitions; ++s)
    {
        // The test s < 64 comes first because shifting a 64-bit value by 64 or more is undefined.
        const bool inUse = s < 64 && (used & (std::uint64_t{1} << s)) != 0;
        if (!inUse && (own == partitions || ringStarts[first + s] < ringStarts[first + own]))
            own = s;
    }
    transformSegment(sourceIndex, 0, count, ringSpectrum(sourceIndex, own));
    ringStarts[first + own] = start;
    ringLengths[first + own] = count;
    pieceSpectra[0] = ringSpectrum(sourceIndex, own);
}

void PartitionedConvolver::transformSegment(std::size_t sourceIndex, std::int64_t delay, std::int64_t count,
                                            double* spectrum) noexcept
{
    // The piece delayed by delay samples, with the partitionLength - 1 samples before it: overlap-save
    // keeps the results that do not wrap around.
    const std::int64_t used = count + partitionLength - 1;
    // The new piece is already in the history, so its start is historyEnds - count. With count 4,
    // delay 4 and partitionLength 4 the segment starts 11 samples before the end and is 7 long.
    // The sample at the segment's own start lands at index partitionLength - 1 whatever count is,
    // which is what makes ring spectra of different lengths line up.
    const double* segment = historyOf(sourceIndex) + historyEnds[sourceIndex] - count - delay - (partitionLength - 1);
    std::copy(segment, segment + used, paddedInput.data());
    std::fill(paddedInput.data() + used, paddedInput.data() + fft.getSize(), 0.0);
    fft.forward(paddedInput.data(), transformed.data());
    split(reinterpret_cast<const double*>(transformed.data()), spectrum, fft.getBinCount(), binStride);
}

void PartitionedConvolver::transformResponse(const double* response, double* spectra) noexcept
{
    // The inverse transform is unscaled; the response carries its 1 / N.
    const double scale = 1.0 / static_cast<double>(fft.getSize());
    for (std::int64_t p = 0; p < partitionCount; ++p)
    {
        const std::int64_t from = p * partitionLength;
        // The last partition may be shorter and is padded with zeros: 1000 samples in partitions
        // of 256 give 256, 256, 256 and 232.
        const std::int64_t taps = std::min(partitionLength, responseLength - from);
        for (std::int64_t i = 0; i < taps; ++i)
            paddedInput[static_cast<std::size_t>(i)] = response[from + i] * scale;
        std::fill(paddedInput.data() + taps, paddedInput.data() + fft.getSize(), 0.0);
        fft.forward(paddedInput.data(), transformed.data());
        split(reinterpret_cast<const double*>(transformed.data()), spectra + p * spectrumStride, fft.getBinCount(),
              binStride);
    }
}

void PartitionedConvolver::inverseInto(std::complex<double>* product, std::int64_t count, double* output) noexcept
{
    fft.inverse(product, circularOutput.data());
    // The first partitionLength - 1 results are mixed with the wrapped end of the segment and are
    // skipped. For a piece and partition of 4 samples, results 3 to 6 are kept.
    const double* valid = circularOutput.data() + partitionLength - 1;
    std::copy(valid, valid + count, output);
}

// Sums the products of all partitions before a single inverse transform, which is possible because
// the transform is linear. With 3 partitions, the first stores into sum, the second adds to it,
// and the third adds and writes the total to transformed. With one partition the product goes
// there directly.
void PartitionedConvolver::convolveTerm(const Term& term, std::int64_t count, double* output) noexcept
{
    // The partitions' products are summed split; the last one's sum goes out interleaved.
    const std::int64_t bins = fft.getBinCount();
    double* sum = productSpectrum.data();
    auto* finished = reinterpret_cast<double*>(transformed.data());
    for (std::int64_t p = 0; p < partitionCount; ++p)
    {
        const std::int64_t at = p * spectrumStride;
        const bool last = p == partitionCount - 1;
        multiplyBlend(pieceSpectra[static_cast<std::size_t>(p)], term.spectra[0] + at, term.spectra[1] + at,
                      term.spectra[2] + at, term.weights, sum, last ? finished : sum, bins, binStride, p > 0, last);
    }
    inverseInto(transformed.data(), count, output);
}

// Always accumulates and stays split, even for the last partition, because other sources may still
// add to the same sum. The caller has to clear it beforehand.
void PartitionedConvolver::accumulateTerm(const Term& term, double* sum) noexcept
{
    const std::int64_t bins = fft.getBinCount();
    for (std::int64_t p = 0; p < partitionCount; ++p)
    {
        const std::int64_t at = p * spectrumStride;
        multiplyBlend(pieceSpectra[static_cast<std::size_t>(p)], term.spectra[0] + at, term.spectra[1] + at,
                      term.spectra[2] + at, term.weights, sum, sum, bins, binStride, true, false);
    }
}

// Reads the response spectra of a for both blends and takes only the weights of b, so both terms
// must have the same members. sumA and sumB must be different arrays.
void PartitionedConvolver::accumulatePair(const Term& a, const Term& b, double* sumA, double* sumB) noexcept
{
    const std::int64_t bins = fft.getBinCount();
    for (std::int64_t p = 0; p < partitionCount; ++p)
    {
        const std::int64_t at = p * spectrumStride;
        multiplyBlendPair(pieceSpectra[static_cast<std::size_t>(p)], a.spectra[0] + at, a.spectra[1] + at,
                          a.spectra[2] + at, a.weights, b.weights, sumA, sumA, sumB, sumB, bins, binStride, true,
                          false);
    }
}

// The same sharing as accumulatePair, with both results inverted at once. Each blend needs its own
// sum and its own finished spectrum, since both are in progress together through all partitions.
void PartitionedConvolver::convolvePair(const Term& a, const Term& b, std::int64_t count, double* outputA,
                                        double* outputB) noexcept
{
    const std::int64_t bins = fft.getBinCount();
    double* sumA = productSpectrum.data();
    double* sumB = pairedSpectrum.data();
    auto* finishedA = reinterpret_cast<double*>(transformed.data());
    auto* finishedB = reinterpret_cast<double*>(pairedTransformed.data());
    for (std::int64_t p = 0; p < partitionCount; ++p)
    {
        const std::int64_t at = p * spectrumStride;
        const bool last = p == partitionCount - 1;
        multiplyBlendPair(pieceSpectra[static_cast<std::size_t>(p)], a.spectra[0] + at, a.spectra[1] + at,
                          a.spectra[2] + at, a.weights, b.weights, sumA, last ? finishedA : sumA, sumB,
                          last ? finishedB : sumB, bins, binStride, p > 0, last);
    }
    inverseInto(transformed.data(), count, outputA);
    inverseInto(pairedTransformed.data(), count, outputB);
}

double* PartitionedConvolver::ringSpectrum(std::size_t sourceIndex, std::size_t slot) noexcept
{
    return ring.data() +
           (sourceIndex * static_cast<std::size_t>(partitionCount) + slot) * static_cast<std::size_t>(spectrumStride);
}

double* PartitionedConvolver::historyOf(std::size_t sourceIndex) noexcept
{
    return histories.data() + sourceIndex * static_cast<std::size_t>(historyCapacity);
}
} // namespace bv::plugin::audio::render
