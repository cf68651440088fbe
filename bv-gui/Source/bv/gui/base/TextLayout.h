#pragma once

#include "bv/core/ui/Rect2D.h"

#include <optional>
#include <string>
#include <vector>

namespace bv::gui::base
{
// A measured text: its size at the origin, and its lines when it was broken into lines.
struct TextLayout
{
    core::ui::Rect2D size;
    std::optional<std::vector<std::string>> lines;
};
} // namespace bv::gui::base
