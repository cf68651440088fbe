#pragma once

#include "bv/core/ui/Color.h"

#include <array>

namespace bv::plugin::gui
{
// The palette of a knob. E: the knob is enabled; H: it is highlighted.
struct KnobColorScheme
{
    enum Role
    {
        pointerOuter = 0,         // E, not H
        pointerOuterDisabled = 1, // not E
        pointerInner = 2,         // E, not H
        pointerInnerDisabled = 3, // not E
        trackOuter = 4,           // E
        trackOuterDisabled = 5,   // not E
        trackInner = 6,           // E
        trackInnerDisabled = 7,   // not E
        valueOuter = 8,           // E, not H
        valueOuterDisabled = 9,   // not E
        valueInner = 10,          // E, not H; also the glow colour when not H
        valueInnerDisabled = 11,  // not E
        // E and H: value inner tone, pointer inner fill and glow; brightened by 0.1 (opaque) for the
        // value outer tone and the pointer outer fill.
        highlight = 12,
        roleCount = 13
    };

    std::array<core::ui::Color, roleCount> colors;
};
} // namespace bv::plugin::gui
