#include "bv/plugin/audio/render/binaural/HrtfResponseAlignment.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"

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

// Cross-correlations over all frequencies, taken finely (correlationUpsampling times the set's
// rate): the sign under which a response that passes (almost) no 0 Hz resembles its minimum-phase
// form, and the interaural delay of a pair, the way a listener's is measured over all frequencies.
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

    // Samples of the set's rate that a lies behind sign times b: where their correlation peaks,
    // within reach samples either way.
    double peakLag(const std::complex<double>* a, const std::complex<double>* b, double reachSamples, double sign)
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
        return (static_cast<double>(best) + std::clamp(offset, -0.5, 0.5)) / correlationUpsampling;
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

// The band a listener's interaural delay is heard in (below the head's size in wavelength), in Hz,
// and the transform its cross-spectra are taken over: fine enough that the band holds well over a
// hundred bins, as a filter of that band would.
constexpr double lowBandLowestHz = 300.0;
constexpr double lowBandHighestHz = 1200.0;
constexpr std::int64_t lowBandTransform = 16384;

// Where the cross-correlation of two responses, filtered to the low band, peaks: the lag of the
// band's energy, by which the aligned response is moved so that its low band lies where the
// measured one's does. The correlation is evaluated as the band's sum of cosines at any lag, so
// the peak is found on a grid of a sample and refined by Newton's steps, with no upsampling.
class LowBandCorrelation
{
public:
    LowBandCorrelation(std::int64_t responseLength, double sampleRate)
        : length(responseLength), padded(static_cast<std::size_t>(lowBandTransform)),
          spectrum(static_cast<std::size_t>(lowBandTransform / 2 + 1))
    {
        fft.prepare(lowBandTransform);
        const double binHz = sampleRate / static_cast<double>(lowBandTransform);
        first = static_cast<std::size_t>(std::ceil(lowBandLowestHz / binHz));
        last = static_cast<std::size_t>(std::floor(lowBandHighestHz / binHz));
        for (std::size_t k = first; k <= last; ++k)
            omegas.push_back(2.0 * pi * static_cast<double>(k) / static_cast<double>(lowBandTransform));
        cross.resize(omegas.size());
    }

    // The band's bins of the response's spectrum.
    std::vector<std::complex<double>> bandOf(const double* response)
    {
        std::fill(padded.data(), padded.data() + lowBandTransform, 0.0);
        std::copy(response, response + length, padded.data());
        fft.forward(padded.data(), spectrum.data());
        return {spectrum.data() + first, spectrum.data() + last + 1};
    }

    // Samples that a lies behind b in the band, within reach either way.
    double lag(const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b,
               double reachSamples)
    {
        for (std::size_t k = 0; k < cross.size(); ++k)
            cross[k] = a[k] * std::conj(b[k]);
        const auto reach = static_cast<std::int64_t>(reachSamples);
        double best = 0.0, bestValue = value(0.0);
        for (std::int64_t step = -reach; step <= reach; ++step)
        {
            const double at = value(static_cast<double>(step));
            if (at > bestValue)
            {
                bestValue = at;
                best = static_cast<double>(step);
            }
        }
        // Within half a sample of the grid's best the correlation is a smooth hill.
        double tau = best;
        for (int iteration = 0; iteration < 6; ++iteration)
        {
            double slope = 0.0, curvature = 0.0;
            for (std::size_t k = 0; k < cross.size(); ++k)
            {
                const std::complex<double> turned = cross[k] * std::polar(1.0, omegas[k] * tau);
                slope -= omegas[k] * turned.imag();
                curvature -= omegas[k] * omegas[k] * turned.real();
            }
            if (!(curvature < 0.0))
                break;
            tau = std::clamp(tau - slope / curvature, best - 0.5, best + 0.5);
        }
        return tau;
    }

private:
    // The band's correlation at lag tau (unscaled): the real part of its cross-spectrum turned by tau.
    double value(double tau) const noexcept
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < cross.size(); ++k)
            sum += (cross[k] * std::polar(1.0, omegas[k] * tau)).real();
        return sum;
    }

    std::int64_t length;
    dsp::RealFft fft;
    dsp::AlignedBuffer<double> padded;
    dsp::AlignedBuffer<std::complex<double>> spectrum;
    std::size_t first = 0, last = 0;
    std::vector<double> omegas;
    std::vector<std::complex<double>> cross;
};

