/*
 * Replaces the low end of a response with a pure delay of constant gain, cross-faded into the
 * measured spectrum above it. The delay is estimated once from the measured cross-fade band, so
 * the synthetic part lines up with the real one. Since storing a response disturbs its spectrum,
 * extend repeats the blend on the stored result and returns the last stored form.
 */
#include "LowFrequencyExtension.h"

#include "RealTransform.h"

#include <cmath>
#include <complex>

namespace bv::tools::hrir
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

LowFrequencyExtension::LowFrequencyExtension(const Settings& settings, std::size_t fftSize)
    : settings(settings), fftSize(fftSize)
{
}

double LowFrequencyExtension::frequencyOf(std::size_t bin) const
{
    return static_cast<double>(bin) * settings.sampleRate / static_cast<double>(fftSize);
}

double LowFrequencyExtension::idealShare(std::size_t bin) const
{
    // Returning early at low frequencies also keeps bin 0 away from the logarithm.
    const double hz = frequencyOf(bin);
    if (hz <= settings.fullBelowHz)
        return 1.0;
    if (hz >= settings.measuredAboveHz)
        return 0.0;
    // The fade is even in octaves: between 100 and 400 Hz, 200 Hz is at position 0.5 and gets a
    // share of one half.
    const double position =
        std::log(hz / settings.fullBelowHz) / std::log(settings.measuredAboveHz / settings.fullBelowHz);
    return 0.5 + 0.5 * std::cos(pi * position);
}

double LowFrequencyExtension::lowBandDelay(const std::vector<double>& response) const
{
    RealTransform fft(fftSize);
    const auto spectrum = fft.forward(response);
    // The group delay of the cross-fade band, each bin weighted by its power: neighbouring bins are
    // close enough that their phase difference never wraps.
    const double binRadians = 2.0 * pi / static_cast<double>(fftSize);
    double weighted = 0.0, weights = 0.0;
    for (std::size_t k = 1; k + 1 < spectrum.size() && frequencyOf(k) < settings.measuredAboveHz; ++k)
    {
        if (frequencyOf(k) < settings.fullBelowHz)
            continue;
        const double power = std::norm(spectrum[k]);
        // A delay turns the phase by -binRadians times the delay from bin to bin: 32 samples in a
        // transform of 1024 give about -0.196 radians, which divides back to 32.
        weighted += power * -std::arg(spectrum[k + 1] * std::conj(spectrum[k])) / binRadians;
        weights += power;
    }
    const double groupDelay = weights > 0.0 ? weighted / weights : 0.0;

    // The phase at the band's centre decides between delays a period apart.
    const double centreHz = std::sqrt(settings.fullBelowHz * settings.measuredAboveHz);
    const auto centre =
        static_cast<std::size_t>(std::lround(centreHz * static_cast<double>(fftSize) / settings.sampleRate));
    const double radians = binRadians * static_cast<double>(centre);
    const double phase = std::arg(spectrum[centre]);
    // With 0.1 radians per sample, a group delay of 100 and a phase of 2.4, 12.4 / 6.283 rounds to
    // 2 periods, so the delay becomes (12.566 - 2.4) / 0.1, about 101.7 samples. The centre must
    // not round to bin 0, where radians would be zero.
    const double periods = std::round((radians * groupDelay + phase) / (2.0 * pi));
    return (2.0 * pi * periods - phase) / radians;
}

std::vector<double> LowFrequencyExtension::extend(const std::vector<double>& response,
                                                  const StoredForm& storedForm) const
{
    RealTransform fft(fftSize);
    // Measured before the loop, because later spectra already contain the synthetic low end.
    const double delay = lowBandDelay(response);
    const double binRadians = 2.0 * pi / static_cast<double>(fftSize);
    std::vector<std::complex<double>> spectrum = fft.forward(response);
    std::vector<double> stored;
    for (int pass = 0;; ++pass)
    {
        for (std::size_t k = 0; k < spectrum.size(); ++k)
        {
            const double share = idealShare(k);
            if (share == 0.0)
                continue;
            const std::complex<double> ideal = std::polar(settings.gain, -binRadians * static_cast<double>(k) * delay);
            spectrum[k] = (1.0 - share) * spectrum[k] + share * ideal;
        }
        stored = storedForm(fft.inverse(spectrum));
        // The blend runs refinements + 1 times, and refinements must not be negative, as this
        // equality is the only way out.
        if (pass == settings.refinements)
            return stored;
        spectrum = fft.forward(stored);
    }
}
} // namespace bv::tools::hrir
