/*
 * Builds one equalisation filter from a whole set of ear responses and convolves every response
 * with it. Power spectra are averaged with solid-angle weights, smoothed and inverted into a
 * target magnitude; that magnitude becomes a minimum-phase filter through the cepstrum. equalise
 * drives the chain and reruns it on trial results put through the caller's stored form,
 * multiplying the leftover error into the magnitude. The same bin layout, 0 to fftSize / 2, runs
 * through every stage, so all the spectra must come from transforms of one even size.
 */
#include "DiffuseFieldEqualiser.h"

#include "RealTransform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bv::tools::hrir
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Point cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The solid angle of the spherical triangle of three unit vectors (Van Oosterom and Strackee).
double solidAngleOf(const Point& a, const Point& b, const Point& c)
{
    // The absolute value makes the result independent of the order in which a triangle lists its
    // corners. For the three axis directions both numerator and denominator are 1, giving 2
    // atan(1) = pi / 2, an eighth of the sphere; atan2 also copes with a denominator of zero or
    // below, which very large triangles give.
    const double numerator = std::abs(dot(a, cross(b, c)));
    const double denominator = 1.0 + dot(a, b) + dot(b, c) + dot(c, a);
    return 2.0 * std::atan2(numerator, denominator);
}

double decibels(double power)
{
    return 10.0 * std::log10(power);
}
} // namespace

std::vector<double> solidAngleShares(const std::vector<Point>& directions, const std::vector<Triangle>& triangles)
{
    // A direction that no triangle uses keeps the share 0 and so has no say in the weighted
    // average.
    std::vector<double> shares(directions.size(), 0.0);
    for (const auto& t : triangles)
    {
        const double third =
            solidAngleOf(directions[static_cast<std::size_t>(t[0])], directions[static_cast<std::size_t>(t[1])],
                         directions[static_cast<std::size_t>(t[2])]) /
            3.0;
        for (const auto vertex : t)
            shares[static_cast<std::size_t>(vertex)] += third;
    }
    return shares;
}

DiffuseFieldEqualiser::DiffuseFieldEqualiser(const Settings& settings, std::size_t fftSize)
    : settings(settings), fftSize(fftSize)
{
}

double DiffuseFieldEqualiser::frequencyOf(std::size_t bin) const
{
    return static_cast<double>(bin) * settings.sampleRate / static_cast<double>(fftSize);
}

// Expects two responses for each weight. The weights need no particular sum, because the total is
// divided out at the end.
std::vector<double> DiffuseFieldEqualiser::diffuseFieldPower(const std::vector<std::vector<double>>& responses,
                                                             const std::vector<double>& directionWeights) const
{
    RealTransform fft(fftSize);
    std::vector<double> power(fftSize / 2 + 1, 0.0);
    double totalWeight = 0.0;
    for (std::size_t d = 0; d < directionWeights.size(); ++d)
    {
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const auto spectrum = fft.forward(responses[2 * d + ear]);
            for (std::size_t k = 0; k < power.size(); ++k)
                power[k] += directionWeights[d] * std::norm(spectrum[k]);
        }
        // Counted twice because both ears of the direction were added with this weight.
        totalWeight += 2.0 * directionWeights[d];
    }
    for (double& value : power)
        value /= totalWeight;
    return power;
}

std::vector<double> DiffuseFieldEqualiser::thirdOctaveBandLevels(const std::vector<double>& power) const
{
    std::vector<double> levels;
    for (int n = -10; n <= 12; ++n)
    {
        const double centre = 1000.0 * std::pow(2.0, n / 3.0);
        // For n = -10 the centre is about 99.2 Hz and the band runs from about 88.4 to 111.4 Hz.
        // The upper edge is excluded, so a bin on the border of two bands belongs to the higher
        // one.
        const double low = centre * std::pow(2.0, -1.0 / 6.0), high = centre * std::pow(2.0, 1.0 / 6.0);
        double sum = 0.0;
        int bins = 0;
        for (std::size_t k = 1; k < power.size(); ++k)
            if (frequencyOf(k) >= low && frequencyOf(k) < high)
            {
                sum += power[k];
                ++bins;
            }
        // The divisor of at least 1 avoids 0 / 0 in a band narrower than the bin spacing; such a
        // band comes out as minus infinity decibels.
        levels.push_back(decibels(sum / std::max(bins, 1)));
    }
    return levels;
}

