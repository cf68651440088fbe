#pragma once

#include "bv/plugin/audio/PlainHistoryRing.h"

#include <cstdint>

namespace bv::plugin::audio
{
// The recent history of one input channel read backwards in time: a run of up to capacity samples
// reads newest first. Threads: as PlainHistoryRing.
class ReverseRingBuffer : public PlainHistoryRing
{
public:
    // count samples from the one written offset + 1 samples before the first sample of the last block
    // (offset negative: inside that block), backwards in time.
    HistoryRun readPointer(int64_t offset, int64_t count) const { return ring.backward(offset, count); }
};
} // namespace bv::plugin::audio
