/*
 * Turns mouse, key and timer input into a button state, and that state into a picture, a caption
 * position and a drawn frame. The input handlers and most setters change fields and then call
 * updateAppearance, which selects and places the picture, adjusts the caption, repaints and calls
 * the listeners; draw only reads the result. Return and Space use the mouse path, with a one-shot
 * timer supplying the release. While a facade is attached, draw paints nothing and repaint updates
 * the facade as well.
 */
#include "bv/gui/controls/Button.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/FacadeView.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/Gradient.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/ThemePalette.h"
#include "bv/gui/controls/ButtonDelegate.h"
#include "bv/gui/facades/ImageButtonFacade.h"

#include <cmath>

namespace bv::gui::controls
{
using core::ui::Color;
using core::ui::Rect2D;

namespace
{
constexpr double cornerRadius = 2.0;
constexpr double lineWidth = 1.0;
// The four bits of cornerMask together: 1 + 2 + 4 + 8.
constexpr unsigned allCorners = 15;
const Color white{1.0, 1.0, 1.0, 1.0};
const Color opaqueBlack{0.0, 0.0, 0.0, 1.0};
const Color focusRingColor{0.0, 0.5, 1.0, 1.0};

// What Return, Space and the key timer hand to the press and the release: the origin, no modifiers.
base::ViewMouseEvent keyPressEvent()
{
    base::ViewMouseEvent event;
    event.clickCount = 1;
    return event;
}

// PressedWhileOn is left out on purpose: mouseUp needs the difference to return an abandoned press
// to On instead of Normal.
bool isPressedState(ButtonState state)
{
    return state == ButtonState::Pressed || state == ButtonState::PressedWhileOff;
}
} // namespace

Button::Button() : captionColor(defaultCaptionColor), keyTimer(this)
{
    captionLabel.setText(titleText);
    captionLabel.setColor(captionColor);
    captionLabel.setFont({13.0, base::RobotoBvMod});
    captionLabel.setHorizontalAlignment(1);
    captionLabel.centreVertically();
    // Without this, a click on the text would stop at the label and not reach the button.
    captionLabel.setPassesMouseToParent(true);
    addSubview(&captionLabel);

    for (auto* layer : {&disabledLayer, &onLayer, &hoverLayer, &normalLayer})
        addImageLayer(layer);
}

Button::~Button()
{
    // The facade is shared and may outlive the button, and the timer calls back into it, so both
    // are disconnected before the members are destroyed.
    detachFacade();
    keyTimer.stop();
}

void Button::detachFacade()
{
    if (facade == nullptr)
        return;
    // The links to the button and its subview list are cut while the pointer is still valid; reset
    // may destroy the facade.
    facade->clearTarget();
    removeSubview(facade.get());
    facade.reset();
}

void Button::setFacade(std::shared_ptr<base::FacadeView> newFacade)
{
    // Passing the current facade again works, because the parameter keeps it alive through the
    // detach. Null just removes it.
    detachFacade();
    facade = std::move(newFacade);
    if (facade != nullptr)
    {
        addSubview(facade.get());
        facade->setFrame({0.0, 0.0, frame().width, frame().height});
        facade->attachTo(this);
    }
    repaint();
}

// --- Caption and pictures

void Button::setTitle(const std::string& text)
{
    if (text == titleText)
        return;
    titleText = text;
    captionLabel.setText(text);
    repaint();
}

void Button::setCaptionFont(const core::ui::Font& font)
{
    captionLabel.setFont(font);
    if (captionLabel.truncatesText)
        captionLabel.updateVisibleIndex();
    captionLabel.repaint();
    repaint();
}

void Button::setCaptionColor(const Color& color)
{
    captionColor = color;
    // Shows at once in any state, but the next updateAppearance may replace it with a state colour
    // unless the button is Normal or fixedCaptionColor is set.
    captionLabel.setColor(color);
}

void Button::alignCaptionLeft()
{
    captionLabel.setHorizontalAlignment(0);
}

void Button::setImage(const base::EmbeddedImage& image, ButtonImageKind kind)
{
    base::ImageLayer* layer = nullptr;
    switch (kind)
    {
    case ButtonImageKind::Normal:
        layer = &normalLayer;
        break;
    case ButtonImageKind::Hover:
        layer = &hoverLayer;
        break;
    case ButtonImageKind::Disabled:
        layer = &disabledLayer;
        break;
    case ButtonImageKind::On:
        layer = &onLayer;
        break;
    }
    if (layer == nullptr)
        return;

    layer->image = base::Image::fromEmbedded(image);
    layer->resetFrame();
    layer->setAnchor(0.0, 0.0);
    // The other pictures start hidden and appear only when updateAppearance selects them.
    if (kind != ButtonImageKind::Normal)
    {
        layer->setPosition(0.0, 0.0);
        layer->setHidden(true);
    }
    // A new hover picture cannot show while the pointer is elsewhere, so that case needs no
    // refresh.
    if (kind != ButtonImageKind::Hover || hovered)
        updateAppearance();
}

void Button::setNormalImage(const base::EmbeddedImage& image)
{
    setImage(image, ButtonImageKind::Normal);
}

void Button::clearImages()
{
    for (auto* layer : {&normalLayer, &onLayer, &disabledLayer, &hoverLayer})
        layer->clear();
}

void Button::setImageScale(double imageScale)
{
    // Layers take half the given scale: an imageScale of 1 becomes 0.5, so a picture 40 units wide
    // is centred as 20.
    for (auto* layer : {&normalLayer, &onLayer, &hoverLayer, &disabledLayer})
        layer->setScale(imageScale / 2.0);
    updateAppearance();
}

// --- State

void Button::setState(ButtonState newState)
{
    // A held button ignores outside changes, which would overwrite the press that mouseUp still
    // has to resolve. Buttons that click on press accept them, so a delegate can set the state
    // from within that click.
    if (pressed && !clicksOnPress)
        return;
    if (newState == currentState)
        return;
    currentState = newState;
    updateAppearance();
}

void Button::setEnabled(bool isEnabled)
{
    if (isEnabled == enabled)
        return;
    enabled = isEnabled;
    updateAppearance();
}

void Button::setFrameless()
{
    frameless = true;
    repaint();
}

void Button::setSquareSides(bool left, bool right, bool top, bool bottom)
{
    squareLeft = left;
    squareRight = right;
    squareTop = top;
    squareBottom = bottom;
    updateAppearance();
}

void Button::sendClick()
{
    if (delegate != nullptr)
        delegate->buttonClicked(this);
}

void Button::showOnly(base::ImageLayer& shown)
{
    for (auto* layer : {&normalLayer, &onLayer, &hoverLayer, &disabledLayer})
        layer->setHidden(layer != &shown);
}

void Button::updateAppearance()
{
    const double width = frame().width;
    const double height = frame().height;

    // The first match wins: disabled beats hover, and hover beats On. A disabled button without
    // its own picture falls through to the other cases and is dimmed by opacity below.
    if (!enabled && disabledLayer.hasImage())
        showOnly(disabledLayer);
    else if (hovered && hoverLayer.hasImage())
        showOnly(hoverLayer);
    else if (currentState == ButtonState::On && hasOnImage)
        showOnly(onLayer);
    else if (currentState == ButtonState::Normal)
        showOnly(normalLayer);
    // The pressed states, and On without its own picture, keep whichever picture is showing.

    double x = std::round((width - normalLayer.frame.width * normalLayer.scale) / 2.0);
    // The normal picture's size centres the on and hover pictures too. Height 21 with a 20-unit
    // picture at scale 0.5 gives round(5.5) = 6.
    double y = std::round((height - normalLayer.frame.height * normalLayer.scale) / 2.0);
    // The picture moves one unit towards a square side; with both sides square the shifts cancel.
    if (squareRight)
        x += 1.0;
    if (squareLeft)
        x -= 1.0;

    if (currentState != ButtonState::Normal)
    {
        // A pressed picture sinks by half a unit; On is a resting state and stays level.
        if (!noPressOffset && currentState != ButtonState::On)
            y += 0.5;
        normalLayer.setOpacity(enabled ? 0.5 : 0.2);
        if (!fixedCaptionColor)
        {
            if (currentState == ButtonState::On || currentState == ButtonState::PressedWhileOn)
                captionLabel.setColor(onCaptionColor);
            else if (currentState == ButtonState::PressedWhileOff)
                captionLabel.setColor(white.withBrightnessOffset(-0.3));
            else if (currentState == ButtonState::Pressed)
                captionLabel.setColor(white);
        }
        // The caption drops a whole unit when pressed, whatever noPressOffset says. An offset of
        // 0.5 rounds to 2 when pressed and to 1 when On.
        const double drop = currentState == ButtonState::On ? 0.0 : 1.0;
        captionLabel.setFrame({captionOffset.x, std::round(captionOffset.y + drop), width, height});
    }
    else
    {
        captionLabel.setColor(captionColor);
        captionLabel.setFrame({captionOffset.x, std::round(captionOffset.y), width, height});
        normalLayer.setOpacity(enabled ? 1.0 : 0.2);
    }

    // The disabled picture is not moved; it stays at the origin where setImage put it.
    for (auto* layer : {&normalLayer, &onLayer, &hoverLayer})
        layer->setPosition(x + imageOffset.x, y + imageOffset.y);

    repaint();
    // A listener may add another; the ones present now are called.
    const auto listeners = appearanceListeners;
    for (const auto& listener : listeners)
        listener();
}

// --- Drawing

Color Button::borderColor() const
{
    return highlightsBorder && enabled ? highlightColor : opaqueBlack;
}

std::optional<Color> Button::backgroundFill() const
{
    // With the theme background in use, the stored colour acts only as a switch: its value is
    // ignored, but without it there is no fill.
    if (!backgroundColor)
        return std::nullopt;
    return usesThemeBackground ? base::themeFillColor() : *backgroundColor;
}

std::optional<Color> Button::onBackgroundFill() const
{
    // An explicit colour beats the theme here, unlike in backgroundFill. Every path returns a
    // value, which fillForState relies on when it dereferences the result.
    if (onBackgroundColor)
        return onBackgroundColor;
    if (usesThemeBackground)
        return base::themeInverseFillColor();
    return Color(0.0, 0.0, 0.0, 0.0);
}

std::optional<Color> Button::fillForState() const
{
    if (toggles && !fixedCaptionColor)
    {
        if (currentState == ButtonState::On)
            return onBackgroundFill();
        if (currentState == ButtonState::PressedWhileOn)
            return onBackgroundFill()->withBrightnessOffset(-0.2);
    }
    return backgroundFill();
}

unsigned Button::cornerMask() const
{
    // A corner stays round only if neither side meeting there is square. The bits are 1 top left,
    // 2 top right, 4 bottom left and 8 bottom right, so squareLeft alone gives 2 + 8 = 10.
    unsigned mask = 0;
    if (!squareLeft && !squareTop)
        mask |= 1u;
    if (!squareRight && !squareTop)
        mask |= 2u;
    if (!squareLeft && !squareBottom)
        mask |= 4u;
    if (!squareRight && !squareBottom)
        mask |= 8u;
    return mask;
}

void Button::drawFocusRing(base::GraphicsContext& context)
{
    context.setColor(focusRingColor);
    context.drawRect({0.0, 0.0, frame().width, frame().height}, static_cast<float>(lineWidth));
}

void Button::draw(base::GraphicsContext& context)
{
    if (isHidden() || facade != nullptr)
        return;
    const double width = frame().width;
    const double height = frame().height;

    if (!frameless)
    {
        const unsigned corners = cornerMask();
        const Rect2D body{0.0, 0.0, width, height - 1.0};
        if (const auto fill = fillForState())
        {
            // A one-unit light lip shows below the body.
            context.setColor({1.0, 1.0, 1.0, 0.1});
            context.fillRoundedRect({0.0, 0.0, width, height}, cornerRadius, corners);
            context.setColor(*fill);
            context.fillRoundedRect(body, cornerRadius, corners);
        }
        const bool normal = currentState == ButtonState::Normal;
        // Toggles with a fixed caption colour get no special On fill from fillForState; they keep
        // this inner line in both resting states, even when disabled.
        if ((normal && enabled) || (toggles && fixedCaptionColor && (normal || currentState == ButtonState::On)))
        {
            // A theme brightness of 1.4 gives a grey of 0.28.
            const float level = 0.2f * base::themeBrightness();
            context.setColor({level, level, level, 1.0});
            context.strokeRoundedRect({0.0, 1.0, width, height - 2.0}, cornerRadius, lineWidth, corners);
        }
        if (normal)
        {
            // A faint light strip, two units wide, just inside the left edge.
            base::Gradient highlight({{{1.0, 1.0, 1.0, 0.05}, 0.0f}, {{1.0, 1.0, 1.0, 0.0}, 1.0f}}, 0.0, 1.0);
            context.setGradient(highlight);
            context.fillRoundedRect({1.0, 1.0, 2.0, height - 3.0}, cornerRadius, allCorners);
        }
        context.setColor(borderColor());
        context.strokeRoundedRect(body, cornerRadius, lineWidth, corners);
    }
    // The outline and the focus ring are independent of the frame, so frameless buttons can show
    // them too.
    if (drawsOutline)
    {
        context.setColor(opaqueBlack);
        context.drawRect({0.0, 0.0, width, height}, static_cast<float>(lineWidth));
    }
    if (isFocused())
        drawFocusRing(context);
}

void Button::repaint()
{
    if (facade != nullptr)
        facade->update();
    View::repaint();
}

// --- Mouse and keys

void Button::mouseDown(const base::ViewMouseEvent&)
{
    if (!enabled)
        return;
    pressed = true;
    // A toggle records which side the press began on, so that the release can flip it or put it
    // back.
    if (!toggles)
        currentState = ButtonState::Pressed;
    else
        currentState = currentState == ButtonState::Normal ? ButtonState::PressedWhileOff : ButtonState::PressedWhileOn;
    updateAppearance();
    // The release clicks again unless noClickOnRelease is set.
    if (clicksOnPress)
        sendClick();
}

void Button::mouseUp(const base::ViewMouseEvent& event)
{
    // Cleared before the enabled check, so a button disabled during a press does not go on
    // refusing setState.
    pressed = false;
    if (!enabled)
        return;
    // Worked out from the position because keyPressEvent leaves the event's own inside flag false.
    // Edges count, so its origin position is a hit.
    const bool inside = event.x >= 0.0 && event.x <= frame().width && event.y >= 0.0 && event.y <= frame().height;
    if (inside)
    {
        // A full click takes a toggle from Normal through PressedWhileOff to On, and the next one
        // through PressedWhileOn back to Normal.
        if (toggles)
            currentState = currentState == ButtonState::PressedWhileOff ? ButtonState::On : ButtonState::Normal;
        else
            currentState = ButtonState::Normal;
        updateAppearance();
        if (noClickOnRelease)
            return;
        // The state is already final here, so receivers see the new one. A callback replaces the
        // delegate entirely, alt clicks included.
        if (clickCallback)
            clickCallback();
        else if (altClickEnabled && event.alt && delegate != nullptr)
            delegate->buttonAltClicked(this);
        else
            sendClick();
        return;
    }

    // Released outside: nothing is clicked and the resting state returns, PressedWhileOff to
    // Normal and PressedWhileOn to On.
    if (isPressedState(currentState))
        currentState = ButtonState::Normal;
    else
        currentState = toggles ? ButtonState::On : ButtonState::Normal;
    updateAppearance();
}

void Button::mouseDragged(const base::ViewMouseEvent&) {}

void Button::mouseEntered(const base::ViewMouseEvent& event)
{
    View::mouseEntered(event);
    if (!enabled)
        return;
    hovered = true;
    updateAppearance();
    if (delegate != nullptr)
        delegate->buttonMouseEntered(this);
    repaint();
}

void Button::mouseExited(const base::ViewMouseEvent& event)
{
    View::mouseExited(event);
    if (!enabled)
        return;
    hovered = false;
    updateAppearance();
    if (delegate != nullptr)
        delegate->buttonMouseExited(this);
    repaint();
}

bool Button::keyDown(const base::ViewKeyEvent& event)
{
    if (event.keyCode == base::keyCodeTab)
    {
        if (const auto keyboard = core::concurrency::Singleton::get<base::KeyboardManager>())
        {
            if (event.shift)
                keyboard->selectPreviousKeyView();
            else
                keyboard->selectNextKeyView();
        }
        // Tab counts as handled even when there is no keyboard manager to move the focus.
        return true;
    }
    if (event.keyCode == base::keyCodeReturn || event.keyCode == base::keyCodeSpace)
    {
        mouseDown(keyPressEvent());
        // The delay keeps the press visible; timerCallback then releases it. A disabled button
        // also consumes the key, but mouseDown ignores it.
        keyTimer.startOnce(keyReleaseSeconds);
        return true;
    }
    return false;
}

void Button::timerCallback(time::Timer*)
{
    // The event carries no modifiers, so the keyboard cannot cause an alt click.
    mouseUp(keyPressEvent());
}

bool Button::canBecomeKeyView()
{
    return !isHiddenInTree() && enabled;
}

// --- Geometry and scale

void Button::setFrame(const Rect2D& newFrame)
{
    View::setFrame(newFrame);
    if (facade != nullptr)
        facade->setFrame({0.0, 0.0, frame().width, frame().height});
    // Must follow the base call, because the picture is centred from the stored frame.
    updateAppearance();
    // Replaces the caption frame just set by updateAppearance: after a resize the offset is
    // unrounded and has no press drop.
    captionLabel.setFrame({captionOffset.x, captionOffset.y, newFrame.width, newFrame.height});
}

void Button::applyScale(double factor)
{
    if (auto* imageFacade = dynamic_cast<facades::ImageButtonFacade*>(facade.get()))
        imageFacade->setImageScale(factor);
    // Starts from the unscaled frame so that calls do not compound: width 100 scaled by 1.5 and
    // then by 2 ends at 200, not 300.
    setFrame(unscaledFrame() * factor);
}

void Button::setScale(double newScale)
{
    if (newScale != scale())
        View::setScale(newScale);
    // Done even for an unchanged scale, since setImageScale may have given the layers another one.
    for (auto* layer : {&normalLayer, &onLayer, &hoverLayer, &disabledLayer})
        layer->setScale(newScale / 2.0);
    updateAppearance();
}
} // namespace bv::gui::controls
