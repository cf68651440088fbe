#pragma once

#include <cstdint>

namespace bv::gui::controls
{
// The states of a button. A push button moves between Normal and Pressed; a toggling button between
// Normal (off), On and the two pressed states.
enum class ButtonState : std::int64_t
{
    Normal = 0,
    Pressed = 1,
    On = 2,
    PressedWhileOff = 3,
    PressedWhileOn = 4
};
} // namespace bv::gui::controls
