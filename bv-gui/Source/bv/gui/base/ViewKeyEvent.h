#pragma once

#include <cstdint>

namespace bv::gui::base
{
// A key press or a change of the modifier keys as the views receive it. Letters arrive with their
// upper-case key code, and a key that types no printable character has text character 0 (see
// JuceComponent, which normalises the framework's key presses).
struct ViewKeyEvent
{
    // The framework's key code (see KeyCodes.h); 0 for a change of the modifier keys.
    std::int64_t keyCode = 0;
    // The Unicode code point the key types; 0 when it types none.
    std::int64_t textCharacter = 0;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    bool command = false;
};
} // namespace bv::gui::base