// The band above the low one is delayed with a gain of 1 at every frequency: by nothing up to
// lowBandHighestHz, by the whole delay from four times that up, and between the two by a share
// rising as a raised cosine, so that the phase bends smoothly over two octaves (its group delay
// stays positive, and what the bend spreads before the response's start stays small).
class HighBandDelay
{
public:
    HighBandDelay(std::int64_t responseLength, double sampleRate)
        : length(responseLength), rate(sampleRate), padded(static_cast<std::size_t>(transformFor(responseLength))),
          spectrum(static_cast<std::size_t>(transformFor(responseLength) / 2 + 1))
    {
        fft.prepare(transformFor(responseLength));
    }

    // response delayed by delaySamples above the low band, length samples into out.
    void apply(const double* response, double delaySamples, double* out)
    {
        const std::int64_t size = fft.getSize();
        std::fill(padded.data(), padded.data() + size, 0.0);
        std::copy(response, response + length, padded.data());
        fft.forward(padded.data(), spectrum.data());
        magnitude.resize(spectrum.size());
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            magnitude[k] = std::abs(spectrum[k]);
        constexpr double top = 4.0 * lowBandHighestHz;
        for (std::size_t k = 0; k < spectrum.size(); ++k)
        {
            const double hz = static_cast<double>(k) * rate / static_cast<double>(size);
            const double share =
                hz <= lowBandHighestHz ? 0.0
                : hz >= top            ? 1.0
                                       : 0.5 - 0.5 * std::cos(pi * (hz - lowBandHighestHz) / (top - lowBandHighestHz));
            const double omega = 2.0 * pi * static_cast<double>(k) / static_cast<double>(size);
            spectrum[k] *= std::polar(1.0 / static_cast<double>(size), -omega * delaySamples * share);
        }
        fft.inverse(spectrum.data(), padded.data());
        // What the bend spreads before the start wraps to the transform's end, and what it pushes
        // past the response's length would be cut: the response is held to its length and its
        // magnitude brought back, in turns, keeping the phase each turn gives.
        for (int turn = 0; turn < magnitudeTurns; ++turn)
        {
            std::fill(padded.data() + length, padded.data() + size, 0.0);
            fft.forward(padded.data(), spectrum.data());
            for (std::size_t k = 0; k < spectrum.size(); ++k)
            {
                const double now = std::abs(spectrum[k]);
                spectrum[k] = now > 0.0 ? spectrum[k] * (magnitude[k] / (now * static_cast<double>(size)))
                                        : std::complex<double>(magnitude[k] / static_cast<double>(size), 0.0);
            }
            fft.inverse(spectrum.data(), padded.data());
        }
        std::copy(padded.data(), padded.data() + length, out);
    }

private:
    static constexpr int magnitudeTurns = 12;

    static std::int64_t transformFor(std::int64_t responseLength) noexcept
    {
        return dsp::RealFft::goodSize(8 * responseLength);
    }

    std::int64_t length;
    double rate;
    dsp::RealFft fft;
    dsp::AlignedBuffer<double> padded;
    dsp::AlignedBuffer<std::complex<double>> spectrum;
    std::vector<double> magnitude;
};

// Rounds of correcting a pair's delay over all frequencies: each moves the later ear's band above
// the low one by what is still missing; the delay over all frequencies follows its high band's
// move by less than the move, the low band's part of the correlation staying where it is.
constexpr int interauralRounds = 4;

} // namespace

