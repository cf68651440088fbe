#pragma once

#include "bv/plugin/audio/render/HrtfTables.h"

#include <cstddef>

namespace bv::plugin::audio::render
{
// The derived tables (onsets, aligned onset, blend products, aligned responses and the triangle
// locator) from a blob of writeHrtfDerivedTables into tables whose directions, triangles and
// stored responses are loaded. False, with the tables untouched, when the blob does not fit them.
bool readDerivedTables(HrtfTables& tables, const unsigned char* derived, std::size_t derivedSize);
} // namespace bv::plugin::audio::render
