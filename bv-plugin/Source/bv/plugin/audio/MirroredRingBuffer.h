#pragma once

#include "bv/plugin/audio/PlainHistoryRing.h"

#include <cstdint>

namespace bv::plugin::audio
{
// The recent history of one input channel read forwards in time: a run of up to capacity samples
// reads oldest first. Threads: as PlainHistoryRing.
class MirroredRingBuffer : public PlainHistoryRing
{
public:
    // count samples from the one written offset samples after the first sample of the last block
    // (offset negative: earlier), in time order.
    HistoryRun readPointer(int64_t offset, int64_t count) const { return ring.forward(offset, count); }
};
} // namespace bv::plugin::audio
