/*
 * Turns rows of numbers into the constant knob looks and their shared palette. Each accessor
 * passes its row to makeStyle on the first call, which fetches the body pictures and copies in the
 * palette, and keeps the result in a function-local static. Later calls return a reference to that
 * same object, so callers may hold its address.
 */
#include "bv/plugin/gui/KnobStyles.h"

namespace bv::plugin::gui
{
namespace
{
using core::ui::Color;

// Rows are filled by position, so the field order is part of every call below: two neighbouring
// doubles swapped would still compile and only change the look.
struct StyleFacts
{
    KnobBodySet bodySet;
    int32_t textStyle;
    double sweep;
    double imageInset;
    double pointerSize;
    double pointerTop;
    double trackOuterWidth;
    double trackInnerWidth;
    double valueOuterWidth;
    double valueInnerWidth;
    bool hasGlowRing;
    double glowRingWidth;
};

KnobStyle makeStyle(const StyleFacts& facts)
{
    KnobStyle style;
    style.kind = KnobStyle::clamped;
    style.textStyle = facts.textStyle;
    style.images = knobBodyImages(facts.bodySet);
    style.sweep = facts.sweep;
    style.imageInset = facts.imageInset;
    style.drawsPointer = true;
    style.pointerSize = facts.pointerSize;
    style.pointerTop = facts.pointerTop;
    style.drawsArcs = true;
    style.valueArcMode = 0;
    style.trackOuterWidth = facts.trackOuterWidth;
    style.trackInnerWidth = facts.trackInnerWidth;
    style.valueOuterWidth = facts.valueOuterWidth;
    style.valueInnerWidth = facts.valueInnerWidth;
    style.hasGlowRing = facts.hasGlowRing;
    style.glowRingWidth = facts.glowRingWidth;
    style.showsValueWhenDisabled = true;
    // The single palette sits at index 0 and is a copy, so the style does not refer back to the
    // shared one.
    style.colorSchemes = {blueKnobColorScheme()};
    return style;
}

// Touch every style while the library loads, so that the tables exist before any processor does.
// Function-local statics keep this free of any order between translation units.
[[maybe_unused]] const bool stylesBuilt =
    (outputKnobStyle(), mixKnobStyle(), detuneKnobStyle(), voiceCountKnobStyle(), voiceKnobStyle(), true);
} // namespace

const KnobColorScheme& blueKnobColorScheme()
{
    // Entries follow KnobColorScheme::Role by position: enabled and disabled tones alternate, with
    // the highlight last. The disabled value tones keep their enabled RGB and only drop to alpha
    // 0.1.
    static const KnobColorScheme scheme{{
        Color::fromBytes(100, 177, 254, 1.0),
        Color::fromBytes(50, 50, 50, 1.0),
        Color::fromBytes(70, 147, 224, 1.0),
        Color::fromBytes(15, 15, 17, 1.0),
        Color::fromBytes(60, 60, 60, 1.0),
        Color::fromBytes(35, 35, 35, 0.5),
        Color::fromBytes(15, 15, 17, 1.0),
        Color::fromBytes(15, 15, 17, 0.5),
        Color::fromBytes(100, 177, 254, 1.0),
        Color::fromBytes(100, 177, 254, 0.1),
        Color::fromBytes(70, 147, 224, 1.0),
        Color::fromBytes(70, 147, 224, 0.1),
        Color::fromBytes(154, 248, 91, 1.0),
    }};
    return scheme;
}

const KnobStyle& outputKnobStyle()
{
    // A sweep of 0.72 turns is 259.2 degrees of travel.
    static const KnobStyle style =
        makeStyle({KnobBodySet::large, 1, 0.72, -2.0, 4.0, 13.5, 5.0, 4.0, 4.0, 3.0, false, 0.0});
    return style;
}

const KnobStyle& mixKnobStyle()
{
    static const KnobStyle style =
        makeStyle({KnobBodySet::mix, 0, 0.72, -6.5, 4.0, 5.5, 4.0, 3.0, 3.0, 2.0, false, 0.0});
    return style;
}

const KnobStyle& detuneKnobStyle()
{
    // With the glow ring on, 28.0 replaces the track's 8.0 as the arc inset, and the picture inset
    // becomes 28.0 - 22.0 = 6.0 units.
    static const KnobStyle style =
        makeStyle({KnobBodySet::large, 2, 0.6, -22.0, 7.0, 42.0, 8.0, 7.0, 7.0, 6.0, true, 28.0});
    return style;
}

const KnobStyle& voiceCountKnobStyle()
{
    static const KnobStyle style =
        makeStyle({KnobBodySet::voice, 0, 0.72, -2.0, 4.0, 15.0, 4.0, 3.0, 3.0, 2.0, false, 0.0});
    return style;
}

const KnobStyle& voiceKnobStyle()
{
    static const KnobStyle style =
        makeStyle({KnobBodySet::voice, 0, 0.72, -2.0, 4.0, 13.0, 3.0, 2.0, 2.0, 1.0, false, 0.0});
    return style;
}
} // namespace bv::plugin::gui
