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
        core::ui::Color::fromBytes(0, 165, 242, 1.0),   core::ui::Color::fromBytes(230, 158, 64, 1.0),
        core::ui::Color::fromBytes(228, 106, 218, 1.0), core::ui::Color::fromBytes(146, 212, 86, 1.0),
        core::ui::Color::fromBytes(229, 101, 89, 1.0),  core::ui::Color::fromBytes(221, 203, 83, 1.0),
        core::ui::Color::fromBytes(159, 126, 238, 1.0), core::ui::Color::fromBytes(70, 215, 184, 1.0),
    };
    return colours;
}
} // namespace bv::velmora::gui
