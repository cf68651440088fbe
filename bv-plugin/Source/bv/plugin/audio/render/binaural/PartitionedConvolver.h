#pragma once

#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/render/binaural/DirectBlendConvolver.h"
#include "bv/plugin/audio/render/binaural/InputSpectraRing.h"
#include "bv/plugin/audio/render/binaural/ResponseBank.h"
#include "bv/plugin/audio/render/binaural/ResponseBlend.h"
#include "bv/plugin/audio/render/binaural/SpectrumLayout.h"
#include "bv/plugin/audio/render/binaural/SumRounds.h"

#include <gsl/span>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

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
// prepared length is a whole number of pieces, and responses into partitions of a whole number of
// pieces, at least half the response (uniformly partitioned overlap-save, no latency), or into one
// when they are no longer than that. Each piece's input spectrum is
// transformed once and kept, so that later pieces of the same source find it as the input of their later partitions: a
// piece of a regular stream costs one forward transform and one inverse transform per two responses (outputs a and b
// transformed back together as a + i b, in single precision, the blends' own), whatever the response length. Pieces
// of other lengths stay exact; they transform what they do not find.
//
// Responses come from a bank: a set of responses whose partition spectra prepareBank computes once,
// of which a call asks for blends (weighted sums of up to three of them), so that blending happens on
// the spectra and no response is transformed while rendering.
//
// Many sources whose outputs end in one sum can share the inverse transforms: addToSums takes a
// source's pieces like process with blends, but adds gain times each blend's output spectrum to the
// sum kept for the blend's position, and takeSums turns the sums into samples once. N sources then
// cost N forward transforms and one inverse transform per sum and piece; the samples equal the sum
// of the sources' outputs to rounding. Two sources given together (addPairToSums: a voice's two ears)
// share their forward transforms, one complex transform for two real ones.
// Several rounds may be open side by side, each with sums of its own, for sources whose
// outputs the caller weighs alike after the inverse transform (the same gain ramp over a block).
//
// A piece much shorter than the transform (a host that splits its blocks gives such pieces, down to
// one sample) would pay a whole transform and the blends over all its bins for a few samples: a piece
// of at most getDirectLimit() samples is convolved in time instead (DirectBlendConvolver), from the
// blends formed of the responses' samples, to the same outputs to rounding. Its input joins the
// history untransformed; a later piece transforms from there what the ring lacks.
//
// The four jobs are classes of their own: InputSpectraRing keeps the sources' input and the spectra
// of their recent pieces, ResponseBank the responses' spectra and the blends' spectrum loops,
// DirectBlendConvolver the short pieces' blends in time, SumRounds the sums of a round; this class
// cuts blocks into pieces and hands them round.
//
// Threads: prepare, prepareBank (and its two steps) and reset run while the owner is being
// prepared; process, addToSums, addPairToSums, takeSums and discardSums run on the audio thread, never at
// the same time as them, and none of them allocates or locks.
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
    // are positive. With a positive longestDelay, blends may carry delays of up to that many samples
    // (BankBlend::delay): the transforms grow to hold a response so delayed.
    void prepare(std::size_t sourceCount, std::int64_t maxBlockLength, std::int64_t responseLength,
                 double longestDelay = 0.0);

    // Replaces the bank by responseCount responses, response(i) giving the responseLength samples of
    // the i-th. Needs a prepared convolver.
    void prepareBank(std::size_t responseCount, const std::function<const double*(std::size_t)>& response);
    // The same in two steps, so that convolvers prepared alike can read one copy of the spectra: the
    // key that spectra for this convolver's bank must have, spectra made for it (null when it is not
    // prepared), and taking spectra (of another convolver of the same key) as the bank.
    ResponseSpectra::Key getBankKey(std::size_t responseCount) const noexcept;
    // The key getBankKey gives once prepared for these sizes, known before: spectra for it may be
    // made ahead on another thread (ResponseSpectra with a RealFft of key.fftSize points).
    static ResponseSpectra::Key bankKeyFor(std::int64_t maxBlockLength, std::int64_t responseLength,
                                           double longestDelay, std::size_t responseCount) noexcept;
    std::shared_ptr<const ResponseSpectra>
    makeBankSpectra(std::size_t responseCount, const std::function<const double*(std::size_t)>& response) const;
    void shareBank(std::shared_ptr<const ResponseSpectra> spectra);

    // Convolves input[0, count) of source sourceIndex with blends of bank responses: outputs[k]
    // receives count samples convolved with blends[k]. At most maxBlendsPerCall blends; a member
    // outside the bank makes its blend silent. A source index at or beyond the prepared count, or an
    // unprepared convolver, gives silence and keeps no history.
    // Sample is double or float (a float input is taken as it is; a double one is rounded to floats,
    // as every piece is before its transform).
    template <typename Sample>
    void process(const Sample* input, std::int64_t count, std::size_t sourceIndex, gsl::span<const BankBlend> blends,
                 double* const* outputs);

    // Adds gain times the output spectra of process(input, count, sourceIndex, blends) to the sums:
    // blends[k] to sum k. Or, with maxBlendsPerCall blends for each piece of the count in turn, each
    // piece's own blends: piece p's blend k (blends[p * maxBlendsPerCall + k]) to sum k. Every source of a round gives
    // the same count, from 1 to the prepared block length; the first call after takeSums or discardSums starts a round.
    // There are roundCount rounds, open side by side (the caller gives each its own use: sources whose gains follow
    // one ramp over the block, which the caller applies to the round's samples); round 0 unless told.
    // Returns false, and changes nothing, when the source cannot join the round (another count, an unusable source
    // index, count or round, an unprepared convolver); the caller then processes it on its own.
    template <typename Sample>
    bool addToSums(const Sample* input, std::int64_t count, std::size_t sourceIndex, gsl::span<const BankBlend> blends,
                   double gain, std::size_t round = 0);
    // addToSums for two sources at once (a source's two ears, in streams of their own), each with its own input and
    // blends into the same round: the same sums, to rounding, as addToSums of the first then the second, but the
    // pieces' forward transforms of the two are done in pairs (InputSpectraRing::addPieces). Returns false, and
    // changes nothing, when either source cannot join the round.
    template <typename Sample>
    bool addPairToSums(const Sample* first, const Sample* second, std::int64_t count, std::size_t firstSource,
                       std::size_t secondSource, gsl::span<const BankBlend> firstBlends,
                       gsl::span<const BankBlend> secondBlends, double gain, std::size_t round = 0);
    // Writes each sum's round-length samples into outputs[k] (maxBlendsPerCall outputs; a sum that
    // nothing reached gives zeros), ends the round and returns its length: 0, writing nothing, when
    // no round is open.
    std::int64_t takeSums(double* const* outputs, std::size_t round = 0) noexcept;
    // Ends every round, adding nothing.
    void discardSums() noexcept
    {
        for (auto& each : rounds)
            each.discard();
    }
    // Whether addToSums would take a source of this index and count into the round now.
    bool canAddToSums(std::size_t sourceIndex, std::int64_t count, std::size_t round = 0) const noexcept
    {
        return isPrepared() && fft.isPrepared() && sourceIndex < sourceCount && count >= 1 && count <= maxBlockLength &&
               round < roundCount && (rounds[round].length() == 0 || count == rounds[round].length());
    }
    std::int64_t getSumLength(std::size_t round = 0) const noexcept
    {
        return round < roundCount ? rounds[round].length() : 0;
    }

    // Releases every buffer and forgets the sources; process gives silence until the next prepare.
    void reset();

    bool isPrepared() const noexcept { return sourceCount > 0; }
    bool isPreparedFor(std::size_t sources, std::int64_t blockLength, std::int64_t length,
                       double longestDelay = 0.0) const noexcept
    {
        return isPrepared() && sources == sourceCount && blockLength == maxBlockLength && length == responseLength &&
               (longestDelay > 0.0 ? longestDelay : 0.0) == delayLimit;
    }
    std::size_t getSourceCount() const noexcept { return sourceCount; }
    std::int64_t getMaxBlockLength() const noexcept { return maxBlockLength; }
    std::int64_t getResponseLength() const noexcept { return responseLength; }
    std::int64_t getPieceLength() const noexcept { return layout.pieceLength; }
    // The longest piece convolved in time (0 when none is).
    std::int64_t getDirectLimit() const noexcept { return directLimit; }
    std::size_t getBankSize() const noexcept { return bank.size(); }
    // The bank's spectra, which other convolvers may share; null for an empty bank.
    const ResponseSpectra* getBankSpectra() const noexcept { return bank.getSpectra(); }

    static constexpr std::size_t maxBlendsPerCall = SumRounds::slotCount;
    // Rounds open at once: one for sources of steady gains, and one for each of the eight gain ramps
    // (the effect's slots) a block may have.
    static constexpr std::size_t roundCount = 9;
    // The longest piece. A piece is at most a block (anything longer would delay the output), and a
    // longer piece costs less per sample: its transforms grow only with the logarithm of their size,
    // and a response of up to a piece's length is one partition. Beyond this the spectra a piece reads
    // outgrow a core's caches, and the saving turns into a loss (docs/performance.md).
    static constexpr std::int64_t longestPiece = 512;
    // What directLimitFor weighs a piece's two ways by, in instructions: a transformed piece per point
    // of its transform times the transform's depth (and per bin of its partitions), a blend formed in
    // time per response tap, a sample convolved in time with a chunk's four blends per kernel tap.
    static constexpr double transformedPieceCost = 3.5;
    static constexpr double formedTapCost = 14.5;
    static constexpr double convolvedTapCost = 2.9;

