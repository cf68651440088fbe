#pragma once

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/render/ResponseBlend.h"

#include <gsl/span>

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

namespace bv::plugin::audio::render
{
// The streaming convolution engine of the binaural renderer. Per source it keeps the source's past
// input, and convolves each new block of the source with several impulse responses at once, one
// output block per response, each the exact block of the linear convolution of the source's whole
// input (since prepare) with that response:
//     output_k[i] = sum over j < R of h_k[j] * x_s[t + i - j]
// with t the index of the block's first sample.
//
// Blocks are cut into pieces of one fixed length P, chosen at prepare so that a block of the
// prepared length is a whole number of pieces, and responses into partitions of P taps, or into one
// when they are no longer than a piece (uniformly partitioned overlap-save, no latency). Each piece's input spectrum is
// transformed once and kept, so that later pieces of the same source find it as the input of their later partitions: a
// piece of a regular stream costs one forward transform and one inverse transform per response, whatever the response
// length. Pieces of other lengths stay exact; they transform what they do not find.
//
// Responses come from a bank: a set of responses whose partition spectra prepareBank computes once,
// of which a call asks for blends (weighted sums of up to three of them), so that blending happens on
// the spectra and no response is transformed while rendering.
//
// Many sources whose outputs end in one sum can share the inverse transforms: addToSums takes a
// source's pieces like process with blends, but adds gain times each blend's output spectrum to the
// sum kept for the blend's position, and takeSums turns the sums into samples once. N sources then
// cost N forward transforms and one inverse transform per sum and piece; the samples equal the sum
// of the sources' outputs to rounding.
//
// Threads: prepare, prepareBank and reset run while the owner is being prepared; process, addToSums,
// takeSums and discardSums run on the audio thread, never at the same time as them, and none of them
// allocates or locks.
class PartitionedConvolver
{
public:
    // A weighted sum of up to three bank responses, named by their indices in the bank.
    using BankBlend = ResponseBlend;

    PartitionedConvolver() = default;
    ~PartitionedConvolver() = default;

    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    // Sizes everything for sourceCount sources, blocks of at most maxBlockLength samples and responses
    // of responseLength samples, with silent histories and an empty bank. Stays reset unless all three
    // are positive.
    void prepare(std::size_t sourceCount, std::int64_t maxBlockLength, std::int64_t responseLength);

    // Replaces the bank by responseCount responses, response(i) giving the responseLength samples of
    // the i-th. Needs a prepared convolver.
    void prepareBank(std::size_t responseCount, const std::function<const double*(std::size_t)>& response);

    // Convolves input[0, count) of source sourceIndex with blends of bank responses: outputs[k]
    // receives count samples convolved with blends[k]. At most maxBlendsPerCall blends; a member
    // outside the bank makes its blend silent. A source index at or beyond the prepared count, or an
    // unprepared convolver, gives silence and keeps no history.
    void process(const double* input, std::int64_t count, std::size_t sourceIndex, gsl::span<const BankBlend> blends,
                 double* const* outputs);

    // Adds gain times the output spectra of process(input, count, sourceIndex, blends) to the sums:
    // blends[k] to sum k. Every source of a round gives the same count, from 1 to the prepared block
    // length; the first call after takeSums or discardSums starts a round. Returns false, and changes
    // nothing, when the source cannot join the round (another count, an unusable source index or
    // count, an unprepared convolver); the caller then processes it on its own.
    bool addToSums(const double* input, std::int64_t count, std::size_t sourceIndex, gsl::span<const BankBlend> blends,
                   double gain);
    // Writes each sum's round-length samples into outputs[k] (maxBlendsPerCall outputs; a sum that
    // nothing reached gives zeros), ends the round and returns its length: 0, writing nothing, when
    // no round is open.
    std::int64_t takeSums(double* const* outputs) noexcept;
    void discardSums() noexcept { sumLength = 0; }
    // Whether addToSums would take a source of this index and count now.
    bool canAddToSums(std::size_t sourceIndex, std::int64_t count) const noexcept
    {
        return isPrepared() && fft.isPrepared() && sourceIndex < sourceCount && count >= 1 && count <= maxBlockLength &&
               (sumLength == 0 || count == sumLength);
    }
    std::int64_t getSumLength() const noexcept { return sumLength; }

    // Releases every buffer and forgets the sources; process gives silence until the next prepare.
    void reset();

