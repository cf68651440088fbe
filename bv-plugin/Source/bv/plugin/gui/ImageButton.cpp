/*
 * Swaps one picture view's image as the mouse enters, presses and leaves, and passes clicks,
 * entries and exits to an optional delegate. While the button is disabled the mouse handlers
 * return at once, so neither the picture nor the delegate reacts. The handlers change the picture
 * before they notify.
 */
#include "bv/plugin/gui/ImageButton.h"

#include "bv/plugin/gui/ImageButtonDelegate.h"

namespace bv::plugin::gui
{
using bv::gui::base::ViewMouseEvent;

ImageButton::ImageButton(const ImageButtonImages& images) : pictures(images)
{
    setDrawsBackground(false);
    pictureView.setDrawsBackground(false);
    // The picture is part of the button: the mouse goes through it to the button.
    pictureView.setPassesMouseToParent(true);
    addSubview(&pictureView);
    show(pictures.up);
}

ImageButton::~ImageButton()
{
    // Members are destroyed before the base class, so the picture view is taken out of the
    // subviews while it still exists.
    removeSubview(&pictureView);
}

void ImageButton::setEnabled(bool shouldBeEnabled)
{
    if (shouldBeEnabled == enabled)
        return;
    enabled = shouldBeEnabled;
    // A press that was going on when the state changed has no release to come.
    pressed = false;
    if (enabled)
    {
        show(pictures.up);
        // Undoes the dimming below, which stands in for a missing disabled picture.
        setImageOpacity(1.0);
    }
    else if (pictures.disabled)
        show(*pictures.disabled);
    else
    {
        show(pictures.up);
        setImageOpacity(0.3);
    }
}

void ImageButton::mouseDown(const ViewMouseEvent&)
{
    if (!enabled)
        return;
    pressed = true;
    show(pictures.down);
}

void ImageButton::mouseUp(const ViewMouseEvent& event)
{
    if (!enabled)
        return;
    pressed = false;
    // A release outside cancels the press: the up picture returns and no click is reported.
    if (!event.inside)
    {
        show(pictures.up);
        return;
    }
    show(pictures.upHover.value_or(pictures.up));
    notifyClicked(event);
}

void ImageButton::mouseEntered(const ViewMouseEvent&)
{
    if (!enabled)
        return;
    if (pictures.upHover)
        show(*pictures.upHover);
    notifyEntered();
}

void ImageButton::mouseExited(const ViewMouseEvent&)
{
    if (!enabled)
        return;
    // While pressed, the picture stays as it is when the mouse leaves; mouseUp then settles it.
    if (!pressed && pictures.upHover)
        show(pictures.up);
    notifyExited();
}

void ImageButton::setUnscaledFrame(const core::ui::Rect2D& newFrame)
{
    View::setUnscaledFrame(newFrame);
    // The picture's frame is relative to the button, hence the zero origin.
    pictureView.setUnscaledFrame({0.0, 0.0, newFrame.width, newFrame.height});
}

void ImageButton::setScale(double newScale)
{
    View::setScale(newScale);
    pictureView.setScale(newScale);
}

void ImageButton::show(const bv::gui::base::EmbeddedImage& image)
{
    shown = image;
    pictureView.setImage(image);
}

void ImageButton::notifyClicked(const ViewMouseEvent& event)
{
    if (delegate != nullptr)
        delegate->imageButtonClicked(*this, {event.alt, event.command, event.shift, event.ctrl});
}

void ImageButton::notifyEntered()
{
    if (delegate != nullptr)
        delegate->imageButtonEntered(*this);
}

void ImageButton::notifyExited()
{
    if (delegate != nullptr)
        delegate->imageButtonExited(*this);
}
} // namespace bv::plugin::gui
