#pragma once

#include <cstdint>

namespace bv::gui::controls
{
// Which of a button's four pictures Button::setImage sets; any other value sets nothing.
enum class ButtonImageKind : std::int32_t
{
    Normal = 0,
    Hover = 1,
    Disabled = 2,
    On = 3
};
} // namespace bv::gui::controls
