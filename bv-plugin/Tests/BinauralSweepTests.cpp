// A voice that moves through the binaural renderer, measured frame by frame as a listener meets it:
// the 300-1200 Hz interaural delay along slow sweeps against the measured set's. The voice goes
// through renderInto and finishInto in host blocks of 512 samples, as the plug-in's process unit
// renders its voices. (The far ear's pitch while a voice circles is measured through the whole
// plug-in, in velmora-host's end-to-end binaural tests.)

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/plugin/audio/render/BinauralRenderer.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"
#include "bv/plugin/audio/render/binaural/HrtfTables.h"
#include "bv/plugin/audio/render/binaural/HrtfUtility.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace binaural_sweep_tests
{
namespace
{
using namespace bv::plugin::audio::render;
using ::bv::audio::buffers::AudioBuffer;
using ::bv::audio::buffers::AudioBufferView;
using Vector3D = HrtfUtility::Vector3D;
using Samples = std::vector<double>;
using Spectrum = std::vector<std::complex<double>>;

constexpr double pi = 3.14159265358979323846;
constexpr std::int64_t hostBlock = 512;
// Outside the renderer's sphere, so that its near field plays no part.
constexpr double voiceDistance = 1.1;

// degrees to the left of straight ahead and elevationDegrees up.
Vector3D directionOf(double degrees, double elevationDegrees)
{
    const double azimuth = degrees * pi / 180.0, elevation = elevationDegrees * pi / 180.0;
    return {-voiceDistance * std::sin(azimuth) * std::cos(elevation),
            voiceDistance * std::cos(azimuth) * std::cos(elevation), voiceDistance * std::sin(elevation)};
}

// One voice rendered by the plug-in's path, block by block, with a gain of 1: its left and right
// ears for source along path.
std::array<Samples, 2> renderVoice(std::int64_t rate, const Samples& source,
                                   const std::function<Vector3D(std::int64_t)>& path)
{
    auto utility = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    utility->prepare(rate);
    BinauralRenderer renderer(utility);
    renderer.prepare(hostBlock, rate, 1, 2);
    AudioBuffer out(rate, 2, hostBlock);
    const Samples gains(static_cast<std::size_t>(hostBlock), 1.0);
    std::vector<Vector3D> directions(static_cast<std::size_t>(hostBlock));
    std::array<Samples, 2> ears;
    for (Samples& ear : ears)
        ear.reserve(source.size());
    const auto length = static_cast<std::int64_t>(source.size());
    for (std::int64_t start = 0; start < length; start += hostBlock)
    {
        const std::int64_t count = std::min(hostBlock, length - start);
        const auto n = static_cast<std::size_t>(count);
        for (std::size_t i = 0; i < n; ++i)
            directions[i] = path(start + static_cast<std::int64_t>(i));
        for (std::size_t ear = 0; ear < 2; ++ear)
            std::fill_n(out.getWritePointer(ear), n, 0.0);
        const AudioBufferView view(out, 0, count);
        renderer.renderInto(gsl::span<const double>(source.data() + start, n),
                            gsl::span<const Vector3D>(directions.data(), n), 0, view,
                            gsl::span<const double>(gains.data(), n));
        renderer.finishInto(view);
        for (std::size_t ear = 0; ear < 2; ++ear)
            ears[ear].insert(ears[ear].end(), out.getReadPointer(ear), out.getReadPointer(ear) + n);
    }
    return ears;
}

// The harmonics of a period of period samples at rate that lie within 300-1200 Hz: the band below
// the head's size in wavelength, whose interaural delay a listener localises by.
struct LowBand
{
    LowBand(std::int64_t rateIn, std::int64_t periodIn) : rate(rateIn), period(periodIn)
    {
        const double spacing = static_cast<double>(rate) / static_cast<double>(period);
        for (auto k = static_cast<std::int64_t>(std::ceil(300.0 / spacing)); k * spacing <= 1200.0; ++k)
            harmonics.push_back(k);
    }
    double hz(std::size_t i) const
    {
        return static_cast<double>(harmonics[i]) * static_cast<double>(rate) / static_cast<double>(period);
    }

    // One period of equal harmonics in Schroeder's phases (a low crest factor), repeated to length.
    Samples multisine(std::int64_t length) const
    {
        Samples one(static_cast<std::size_t>(period), 0.0);
        const auto count = static_cast<double>(harmonics.size());
        for (std::size_t i = 0; i < harmonics.size(); ++i)
        {
            const double phase = -pi * static_cast<double>(i * i) / count;
            for (std::int64_t n = 0; n < period; ++n)
                one[static_cast<std::size_t>(n)] +=
                    std::cos(2.0 * pi * static_cast<double>(harmonics[i] * n % period) / static_cast<double>(period) +
                             phase) /
                    std::sqrt(count);
        }
        Samples signal(static_cast<std::size_t>(length));
        for (std::size_t n = 0; n < signal.size(); ++n)
            signal[n] = one[n % one.size()];
        return signal;
    }

    std::int64_t rate, period;
    std::vector<std::int64_t> harmonics;
};

// The spectrum of samples (count of them at sampleRate) at each of the band's frequencies, summed
// directly: over one period of a periodic signal these are its harmonics' amplitudes, times the ear's
// response there.
Spectrum spectrumAt(const double* samples, std::size_t count, double sampleRate, const LowBand& band)
{
    Spectrum spectrum(band.harmonics.size());
    for (std::size_t i = 0; i < spectrum.size(); ++i)
    {
        // The phasor turns by one step a sample; its rounding over a few thousand steps stays near
        // 1e-12. Written out in reals: a product of std::complex checks for infinities on each step.
        const double angle = -2.0 * pi * band.hz(i) / sampleRate;
        const double stepRe = std::cos(angle), stepIm = std::sin(angle);
        double re = 1.0, im = 0.0, sumRe = 0.0, sumIm = 0.0;
        for (std::size_t n = 0; n < count; ++n)
        {
            sumRe += samples[n] * re;
            sumIm += samples[n] * im;
            const double turnedRe = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = turnedRe;
        }
        spectrum[i] = {sumRe, sumIm};
    }
    return spectrum;
}

// The harmonics of one period of a signal, from period samples at its start: what spectrumAt
// gives at the band's frequencies, by a transform of the period.
class PeriodSpectrum
{
public:
    explicit PeriodSpectrum(const LowBand& bandIn)
        : band(bandIn), time(static_cast<std::size_t>(band.period)),
          spectrum(static_cast<std::size_t>(band.period) / 2 + 1),
          plan(fftw_plan_dft_r2c_1d(static_cast<int>(band.period), time.data(),
                                    reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE))
    {
    }
    ~PeriodSpectrum() { fftw_destroy_plan(plan); }
    PeriodSpectrum(const PeriodSpectrum&) = delete;
    PeriodSpectrum& operator=(const PeriodSpectrum&) = delete;

    Spectrum of(const double* samples)
    {
        std::copy_n(samples, time.size(), time.begin());
        fftw_execute(plan);
        Spectrum harmonics;
        for (const std::int64_t k : band.harmonics)
            harmonics.push_back(spectrum[static_cast<std::size_t>(k)]);
        return harmonics;
    }

private:
    const LowBand& band;
    std::vector<double> time;
    std::vector<std::complex<double>> spectrum;
    fftw_plan plan;
};

// How much later the right ear hears the band than the left, in milliseconds: the lag of the largest
// cross-correlation of the two ears over the band's frequencies (each harmonic weighted alike),
// sought on a 10 us grid within 1.2 ms either way (the main lobe is some 0.6 ms wide) and refined by
// Newton's steps on the correlation's slope.
double lowBandDelayMs(const Spectrum& left, const Spectrum& right, const LowBand& band)
{
    std::vector<std::complex<double>> cross(left.size());
    Samples omega(left.size());
    for (std::size_t i = 0; i < cross.size(); ++i)
    {
        cross[i] = std::conj(left[i]) * right[i];
        omega[i] = 2.0 * pi * band.hz(i);
    }
    // The correlation at lag seconds and its first two derivatives.
    const auto correlation = [&](double lag)
    {
        std::array<double, 3> c{};
        for (std::size_t i = 0; i < cross.size(); ++i)
        {
            const std::complex<double> z = cross[i] * std::polar(1.0, omega[i] * lag);
            c[0] += z.real();
            c[1] -= omega[i] * z.imag();
            c[2] -= omega[i] * omega[i] * z.real();
        }
        return c;
    };
    double best = 0.0, bestValue = -1e300;
    for (int step = -120; step <= 120; ++step)
    {
        const double value = correlation(step * 1e-5)[0];
        if (value > bestValue)
        {
            bestValue = value;
            best = step * 1e-5;
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        const auto c = correlation(best);
        if (c[2] < 0.0)
            best -= c[1] / c[2];
    }
    return 1000.0 * best;
}

struct Sweep
{
    std::int64_t rate;
    double elevationDegrees;
};

// A voice on a band-limited multisine swept slowly (5 degrees per second) along a circle of
// constant elevation, from 30 degrees to the right, past the left and round the back to 20 degrees
// past it, rendered in host blocks of 512. In each frame of one period of the multisine (85 ms,
// under half a degree of travel) the ears' band delay is measured and set against the reference:
// the delay of the set's own records (their responses as measured, at the set's rate, with the same
// estimator), weighted by the shares that the utility's triangle lookup gives the frame's middle
// direction. Within 0.05 ms at every frame: an onset carried as a delay that jumps from one
// measured direction to the next, or that disagrees with where a record's low band lies, moves the
// band the head localises by.
TEST(BinauralSweep, TheLowBandInterauralDelayOfAMovingVoiceFollowsTheSet)
{
    constexpr double degreesPerSecond = 5.0, firstDegrees = -30.0, lastDegrees = 200.0;
    const HrtfTables& tables = HrtfTables::embedded();
    ASSERT_GT(tables.getRecordCount(), 3u);
    const std::array<Sweep, 4> sweeps{{{48000, 0.0}, {44100, 0.0}, {96000, 0.0}, {48000, 30.0}}};
    std::ostringstream figures;
    for (const Sweep& sweep : sweeps)
    {
        const auto rate = static_cast<double>(sweep.rate);
        const LowBand band(sweep.rate, sweep.rate >= 88200 ? 8192 : 4096);
        const auto length =
            static_cast<std::int64_t>((lastDegrees - firstDegrees) / degreesPerSecond * rate) + band.period;
        const auto degreesAt = [&](double sample) { return firstDegrees + degreesPerSecond * sample / rate; };
        const auto ears = renderVoice(
            sweep.rate, band.multisine(length),
            [&](std::int64_t n) { return directionOf(degreesAt(static_cast<double>(n)), sweep.elevationDegrees); });

        HrtfUtility lookup(embeddedHrtfDatabaseId, &tables);
        lookup.prepare(sweep.rate);
        std::map<std::int64_t, double> recordDelays;
        const auto recordDelay = [&](std::int64_t record)
        {
            const auto known = recordDelays.find(record);
            if (known != recordDelays.end())
                return known->second;
            const Samples left = tables.getResponse(record, 0), right = tables.getResponse(record, 1);
            const double delay = lowBandDelayMs(spectrumAt(left.data(), left.size(), 96000.0, band),
                                                spectrumAt(right.data(), right.size(), 96000.0, band), band);
            recordDelays.emplace(record, delay);
            return delay;
        };

        struct Row
        {
            double degrees, measured, reference;
        };
        std::vector<Row> rows;
        PeriodSpectrum periodSpectrum(band);
        const auto period = static_cast<std::size_t>(band.period);
        // The first period holds the responses' onset; every later one is the steady sound.
        for (std::size_t start = period; start + period <= ears[0].size(); start += period)
        {
            const double degrees = degreesAt(static_cast<double>(start) + 0.5 * static_cast<double>(period));
            const double measured = lowBandDelayMs(periodSpectrum.of(ears[0].data() + start),
                                                   periodSpectrum.of(ears[1].data() + start), band);
            const auto blend = lookup.findBlend(directionOf(degrees, sweep.elevationDegrees));
            ASSERT_FALSE(blend.isSilent()) << degrees << " degrees";
            double reference = 0.0, share = 0.0;
            for (std::size_t j = 0; j < 3; ++j)
            {
                reference += blend.weights[j] * recordDelay(blend.members[j]);
                share += blend.weights[j];
            }
            rows.push_back({degrees, measured, reference / share});
        }
        ASSERT_GT(rows.size(), 400u); // and so more than the six worst printed below

        const auto error = [](const Row& row) { return std::abs(row.measured - row.reference); };
        // The frames nearest the side and a 7.1 side surround, before the rows are sorted.
        std::vector<Row> sides;
        for (const double side : {90.0, 100.0})
            sides.push_back(*std::min_element(rows.begin(), rows.end(),
                                              [&](const Row& a, const Row& b)
                                              { return std::abs(a.degrees - side) < std::abs(b.degrees - side); }));
        std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return error(a) > error(b); });
        const auto beyond = std::count_if(rows.begin(), rows.end(), [&](const Row& row) { return error(row) > 0.05; });
        EXPECT_EQ(beyond, 0) << "of " << rows.size() << " frames at " << sweep.rate << " Hz, elevation "
                             << sweep.elevationDegrees << ": largest difference " << error(rows.front()) << " ms at "
                             << rows.front().degrees << " degrees";
        figures << std::fixed << std::setprecision(4) << sweep.rate << " Hz, elevation " << sweep.elevationDegrees
                << ", " << rows.size() << " frames, " << beyond
                << " beyond 0.05 ms; worst (degrees, measured ms, set ms, "
                << "difference):\n";
        const auto print = [&](const Row& row)
        {
            figures << "  " << std::setprecision(1) << row.degrees << std::setprecision(4) << "  " << row.measured
                    << "  " << row.reference << "  " << row.measured - row.reference << "\n";
        };
        std::for_each(rows.begin(), rows.begin() + 6, print);
        figures << "  at the sides:\n";
        std::for_each(sides.begin(), sides.end(), print);
    }
    RecordProperty("low_band_itd_along_sweeps", figures.str());
    std::cout << figures.str();
}
} // namespace
} // namespace binaural_sweep_tests
