#pragma once

#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/parameter/ParameterInfoCollection.h"
#include "bv/velmora/plugin/ParameterId.h"

#include <vector>

namespace bv::velmora::plugin
{
// The two constant tables that describe the product to the plug-in framework. Both are built when
// the library loads (the display definitions and breakpoints first, then the 34 rows, then the
// format map), live until it is unloaded and are read-only: any thread may read them.

// 34 rows in ParameterId order; row i has index i.
const std::vector<bv::plugin::wrapper::ParameterInfoCollection>& parameterInfoCollections();

// The row of one parameter.
const bv::plugin::wrapper::ParameterInfoCollection& parameterRow(ParameterId id);

// The channel-based and ambisonic formats the product offers, in its order of preference (lists are
// scanned from their end).
const bv::plugin::audio::render::SupportedFormatMap& supportedRenderFormats();
} // namespace bv::velmora::plugin
