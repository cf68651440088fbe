#pragma once

#include "SphereHull.h"

#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

namespace bv::tools::hrir
{
// The solid angle each direction stands for: a third of the spherical area of every triangle it is
// a vertex of. The shares sum to 4 pi for a closed triangulation.
std::vector<double> solidAngleShares(const std::vector<Point>& directions, const std::vector<Triangle>& triangles);

// Removes from a whole measured set what all its directions have in common (the measurement
// loudspeaker, the microphones, the ear canal): the power average over every direction and both
// ears, each direction weighted by its solid angle, smoothed to a third of an octave, is inverted
// and applied as one minimum-phase filter to every response. One filter for all responses keeps the
// differences between the ears and between directions as measured; minimum phase keeps every
// response's onset, and with it the interaural delay, where it was.
//
// Responses are held per direction d as responses[2 d] (left) and responses[2 d + 1] (right), at
// sampleRate. Everything runs in double precision with FFTW's estimated plans, so one set always
// gives the same result.
class DiffuseFieldEqualiser
{
public:
    struct Settings
    {
        double sampleRate = 96000.0;
        // Below and above these the measurement carries too little energy to invert: the filter
        // holds the gain it has at the band edge instead of boosting further.
        double lowestInvertedHz = 80.0;
        double highestInvertedHz = 18000.0;
        // The power each ear receives from the diffuse field once equalised (flat over the band).
        double diffuseFieldPowerPerEar = 1.0;
        // Passes that correct the filter by what remains of the diffuse field's deviation in the
        // responses' stored form (cut to the record length, which costs the low end some of its boost).
        int refinements = 4;
    };

    // Turns an equalised response into the form in which it is stored.
    using StoredForm = std::function<std::vector<double>(const std::vector<double>&)>;

    struct Result
    {
        std::vector<double> filter;        // the minimum-phase filter's impulse response
        double largestBoostDecibels = 0.0; // the filter's largest and smallest gain
        double smallestBoostDecibels = 0.0;
    };

    DiffuseFieldEqualiser(const Settings& settings, std::size_t fftSize);

    // The weighted power average over both ears, bins 0 to fftSize / 2.
    std::vector<double> diffuseFieldPower(const std::vector<std::vector<double>>& responses,
                                          const std::vector<double>& directionWeights) const;

    // Power in the standard third-octave bands from 100 Hz to 16 kHz (centres 1000 x 2^(n/3), n = -10 to 12),
    // in decibels.
    std::vector<double> thirdOctaveBandLevels(const std::vector<double>& power) const;

    // Designs the filter from the set, so that the diffuse field of its stored form is flat, and
    // applies it to every response (at most fftSize / 2 samples each); each response grows by the
    // filter's length (fftSize / 2) less one sample.
    Result equalise(std::vector<std::vector<double>>& responses, const std::vector<double>& directionWeights,
                    const StoredForm& storedForm) const;

private:
    std::vector<double> smoothedToThirdOctaves(const std::vector<double>& power) const;
    std::vector<double> inverseMagnitude(const std::vector<double>& smoothedPower) const;
    std::vector<std::complex<double>> minimumPhaseSpectrum(const std::vector<double>& magnitude) const;
    std::vector<double> minimumPhaseFilter(const std::vector<double>& magnitude) const;
    std::vector<std::vector<double>> filtered(const std::vector<std::vector<double>>& responses,
                                              const std::vector<double>& filter) const;
    double frequencyOf(std::size_t bin) const;

    Settings settings;
    std::size_t fftSize;
};
} // namespace bv::tools::hrir
