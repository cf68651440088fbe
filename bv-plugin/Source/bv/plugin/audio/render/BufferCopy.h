#pragma once

#include "bv/audio/buffers/AudioBufferView.h"

#include <cstddef>

namespace bv::plugin::audio::render
{
// Copies the samples of logical channels [0, channelCount) of the source view into the same
// channels of the destination, from the destination view's start. Both buffers are addressed
// through their channel orders; the copy is cut to the channels and samples that both views hold,
// so it never writes outside the destination view. Audio thread; no allocation.
void copyTo(const ::bv::audio::buffers::AudioBufferView& source,
            const ::bv::audio::buffers::AudioBufferView& destination, size_t channelCount) noexcept;
} // namespace bv::plugin::audio::render
