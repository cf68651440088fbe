#include "bv/plugin/audio/render/HrtfResponseAlignment.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/render/FractionalDelay.h"
#include "bv/plugin/audio/render/HrtfDatabaseInfo.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace bv::plugin::audio::render
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Samples kept before the earliest onset in the aligned responses, for the rise that precedes it.
constexpr double riseSamples = 5.0;
// And as many again as the delay filter looks ahead at 44.1 kHz, so that no blend asks for a delay
// shorter than the filter can give (it would be read as the lookahead, the nearer ear late).
constexpr double lowestDelayedRate = 44100.0;

double onsetOf(const double* response, std::int64_t length) noexcept
{
    double largest = 0.0;
    for (std::int64_t i = 0; i < length; ++i)
        largest = std::max(largest, std::abs(response[i]));
    const double threshold = HrtfTables::onsetShare * largest;
    if (!(largest > 0.0))
        return 0.0;
    for (std::int64_t i = 0; i < length; ++i)
        if (std::abs(response[i]) >= threshold)
        {
            if (i == 0)
                return 0.0;
            const double before = std::abs(response[i - 1]);
            return static_cast<double>(i - 1) + (threshold - before) / (std::abs(response[i]) - before);
        }
    return 0.0;
}

// The onsets a blend needs are those that line neighbouring responses up in their high band, where
// a misalignment cancels most; a threshold finds the first rise, which for a response from the far
// side of the head (weak, spread in time) may lie off that by some samples. So the lag between every
// two neighbours of the triangulation is measured where their cross-correlation over 2 to 16 kHz
// peaks, and the onsets are the least-squares fit to those lags, each edge weighted by how alike the
// two are, held near the thresholds' onsets by a weak pull (which fixes their common offset).
constexpr double correlatedLowHz = 2000.0, correlatedHighHz = 16000.0;
constexpr std::int64_t correlationUpsampling = 4;
constexpr double largestNeighbourLag = 24.0; // samples of the set's rate
constexpr double thresholdPull = 0.02;
constexpr int fitRounds = 400;

void fitOnsetsToNeighbours(HrtfTables& tables, const std::vector<double>& responses, double setRate)
{
    const auto records = static_cast<std::size_t>(tables.getRecordCount());
    const std::int64_t length = tables.responseLength;
    std::vector<std::array<std::size_t, 2>> edges;
    for (const auto& triangle : tables.triangles)
        for (std::size_t j = 0; j < 3; ++j)
        {
            auto a = static_cast<std::size_t>(triangle[j]), b = static_cast<std::size_t>(triangle[(j + 1) % 3]);
            if (a > b)
                std::swap(a, b);
            edges.push_back({a, b});
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    if (records == 0 || edges.empty() || !(setRate > 0.0))
        return;

    dsp::RealFft fft, fine;
    fft.prepare(dsp::RealFft::goodSize(2 * length));
    fine.prepare(correlationUpsampling * fft.getSize());
    const auto bins = static_cast<std::size_t>(fft.getBinCount());
    const auto fineBins = static_cast<std::size_t>(fine.getBinCount());
    dsp::AlignedBuffer<double> padded(static_cast<std::size_t>(fine.getSize()));
    dsp::AlignedBuffer<std::complex<double>> spectrum(bins), cross(fineBins);
    std::vector<std::complex<double>> spectra(records * bins);
    const auto binHz = setRate / static_cast<double>(fft.getSize());

    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        std::vector<double> energy(records, 0.0);
        for (std::size_t r = 0; r < records; ++r)
        {
            const double* response = responses.data() + (2 * r + ear) * static_cast<std::size_t>(length);
            std::fill(padded.data(), padded.data() + fft.getSize(), 0.0);
            std::copy(response, response + length, padded.data());
            fft.forward(padded.data(), spectrum.data());
            for (std::size_t k = 0; k < bins; ++k)
            {
                const double hz = static_cast<double>(k) * binHz;
                const bool inBand = hz >= correlatedLowHz && hz <= correlatedHighHz;
                spectra[r * bins + k] = inBand ? spectrum[k] : std::complex<double>{};
                energy[r] += std::norm(spectra[r * bins + k]);
            }
        }

        // Per edge the lag of a behind b, and its weight.
        std::vector<double> lags(edges.size(), 0.0), weights(edges.size(), 0.0);
        const auto reach = static_cast<std::int64_t>(largestNeighbourLag * correlationUpsampling);
        const std::int64_t fineSize = fine.getSize();
        for (std::size_t e = 0; e < edges.size(); ++e)
        {
            const auto [a, b] = edges[e];
            if (!(energy[a] > 0.0 && energy[b] > 0.0))
                continue;
            std::fill(cross.data(), cross.data() + fineBins, std::complex<double>{});
            for (std::size_t k = 0; k < bins; ++k)
                cross[k] = spectra[a * bins + k] * std::conj(spectra[b * bins + k]);
            fine.inverse(cross.data(), padded.data());
            const auto at = [&](std::int64_t lag)
            { return padded[static_cast<std::size_t>((lag + fineSize) % fineSize)]; };
            std::int64_t best = 0;
            for (std::int64_t lag = -reach; lag <= reach; ++lag)
                if (at(lag) > at(best))
                    best = lag;
            const double left = at(best - 1), middle = at(best), right = at(best + 1);
            const double curvature = left - 2.0 * middle + right;
            const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
            lags[e] = (static_cast<double>(best) + std::clamp(offset, -0.5, 0.5)) / correlationUpsampling;
            // The inverse is unscaled: the peak is size times the correlation of the two.
            const double likeness = middle / (static_cast<double>(fft.getSize()) * std::sqrt(energy[a] * energy[b]));
            weights[e] = std::max(likeness, 0.0) * std::max(likeness, 0.0);
        }

        // Gauss-Seidel rounds on the weighted least squares.
        std::vector<double> threshold(records), onset(records);
        for (std::size_t r = 0; r < records; ++r)
            threshold[r] = onset[r] = tables.onsets[r][ear];
        std::vector<std::vector<std::size_t>> edgesOf(records);
        for (std::size_t e = 0; e < edges.size(); ++e)
        {
            edgesOf[edges[e][0]].push_back(e);
            edgesOf[edges[e][1]].push_back(e);
        }
        for (int round = 0; round < fitRounds; ++round)
            for (std::size_t r = 0; r < records; ++r)
            {
                double sum = thresholdPull * threshold[r], weight = thresholdPull;
                for (const std::size_t e : edgesOf[r])
                {
                    const bool first = edges[e][0] == r;
                    const std::size_t other = first ? edges[e][1] : edges[e][0];
                    // lags[e] = onset(a) - onset(b).
                    sum += weights[e] * (onset[other] + (first ? lags[e] : -lags[e]));
                    weight += weights[e];
                }
                onset[r] = sum / weight;
            }
        for (std::size_t r = 0; r < records; ++r)
            tables.onsets[r][ear] = onset[r];
    }
    // A record whose ears received the same response (straight ahead, behind, above) keeps them
    // alike: the fit's order of rounding may not tell them apart.
    for (std::size_t r = 0; r < records; ++r)
    {
        const double* left = responses.data() + 2 * r * static_cast<std::size_t>(length);
        if (std::equal(left, left + length, left + length))
            tables.onsets[r][0] = tables.onsets[r][1] = 0.5 * (tables.onsets[r][0] + tables.onsets[r][1]);
    }
}

} // namespace

