#pragma once

#include "bv/plugin/audio/render/binaural/HrtfTables.h"

#include <vector>

namespace bv::plugin::audio::render
{
// The blend products (HrtfTables::BlendProducts) of every triangle of tables, from responses in the
// tables' layout (record r's left at 2 r, its right at 2 r + 1, responseLength samples each).
std::vector<HrtfTables::BlendProducts> blendProductsOf(const HrtfTables& tables, const std::vector<double>& responses);
} // namespace bv::plugin::audio::render
