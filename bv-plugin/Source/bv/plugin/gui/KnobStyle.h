#pragma once

#include "bv/gui/base/EmbeddedImage.h"
#include "bv/plugin/gui/KnobColorScheme.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bv::plugin::gui
{
// The constant look of a rotary control. Lengths are in units (unscaled editor pixels). Styles are
// built once, when the library loads, and never changed afterwards, so any thread may read them.
struct KnobStyle
{
    // How the position behaves at the ends of the travel.
    enum Kind : int32_t
    {
        clamped = 0, // held in [0, 1]
        wrapping = 1 // a full-turn control
        // any other value: not limited
    };

    int32_t kind = clamped;
    // Text style of the value field of a knob with text field; the knob itself does not read it.
    int32_t textStyle = 0;
    // PNG bytes of the body: normal, pressed, third (loaded like the others, never drawn). All three
    // are square and of one pixel size.
    std::array<bv::gui::base::EmbeddedImage, 3> images{};
    // Fraction of a full turn from position 0 to position 1.
    double sweep = 0.72;
    // Added to the ring or track width to inset the body image; negative reaches into the track.
    double imageInset = 0.0;
    bool drawsPointer = true;
    // Side of the equilateral pointer triangle.
    double pointerSize = 4.0;
    // From the top of the knob to the triangle's apex at angle 0.
    double pointerTop = 0.0;
    bool drawsArcs = true;
    // 0: the value arc runs from the start of the sweep to the value; other: a short segment
    // around the value (angle -/+ 0.09).
    int32_t valueArcMode = 0;
    // Also the arc inset when there is no glow ring.
    double trackOuterWidth = 0.0;
    double trackInnerWidth = 0.0;
    double valueOuterWidth = 0.0;
    double valueInnerWidth = 0.0;
    bool hasGlowRing = false;
    // Replaces trackOuterWidth as the arc inset when hasGlowRing is set.
    double glowRingWidth = 0.0;
    // Draw the value arc (and glow ring) while disabled.
    bool showsValueWhenDisabled = true;
    // The knob uses the entry of its colour-scheme index.
    std::vector<KnobColorScheme> colorSchemes;
};
} // namespace bv::plugin::gui
