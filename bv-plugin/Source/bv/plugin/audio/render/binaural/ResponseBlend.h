#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bv::plugin::audio::render
{
// A weighted sum of up to three responses of a set, named by their indices in it. Index -1 ends the
// list; a blend without members is silent. A positive delay (in samples) delays the sum through
// FractionalDelay's filter for that delay, where the convolver was prepared for delays.
struct ResponseBlend
{
    std::array<std::int64_t, 3> members{-1, -1, -1};
    std::array<double, 3> weights{};
    double delay = 0.0;

    bool isSilent() const noexcept { return members[0] < 0; }
    // Whether it has members, all of them among the first count responses.
    bool isWithin(std::size_t count) const noexcept
    {
        if (isSilent())
            return false;
        for (const std::int64_t member : members)
            if (member >= static_cast<std::int64_t>(count))
                return false;
        return true;
    }
    bool operator==(const ResponseBlend& other) const noexcept
    {
        return members == other.members && weights == other.weights && delay == other.delay;
    }
};
} // namespace bv::plugin::audio::render
