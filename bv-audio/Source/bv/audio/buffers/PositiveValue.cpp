/*
 * Keeps a stored number at zero or above by two routes: the public constructor reports a negative
 * one and throws, while trusted replaces it with zero.
 */
#include "bv/audio/buffers/PositiveValue.h"

#include <cassert>
#include <iostream>
#include <stdexcept>

namespace bv::audio::buffers
{
namespace
{
constexpr const char* negativeValueMessage = "Value must be positive";
}

PositiveValue::PositiveValue(std::int64_t newValue) : value(newValue)
{
    if (newValue < 0)
    {
        std::cerr << negativeValueMessage << std::endl;
        throw std::invalid_argument(negativeValueMessage);
    }
}

PositiveValue::PositiveValue(std::int64_t newValue, TrustedTag) noexcept : value(newValue < 0 ? 0 : newValue) {}

PositiveValue PositiveValue::trusted(std::int64_t newValue) noexcept
{
    // Checked before the constructor clamps the value; with NDEBUG defined only the clamp remains.
    assert(newValue >= 0 && "Value must be positive");
    return PositiveValue(newValue, TrustedTag{});
}
} // namespace bv::audio::buffers
