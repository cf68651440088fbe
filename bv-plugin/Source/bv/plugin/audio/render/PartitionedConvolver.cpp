#include "bv/plugin/audio/render/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>
#include <limits>

// The spectrum loops run for every piece of every source; GCC's default -O2 cost model leaves them
// scalar because their trip count is not known at compile time.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace bv::plugin::audio::render
{
namespace
{
constexpr std::int64_t noPiece = std::numeric_limits<std::int64_t>::min();

bool sameSamples(const double* a, const double* b, std::int64_t count) noexcept
{
    return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(double)) == 0;
}

// product += input * (w0 h0 + w1 h1 + w2 h2), bin by bin, on interleaved complex values. The
// library's operator* for complex numbers takes care of infinities at a high price; spectra of finite
// signals need none of it.
void accumulateBlend(const double* __restrict input, const double* __restrict h0, const double* __restrict h1,
                     const double* __restrict h2, double w0, double w1, double w2, double* __restrict product,
                     std::int64_t bins) noexcept
{
    for (std::int64_t b = 0; b < bins; ++b)
    {
        const double re = w0 * h0[2 * b] + w1 * h1[2 * b] + w2 * h2[2 * b];
        const double im = w0 * h0[2 * b + 1] + w1 * h1[2 * b + 1] + w2 * h2[2 * b + 1];
        const double xr = input[2 * b], xi = input[2 * b + 1];
        product[2 * b] += xr * re - xi * im;
        product[2 * b + 1] += xr * im + xi * re;
    }
}

void accumulateProduct(const double* __restrict input, const double* __restrict h, double* __restrict product,
                       std::int64_t bins) noexcept
{
    for (std::int64_t b = 0; b < bins; ++b)
    {
        const double xr = input[2 * b], xi = input[2 * b + 1];
        const double re = h[2 * b], im = h[2 * b + 1];
        product[2 * b] += xr * re - xi * im;
        product[2 * b + 1] += xr * im + xi * re;
    }
}

const double* asDoubles(const std::complex<double>* values) noexcept
{
    // std::complex<double> is specified to have the layout of double[2].
    return reinterpret_cast<const double*>(values);
}
} // namespace

void PartitionedConvolver::prepare(std::size_t sources, std::int64_t blockLength, std::int64_t length)
{
    reset();
    if (sources == 0 || blockLength < 1 || length < 1)
        return;

    sourceCount = sources;
    maxBlockLength = blockLength;
    responseLength = length;
    // Equal pieces: a block of the prepared length then never leaves a short piece behind, so every
    // piece of a regular stream finds the input spectra of its predecessors.
    const std::int64_t pieces = (blockLength + longestPiece - 1) / longestPiece;
    pieceLength = (blockLength + pieces - 1) / pieces;
    partitionLength = std::min(pieceLength, responseLength);
    partitionCount = (responseLength + partitionLength - 1) / partitionLength;

    const std::int64_t fftSize = dsp::RealFft::goodSize(pieceLength + partitionLength - 1);
    fft.prepare(fftSize, dsp::RealFft::Planning::measured);
    const auto bins = static_cast<std::size_t>(fft.getBinCount());
    const std::size_t perAlignment = dsp::AlignedBuffer<std::complex<double>>::elementsPerAlignment;
    binStride = static_cast<std::int64_t>((bins + perAlignment - 1) / perAlignment * perAlignment);
    const auto partitions = static_cast<std::size_t>(partitionCount);
    const auto stride = static_cast<std::size_t>(binStride);

    historyKept = partitionCount * partitionLength - 1;
    historyCapacity = historyKept + 8 * pieceLength;
    histories.assign(sourceCount * static_cast<std::size_t>(historyCapacity), 0.0);
    historyEnds.assign(sourceCount, historyKept);
    positions.assign(sourceCount, 0);

    ring.allocate(sourceCount * partitions * stride);
    ringStarts.assign(sourceCount * partitions, noPiece);
    ringLengths.assign(sourceCount * partitions, 0);

    paddedInput.allocate(static_cast<std::size_t>(fftSize));
    circularOutput.allocate(static_cast<std::size_t>(fftSize));
    productSpectrum.allocate(bins);
    missingSpectra.allocate(partitions * stride);
    responseSpectra.allocate(partitions * stride);
    pieceSpectra.assign(partitions, nullptr);
}

void PartitionedConvolver::prepareBank(std::size_t responseCount,
                                       const std::function<const double*(std::size_t)>& response)
{
    bank.release();
    bankSize = 0;
    if (!isPrepared() || !fft.isPrepared() || responseCount == 0)
        return;
    const auto perResponse = static_cast<std::size_t>(partitionCount * binStride);
    bank.allocate(responseCount * perResponse);
    for (std::size_t i = 0; i < responseCount; ++i)
        transformResponse(response(i), bank.data() + i * perResponse);
    bankSize = responseCount;
}

