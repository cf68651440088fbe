#pragma once

#include "bv/core/ui/Color.h"

#include <array>
#include <cstddef>

namespace bv::velmora::gui
{
// The colour of each Multipitch slot: its note strip's bar and its voices in the Multipitch dome.
inline const std::array<core::ui::Color, 8>& SlotColours()
{
    static const std::array<core::ui::Color, 8> colours{
        core::ui::Color(0.0 / 255.0, 165.0 / 255.0, 242.0 / 255.0, 1.0),
        core::ui::Color(230.0 / 255.0, 158.0 / 255.0, 64.0 / 255.0, 1.0),
        core::ui::Color(228.0 / 255.0, 106.0 / 255.0, 218.0 / 255.0, 1.0),
        core::ui::Color(146.0 / 255.0, 212.0 / 255.0, 86.0 / 255.0, 1.0),
        core::ui::Color(229.0 / 255.0, 101.0 / 255.0, 89.0 / 255.0, 1.0),
        core::ui::Color(221.0 / 255.0, 203.0 / 255.0, 83.0 / 255.0, 1.0),
        core::ui::Color(159.0 / 255.0, 126.0 / 255.0, 238.0 / 255.0, 1.0),
        core::ui::Color(70.0 / 255.0, 215.0 / 255.0, 184.0 / 255.0, 1.0),
    };
    return colours;
}
} // namespace bv::velmora::gui
