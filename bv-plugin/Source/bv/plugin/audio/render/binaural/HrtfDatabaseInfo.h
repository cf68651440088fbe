#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace bv::plugin::audio::render
{
// One row of the catalogue of head-related impulse-response sets that the binaural path knows.
struct HrtfDatabaseInfo
{
    std::string name;
    std::int64_t sampleRate;     // Hz, the rate at which the set was measured
    std::int64_t responseLength; // samples per response at that rate

    // ceil(responseLength * targetRate / sampleRate) in double precision: the length of a response
    // resampled to targetRate. A negative result is a caller's fault: "Value must be positive", abort.
    std::int64_t getResampledLength(std::int64_t targetRate) const;
};

// The catalogue, keyed by set id; built on first use, constant afterwards, read without locks.
const std::map<std::uint64_t, HrtfDatabaseInfo>& hrtfDatabases();

// The row of a set id; an id outside the catalogue throws std::out_of_range.
const HrtfDatabaseInfo& getHrtfDatabaseInfo(std::uint64_t id);

// The set whose responses the library embeds.
inline constexpr std::uint64_t embeddedHrtfDatabaseId = 4;
} // namespace bv::plugin::audio::render
