#pragma once

#include "bv/plugin/gui/ImageButton.h"

namespace bv::plugin::gui
{
// An image button that is on or off: a click flips the state before the delegate hears of it, so
// the delegate reads the new state. On shows the down pictures, off the up ones. A disabled toggle
// shows its disabled picture, or its off picture faded to 0.3 whatever its state, and keeps its
// state even when told a new one.
//
// Message thread only.
class ImageToggle : public ImageButton
{
public:
    // The pressed pictures should be given; without them a press shows the on or off picture.
    explicit ImageToggle(const ImageButtonImages& images);
    ~ImageToggle() override;

    void setEnabled(bool shouldBeEnabled) override;

    // No delegate call; ignored while disabled.
    void setState(bool on);
    bool state() const { return isOn; }

    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseUp(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseEntered(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseExited(const bv::gui::base::ViewMouseEvent& event) override;

private:
    void showState();

    bool isOn = false;
};
} // namespace bv::plugin::gui
