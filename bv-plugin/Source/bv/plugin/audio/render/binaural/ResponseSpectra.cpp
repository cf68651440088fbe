#include "bv/plugin/audio/render/binaural/ResponseSpectra.h"

#include "bv/plugin/audio/dsp/VectorOps.h"
#include "bv/plugin/audio/render/binaural/FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace bv::plugin::audio::render
{
bool ResponseSpectra::Key::operator==(const Key& other) const noexcept
{
    const SpectrumLayout& a = layout;
    const SpectrumLayout& b = other.layout;
    return fftSize == other.fftSize && responseLength == other.responseLength && responseCount == other.responseCount &&
           longestDelay == other.longestDelay && a.pieceLength == b.pieceLength &&
           a.partitionLength == b.partitionLength && a.partitionCount == b.partitionCount &&
           a.delayReach == b.delayReach && a.segmentReach == b.segmentReach && a.binStride == b.binStride &&
           a.spectrumStride == b.spectrumStride;
}

ResponseSpectra::ResponseSpectra(const dsp::RealFft& fft, const Key& spectraKey,
                                 const std::function<const double*(std::size_t)>& response)
    : key(spectraKey)
{
    if (!fft.isPrepared() || fft.getSize() != key.fftSize)
    {
        key.responseCount = 0;
        return;
    }
    // Each response is transformed as it is read and kept rounded to floats; transformResponses reads
    // each one once, in order, and is done with it before it asks for the next.
    const auto length = static_cast<std::size_t>(key.responseLength);
    samples.allocate(key.responseCount * length);
    transformResponses(fft,
                       [this, &response, length](std::size_t r)
                       {
                           const double* read = response(r);
                           dsp::roundToFloats(read, static_cast<std::int64_t>(length), samples.data() + r * length);
                           return read;
                       });
    tabulateDelays(fft);
}

void ResponseSpectra::transformResponses(const dsp::RealFft& fft,
                                         const std::function<const double*(std::size_t)>& response)
{
    const SpectrumLayout& layout = key.layout;
    const auto perResponse = static_cast<std::size_t>(layout.partitionCount * layout.spectrumStride);
    if (key.responseCount == 0 || perResponse == 0)
        return;
    responses.allocate(key.responseCount * perResponse);
    dsp::AlignedBuffer<double> padded(static_cast<std::size_t>(fft.getSize()));
    dsp::AlignedBuffer<std::complex<double>> transformed(static_cast<std::size_t>(fft.getBinCount()));
    // The inverse transform is unscaled; the response carries its 1 / N.
    const double scale = 1.0 / static_cast<double>(fft.getSize());
    for (std::size_t r = 0; r < key.responseCount; ++r)
    {
        const double* samples = response(r);
        float* spectra = responses.data() + r * perResponse;
        for (std::int64_t p = 0; p < layout.partitionCount; ++p)
        {
            const std::int64_t from = p * layout.partitionLength;
            const std::int64_t taps = std::min(layout.partitionLength, key.responseLength - from);
            for (std::int64_t i = 0; i < taps; ++i)
                padded[static_cast<std::size_t>(i)] = samples[from + i] * scale;
            std::fill(padded.data() + taps, padded.data() + fft.getSize(), 0.0);
            fft.forward(padded.data(), transformed.data());
            splitSpectrum(reinterpret_cast<const double*>(transformed.data()), spectra + p * layout.spectrumStride,
                          fft.getBinCount(), layout.binStride);
        }
    }
}

void ResponseSpectra::tabulateDelays(const dsp::RealFft& fft)
{
    if (!(key.longestDelay > 0.0))
        return;
    constexpr int taps = FractionalDelay::taps;
    constexpr std::int64_t reach = taps - 1 - FractionalDelay::lookahead;
    static_assert(FractionalDelay::phases % delayStepsPerSample == 0,
                  "a step is a whole number of the filter's phases");
    constexpr int phasesPerStep = FractionalDelay::phases / static_cast<int>(delayStepsPerSample);
    const std::int64_t size = fft.getSize();
    const std::int64_t bins = fft.getBinCount();
    const std::int64_t stride = key.layout.binStride;
    constexpr double pi = 3.14159265358979323846;

    // The steps from the lookahead to the longest delay, in rows of their whole samples.
    firstDelayStep = FractionalDelay::lookahead * delayStepsPerSample;
    const auto lastStep = static_cast<std::int64_t>(std::ceil(key.longestDelay * delayStepsPerSample));
    delayRows = std::max<std::int64_t>(lastStep - firstDelayStep + 1, 1);
    const std::int64_t firstWhole = firstDelayStep / delayStepsPerSample;
    shiftRows = (firstDelayStep + delayRows - 1) / delayStepsPerSample - firstWhole + 1;
    delays.allocate(static_cast<std::size_t>(shiftRows + 1 + delayStepsPerSample) *
                    static_cast<std::size_t>(key.layout.spectrumStride));
    // Bin k of a tap at lag n turns by the transform's root to the power k n mod size, taken from the
    // powers of the root, so that every angle is exact to rounding and no row needs a sine of its own.
    std::vector<double> rootRe(static_cast<std::size_t>(size)), rootIm(static_cast<std::size_t>(size));
    for (std::int64_t n = 0; n < size; ++n)
    {
        const double angle = -2.0 * pi * static_cast<double>(n) / static_cast<double>(size);
        rootRe[static_cast<std::size_t>(n)] = std::cos(angle);
        rootIm[static_cast<std::size_t>(n)] = std::sin(angle);
    }
    const auto binCount = static_cast<std::size_t>(bins);
    std::vector<double> turnRe(binCount), turnIm(binCount);
    const auto turnsOf = [&](std::int64_t lag)
    {
        const std::int64_t step = (lag % size + size) % size;
        std::int64_t power = 0;
        for (std::size_t k = 0; k < binCount; ++k)
        {
            turnRe[k] = rootRe[static_cast<std::size_t>(power)];
            turnIm[k] = rootIm[static_cast<std::size_t>(power)];
            power += step;
            if (power >= size)
                power -= size;
        }
    };
    for (std::int64_t row = 0; row < shiftRows; ++row)
    {
        turnsOf(firstWhole + row);
        double* outRe = delays.data() + static_cast<std::size_t>(row * key.layout.spectrumStride);
        std::copy(turnRe.begin(), turnRe.end(), outRe);
        std::copy(turnIm.begin(), turnIm.end(), outRe + stride);
    }
    double* none = delays.data() + static_cast<std::size_t>(shiftRows * key.layout.spectrumStride);
    std::fill(none, none + bins, 1.0);
    // The filter's taps weigh the input whole + reach - m samples back (tap m); the fraction's row
    // holds them at reach - m, its whole part is the shift's. Each bin adds its taps in the order of m.
    for (std::int64_t fraction = 0; fraction < delayStepsPerSample; ++fraction)
    {
        const auto& coefficients = FractionalDelay::coefficients(static_cast<int>(fraction) * phasesPerStep);
        double* outRe =
            delays.data() + static_cast<std::size_t>((shiftRows + 1 + fraction) * key.layout.spectrumStride);
        double* outIm = outRe + stride;
        for (int m = 0; m < taps; ++m)
        {
            turnsOf(reach - m);
            const double coefficient = coefficients[static_cast<std::size_t>(m)];
            dsp::addScaled(outRe, turnRe.data(), coefficient, bins);
            dsp::addScaled(outIm, turnIm.data(), coefficient, bins);
        }
    }
    blendDelays.allocate(delays.size());
    dsp::roundToFloats(delays.data(), static_cast<std::int64_t>(delays.size()), blendDelays.data());
}
} // namespace bv::plugin::audio::render
