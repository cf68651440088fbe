#pragma once

#include "bv/gui/controls/Button.h"

namespace bv::gui::controls
{
// A Button preset as an on/off switch: the built-in switch pictures (knob down for off, up for on),
// toggling, with its caption colour fixed. Message thread only.
class ToggleButton : public Button
{
public:
    ToggleButton();
    ~ToggleButton() override;

    // On or off, with the same guards as Button::setState; no delegate is told.
    void setOn(bool on);
    bool isOn() const { return state() == ButtonState::On; }
};
} // namespace bv::gui::controls
