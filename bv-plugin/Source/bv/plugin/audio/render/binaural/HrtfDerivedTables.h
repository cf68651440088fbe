#pragma once

#include "bv/plugin/audio/render/binaural/HrtfTables.h"

#include <cstddef>

namespace bv::plugin::audio::render
{
// The derived tables (onsets, aligned onset, blend products, aligned responses and the triangle
// locator) from a blob of writeHrtfDerivedTables into tables whose directions, triangles and
// stored responses are loaded; the aligned responses are read in place when derived is static. False, with the tables
// untouched, when the blob does not fit them.
bool readDerivedTables(HrtfTables& tables, const HeldBytes& derived);
} // namespace bv::plugin::audio::render
