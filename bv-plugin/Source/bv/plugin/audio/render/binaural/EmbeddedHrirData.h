#pragma once

#include <cstddef>

// The measured head-related impulse-response set and its triangulation, converted from a SOFA file
// when the library is built (tools/hrir-convert) and compiled in as constant data, and the tables the
// loaders make of them (writeHrtfDerivedTables), made by the converter with the loaders' own code.
// The blobs are little-endian; their layouts are those that HrtfTables loads.
namespace bv::plugin::audio::render::embedded
{
extern const unsigned char hrirSet[];
extern const std::size_t hrirSetSize;
extern const unsigned char hrirTriangulation[];
extern const std::size_t hrirTriangulationSize;
extern const unsigned char hrirDerived[];
extern const std::size_t hrirDerivedSize;
} // namespace bv::plugin::audio::render::embedded
