#pragma once

#include "bv/plugin/audio/render/RenderFormat.h"

namespace bv::plugin::wrapper
{
// One state of a process unit: its input and output formats and whether it is bypassed.
struct FormatSelection
{
    audio::render::RenderFormat input = audio::render::RenderFormat::Mono;
    audio::render::RenderFormat output = audio::render::RenderFormat::Mono;
    bool bypass = false;

    bool operator==(const FormatSelection& other) const
    {
        return input == other.input && output == other.output && bypass == other.bypass;
    }
    bool operator!=(const FormatSelection& other) const { return !(*this == other); }
};
} // namespace bv::plugin::wrapper
