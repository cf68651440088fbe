#pragma once

#include "bv/plugin/audio/PlainHistoryRing.h"

namespace bv::plugin::audio
{
// The plain history of one input channel read backwards in time: a run of up to capacity samples reads
// newest first. A view of the channel's one PlainHistoryRing, which its MirroredRingBuffer shares.
class ReverseRingBuffer : public PlainHistoryView<true>
{
public:
    using PlainHistoryView::PlainHistoryView;
};
} // namespace bv::plugin::audio
