#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Rect2D.h"

#include <limits>

namespace bv::plugin::gui::view
{
// One voice as the dome shows it.
struct DomeParticle
{
    // Distance relative to the dome radius; azimuth and elevation in radians (azimuth 0 ahead,
    // positive to the right; elevation positive upwards).
    struct Position
    {
        double distance = 0.0;
        double azimuth = 0.0;
        double elevation = 0.0;

        bool operator==(const Position& other) const
        {
            return distance == other.distance && azimuth == other.azimuth && elevation == other.elevation;
        }
        bool operator!=(const Position& other) const { return !(*this == other); }
    };

    // Not a number until the first placement, so that the first position given is always placed,
    // whatever it is.
    Position position{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
    // Pixels, in the view.
    core::ui::Rect2D rect;
    core::ui::Color colour{1.0, 1.0, 1.0, 0.75};
    bool visible = false;
};
} // namespace bv::plugin::gui::view
