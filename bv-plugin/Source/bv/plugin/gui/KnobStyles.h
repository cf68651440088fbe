#pragma once

#include "bv/plugin/gui/KnobColorScheme.h"
#include "bv/plugin/gui/KnobStyle.h"

#include <array>

namespace bv::plugin::gui
{
// The five knob styles of the product and their palette. Each is built on first use (the library's
// static initialisation touches them all), lives until the library is unloaded and is read-only.
//
// The body pictures come in three sets, normal, pressed and third each: the large set (480 x 480
// pixels) of the output and detune styles, the mix set (168 x 168) of the mix style and the voice
// set (168 x 168) of the voice-count and voice styles.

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

enum class KnobBodySet
{
    large,
    mix,
    voice
};

// The pictures of one set: normal, pressed, third.
std::array<bv::gui::base::EmbeddedImage, 3> knobBodyImages(KnobBodySet set);
} // namespace bv::plugin::gui
