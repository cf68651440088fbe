#pragma once

// The time-domain responses of a direction as the utility's lookup defines them: per ear the weighted
// sum of the records of the blend it finds, with the ear's gain. The renderer blends spectra instead; this is what they
// must equal.

#include "bv/plugin/audio/render/binaural/FractionalDelay.h"
#include "bv/plugin/audio/render/binaural/HrtfUtility.h"
#include "bv/plugin/audio/render/binaural/ResponseBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace hrtf_test
{
// The aligned blend (the renderer's) with its gains, and per ear the delay it asks for (zero for a
// silent blend): both are resized to the response length in use; a silent blend gives zeros. The
// blend of the responses as measured is HrtfUtility::getImpulseResponses.
inline void alignedBlendedResponses(const bv::plugin::audio::render::HrtfUtility& utility,
                                    const bv::plugin::audio::render::HrtfUtility::Vector3D& direction,
                                    std::vector<double>& left, std::vector<double>& right,
                                    std::array<double, 2>& delays)
{
    const auto length = static_cast<std::size_t>(utility.getResponseLength());
    left.assign(length, 0.0);
    right.assign(length, 0.0);
    const auto blend = utility.findBlend(direction);
    delays = blend.delays;
    if (blend.isSilent())
        return;
    const auto& r = blend.members;
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        const auto w = blend.forAlignedEar(ear).weights;
        std::array<std::vector<double>, 3> samples;
        for (std::size_t j = 0; j < 3; ++j)
            utility.getAlignedResponse(r[j], ear, samples[j]);
        std::vector<double>& out = ear == 0 ? left : right;
        const double *a = samples[0].data(), *b = samples[1].data(), *c = samples[2].data();
        for (std::size_t i = 0; i < length; ++i)
            out[i] = w[0] * a[i] + w[1] * b[i] + w[2] * c[i];
    }
}

// Sample i of the signal delayed by delay samples through FractionalDelay's filter, tap by tap
// (zeros before it).
inline double delayedSample(const std::vector<double>& signal, std::size_t i, double delay)
{
    using bv::plugin::audio::render::FractionalDelay;
    const auto row = FractionalDelay::rowOf(delay);
    const auto& taps = FractionalDelay::coefficients(row.phase);
    double out = 0.0;
    for (int k = 0; k < FractionalDelay::taps; ++k)
    {
        // Tap k weighs the input whole + taps - 1 - lookahead - k samples back.
        const auto back = row.whole + FractionalDelay::taps - 1 - FractionalDelay::lookahead - k;
        const auto at = static_cast<std::int64_t>(i) - back;
        if (at >= 0 && at < static_cast<std::int64_t>(signal.size()))
            out += taps[static_cast<std::size_t>(k)] * signal[static_cast<std::size_t>(at)];
    }
    return out;
}

// Sample first + j of the signal as the binaural renderer delays a chunk of m samples from first on
// whose delay glides from `from` (before it) to `to` (at its last sample): the filter's rows are taken
// every `run` samples from the chunk's start, and sample j of a run fades from the row at the run's
// start to the one at its end, reached at the run's last sample.
inline double glidedSample(const std::vector<double>& signal, std::size_t first, std::size_t j, std::size_t m,
                           double from, double to, std::size_t run)
{
    const double step = (to - from) / static_cast<double>(m);
    const std::size_t start = j / run * run, n = std::min(run, m - start);
    const double a = delayedSample(signal, first + j, from + static_cast<double>(start) * step);
    const double b = delayedSample(signal, first + j, from + static_cast<double>(start + n) * step);
    const double w = static_cast<double>(j - start + 1) / static_cast<double>(n);
    return (1.0 - w) * a + w * b;
}

// The signal delayed by delay samples through FractionalDelay's filter, tap by tap (zeros before it).
inline std::vector<double> delayed(const std::vector<double>& signal, double delay)
{
    std::vector<double> out(signal.size(), 0.0);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = delayedSample(signal, i, delay);
    return out;
}

// What the renderer convolves a still source with, per ear: the aligned blend delayed by its delay
// (the renderer delays the input by it, which comes to the same).
inline void renderedResponses(const bv::plugin::audio::render::HrtfUtility& utility,
                              const bv::plugin::audio::render::HrtfUtility::Vector3D& direction,
                              std::vector<double>& left, std::vector<double>& right)
{
    std::array<double, 2> delays{};
    alignedBlendedResponses(utility, direction, left, right, delays);
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        std::vector<double>& response = ear == 0 ? left : right;
        // Room for the delay and the filter's reach.
        response.resize(response.size() + static_cast<std::size_t>(std::ceil(utility.getLongestDelay())) + 16, 0.0);
        response = delayed(response, delays[ear]);
    }
}
} // namespace hrtf_test
