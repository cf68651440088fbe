#include "bv/plugin/audio/render/binaural/HrtfResponseAlignment.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>

namespace bv::plugin::audio::render
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The minimum-phase form of each response is made by the real cepstrum over a transform this many
// times the response long, so that the folded cepstrum's aliasing stays some 100 dB down; the
// magnitude is held above this share of its largest value, where a notch's logarithm would have no
// bottom.
constexpr std::int64_t cepstrumOversampling = 32;
constexpr double magnitudeFloor = 1e-5;
// The minimum-phase forms start this far into the aligned responses (0.04 ms at 96 kHz): a resampler
// gives a response as band-limited at its new rate, and the band-limited form of one that starts at
// once begins a little before it; what came before the response's first sample would be lost.
constexpr std::int64_t leadingSilence = 4;

// The minimum-phase responses of the magnitudes of a set's responses, one at a time.
class MinimumPhase
{
public:
    explicit MinimumPhase(std::int64_t responseLength)
        : length(responseLength), padded(static_cast<std::size_t>(cepstrumOversampling * responseLength)),
          spectrum(static_cast<std::size_t>(cepstrumOversampling * responseLength / 2 + 1))
    {
        fft.prepare(cepstrumOversampling * responseLength);
    }

    // The response of response's magnitude that is causal and comes as early as any can, after
    // `silence` samples of silence: length samples in all, what follows them some 100 dB down.
    void make(const double* response, std::int64_t silence, double* out)
    {
        const std::int64_t size = fft.getSize();
        const auto bins = spectrum.size();
        std::fill(padded.data(), padded.data() + size, 0.0);
        std::copy(response, response + length, padded.data());
        fft.forward(padded.data(), spectrum.data());
        double largest = 0.0;
        for (std::size_t k = 0; k < bins; ++k)
            largest = std::max(largest, std::abs(spectrum[k]));
        if (!(largest > 0.0))
        {
            std::fill(out, out + length, 0.0);
            return;
        }
        for (std::size_t k = 0; k < bins; ++k)
            spectrum[k] = std::log(std::max(std::abs(spectrum[k]), magnitudeFloor * largest));
        // The real cepstrum, folded onto its causal half.
        fft.inverse(spectrum.data(), padded.data());
        const auto half = static_cast<std::size_t>(size / 2);
        for (std::size_t n = 0; n < static_cast<std::size_t>(size); ++n)
        {
            const double scale = n == 0 || n == half ? 1.0 : n < half ? 2.0 : 0.0;
            padded[n] *= scale / static_cast<double>(size);
        }
        fft.forward(padded.data(), spectrum.data());
        for (std::size_t k = 0; k < bins; ++k)
            spectrum[k] = std::exp(spectrum[k]);
        fft.inverse(spectrum.data(), padded.data());
        std::fill(out, out + silence, 0.0);
        for (std::int64_t i = silence; i < length; ++i)
            out[i] = padded[static_cast<std::size_t>(i - silence)] / static_cast<double>(size);
    }

private:
    std::int64_t length;
    dsp::RealFft fft;
    dsp::AlignedBuffer<double> padded;
    dsp::AlignedBuffer<std::complex<double>> spectrum;
};

// Where a response lies in time against its minimum-phase form, and one ear against the other, is
// where their cross-correlation over all frequencies peaks (the way a listener's interaural delay is
// measured, and the timing of the low band, which the form shares with the dry sound).
constexpr std::int64_t correlationUpsampling = 4;
// Samples of the set's rate: further than any response lies behind its minimum-phase form, and
// than the ears of a head lie apart.
constexpr double largestLag = 192.0;

// The cross-correlations of responses, finely (correlationUpsampling times the set's rate): their
// spectra, and where the correlation of two of them peaks.
class FineCorrelation
{
public:
    explicit FineCorrelation(std::int64_t responseLength) : length(responseLength)
    {
        fft.prepare(dsp::RealFft::goodSize(2 * responseLength));
        fine.prepare(correlationUpsampling * fft.getSize());
        padded.allocate(static_cast<std::size_t>(fine.getSize()));
        cross.allocate(static_cast<std::size_t>(fine.getBinCount()));
    }

