#pragma once

#include "bv/audio/SpeakerPosition.h"
#include "bv/plugin/audio/render/RenderFormat.h"

#include <gsl/span>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bv::plugin::audio::render
{
// The constant speaker tables of the channel-based formats (every format but the six ambisonic
// ones): the position of each non-LFE speaker in channel order, the short label of each channel
// (LFE channels included, labelled "LFE"), and for the formats with a film channel order the meter
// slot of each channel. Built when the library loads and never written afterwards, so they are read
// without locks from any thread.

// The positions of a format's non-LFE speakers (distance 1, radians), in channel order; empty for
// the ambisonic formats and values outside the enumeration.
gsl::span<const ::bv::audio::SpeakerPosition> getSpeakerPositions(RenderFormat format) noexcept;

// The short label of every channel of a format. Throws std::out_of_range for a format without an
// entry (the ambisonic ones); for the message thread.
const std::vector<std::string>& getChannelLabels(RenderFormat format);

// Where a host's bus, and a file of the format, carries each channel of the buffer (element b: the
// host channel of buffer channel b), for the formats whose documented channel order differs from
// the buffer's: NHK 22.2, whose buffer keeps its two LFE channels last (22 and 23, as the renderers,
// meters and the format converter count them) while the format has them at channels 3 (LFE1) and 9
// (LFE2). Empty for every other format, whose orders agree.
gsl::span<const int64_t> getHostChannels(RenderFormat format) noexcept;

// The labels of a format's channels in the host's order (getHostChannels), the two LFE channels of
// NHK 22.2 as "LFE1" and "LFE2". Throws as getChannelLabels; for the message thread.
std::vector<std::string> getHostChannelLabels(RenderFormat format);

// The meter slot of each channel in film order; empty for the formats without a film channel order,
// so the emptiness is the presence test.
gsl::span<const uint64_t> getMeterSlots(RenderFormat format) noexcept;

// The meter slot that shows a channel: in film order the format's slot for it, else the channel
// itself (also for formats without a film order and channels beyond the format's count).
size_t getMeterSlot(RenderFormat format, size_t channel, bool filmOrder) noexcept;
} // namespace bv::plugin::audio::render
