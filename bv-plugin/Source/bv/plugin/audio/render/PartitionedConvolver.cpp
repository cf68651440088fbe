#include "bv/plugin/audio/render/PartitionedConvolver.h"

#include "bv/plugin/audio/dsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bv::plugin::audio::render
{
namespace
{
// Costs in units of one multiply-add of the direct path: one FFT point-stage (N log2 N of them per
// transform, with the library's estimated plans) and one complex product per spectrum bin; measured
// on x86-64.
constexpr double fftCostPerPointStage = 0.75;
constexpr double costPerBin = 4.0;

double fftCost(std::int64_t size)
{
    return fftCostPerPointStage * static_cast<double>(size) * std::log2(static_cast<double>(size));
}

bool sameSamples(const double* a, const double* b, std::int64_t count) noexcept
{
    return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(double)) == 0;
}

// The library's operator* for complex numbers takes care of infinities at a high price; spectra of
// finite signals need none of it.
void multiplySpectra(const std::complex<double>* a, const std::complex<double>* b, std::complex<double>* product,
                     std::int64_t bins) noexcept
{
    for (std::int64_t i = 0; i < bins; ++i)
    {
        const double re = a[i].real() * b[i].real() - a[i].imag() * b[i].imag();
        const double im = a[i].real() * b[i].imag() + a[i].imag() * b[i].real();
        product[i] = {re, im};
    }
}

void fillSilence(std::vector<std::vector<double>>& outputs, std::int64_t offset, std::int64_t count)
{
    for (auto& output : outputs)
        std::fill(output.begin() + offset, output.begin() + offset + count, 0.0);
}
} // namespace

void PartitionedConvolver::prepare(std::size_t sources, std::int64_t blockLength, std::int64_t length)
{
    // The same sizes again (a host trying bus layouts prepares once per layout): the state a fresh
    // prepare leaves, in the memory already held.
    if (isPrepared() && sources == sourceCount && blockLength == maxBlockLength && length == responseLength)
    {
        // Emptied slots are never read before they are written, nor are the transform buffers.
        std::fill(histories.begin(), histories.end(), 0.0);
        std::fill(slotStamps.begin(), slotStamps.end(), 0);
        std::fill(sourceClocks.begin(), sourceClocks.end(), 0);
        firstEqualResponse.clear();
        return;
    }
    reset();
    if (sources == 0 || blockLength < 1 || length < 1)
        return;

    sourceCount = sources;
    maxBlockLength = blockLength;
    responseLength = length;
    // About three response lengths per piece keeps the FFT near its best cost per output sample.
    pieceLength = std::min(blockLength, std::max<std::int64_t>(64, 3 * length));
    historyLength = pieceLength + responseLength - 1;
    histories.assign(sourceCount * static_cast<std::size_t>(historyLength), 0.0);

    const std::int64_t fftSize = dsp::RealFft::goodSize(historyLength);
    fft.prepare(fftSize);
    const auto bins = static_cast<std::size_t>(fft.getBinCount());
    const std::size_t perAlignment = dsp::AlignedBuffer<std::complex<double>>::elementsPerAlignment;
    binStride = static_cast<std::int64_t>((bins + perAlignment - 1) / perAlignment * perAlignment);

    paddedInput.allocate(static_cast<std::size_t>(fftSize));
    circularOutput.allocate(static_cast<std::size_t>(fftSize));
    historySpectrum.allocate(bins);
    productSpectrum.allocate(bins);
    const std::size_t slots = sourceCount * cachedSpectraPerSource;
    spectra.allocate(slots * static_cast<std::size_t>(binStride));
    spectrumResponses.assign(slots * static_cast<std::size_t>(responseLength), 0.0);
    slotStamps.assign(slots, 0);
    sourceClocks.assign(sourceCount, 0);
    firstEqualResponse.reserve(8);
}

void PartitionedConvolver::reset()
{
    sourceCount = 0;
    maxBlockLength = responseLength = pieceLength = historyLength = binStride = 0;
    fft.release();
    paddedInput.release();
    circularOutput.release();
    historySpectrum.release();
    productSpectrum.release();
    spectra.release();
    std::vector<double>().swap(histories);
    std::vector<double>().swap(spectrumResponses);
    std::vector<std::uint64_t>().swap(slotStamps);
    std::vector<std::uint64_t>().swap(sourceClocks);
}

void PartitionedConvolver::process(const double* input, std::int64_t count, std::size_t sourceIndex,
                                   const std::vector<std::vector<double>>& responses,
                                   std::vector<std::vector<double>>& outputs)
{
    const std::int64_t samples = std::max<std::int64_t>(0, count);
    outputs.resize(responses.size());
    for (auto& output : outputs)
        output.resize(static_cast<std::size_t>(samples));

    if (!isPrepared() || sourceIndex >= sourceCount || !fft.isPrepared())
    {
        fillSilence(outputs, 0, samples);
        return;
    }
    for (std::int64_t offset = 0; offset < samples; offset += pieceLength)
        processPiece(input + offset, std::min(pieceLength, samples - offset), sourceIndex, responses, outputs, offset);
}

