/*
 * Looks up response sets by id in a fixed table and scales their response lengths to other sample
 * rates.
 */
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace bv::plugin::audio::render
{
std::int64_t HrtfDatabaseInfo::getResampledLength(std::int64_t targetRate) const
{
    // A rate below 1 would spoil the division below; a zero length or target rate passes and gives
    // 0.
    if (responseLength < 0 || sampleRate < 1 || targetRate < 0)
    {
        std::cerr << "Value must be positive" << std::endl;
        std::abort();
    }
    // Rounding up keeps a partial last sample: 512 samples at 96000 Hz become 235.2 at 44100 Hz,
    // so 236.
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(responseLength) * static_cast<double>(targetRate) /
                                               static_cast<double>(sampleRate)));
}

const std::map<std::uint64_t, HrtfDatabaseInfo>& hrtfDatabases()
{
    // Ids 0 to 3 describe sets whose data the library does not carry; they stay for their ids' sake.
    static const std::map<std::uint64_t, HrtfDatabaseInfo> databases{
        {0, {"MIT", 44100, 512}},    {1, {"CIPIC", 44100, 200}}, {2, {"IRCAM", 44100, 512}},
        {3, {"Google", 48000, 512}}, {4, {"SADIE", 96000, 512}},
    };
    return databases;
}

const HrtfDatabaseInfo& getHrtfDatabaseInfo(std::uint64_t id)
{
    return hrtfDatabases().at(id);
}
} // namespace bv::plugin::audio::render