// Each bin becomes the mean power of the bins within a sixth of an octave either side of it.
std::vector<double> DiffuseFieldEqualiser::smoothedToThirdOctaves(const std::vector<double>& power) const
{
    // Prefix sums: runningSum[k] holds the power of the bins below k, so the mean over a window of
    // any width costs one subtraction.
    std::vector<double> runningSum(power.size() + 1, 0.0);
    for (std::size_t k = 0; k < power.size(); ++k)
        runningSum[k + 1] = runningSum[k] + power[k];
    const double halfWidth = std::pow(2.0, 1.0 / 6.0);
    std::vector<double> smoothed(power.size());
    for (std::size_t k = 0; k < power.size(); ++k)
    {
        // Bin 0 has no octave around it and borrows the window of bin 1. For k = 10 the window is
        // ceil(8.91) = 9 to floor(11.22) = 11, three bins; near the top it is cut off at the last
        // bin.
        const double centre = static_cast<double>(std::max<std::size_t>(k, 1));
        const auto first = static_cast<std::size_t>(std::max(0.0, std::ceil(centre / halfWidth)));
        const auto last = std::min(power.size() - 1, static_cast<std::size_t>(std::floor(centre * halfWidth)));
        // Keeps bin k inside its own window. This matters for k = 0, whose borrowed window is bin
        // 1 alone: it becomes the mean of bins 0 and 1.
        const std::size_t from = std::min(first, k), to = std::max(last, k);
        smoothed[k] = (runningSum[to + 1] - runningSum[from]) / static_cast<double>(to + 1 - from);
    }
    return smoothed;
}

// Outside the inverted band the gain stays at its value at the nearer band edge.
std::vector<double> DiffuseFieldEqualiser::inverseMagnitude(const std::vector<double>& smoothedPower) const
{
    const auto binAt = [this](double hz)
    { return static_cast<std::size_t>(std::lround(hz * static_cast<double>(fftSize) / settings.sampleRate)); };
    // With 96000 Hz and a transform of 16384, 80 Hz falls on bin 14 and 18000 Hz on bin 3072. The
    // clamp below requires lowest not to exceed highest.
    const std::size_t lowest = binAt(settings.lowestInvertedHz);
    const std::size_t highest = std::min(binAt(settings.highestInvertedHz), smoothedPower.size() - 1);
    std::vector<double> magnitude(smoothedPower.size());
    for (std::size_t k = 0; k < magnitude.size(); ++k)
    {
        const double power = smoothedPower[std::clamp(k, lowest, highest)];
        // Written as a negation so that NaN is rejected too, for instance from weights that sum to
        // zero. Every magnitude returned is therefore above zero, which the logarithm in
        // minimumPhaseSpectrum depends on.
        if (!(power > 0.0))
            throw std::runtime_error("the set has no energy inside the band to equalise");
        // The root turns a power ratio into an amplitude gain: power 4 against a target of 1 gives
        // 0.5.
        magnitude[k] = std::sqrt(settings.diffuseFieldPowerPerEar / power);
    }
    return magnitude;
}

