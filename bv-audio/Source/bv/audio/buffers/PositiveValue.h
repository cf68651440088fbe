#pragma once

#include <cstdint>

namespace bv::audio::buffers
{
// A sample count or sample rate that is never negative.
//
// Threads: the checking constructor is for the message and configuration threads, where a value
// may come from outside and a failure can be reported; it writes "Value must be positive" to the
// error stream and throws std::invalid_argument instead of taking the host down. The audio thread
// only hands on values it already holds, through trusted(), which neither logs nor throws.
class PositiveValue
{
public:
    PositiveValue(std::int64_t value);

    // For values that cannot be negative by construction (block sizes already checked in prepare):
    // asserts in debug builds; a negative value becomes 0 so that nothing is ever sized from it.
    static PositiveValue trusted(std::int64_t value) noexcept;

    std::int64_t get() const noexcept { return value; }
    operator std::int64_t() const noexcept { return value; }

private:
    struct TrustedTag
    {
    };
    PositiveValue(std::int64_t value, TrustedTag) noexcept;

    std::int64_t value = 0;
};
} // namespace bv::audio::buffers
