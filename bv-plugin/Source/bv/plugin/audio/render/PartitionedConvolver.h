#pragma once

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio::render
{
// The streaming convolution engine of the binaural renderer. Per source it keeps the tail of that
// source's past input, and convolves each new block of the source with several impulse responses
// at once, one output block per response, each the exact block of the linear convolution of the
// source's whole input (since prepare) with that response:
//     output_k[i] = sum over j < R of h_k[j] * x_s[t + i - j]
// with t the index of the block's first sample.
//
// Each block is computed either directly or by FFT (overlap-save), whichever costs less for its
// length. On the FFT path all responses of a call share one transform of the history, a response that
// repeats an earlier one of the same call reuses its output, and each source remembers the spectra of
// its last responses, so that the response a moving source's block ends with, which its next block
// starts with, is transformed once.
//
// Threads: prepare and reset run while the owner is being prepared; process runs on the audio thread,
// never at the same time as prepare or reset, and neither allocates nor locks once the output vectors
// have reached the block length.
class PartitionedConvolver
{
public:
    PartitionedConvolver() = default;
    ~PartitionedConvolver() = default;

    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    // Sizes everything for sourceCount sources, blocks of at most maxBlockLength samples and responses
    // of responseLength samples, with silent histories. Stays reset unless all three are positive.
    void prepare(std::size_t sourceCount, std::int64_t maxBlockLength, std::int64_t responseLength);

    // Convolves input[0, count) of source sourceIndex with every response into outputs, which is
    // resized to the number of responses and each output to count samples. A response whose length is
    // not the prepared one gives silence. A block longer than prepared is processed piece by piece;
    // a source index at or beyond the prepared count, or an unprepared convolver, gives silence and
    // keeps no history.
    void process(const double* input, std::int64_t count, std::size_t sourceIndex,
                 const std::vector<std::vector<double>>& responses, std::vector<std::vector<double>>& outputs);

    // Releases every buffer and forgets the sources; process gives silence until the next prepare.
    void reset();

    bool isPrepared() const noexcept { return sourceCount > 0; }
    std::size_t getSourceCount() const noexcept { return sourceCount; }
    std::int64_t getMaxBlockLength() const noexcept { return maxBlockLength; }
    std::int64_t getResponseLength() const noexcept { return responseLength; }

    // Spectra each source remembers: enough for a block that starts with the responses the previous
    // block of the source ended with, as the binaural renderer's blocks do.
    static constexpr std::size_t cachedSpectraPerSource = 2;

private:
    void processPiece(const double* input, std::int64_t count, std::size_t sourceIndex,
                      const std::vector<std::vector<double>>& responses, std::vector<std::vector<double>>& outputs,
                      std::int64_t offset);
    // The cached slot of source sourceIndex that holds response, or -1.
    std::int64_t findCachedSpectrum(std::size_t sourceIndex, const std::vector<double>& response) const noexcept;
    const std::complex<double>* spectrumOf(std::size_t sourceIndex, const std::vector<double>& response);
    std::complex<double>* cachedSpectrum(std::size_t sourceIndex, std::size_t slot) noexcept;
    double* cachedResponse(std::size_t sourceIndex, std::size_t slot) noexcept;
    const double* cachedResponse(std::size_t sourceIndex, std::size_t slot) const noexcept;
    double* historyOf(std::size_t sourceIndex) noexcept;

    std::size_t sourceCount = 0;
    std::int64_t maxBlockLength = 0;
    std::int64_t responseLength = 0;
    // Blocks are computed in pieces of at most this many samples, so that the FFT size, and with it
    // the memory for remembered spectra, stays a small multiple of the response length.
    std::int64_t pieceLength = 0;
    std::int64_t historyLength = 0; // pieceLength + responseLength - 1 per source

    std::vector<double> histories;
    dsp::RealFft fft;
    std::int64_t binStride = 0; // bins per remembered spectrum, rounded up to keep every slot aligned
    dsp::AlignedBuffer<double> paddedInput;
    dsp::AlignedBuffer<double> circularOutput;
    dsp::AlignedBuffer<std::complex<double>> historySpectrum;
    dsp::AlignedBuffer<std::complex<double>> productSpectrum;
    dsp::AlignedBuffer<std::complex<double>> spectra; // per source and slot
    std::vector<double> spectrumResponses;            // the response each slot was computed from
    std::vector<std::uint64_t> slotStamps;            // last use of each slot; 0 for an empty slot
    std::vector<std::uint64_t> sourceClocks;
    std::vector<std::int64_t> firstEqualResponse; // per response of a call: the first equal one
};
} // namespace bv::plugin::audio::render