void PartitionedConvolver::reset()
{
    sourceCount = 0;
    maxBlockLength = responseLength = pieceLength = partitionLength = partitionCount = binStride = 0;
    historyKept = historyCapacity = 0;
    fft.release();
    paddedInput.release();
    circularOutput.release();
    productSpectrum.release();
    missingSpectra.release();
    responseSpectra.release();
    ring.release();
    bank.release();
    bankSize = 0;
    std::vector<double>().swap(histories);
    std::vector<std::int64_t>().swap(historyEnds);
    std::vector<std::int64_t>().swap(positions);
    std::vector<std::int64_t>().swap(ringStarts);
    std::vector<std::int64_t>().swap(ringLengths);
    std::vector<const std::complex<double>*>().swap(pieceSpectra);
}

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
                std::size_t earlier = 0;
                while (earlier < k && !(usable(earlier) && sameSamples(responses[earlier].data(), responses[k].data(),
                                                                       convolver.responseLength)))
                    ++earlier;
                if (earlier < k)
                {
                    std::copy(outputs[earlier].data() + offset, outputs[earlier].data() + offset + count, output);
                    continue;
                }
                convolver.transformResponse(responses[k].data(), convolver.responseSpectra.data());
                const Term term{{convolver.responseSpectra.data(), nullptr, nullptr}, {1.0, 0.0, 0.0}, 1};
                convolver.convolveTerm(term, count, output);
            }
        }
    };
    processPieces(input, samples, sourceIndex, responses.size(), Vectors{*this, responses, outputs});
}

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

        bool audible(const BankBlend& blend) const
        {
            if (blend.isSilent())
                return false;
            for (const std::int64_t member : blend.members)
                if (member >= static_cast<std::int64_t>(convolver.bankSize))
                    return false;
            return true;
        }

        void operator()(std::int64_t offset, std::int64_t count) const
        {
            const auto perResponse = static_cast<std::size_t>(convolver.partitionCount * convolver.binStride);
            for (std::size_t k = 0; k < blends.size(); ++k)
            {
                const BankBlend& blend = blends[k];
                double* output = outputs[k] + offset;
                if (!audible(blend))
                {
                    silence(k, offset, count);
                    continue;
                }
                std::size_t earlier = 0;
                while (earlier < k && !(blends[earlier] == blend))
                    ++earlier;
                if (earlier < k)
                {
                    std::copy(outputs[earlier] + offset, outputs[earlier] + offset + count, output);
                    continue;
                }
                Term term{{}, {}, 0};
                for (std::size_t j = 0; j < 3; ++j)
                {
                    // A missing member counts as the first one with no weight.
                    const bool present = blend.members[j] >= 0;
                    const auto member = static_cast<std::size_t>(present ? blend.members[j] : blend.members[0]);
                    term.spectra[j] = convolver.bank.data() + member * perResponse;
                    term.weights[j] = present ? blend.weights[j] : 0.0;
                }
                term.count = 3;
                convolver.convolveTerm(term, count, output);
            }
        }
    };
    processPieces(input, samples, sourceIndex, blendCount, Blends{*this, blends.first(blendCount), outputs});
}

void PartitionedConvolver::preparePiece(const double* input, std::int64_t count, std::size_t sourceIndex)
{
    double* history = historyOf(sourceIndex);
    std::int64_t& end = historyEnds[sourceIndex];
    if (end + count > historyCapacity)
    {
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
            std::complex<double>* spectrum = missingSpectra.data() + p * static_cast<std::size_t>(binStride);
            transformSegment(sourceIndex, static_cast<std::int64_t>(p) * partitionLength, count, spectrum);
            pieceSpectra[p] = spectrum;
        }
    }
    std::size_t own = partitions;
    for (std::size_t s = 0; s < partitions; ++s)
    {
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
                                            std::complex<double>* spectrum) noexcept
{
    // The piece delayed by delay samples, with the partitionLength - 1 samples before it: overlap-save
    // keeps the results that do not wrap around.
    const std::int64_t used = count + partitionLength - 1;
    const double* segment = historyOf(sourceIndex) + historyEnds[sourceIndex] - count - delay - (partitionLength - 1);
    std::copy(segment, segment + used, paddedInput.data());
    std::fill(paddedInput.data() + used, paddedInput.data() + fft.getSize(), 0.0);
    fft.forward(paddedInput.data(), spectrum);
}

void PartitionedConvolver::transformResponse(const double* response, std::complex<double>* spectra) noexcept
{
    // The inverse transform is unscaled; the response carries its 1 / N.
    const double scale = 1.0 / static_cast<double>(fft.getSize());
    for (std::int64_t p = 0; p < partitionCount; ++p)
    {
        const std::int64_t from = p * partitionLength;
        const std::int64_t taps = std::min(partitionLength, responseLength - from);
        for (std::int64_t i = 0; i < taps; ++i)
            paddedInput[static_cast<std::size_t>(i)] = response[from + i] * scale;
        std::fill(paddedInput.data() + taps, paddedInput.data() + fft.getSize(), 0.0);
        fft.forward(paddedInput.data(), spectra + p * binStride);
    }
}

void PartitionedConvolver::convolveTerm(const Term& term, std::int64_t count, double* output) noexcept
{
    const std::int64_t bins = fft.getBinCount();
    double* product = reinterpret_cast<double*>(productSpectrum.data());
    std::fill(product, product + 2 * bins, 0.0);
    for (std::int64_t p = 0; p < partitionCount; ++p)
    {
        const double* in = asDoubles(pieceSpectra[static_cast<std::size_t>(p)]);
        const std::int64_t at = p * binStride;
        if (term.count == 1)
            accumulateProduct(in, asDoubles(term.spectra[0] + at), product, bins);
        else
            accumulateBlend(in, asDoubles(term.spectra[0] + at), asDoubles(term.spectra[1] + at),
                            asDoubles(term.spectra[2] + at), term.weights[0], term.weights[1], term.weights[2],
                            product, bins);
    }
    fft.inverse(productSpectrum.data(), circularOutput.data());
    const double* valid = circularOutput.data() + partitionLength - 1;
    std::copy(valid, valid + count, output);
}

std::complex<double>* PartitionedConvolver::ringSpectrum(std::size_t sourceIndex, std::size_t slot) noexcept
{
    return ring.data() +
           (sourceIndex * static_cast<std::size_t>(partitionCount) + slot) * static_cast<std::size_t>(binStride);
}

double* PartitionedConvolver::historyOf(std::size_t sourceIndex) noexcept
{
    return histories.data() + sourceIndex * static_cast<std::size_t>(historyCapacity);
}
} // namespace bv::plugin::audio::render
