#include "bv/plugin/audio/render/binaural/PartitionedConvolver.h"

#include "bv/plugin/audio/render/binaural/FractionalDelay.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::audio::render
{
void PartitionedConvolver::prepare(std::size_t sources, std::int64_t blockLength, std::int64_t length,
                                   double longestDelay)
{
    // The same sizes again (a host trying bus layouts prepares once per layout): the state a fresh
    // prepare leaves, in the memory already held, and the bank of responses kept.
    if (isPreparedFor(sources, blockLength, length, longestDelay))
    {
        inputs.restart();
        bank.restart();
        direct.restart();
        for (auto& sums : rounds)
            sums.restart();
        return;
    }
    reset();
    if (sources == 0 || blockLength < 1 || length < 1)
        return;

    sourceCount = sources;
    maxBlockLength = blockLength;
    responseLength = length;
    delayLimit = longestDelay > 0.0 ? longestDelay : 0.0;
    const Plan plan = planFor(blockLength, length, delayLimit);
    layout = plan.layout;
    // The transform plans are estimated ones, whatever a measured plan would gain: a measured plan
    // depends on the timings of the moment, so two processes could round differently and the same
    // state and input would not render the same bits. Planning happens here, never while rendering.
    fft.prepare(plan.fftSize);
    inputs.prepare(fft, layout, sourceCount);
    bank.prepare(fft, layout, responseLength, delayLimit);
    directLimit = directLimitFor(plan, responseLength);
    direct.prepare(directLimit > 0 ? sourceCount : 0, responseLength, layout);
    for (auto& sums : rounds)
        sums.prepare(fft, layout, plan.pieces);
}

void PartitionedConvolver::prepareBank(std::size_t responseCount,
                                       const std::function<const double*(std::size_t)>& response)
{
    if (!isPrepared() || !fft.isPrepared())
    {
        bank.fill(0, response);
        direct.share(nullptr);
        return;
    }
    bank.fill(responseCount, response);
    direct.share(bank.getSpectra());
}

PartitionedConvolver::Plan PartitionedConvolver::planFor(std::int64_t blockLength, std::int64_t length,
                                                         double longestDelay) noexcept
{
    Plan plan;
    if (blockLength < 1 || length < 1)
        return plan;
    const double delayLimit = longestDelay > 0.0 ? longestDelay : 0.0;
    SpectrumLayout& layout = plan.layout;
    // Equal pieces: a block of the prepared length then never leaves a short piece behind, so every
    // piece of a regular stream finds the input spectra of its predecessors.
    plan.pieces = (blockLength + longestPiece - 1) / longestPiece;
    layout.pieceLength = (blockLength + plan.pieces - 1) / plan.pieces;
    // Partitions of whole pieces and at least half the response: the spectra a piece's blends read
    // grow with the partitions' count times their transform's bins, and a short piece's partitions
    // would be many, each in a transform as long as the delays' reach besides.
    const std::int64_t piecesPerPartition =
        std::max<std::int64_t>(1, (length + 2 * layout.pieceLength - 1) / (2 * layout.pieceLength));
    layout.partitionLength = std::min(layout.pieceLength * piecesPerPartition, length);
    layout.partitionCount = (length + layout.partitionLength - 1) / layout.partitionLength;
    // A delayed partition reaches past its taps by the delay and the filter's taps after its
    // position; the transform holds it whole, so that the delay is exact.
    layout.delayReach = delayLimit > 0.0 ? static_cast<std::int64_t>(std::ceil(delayLimit)) + FractionalDelay::taps -
                                               FractionalDelay::lookahead
                                         : 0;
    layout.segmentReach = layout.partitionLength - 1 + layout.delayReach;
    plan.fftSize = dsp::RealFft::goodSize(layout.pieceLength + layout.segmentReach);
    const auto bins = static_cast<std::size_t>(plan.fftSize / 2 + 1);
    const std::size_t perAlignment = dsp::AlignedBuffer<double>::elementsPerAlignment;
    layout.binStride = static_cast<std::int64_t>((bins + perAlignment - 1) / perAlignment * perAlignment);
    layout.spectrumStride = 2 * layout.binStride;
    return plan;
}

std::int64_t PartitionedConvolver::directLimitFor(const Plan& plan, std::int64_t length) noexcept
{
    if (plan.fftSize < 1 || length < 1)
        return 0;
    // Transformed, a source's piece costs its forward transform and its blends over every bin of its
    // partitions, whatever its length (a round's inverse transforms are shared); in time, a moving
    // source's chunk forms its two end blends and convolves its samples with all four. The weights
    // are each way's instructions per unit of its work, so the limit is the longest piece that costs
    // less in time than transformed (docs/performance.md has the renders they were taken from).
    const auto size = static_cast<double>(plan.fftSize);
    const double transformed =
        transformedPieceCost *
        (size * std::log2(size) + static_cast<double>(plan.layout.partitionCount * plan.layout.binStride));
    const double formed = 2.0 * formedTapCost * static_cast<double>(length);
    const double perSample = convolvedTapCost * static_cast<double>(length + plan.layout.delayReach);
    if (transformed <= formed)
        return 0;
    const auto limit = static_cast<std::int64_t>(std::floor((transformed - formed) / perSample));
    return std::clamp<std::int64_t>(limit, 0, plan.layout.pieceLength - 1);
}

ResponseSpectra::Key PartitionedConvolver::bankKeyFor(std::int64_t blockLength, std::int64_t length,
                                                      double longestDelay, std::size_t responseCount) noexcept
{
    const Plan plan = planFor(blockLength, length, longestDelay);
    return {plan.fftSize, plan.layout, length, responseCount, longestDelay > 0.0 ? longestDelay : 0.0};
}

ResponseSpectra::Key PartitionedConvolver::getBankKey(std::size_t responseCount) const noexcept
{
    return bank.keyFor(responseCount);
}

std::shared_ptr<const ResponseSpectra>
PartitionedConvolver::makeBankSpectra(std::size_t responseCount,
                                      const std::function<const double*(std::size_t)>& response) const
{
    if (!isPrepared() || !fft.isPrepared())
        return nullptr;
    return bank.makeSpectra(responseCount, response);
}

void PartitionedConvolver::shareBank(std::shared_ptr<const ResponseSpectra> spectra)
{
    bank.share(isPrepared() && fft.isPrepared() ? std::move(spectra) : nullptr);
    direct.share(bank.getSpectra());
}

void PartitionedConvolver::reset()
{
    sourceCount = 0;
    maxBlockLength = responseLength = 0;
    delayLimit = 0.0;
    layout = {};
    directLimit = 0;
    inputs.release();
    bank.release();
    direct.release();
    for (auto& sums : rounds)
        sums.release();
    fft.release();
}

template <typename Sample, typename Output>
void PartitionedConvolver::processPieces(const Sample* input, std::int64_t count, std::size_t sourceIndex,
                                         std::size_t outputCount, const Output& computeOutputs)
{
    if (!isPrepared() || sourceIndex >= sourceCount || !fft.isPrepared())
    {
        for (std::size_t k = 0; k < outputCount; ++k)
            computeOutputs.silence(k, 0, count);
        return;
    }
    for (std::int64_t offset = 0; offset < count; offset += layout.pieceLength)
    {
        const std::int64_t piece = std::min(layout.pieceLength, count - offset);
        if (goesDirect(piece))
            computeOutputs.inTime(inputs.addSamples(input + offset, piece, sourceIndex), offset, piece);
        else
            computeOutputs(inputs.addPiece(input + offset, piece, sourceIndex), offset, piece);
    }
}

template <typename Sample>
void PartitionedConvolver::process(const Sample* input, std::int64_t count, std::size_t sourceIndex,
                                   gsl::span<const BankBlend> blends, double* const* outputs)
{
    const std::int64_t samples = std::max<std::int64_t>(0, count);
    const std::size_t blendCount = std::min(blends.size(), maxBlendsPerCall);

    struct Blends
    {
        ResponseBank& bank;
        DirectBlendConvolver& direct;
        std::size_t sourceIndex;
        gsl::span<const BankBlend> blends;
        double* const* outputs;

        void inTime(const float* recent, std::int64_t offset, std::int64_t count) const
        {
            std::array<double*, maxBlendsPerCall> at{};
            for (std::size_t k = 0; k < blends.size(); ++k)
                at[k] = outputs[k] + offset;
            direct.convolve(recent, count, sourceIndex, blends, at.data());
        }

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

        // A pair of blends of the same members (a moving source's start and end of one ear) reads their
        // spectra once and is transformed back in one transform; other blends go one by one, so that no
        // output's rounding follows another's level.
        void operator()(const float* const* pieceSpectra, std::int64_t offset, std::int64_t count) const
        {
            std::array<bool, maxBlendsPerCall> done{};
            for (std::size_t k = 0; k < blends.size(); ++k)
            {
                if (done[k])
                    continue;
                const BankBlend& blend = blends[k];
                double* output = outputs[k] + offset;
                if (!bank.isAudible(blend))
                {
                    silence(k, offset, count);
                    continue;
                }
                if (const std::size_t earlier = firstEqual(k); earlier < k)
                {
                    std::copy(outputs[earlier] + offset, outputs[earlier] + offset + count, output);
                    continue;
                }
                std::size_t partner = k + 1;
                while (partner < blends.size() &&
                       !(!done[partner] && blends[partner].members == blend.members && firstEqual(partner) == partner))
                    ++partner;
                if (partner < blends.size())
                {
                    bank.convolvePair(pieceSpectra, bank.termOf(blend, 1.0), bank.termOf(blends[partner], 1.0), count,
                                      output, outputs[partner] + offset);
                    done[partner] = true;
                }
                else
                    bank.convolveTerm(pieceSpectra, bank.termOf(blend, 1.0), count, output);
            }
        }
    };
    processPieces(input, samples, sourceIndex, blendCount,
                  Blends{bank, direct, sourceIndex, blends.first(blendCount), outputs});
}

template <typename Sample>
bool PartitionedConvolver::addToSums(const Sample* input, std::int64_t count, std::size_t sourceIndex,
                                     gsl::span<const BankBlend> blends, double gain, std::size_t round)
{
    return addSourcesToSums<Sample, 1>({input}, count, {sourceIndex}, {blends}, gain, round);
}

template <typename Sample>
bool PartitionedConvolver::addPairToSums(const Sample* first, const Sample* second, std::int64_t count,
                                         std::size_t firstSource, std::size_t secondSource,
                                         gsl::span<const BankBlend> firstBlends,
                                         gsl::span<const BankBlend> secondBlends, double gain, std::size_t round)
{
    if (firstSource == secondSource)
        return false;
    return addSourcesToSums<Sample, 2>({first, second}, count, {firstSource, secondSource}, {firstBlends, secondBlends},
                                       gain, round);
}

template <typename Sample, std::size_t Sources>
bool PartitionedConvolver::addSourcesToSums(const std::array<const Sample*, Sources>& input, std::int64_t count,
                                            const std::array<std::size_t, Sources>& sourceIndex,
                                            const std::array<gsl::span<const BankBlend>, Sources>& blends, double gain,
                                            std::size_t round)
{
    const std::int64_t pieces = (count + layout.pieceLength - 1) / layout.pieceLength;
    // Blends for every piece, or one set for all of them.
    std::array<bool, Sources> perPiece{};
    std::array<std::size_t, Sources> blendCount{};
    for (std::size_t s = 0; s < Sources; ++s)
    {
        if (!canAddToSums(sourceIndex[s], count, round))
            return false;
        perPiece[s] = blends[s].size() > maxBlendsPerCall;
        if (perPiece[s] && blends[s].size() != static_cast<std::size_t>(pieces) * maxBlendsPerCall)
            return false;
        blendCount[s] = std::min(blends[s].size(), maxBlendsPerCall);
    }
    SumRounds& sums = rounds[round];
    sums.open(count);

    std::array<std::array<ResponseBank::Term, maxBlendsPerCall>, Sources> terms{};
    std::array<std::array<bool, maxBlendsPerCall>, Sources> audible{};
    std::array<gsl::span<const BankBlend>, Sources> own{};
    for (std::int64_t offset = 0, piece = 0; offset < count; offset += layout.pieceLength, ++piece)
    {
        const std::int64_t length = std::min(layout.pieceLength, count - offset);
        const bool inTime = goesDirect(length);
        for (std::size_t s = 0; s < Sources; ++s)
        {
            own[s] = perPiece[s]
                         ? blends[s].subspan(static_cast<std::size_t>(piece) * maxBlendsPerCall, maxBlendsPerCall)
                         : blends[s];
            // The blends' spectra and delay rows, for a piece that reads them: a call whose first piece goes
            // in time has no other.
            if (perPiece[s] || piece == 0)
                for (std::size_t k = 0; k < blendCount[s]; ++k)
                {
                    audible[s][k] = bank.isAudible(own[s][k]);
                    if (audible[s][k])
                    {
                        if (!inTime)
                            terms[s][k] = bank.termOf(own[s][k], gain);
                        sums.reach(k);
                    }
                }
        }
        if (inTime)
        {
            for (std::size_t s = 0; s < Sources; ++s)
                addInTime(sums, input[s] + offset, length, piece, sourceIndex[s], own[s].first(blendCount[s]), gain);
            continue;
        }
        std::array<const float* const*, Sources> pieceSpectra{};
        if constexpr (Sources == 1)
            pieceSpectra[0] = inputs.addPiece(input[0] + offset, length, sourceIndex[0]);
        else
            pieceSpectra =
                inputs.addPieces(input[0] + offset, input[1] + offset, length, sourceIndex[0], sourceIndex[1]);
        sums.markTransformed(piece);
        // A silent source adds nothing, but its history goes on.
        if (gain == 0.0)
            continue;
        // Blends of the same members (a source's start and end of one ear, mostly) read the spectra once.
        for (std::size_t s = 0; s < Sources; ++s)
        {
            std::array<bool, maxBlendsPerCall> done{};
            for (std::size_t k = 0; k < blendCount[s]; ++k)
            {
                if (!audible[s][k] || done[k])
                    continue;
                std::size_t partner = k + 1;
                while (partner < blendCount[s] &&
                       !(audible[s][partner] && !done[partner] && own[s][partner].members == own[s][k].members))
                    ++partner;
                if (partner < blendCount[s])
                {
                    bank.accumulatePair(pieceSpectra[s], terms[s][k], terms[s][partner], sums.sum(piece, k),
                                        sums.sum(piece, partner));
                    done[partner] = true;
                }
                else
                    bank.accumulateTerm(pieceSpectra[s], terms[s][k], sums.sum(piece, k));
            }
        }
    }
    return true;
}

template <typename Sample>
void PartitionedConvolver::addInTime(SumRounds& sums, const Sample* input, std::int64_t count, std::int64_t piece,
                                     std::size_t sourceIndex, gsl::span<const BankBlend> blends, double gain) noexcept
{
    std::array<double*, maxBlendsPerCall> at{};
    for (std::size_t k = 0; k < blends.size(); ++k)
        at[k] = sums.samples(piece, k);
    direct.accumulate(inputs.addSamples(input, count, sourceIndex), count, sourceIndex, blends, gain, at.data());
}

template void PartitionedConvolver::process(const double*, std::int64_t, std::size_t, gsl::span<const BankBlend>,
                                            double* const*);
template void PartitionedConvolver::process(const float*, std::int64_t, std::size_t, gsl::span<const BankBlend>,
                                            double* const*);
template bool PartitionedConvolver::addToSums(const double*, std::int64_t, std::size_t, gsl::span<const BankBlend>,
                                              double, std::size_t);
template bool PartitionedConvolver::addToSums(const float*, std::int64_t, std::size_t, gsl::span<const BankBlend>,
                                              double, std::size_t);
template bool PartitionedConvolver::addPairToSums(const double*, const double*, std::int64_t, std::size_t, std::size_t,
                                                  gsl::span<const BankBlend>, gsl::span<const BankBlend>, double,
                                                  std::size_t);
template bool PartitionedConvolver::addPairToSums(const float*, const float*, std::int64_t, std::size_t, std::size_t,
                                                  gsl::span<const BankBlend>, gsl::span<const BankBlend>, double,
                                                  std::size_t);

std::int64_t PartitionedConvolver::takeSums(double* const* outputs, std::size_t round) noexcept
{
    return round < roundCount ? rounds[round].take(outputs) : 0;
}
} // namespace bv::plugin::audio::render
