/*
 * Turns mouse events and setter calls into changes of the on/off, pressed and enabled flags, then
 * shows the picture that fits them. The mouse handlers and setState return at once while the
 * toggle is disabled. A click runs through mouseDown, which only marks the press, and mouseUp,
 * which flips the state.
 */
#include "bv/plugin/gui/ImageToggle.h"

namespace bv::plugin::gui
{
using bv::gui::base::ViewMouseEvent;

ImageToggle::ImageToggle(const ImageButtonImages& images) : ImageButton(images) {}

ImageToggle::~ImageToggle() = default;

void ImageToggle::setEnabled(bool shouldBeEnabled)
{
    if (shouldBeEnabled == isEnabled())
        return;
    setEnabledFlag(shouldBeEnabled);
    setPressed(false);
    if (shouldBeEnabled)
    {
        // Full opacity has to come back here, as the faded off picture may have lowered it.
        showState();
        setImageOpacity(1.0);
    }
    else if (images().disabled)
        show(*images().disabled);
    else
    {
        show(images().up);
        setImageOpacity(0.3);
    }
}

void ImageToggle::setState(bool on)
{
    if (!isEnabled() || on == isOn)
        return;
    isOn = on;
    showState();
}

void ImageToggle::mouseDown(const ViewMouseEvent&)
{
    if (!isEnabled())
        return;
    setPressed(true);
    show(isOn ? images().downPressed.value_or(images().down) : images().upPressed.value_or(images().up));
}

void ImageToggle::mouseUp(const ViewMouseEvent& event)
{
    if (!isEnabled())
        return;
    setPressed(false);
    // A release outside cancels the press: the state stays and the delegate hears nothing.
    if (!event.inside)
    {
        showState();
        return;
    }
    isOn = !isOn;
    show(isOn ? images().downHover.value_or(images().down) : images().upHover.value_or(images().up));
    notifyClicked(event);
}

void ImageToggle::mouseEntered(const ViewMouseEvent&)
{
    if (!isEnabled())
        return;
    // Without a hover picture for the present state the shown picture stays, but the delegate is
    // still told.
    if (isOn && images().downHover)
        show(*images().downHover);
    else if (!isOn && images().upHover)
        show(*images().upHover);
    notifyEntered();
}

void ImageToggle::mouseExited(const ViewMouseEvent&)
{
    if (!isEnabled())
        return;
    // During a press the pressed picture stays until mouseUp settles the outcome.
    if (!isPressed() && ((isOn && images().downHover) || (!isOn && images().upHover)))
        showState();
    notifyExited();
}

void ImageToggle::showState()
{
    show(isOn ? images().down : images().up);
}
} // namespace bv::plugin::gui