    std::size_t getBinCount() const noexcept { return static_cast<std::size_t>(fft.getBinCount()); }

    // The response's spectrum (getBinCount bins); returns its energy.
    double spectrumOf(const double* response, std::complex<double>* out) noexcept
    {
        std::fill(padded.data(), padded.data() + fft.getSize(), 0.0);
        std::copy(response, response + length, padded.data());
        fft.forward(padded.data(), cross.data());
        double energy = 0.0;
        for (std::size_t k = 0; k < getBinCount(); ++k)
        {
            out[k] = cross[k];
            energy += std::norm(out[k]);
        }
        return energy;
    }

    struct Peak
    {
        double lag;      // samples of the set's rate that a lies behind b
        double likeness; // the correlation there over the geometric mean of the energies
    };

    // Where the correlation of a and sign times b (spectra of the given energies) peaks,
    // within reach samples either way.
    Peak peak(const std::complex<double>* a, const std::complex<double>* b, double energyA, double energyB,
              double reachSamples, double sign = 1.0)
    {
        correlate(a, b);
        const std::int64_t fineSize = fine.getSize();
        const auto at = [&](std::int64_t lag)
        { return sign * padded[static_cast<std::size_t>((lag + fineSize) % fineSize)]; };
        const std::int64_t reach = reachOf(reachSamples);
        std::int64_t best = 0;
        for (std::int64_t lag = -reach; lag <= reach; ++lag)
            if (at(lag) > at(best))
                best = lag;
        const double left = at(best - 1), middle = at(best), right = at(best + 1);
        const double curvature = left - 2.0 * middle + right;
        const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
        // The inverse is unscaled: the peak is size times the correlation of the two.
        return {(static_cast<double>(best) + std::clamp(offset, -0.5, 0.5)) / correlationUpsampling,
                sign * middle / (static_cast<double>(fft.getSize()) * std::sqrt(energyA * energyB))};
    }

    // Whether a resembles b inverted more than b: their correlation swings further below 0 than
    // above within reach samples either way.
    bool resemblesInverted(const std::complex<double>* a, const std::complex<double>* b, double reachSamples)
    {
        correlate(a, b);
        const std::int64_t fineSize = fine.getSize(), reach = reachOf(reachSamples);
        double highest = 0.0, lowest = 0.0;
        for (std::int64_t lag = -reach; lag <= reach; ++lag)
        {
            const double value = padded[static_cast<std::size_t>((lag + fineSize) % fineSize)];
            highest = std::max(highest, value);
            lowest = std::min(lowest, value);
        }
        return -lowest > highest;
    }

private:
    // The fine cross-correlation of a and b into padded.
    void correlate(const std::complex<double>* a, const std::complex<double>* b) noexcept
    {
        std::fill(cross.data(), cross.data() + cross.size(), std::complex<double>{});
        for (std::size_t k = 0; k < getBinCount(); ++k)
            cross[k] = a[k] * std::conj(b[k]);
        fine.inverse(cross.data(), padded.data());
    }

    std::int64_t reachOf(double reachSamples) const noexcept
    {
        // Lags beyond half the transform would wrap round to the other side.
        return std::min(static_cast<std::int64_t>(reachSamples * correlationUpsampling), fine.getSize() / 2 - 2);
    }

    std::int64_t length;
    dsp::RealFft fft, fine;
    dsp::AlignedBuffer<double> padded;
    dsp::AlignedBuffer<std::complex<double>> cross;
};

} // namespace

