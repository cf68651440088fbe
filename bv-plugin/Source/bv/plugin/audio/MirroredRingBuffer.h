#pragma once

#include "bv/plugin/audio/PlainHistoryRing.h"

namespace bv::plugin::audio
{
// The plain history of one input channel read forwards in time: a run of up to capacity samples reads
// oldest first. A view of the channel's one PlainHistoryRing, which its ReverseRingBuffer shares.
class MirroredRingBuffer : public PlainHistoryView<false>
{
public:
    using PlainHistoryView::PlainHistoryView;
};
} // namespace bv::plugin::audio
