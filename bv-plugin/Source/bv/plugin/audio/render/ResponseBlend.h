#pragma once

#include <array>
#include <cstdint>

namespace bv::plugin::audio::render
{
// A weighted sum of up to three responses of a set, named by their indices in it. Index -1 ends the
// list; a blend without members is silent.
struct ResponseBlend
{
    std::array<std::int64_t, 3> members{-1, -1, -1};
    std::array<double, 3> weights{};

    bool isSilent() const noexcept { return members[0] < 0; }
    bool operator==(const ResponseBlend& other) const noexcept
    {
        return members == other.members && weights == other.weights;
    }
};
} // namespace bv::plugin::audio::render
