#pragma once

#include "bv/plugin/gui/KnobColorScheme.h"
#include "bv/plugin/gui/KnobStyle.h"

namespace bv::plugin::gui
{
// The five knob styles of the product and their palette. Each is built on first use (the library's
// static initialisation touches them all), lives until the library is unloaded and is read-only.
//
// The body pictures are resources of the product and are not part of this data yet (every image is
// empty): the large set (480 x 480 pixels) belongs to the output and detune styles, the mix set
// (168 x 168) to the mix style, the voice set (168 x 168) to the voice-count and voice styles.

// "gain".
const KnobStyle& outputKnobStyle();
// "input_gain", "voices_gain" and the slot pitches, voice counts and gains.
const KnobStyle& mixKnobStyle();
// "detune".
const KnobStyle& detuneKnobStyle();
// "voice_count".
const KnobStyle& voiceCountKnobStyle();
// "delay", "grain_size", "dynamic_range", "voices_divergence", "voice_speed".
const KnobStyle& voiceKnobStyle();

const KnobColorScheme& blueKnobColorScheme();
} // namespace bv::plugin::gui