// Each aligned response is the minimum-phase form of the response's magnitude: the set's magnitude
// exactly, from 0 Hz up, with nothing before its start that an alignment would have to cut off (a
// response advanced to a common onset loses the samples before it, and with them part of its low
// band). Its onset is the delay that lines it up with the response as measured.
void alignResponses(HrtfTables& tables, const std::vector<double>& responses)
{
    const auto records = static_cast<std::int64_t>(tables.getRecordCount());
    const std::int64_t length = tables.responseLength;
    tables.onsets.assign(static_cast<std::size_t>(records), {});
    tables.alignedResponses.assign(responses.size(), 0.0);
    if (records == 0 || length == 0)
    {
        tables.alignedOnset = 0.0;
        return;
    }

    MinimumPhase minimumPhase(length);
    const std::int64_t silence = std::min(leadingSilence, length / 2);
    FineCorrelation correlation(length);
    const std::size_t bins = correlation.getBinCount();
    using Spectrum = std::vector<std::complex<double>>;
    std::array<Spectrum, 2> measured{Spectrum(bins), Spectrum(bins)}, aligned = measured;
    for (std::int64_t r = 0; r < records; ++r)
    {
        std::array<double, 2> lags{}, measuredEnergy{}, alignedEnergy{};
        std::array<bool, 2> inverted{};
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const double* response = responses.data() + (2 * r + static_cast<std::int64_t>(ear)) * length;
            double* out = tables.alignedResponses.data() + (response - responses.data());
            minimumPhase.make(response, silence, out);
            measuredEnergy[ear] = correlation.spectrumOf(response, measured[ear].data());
            alignedEnergy[ear] = correlation.spectrumOf(out, aligned[ear].data());
            if (!(measuredEnergy[ear] > 0.0 && alignedEnergy[ear] > 0.0))
                continue;
            // A magnitude has no sign: the form takes the response's own, that of its gain at 0 Hz
            // (the form's is positive), or where the response passes (almost) no 0 Hz, the one it
            // resembles.
            double sum = 0.0, magnitude = 0.0;
            for (std::int64_t i = 0; i < length; ++i)
            {
                sum += response[i];
                magnitude += std::abs(response[i]);
            }
            inverted[ear] = HrtfTables::sumTellsZeroHertzGain(sum, magnitude)
                                ? sum < 0.0
                                : correlation.resemblesInverted(measured[ear].data(), aligned[ear].data(), largestLag);
            if (inverted[ear])
            {
                std::transform(out, out + length, out, [](double value) { return -value; });
                correlation.spectrumOf(out, aligned[ear].data());
            }
            lags[ear] = correlation
                            .peak(measured[ear].data(), aligned[ear].data(), measuredEnergy[ear], alignedEnergy[ear],
                                  largestLag)
                            .lag;
        }
        // The ears part by what the measured pair's interaural delay asks beyond what their
        // minimum-phase forms have between them (none where both ears received one response),
        // around the mean of their lags, each weighted by its ear's energy: the far ear's lag, of a
        // weak response spread in time, counts little where the head shades it.
        const double* left = responses.data() + 2 * r * length;
        double parting = 0.0;
        if (measuredEnergy[0] > 0.0 && measuredEnergy[1] > 0.0 && alignedEnergy[0] > 0.0 && alignedEnergy[1] > 0.0 &&
            !std::equal(left, left + length, left + length))
        {
            // Ears of opposite signs are compared as of one.
            const double sign = inverted[0] != inverted[1] ? -1.0 : 1.0;
            parting =
                correlation
                    .peak(measured[1].data(), measured[0].data(), measuredEnergy[1], measuredEnergy[0], largestLag,
                          sign)
                    .lag -
                correlation
                    .peak(aligned[1].data(), aligned[0].data(), alignedEnergy[1], alignedEnergy[0], largestLag, sign)
                    .lag;
        }
        const double energy = measuredEnergy[0] + measuredEnergy[1];
        const double leftShare = energy > 0.0 ? measuredEnergy[0] / energy : 0.5;
        const double mean = leftShare * lags[0] + (1.0 - leftShare) * lags[1];
        tables.onsets[static_cast<std::size_t>(r)] = {mean - (1.0 - leftShare) * parting, mean + leftShare * parting};
    }

    // The lags were measured against the minimum-phase forms where they stand, after the silence:
    // an onset is where the minimum-phase form of the response, moved to match it, begins. The
    // aligned responses stand for the earliest.
    for (auto& onset : tables.onsets)
        for (double& value : onset)
            value += static_cast<double>(silence);
    double earliest = std::numeric_limits<double>::max();
    for (const auto& onset : tables.onsets)
        earliest = std::min({earliest, onset[0], onset[1]});
    tables.alignedOnset = earliest;
}
} // namespace bv::plugin::audio::render