// Each response advanced by its onset less the common one, through its spectrum: a phase that grows
// with frequency, over a transform twice the response long, so that what is advanced past the
// response's start wraps behind its end, where it is cut off.
void alignResponses(HrtfTables& tables, const std::vector<double>& responses)
{
    const auto records = static_cast<std::int64_t>(tables.getRecordCount());
    const std::int64_t length = tables.responseLength;
    tables.onsets.assign(static_cast<std::size_t>(records), {});
    double earliest = std::numeric_limits<double>::max();
    for (std::int64_t r = 0; r < records; ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const double onset = onsetOf(responses.data() + (2 * r + static_cast<std::int64_t>(ear)) * length, length);
            tables.onsets[static_cast<std::size_t>(r)][ear] = onset;
        }
    fitOnsetsToNeighbours(tables, responses,
                          static_cast<double>(getHrtfDatabaseInfo(embeddedHrtfDatabaseId).sampleRate));
    for (const auto& onset : tables.onsets)
        earliest = std::min({earliest, onset[0], onset[1]});
    const double lookaheadSamples = FractionalDelay::lookahead *
                                    static_cast<double>(getHrtfDatabaseInfo(embeddedHrtfDatabaseId).sampleRate) /
                                    lowestDelayedRate;
    tables.alignedOnset = records > 0 ? std::max(0.0, earliest - riseSamples - lookaheadSamples) : 0.0;

    dsp::RealFft fft;
    fft.prepare(dsp::RealFft::goodSize(2 * length));
    const std::int64_t size = fft.getSize();
    const auto bins = static_cast<std::size_t>(fft.getBinCount());
    dsp::AlignedBuffer<double> padded(static_cast<std::size_t>(size));
    dsp::AlignedBuffer<std::complex<double>> spectrum(bins);
    tables.alignedResponses.assign(responses.size(), 0.0);
    for (std::int64_t r = 0; r < records; ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const std::int64_t at = (2 * r + static_cast<std::int64_t>(ear)) * length;
            std::fill(padded.data(), padded.data() + size, 0.0);
            std::copy(responses.data() + at, responses.data() + at + length, padded.data());
            fft.forward(padded.data(), spectrum.data());
            const double advance = tables.onsets[static_cast<std::size_t>(r)][ear] - tables.alignedOnset;
            for (std::size_t k = 0; k < bins; ++k)
            {
                const double phase = 2.0 * pi * static_cast<double>(k) * advance / static_cast<double>(size);
                // The bin at half the rate has no phase of its own: only its real part stays.
                spectrum[k] *= k + 1 == bins ? std::complex<double>(std::cos(phase), 0.0) : std::polar(1.0, phase);
            }
            fft.inverse(spectrum.data(), padded.data());
            for (std::int64_t i = 0; i < length; ++i)
                tables.alignedResponses[static_cast<std::size_t>(at + i)] =
                    padded[static_cast<std::size_t>(i)] / static_cast<double>(size);
        }
}
} // namespace bv::plugin::audio::render