void PartitionedConvolver::processPiece(const double* input, std::int64_t count, std::size_t sourceIndex,
                                        const std::vector<std::vector<double>>& responses,
                                        std::vector<std::vector<double>>& outputs, std::int64_t offset)
{
    const std::int64_t tail = responseLength - 1;
    double* history = historyOf(sourceIndex);
    std::copy(input, input + count, history + tail);

    // Which responses are new to this call, and how many spectra the FFT path would have to make.
    const std::size_t responseCount = responses.size();
    firstEqualResponse.resize(responseCount);
    std::int64_t distinct = 0;
    std::int64_t missingSpectra = 0;
    for (std::size_t k = 0; k < responseCount; ++k)
    {
        firstEqualResponse[k] = static_cast<std::int64_t>(k);
        if (static_cast<std::int64_t>(responses[k].size()) != responseLength)
            continue;
        for (std::size_t j = 0; j < k; ++j)
        {
            if (firstEqualResponse[j] == static_cast<std::int64_t>(j) &&
                static_cast<std::int64_t>(responses[j].size()) == responseLength &&
                sameSamples(responses[j].data(), responses[k].data(), responseLength))
            {
                firstEqualResponse[k] = static_cast<std::int64_t>(j);
                break;
            }
        }
        if (firstEqualResponse[k] == static_cast<std::int64_t>(k))
        {
            ++distinct;
            if (findCachedSpectrum(sourceIndex, responses[k]) < 0)
                ++missingSpectra;
        }
    }

    const std::int64_t fftSize = fft.getSize();
    const double directCost = static_cast<double>(distinct * count * responseLength);
    const double transformCost = fftCost(fftSize) * static_cast<double>(1 + missingSpectra + distinct) +
                                 costPerBin * static_cast<double>(distinct * fft.getBinCount());
    const bool useFft = distinct > 0 && transformCost < directCost;

    if (useFft)
    {
        const std::int64_t used = count + tail;
        std::copy(history, history + used, paddedInput.data());
        std::fill(paddedInput.data() + used, paddedInput.data() + fftSize, 0.0);
        fft.forward(paddedInput.data(), historySpectrum.data());
    }

    for (std::size_t k = 0; k < responseCount; ++k)
    {
        double* output = outputs[k].data() + offset;
        const auto& response = responses[k];
        if (static_cast<std::int64_t>(response.size()) != responseLength)
        {
            std::fill(output, output + count, 0.0);
            continue;
        }
        if (const auto first = static_cast<std::size_t>(firstEqualResponse[k]); first != k)
        {
            const double* earlier = outputs[first].data() + offset;
            std::copy(earlier, earlier + count, output);
            continue;
        }
        if (!useFft)
        {
            dsp::convolveValid(history, count, response.data(), responseLength, output);
            continue;
        }

        const std::complex<double>* responseSpectrum = spectrumOf(sourceIndex, response);
        multiplySpectra(historySpectrum.data(), responseSpectrum, productSpectrum.data(), fft.getBinCount());
        fft.inverse(productSpectrum.data(), circularOutput.data());
        // Overlap-save: the first tail results wrap around; the ones after them are exact.
        std::copy(circularOutput.data() + tail, circularOutput.data() + tail + count, output);
    }

    // Keeps the last tail samples for the next block; the ranges overlap when count < tail.
    std::memmove(history, history + count, static_cast<std::size_t>(tail) * sizeof(double));
}

std::int64_t PartitionedConvolver::findCachedSpectrum(std::size_t sourceIndex,
                                                      const std::vector<double>& response) const noexcept
{
    for (std::size_t slot = 0; slot < cachedSpectraPerSource; ++slot)
    {
        if (slotStamps[sourceIndex * cachedSpectraPerSource + slot] != 0 &&
            sameSamples(cachedResponse(sourceIndex, slot), response.data(), responseLength))
            return static_cast<std::int64_t>(slot);
    }
    return -1;
}

const std::complex<double>* PartitionedConvolver::spectrumOf(std::size_t sourceIndex,
                                                             const std::vector<double>& response)
{
    std::uint64_t* stamps = slotStamps.data() + sourceIndex * cachedSpectraPerSource;
    const std::uint64_t now = ++sourceClocks[sourceIndex];
    if (const std::int64_t found = findCachedSpectrum(sourceIndex, response); found >= 0)
    {
        stamps[found] = now;
        return cachedSpectrum(sourceIndex, static_cast<std::size_t>(found));
    }

    // A spectrum is consumed as soon as it is fetched, so the least recently used slot may be taken
    // even when it served this same call.
    const auto slot = static_cast<std::size_t>(std::min_element(stamps, stamps + cachedSpectraPerSource) - stamps);
    std::copy(response.begin(), response.end(), cachedResponse(sourceIndex, slot));
    // The inverse transform is unscaled; the response carries its 1 / N.
    const double scale = 1.0 / static_cast<double>(fft.getSize());
    for (std::int64_t i = 0; i < responseLength; ++i)
        paddedInput[static_cast<std::size_t>(i)] = response[static_cast<std::size_t>(i)] * scale;
    std::fill(paddedInput.data() + responseLength, paddedInput.data() + fft.getSize(), 0.0);
    std::complex<double>* spectrum = cachedSpectrum(sourceIndex, slot);
    fft.forward(paddedInput.data(), spectrum);
    stamps[slot] = now;
    return spectrum;
}

std::complex<double>* PartitionedConvolver::cachedSpectrum(std::size_t sourceIndex, std::size_t slot) noexcept
{
    return spectra.data() + (sourceIndex * cachedSpectraPerSource + slot) * static_cast<std::size_t>(binStride);
}

double* PartitionedConvolver::cachedResponse(std::size_t sourceIndex, std::size_t slot) noexcept
{
    return spectrumResponses.data() +
           (sourceIndex * cachedSpectraPerSource + slot) * static_cast<std::size_t>(responseLength);
}

const double* PartitionedConvolver::cachedResponse(std::size_t sourceIndex, std::size_t slot) const noexcept
{
    return spectrumResponses.data() +
           (sourceIndex * cachedSpectraPerSource + slot) * static_cast<std::size_t>(responseLength);
}

double* PartitionedConvolver::historyOf(std::size_t sourceIndex) noexcept
{
    return histories.data() + sourceIndex * static_cast<std::size_t>(historyLength);
}
} // namespace bv::plugin::audio::render