    bool isPrepared() const noexcept { return sourceCount > 0; }
    bool isPreparedFor(std::size_t sources, std::int64_t blockLength, std::int64_t length) const noexcept
    {
        return isPrepared() && sources == sourceCount && blockLength == maxBlockLength && length == responseLength;
    }
    std::size_t getSourceCount() const noexcept { return sourceCount; }
    std::int64_t getMaxBlockLength() const noexcept { return maxBlockLength; }
    std::int64_t getResponseLength() const noexcept { return responseLength; }
    std::int64_t getPieceLength() const noexcept { return pieceLength; }
    std::size_t getBankSize() const noexcept { return bankSize; }

    static constexpr std::size_t maxBlendsPerCall = 4;
    // The longest piece. A piece is at most a block (anything longer would delay the output), and a
    // longer piece costs less per sample: its transforms grow only with the logarithm of their size,
    // and a response of up to a piece's length is one partition. Beyond this the spectra of the bank
    // grow out of the caches; measured on x86-64 for responses of 236 to 512 taps.
    static constexpr std::int64_t longestPiece = 512;

private:
    // One output's spectrum: the sum over partitions of input spectrum times response spectrum, the
    // response spectrum of partition p being the weighted sum of spectra[j] + p * spectrumStride.
    struct Term
    {
        const double* spectra[3];
        double weights[3];
    };

    bool isAudible(const BankBlend& blend) const noexcept;
    // The blend's spectra with its weights times gain; a missing member counts as the first one with
    // no weight.
    Term termOf(const BankBlend& blend, double gain) const noexcept;
    template <typename Output>
    void processPieces(const double* input, std::int64_t count, std::size_t sourceIndex, std::size_t outputCount,
                       const Output& computeOutputs);
    void preparePiece(const double* input, std::int64_t count, std::size_t sourceIndex);
    void transformSegment(std::size_t sourceIndex, std::int64_t delay, std::int64_t count, double* spectrum) noexcept;
    void transformResponse(const double* response, double* spectra) noexcept;
    void inverseInto(std::complex<double>* product, std::int64_t count, double* output) noexcept;
    void convolveTerm(const Term& term, std::int64_t count, double* output) noexcept;
    // Adds the term's product spectrum to a split sum.
    void accumulateTerm(const Term& term, double* sum) noexcept;
    void accumulatePair(const Term& a, const Term& b, double* sumA, double* sumB) noexcept;
    // Two terms of the same spectra with their own weights.
    void convolvePair(const Term& a, const Term& b, std::int64_t count, double* outputA, double* outputB) noexcept;
    double* ringSpectrum(std::size_t sourceIndex, std::size_t slot) noexcept;
    double* historyOf(std::size_t sourceIndex) noexcept;

    std::size_t sourceCount = 0;
    std::int64_t maxBlockLength = 0;
    std::int64_t responseLength = 0;
    std::int64_t pieceLength = 0;     // P
    std::int64_t partitionLength = 0; // taps per partition: P, or the response length when shorter
    std::int64_t partitionCount = 0;  // Q
    // Spectra are held split: binStride real parts (the bins rounded up to keep every array aligned),
    // then as many imaginary parts.
    std::int64_t binStride = 0;
    std::int64_t spectrumStride = 0;

    // Per source the input since its last Q·partitionLength - 1 samples, in a window that slides
    // along a buffer of historyCapacity samples and moves back to its start when it reaches the end.
    std::int64_t historyKept = 0;
    std::int64_t historyCapacity = 0;
    std::vector<double> histories;
    std::vector<std::int64_t> historyEnds;
    std::vector<std::int64_t> positions; // samples each source has been given

    // Per source Q input spectra: the piece starting at ringStarts with ringLengths samples, each
    // with the partitionLength - 1 samples before it.
    dsp::AlignedBuffer<double> ring;
    std::vector<std::int64_t> ringStarts;
    std::vector<std::int64_t> ringLengths;

    dsp::RealFft fft;
    dsp::AlignedBuffer<double> paddedInput;
    dsp::AlignedBuffer<double> circularOutput;
    dsp::AlignedBuffer<std::complex<double>> transformed; // the library's interleaved bins
    dsp::AlignedBuffer<std::complex<double>> pairedTransformed;
    dsp::AlignedBuffer<double> productSpectrum;
    dsp::AlignedBuffer<double> pairedSpectrum;
    dsp::AlignedBuffer<double> missingSpectra; // input spectra a piece does not find
    std::vector<const double*> pieceSpectra;   // per partition, the piece's input

    std::size_t bankSize = 0;
    dsp::AlignedBuffer<double> bank; // per response Q partition spectra

    // The round's sums: per piece of the prepared block, maxBlendsPerCall split spectra.
    dsp::AlignedBuffer<double> sums;
    std::int64_t sumLength = 0; // the round's count; 0 when no round is open
    std::array<bool, maxBlendsPerCall> sumReached{};
};
} // namespace bv::plugin::audio::render
