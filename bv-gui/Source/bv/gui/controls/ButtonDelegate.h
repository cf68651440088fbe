#pragma once

namespace bv::gui::controls
{
class Button;

// The owner of a button: told of clicks and of the pointer entering and leaving. Message thread.
class ButtonDelegate
{
public:
    virtual ~ButtonDelegate();
    virtual void buttonClicked(Button* button) = 0;
    // Only for buttons whose Alt-click is enabled.
    virtual void buttonAltClicked(Button* button);
    virtual void buttonMouseEntered(Button* button);
    virtual void buttonMouseExited(Button* button);
};
} // namespace bv::gui::controls
