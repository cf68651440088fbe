#pragma once

#include "bv/plugin/gui/ModifierKeys.h"

namespace bv::plugin::gui
{
class ImageButton;

// The owner of an image button: told of clicks (after a toggle has taken its new state) and of the
// pointer coming and going. Message thread.
class ImageButtonDelegate
{
public:
    virtual void imageButtonClicked(ImageButton& button, const ModifierKeys& modifiers) = 0;
    virtual void imageButtonEntered(ImageButton& button);
    virtual void imageButtonExited(ImageButton& button);
    virtual ~ImageButtonDelegate();
};
} // namespace bv::plugin::gui