// The minimum-phase spectrum of a magnitude through the real cepstrum: the cepstrum of the log
// magnitude folded onto positive quefrencies is that of the minimum-phase response.
std::vector<std::complex<double>>
DiffuseFieldEqualiser::minimumPhaseSpectrum(const std::vector<double>& magnitude) const
{
    RealTransform fft(fftSize);
    std::vector<std::complex<double>> logMagnitude(magnitude.size());
    for (std::size_t k = 0; k < magnitude.size(); ++k)
        logMagnitude[k] = std::log(magnitude[k]);
    std::vector<double> cepstrum = fft.inverse(logMagnitude);
    // Entries 0 and fftSize / 2 are their own mirror images and stay as they are. With a transform
    // of 8, entries 1 to 3 are doubled and 5 to 7 cleared, which preserves the log magnitude and
    // adds the matching phase as the imaginary part.
    for (std::size_t n = 1; n < fftSize / 2; ++n)
        cepstrum[n] *= 2.0;
    std::fill(cepstrum.begin() + static_cast<std::ptrdiff_t>(fftSize / 2 + 1), cepstrum.end(), 0.0);
    auto spectrum = fft.forward(cepstrum);
    for (auto& bin : spectrum)
        bin = std::exp(bin);
    return spectrum;
}

// The filter's first half; what lies beyond has long died away, and a response of at most half the
// transform then convolves with it without wrapping round.
std::vector<double> DiffuseFieldEqualiser::minimumPhaseFilter(const std::vector<double>& magnitude) const
{
    RealTransform fft(fftSize);
    std::vector<double> filter = fft.inverse(minimumPhaseSpectrum(magnitude));
    filter.resize(fftSize / 2);
    return filter;
}

std::vector<std::vector<double>> DiffuseFieldEqualiser::filtered(const std::vector<std::vector<double>>& responses,
                                                                 const std::vector<double>& filter) const
{
    RealTransform fft(fftSize);
    const auto filterSpectrum = fft.forward(filter);
    std::vector<std::vector<double>> result;
    result.reserve(responses.size());
    for (const auto& response : responses)
    {
        // With the filter at fftSize / 2 samples, this limit keeps the full convolution within
        // fftSize - 1 samples, so its tail cannot wrap onto the start.
        if (response.size() > fftSize / 2)
            throw std::runtime_error("a response is longer than the equaliser's transform allows");
        auto spectrum = fft.forward(response);
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] *= filterSpectrum[k];
        result.push_back(fft.inverse(spectrum));
        result.back().resize(response.size() + filter.size() - 1);
    }
    return result;
}

DiffuseFieldEqualiser::Result DiffuseFieldEqualiser::equalise(std::vector<std::vector<double>>& responses,
                                                              const std::vector<double>& directionWeights,
                                                              const StoredForm& storedForm) const
{
    std::vector<double> magnitude =
        inverseMagnitude(smoothedToThirdOctaves(diffuseFieldPower(responses, directionWeights)));
    for (int pass = 0; pass < settings.refinements; ++pass)
    {
        // Each pass filters the untouched input with the filter as it now stands, so errors from
        // storing do not build up from pass to pass.
        std::vector<std::vector<double>> stored = filtered(responses, minimumPhaseFilter(magnitude));
        for (auto& response : stored)
            response = storedForm(response);
        const std::vector<double> correction =
            inverseMagnitude(smoothedToThirdOctaves(diffuseFieldPower(stored, directionWeights)));
        // Where the stored field still has power 0.81 against a target of 1, the gain rises by 1 /
        // 0.9, about 1.11. Outside the band the correction is constant as well, so the gain there
        // stays level.
        for (std::size_t k = 0; k < magnitude.size(); ++k)
            magnitude[k] *= correction[k];
    }

    Result result;
    const auto [smallest, largest] = std::minmax_element(magnitude.begin(), magnitude.end());
    result.largestBoostDecibels = 20.0 * std::log10(*largest);
    result.smallestBoostDecibels = 20.0 * std::log10(*smallest);
    result.filter = minimumPhaseFilter(magnitude);
    // The caller's responses change only here, after everything that can throw on bad input, and
    // they are left at full convolved length, not in stored form.
    responses = filtered(responses, result.filter);
    return result;
}
} // namespace bv::tools::hrir