private:
    // What prepare sizes for a block and response length: the pieces a block is cut into, the layout
    // of the spectra and the transform's size.
    struct Plan
    {
        SpectrumLayout layout;
        std::int64_t fftSize = 0;
        std::int64_t pieces = 0;
    };
    static Plan planFor(std::int64_t maxBlockLength, std::int64_t responseLength, double longestDelay) noexcept;
    // The longest piece that costs less convolved in time than transformed, for a plan and response length.
    static std::int64_t directLimitFor(const Plan& plan, std::int64_t responseLength) noexcept;
    bool goesDirect(std::int64_t piece) const noexcept { return piece <= directLimit; }

    // addToSums for a piece convolved in time: the samples of its blends times gain to the round's.
    template <typename Sample>
    __attribute__((noinline)) void addInTime(SumRounds& sums, const Sample* input, std::int64_t count,
                                             std::int64_t piece, std::size_t sourceIndex,
                                             gsl::span<const BankBlend> blends, double gain) noexcept;
    // addToSums (one source) and addPairToSums (two) in one: the sources' pieces in turn, the pieces of both
    // sources transformed together.
    template <typename Sample, std::size_t Sources>
    bool addSourcesToSums(const std::array<const Sample*, Sources>& inputs, std::int64_t count,
                          const std::array<std::size_t, Sources>& sourceIndices,
                          const std::array<gsl::span<const BankBlend>, Sources>& blends, double gain,
                          std::size_t round);
    template <typename Sample, typename Output>
    void processPieces(const Sample* input, std::int64_t count, std::size_t sourceIndex, std::size_t outputCount,
                       const Output& computeOutputs);

    std::size_t sourceCount = 0;
    std::int64_t maxBlockLength = 0;
    std::int64_t responseLength = 0;
    double delayLimit = 0.0;
    SpectrumLayout layout;
    dsp::RealFft fft;
    std::int64_t directLimit = 0;
    InputSpectraRing inputs;
    ResponseBank bank;
    DirectBlendConvolver direct;
    std::array<SumRounds, roundCount> rounds;
};
} // namespace bv::plugin::audio::render
