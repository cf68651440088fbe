#pragma once

#include "bv/plugin/audio/render/binaural/HrtfTables.h"

#include <vector>

namespace bv::plugin::audio::render
{
// The tables' onsets, aligned onset and aligned responses (HrtfTables::alignedResponses), from the
// stored responses in the tables' layout (times 0.5, in double).
void alignResponses(HrtfTables& tables, const std::vector<double>& responses);
} // namespace bv::plugin::audio::render
