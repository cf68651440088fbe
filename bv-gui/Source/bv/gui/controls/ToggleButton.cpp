/*
 * Presets a button as a two-state switch in its constructor, after which setOn only translates a
 * flag into one of two button states.
 */
#include "bv/gui/controls/ToggleButton.h"

#include "bv/gui/base/BuiltInPictures.h"

namespace bv::gui::controls
{
ToggleButton::ToggleButton()
{
    setImage(base::pictures::toggleOff, ButtonImageKind::Normal);
    setImage(base::pictures::toggleOn, ButtonImageKind::On);
    setHasOnImage();
    setFixedCaptionColor();
    setToggles();
}

ToggleButton::~ToggleButton() = default;

void ToggleButton::setOn(bool on)
{
    // Either call ends a press in progress, as no pressed state is chosen here, subject to
    // setState's own guards.
    setState(on ? ButtonState::On : ButtonState::Normal);
}
} // namespace bv::gui::controls