// Each aligned response is the minimum-phase form of the response's magnitude: the set's magnitude
// exactly, from 0 Hz up, with nothing before its start that an alignment would have to cut off (a
// response advanced to a common onset loses the samples before it, and with them part of its low
// band). Its onset is the delay that lines its low band up with the measured response's, ear by
// ear: the two ears then part by the set's own low-band interaural delay, the one a listener
// localises by, and as the low band changes smoothly from one measured direction to the next, so do
// the onsets (the correlation over all frequencies picks its peak among a far ear's spread, shaded
// arrivals, and steps from one direction to the next).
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
    const auto setRate = static_cast<double>(getHrtfDatabaseInfo(embeddedHrtfDatabaseId).sampleRate);
    LowBandCorrelation lowBand(length, setRate);
    HighBandDelay highBand(length, setRate);
    const std::size_t bins = correlation.getBinCount();
    using Spectrum = std::vector<std::complex<double>>;
    Spectrum measured(bins), aligned(bins);
    std::array<std::vector<double>, 2> forms{std::vector<double>(static_cast<std::size_t>(length)),
                                             std::vector<double>(static_cast<std::size_t>(length))};
    std::array<Spectrum, 2> measuredPair{Spectrum(bins), Spectrum(bins)}, alignedPair = measuredPair;
    for (std::int64_t r = 0; r < records; ++r)
    {
        std::array<bool, 2> inverted{}, usable{};
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const double* response = responses.data() + (2 * r + static_cast<std::int64_t>(ear)) * length;
            double* out = tables.alignedResponses.data() + (response - responses.data());
            minimumPhase.make(response, silence, out);
            const double measuredEnergy = correlation.spectrumOf(response, measured.data());
            const double alignedEnergy = correlation.spectrumOf(out, aligned.data());
            if (!(measuredEnergy > 0.0 && alignedEnergy > 0.0))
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
                                : correlation.resemblesInverted(measured.data(), aligned.data(), largestLag);
            if (inverted[ear])
                std::transform(out, out + length, out, [](double value) { return -value; });
            tables.onsets[static_cast<std::size_t>(r)][ear] =
                lowBand.lag(lowBand.bandOf(response), lowBand.bandOf(out), largestLag);
            usable[ear] = true;
        }

        // Above the low band a minimum-phase form comes earlier against its low band than the
        // measured response does, by more in a shaded far ear than in the near one: with the low
        // bands in place, the pair's delay over all frequencies would fall short of the set's. The
        // later ear's band above the low one is moved later by what it lacks (the onsets, and with
        // them the low band, stay), so that both delays are the set's.
        const double* left = responses.data() + 2 * r * length;
        if (!usable[0] || !usable[1] || std::equal(left, left + length, left + length))
            continue;
        const double sign = inverted[0] != inverted[1] ? -1.0 : 1.0;
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const double* form = tables.alignedResponses.data() + (2 * r + static_cast<std::int64_t>(ear)) * length;
            std::copy(form, form + length, forms[ear].data());
            correlation.spectrumOf(left + static_cast<std::int64_t>(ear) * length, measuredPair[ear].data());
        }
        const double wanted = correlation.peakLag(measuredPair[1].data(), measuredPair[0].data(), largestLag, sign);
        const auto& onset = tables.onsets[static_cast<std::size_t>(r)];
        double move = 0.0; // the right ear's band later than the left's by this many samples
        for (int round = 0; round <= interauralRounds; ++round)
        {
            for (std::size_t ear = 0; ear < 2; ++ear)
            {
                double* out = tables.alignedResponses.data() + (2 * r + static_cast<std::int64_t>(ear)) * length;
                const double delay = ear == 0 ? std::max(-move, 0.0) : std::max(move, 0.0);
                if (delay > 0.0)
                    highBand.apply(forms[ear].data(), delay, out);
                else
                    std::copy(forms[ear].begin(), forms[ear].end(), out);
                correlation.spectrumOf(out, alignedPair[ear].data());
            }
            if (round == interauralRounds)
                break;
            const double rendered =
                onset[1] - onset[0] + correlation.peakLag(alignedPair[1].data(), alignedPair[0].data(), largestLag, sign);
            move += wanted - rendered;
        }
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
