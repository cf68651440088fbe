#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace bv::tools::hrir
{
// Replaces the low band of a response by its ideal form. A head is acoustically transparent at low
// frequencies: there a response is a delay, the time the sound takes to reach that ear, with one
// gain for every direction, in phase with the sound at the head's centre. Measured sets are
// unreliable down there (the loudspeaker gives little, a short window holds less), and equalising
// what they measured turns their low end into whatever the window left, often of the wrong sign.
//
// Below fullBelowHz the response becomes gain times a pure delay; above measuredAboveHz it is what
// was measured; in between the two cross-fade over the logarithm of the frequency. The delay is the
// response's own group delay in the cross-fade band, moved to the nearest value whose phase meets
// the measured one at the band's centre, so that the two halves of the cross-fade add in phase.
//
// The stored form is short: a low band this narrow cannot be cut to it without leaking. The result
// is refined by projecting back and forth: the cut form, then the low band imposed again on its
// spectrum; each pass brings the cut response's low band closer to the ideal one.
//
// Everything runs in double precision with FFTW's estimated plans, so one set always gives the same
// result.
class LowFrequencyExtension
{
public:
    struct Settings
    {
        double sampleRate = 96000.0;
        double fullBelowHz = 200.0;
        double measuredAboveHz = 800.0;
        // The gain of the low band.
        double gain = 1.0;
        int refinements = 12;
    };

    // Turns a response into the form in which it is stored.
    using StoredForm = std::function<std::vector<double>(const std::vector<double>&)>;

    LowFrequencyExtension(const Settings& settings, std::size_t fftSize);

    // The response (at most fftSize samples) with its low band replaced, in its stored form.
    std::vector<double> extend(const std::vector<double>& response, const StoredForm& storedForm) const;

    // The delay in samples that extend gives the low band of this response.
    double lowBandDelay(const std::vector<double>& response) const;

private:
    double frequencyOf(std::size_t bin) const;
    // 1 below fullBelowHz, 0 above measuredAboveHz.
    double idealShare(std::size_t bin) const;

    Settings settings;
    std::size_t fftSize;
};
} // namespace bv::tools::hrir
