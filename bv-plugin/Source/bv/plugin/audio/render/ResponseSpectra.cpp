#include "bv/plugin/audio/render/ResponseSpectra.h"

#include "bv/core/math/VectorClones.h"
#include "bv/plugin/audio/render/FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace bv::plugin::audio::render
{
namespace
{
// out[k] += coefficient * turns[k]. No product is contracted into the sum (the build says so), so the
// AVX2 clone gives the baseline's bits.
BV_VECTOR_CLONES void addScaledTurns(double* __restrict out, const double* __restrict turns, double coefficient,
                                     std::size_t count) noexcept
{
    for (std::size_t k = 0; k < count; ++k)
        out[k] += coefficient * turns[k];
}
} // namespace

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
    transformResponses(fft, response);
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
        double* spectra = responses.data() + r * perResponse;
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
    const std::int64_t size = fft.getSize();
    const std::int64_t bins = fft.getBinCount();
    const std::int64_t stride = key.layout.binStride;
    const auto spectrum = static_cast<std::size_t>(key.layout.spectrumStride);
    constexpr double pi = 3.14159265358979323846;

    // One row per step from the lookahead to the longest delay, then one of no delay (all ones).
    firstDelayStep = FractionalDelay::lookahead * delayStepsPerSample;
    const auto lastStep = static_cast<std::int64_t>(std::ceil(key.longestDelay * delayStepsPerSample));
    delayRows = std::max<std::int64_t>(lastStep - firstDelayStep + 1, 1);
    delays.allocate(static_cast<std::size_t>(delayRows + 1) * spectrum);
    // The filter's taps weigh the input whole + reach - m samples back (tap m): bin k of a tap at lag
    // n turns by the transform's root to the power k n mod size. Per lag those turns are one row,
    // taken from the powers of the root, so that every angle is exact to rounding, no row needs a
    // sine of its own and a delay row is a sum of whole rows.
    std::vector<double> rootRe(static_cast<std::size_t>(size)), rootIm(static_cast<std::size_t>(size));
    for (std::int64_t n = 0; n < size; ++n)
    {
        const double angle = -2.0 * pi * static_cast<double>(n) / static_cast<double>(size);
        rootRe[static_cast<std::size_t>(n)] = std::cos(angle);
        rootIm[static_cast<std::size_t>(n)] = std::sin(angle);
    }
    const auto rowAt = [&](std::int64_t row)
    {
        return FractionalDelay::rowOf(static_cast<double>(firstDelayStep + row) /
                                      static_cast<double>(delayStepsPerSample));
    };
    const std::int64_t shortestLag = rowAt(0).whole + reach - (taps - 1);
    const std::int64_t lagCount = rowAt(delayRows - 1).whole + reach - shortestLag + 1;
    const auto binCount = static_cast<std::size_t>(bins);
    std::vector<double> turnsRe(static_cast<std::size_t>(lagCount) * binCount);
    std::vector<double> turnsIm(turnsRe.size());
    for (std::int64_t lag = 0; lag < lagCount; ++lag)
    {
        const std::int64_t step = ((shortestLag + lag) % size + size) % size;
        std::int64_t power = 0;
        for (std::size_t k = 0; k < binCount; ++k)
        {
            turnsRe[static_cast<std::size_t>(lag) * binCount + k] = rootRe[static_cast<std::size_t>(power)];
            turnsIm[static_cast<std::size_t>(lag) * binCount + k] = rootIm[static_cast<std::size_t>(power)];
            power += step;
            if (power >= size)
                power -= size;
        }
    }
    for (std::int64_t row = 0; row < delayRows; ++row)
    {
        const auto filter = rowAt(row);
        const auto& coefficients = FractionalDelay::coefficients(filter.phase);
        double* outRe = delays.data() + static_cast<std::size_t>(row) * spectrum;
        double* outIm = outRe + stride;
        // Each bin adds its taps in the order of m, as a sum over m bin by bin would.
        for (int m = 0; m < taps; ++m)
        {
            const double coefficient = coefficients[static_cast<std::size_t>(m)];
            const auto lag = static_cast<std::size_t>(filter.whole + reach - m - shortestLag);
            addScaledTurns(outRe, turnsRe.data() + lag * binCount, coefficient, binCount);
            addScaledTurns(outIm, turnsIm.data() + lag * binCount, coefficient, binCount);
        }
    }
    double* none = delays.data() + static_cast<std::size_t>(delayRows) * spectrum;
    std::fill(none, none + bins, 1.0);
}
} // namespace bv::plugin::audio::render
