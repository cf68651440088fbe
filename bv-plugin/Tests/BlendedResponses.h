#pragma once

// The time-domain responses of a direction as the utility's lookup defines them: per ear the weighted
// sum of the records of the blend it finds, with the ear's gain. The renderer blends spectra instead; this is what they
// must equal.

#include "bv/plugin/audio/render/HrtfUtility.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hrtf_test
{
// Both are resized to the response length in use; a silent blend gives zeros.
inline void blendedResponses(const bv::plugin::audio::render::HrtfUtility& utility,
                             const bv::plugin::audio::render::HrtfUtility::Vector3D& direction,
                             std::vector<double>& left, std::vector<double>& right)
{
    const auto length = static_cast<std::size_t>(utility.getResponseLength());
    left.assign(length, 0.0);
    right.assign(length, 0.0);
    const auto blend = utility.findBlend(direction);
    if (blend.isSilent())
        return;
    const auto& r = blend.members;
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        const auto w = blend.forEar(ear).weights;
        std::vector<double>& out = ear == 0 ? left : right;
        const double *a = utility.getResponse(r[0], ear), *b = utility.getResponse(r[1], ear),
                     *c = utility.getResponse(r[2], ear);
        for (std::size_t i = 0; i < length; ++i)
            out[i] = w[0] * a[i] + w[1] * b[i] + w[2] * c[i];
    }
}
} // namespace hrtf_test
