#pragma once

#include "bv/gui/base/EmbeddedImage.h"
#include "bv/gui/base/View.h"
#include "bv/gui/controls/ImageView.h"
#include "bv/plugin/gui/ImageButtonImages.h"
#include "bv/plugin/gui/ModifierKeys.h"

namespace bv::plugin::gui
{
class ImageButtonDelegate;

// A button that is one picture, swapped as the pointer hovers over it and presses it. A click is a
// release inside the button after a press on it; a release outside only puts the picture back. A
// disabled button shows its disabled picture, or its normal one faded to 0.3, and ignores the
// mouse altogether.
//
// Message thread only.
class ImageButton : public bv::gui::base::View
{
public:
    explicit ImageButton(const ImageButtonImages& images);
    ~ImageButton() override;

    // Not owned; may be null.
    void setDelegate(ImageButtonDelegate* newDelegate) { delegate = newDelegate; }

    // --- Own overridable operation, after View's
    virtual void setEnabled(bool shouldBeEnabled);

    // --- BaseView operations
    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseUp(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseEntered(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseExited(const bv::gui::base::ViewMouseEvent& event) override;
    // The picture fills the button at every zoom.
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    bool isEnabled() const { return enabled; }
    bool isPressed() const { return pressed; }
    const ImageButtonImages& images() const { return pictures; }
    // The picture on show and its opacity.
    const bv::gui::base::EmbeddedImage& shownImage() const { return shown; }
    double imageOpacity() const { return pictureView.alpha(); }
    const bv::gui::controls::ImageView& imageView() const { return pictureView; }

protected:
    void show(const bv::gui::base::EmbeddedImage& image);
    void setImageOpacity(double opacity) { pictureView.setAlpha(opacity); }
    void setPressed(bool isPressed) { pressed = isPressed; }
    void setEnabledFlag(bool isEnabled) { enabled = isEnabled; }
    void notifyClicked(const bv::gui::base::ViewMouseEvent& event);
    void notifyEntered();
    void notifyExited();

private:
    bool enabled = true;
    bool pressed = false;
    ImageButtonImages pictures;
    bv::gui::controls::ImageView pictureView;
    bv::gui::base::EmbeddedImage shown;
    ImageButtonDelegate* delegate = nullptr;
};
} // namespace bv::plugin::gui
