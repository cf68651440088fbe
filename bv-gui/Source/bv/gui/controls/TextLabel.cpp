/*
 * Keeps a text with its font, colours and alignment, and draws it through TextAttributes. With
 * truncation on, a new text, font or width refreshes lastVisible, and displayedText uses that
 * index to shorten the text when drawing. With a drag delegate, pointer movement gathers in
 * dragAmount until it makes a whole step; without one, the mouse events go to the base view.
 */
#include "bv/gui/controls/TextLabel.h"

#include "bv/core/io/Utf8String.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/controls/TextLabelDelegate.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace bv::gui::controls
{
namespace
{
// Value change per unit of pointer movement: 2 units make 1.0, so a step needs slightly more than
// that.
constexpr double dragStepFactor = 0.5;
} // namespace

TextLabel::TextLabel()
{
    setCursor(base::CursorKind::Arrow);
}

TextLabel::~TextLabel() = default;

void TextLabel::setText(const std::string& newText)
{
    if (newText == labelText)
        return;
    labelText = newText;
    if (truncatesText)
        updateVisibleIndex();
    repaint();
}

void TextLabel::setFont(const core::ui::Font& newFont)
{
    labelFont = newFont;
    if (truncatesText)
        updateVisibleIndex();
    repaint();
}

void TextLabel::setColor(const core::ui::Color& newColor)
{
    if (newColor.r == textColor.r && newColor.g == textColor.g && newColor.b == textColor.b &&
        newColor.a == textColor.a)
        return;
    textColor = newColor;
    dimmedColor = newColor.withAlpha(0.5);
    repaint();
}

void TextLabel::setHorizontalAlignment(std::int32_t alignment)
{
    horizontal = alignment;
    repaint();
}

void TextLabel::centreVertically()
{
    vertical = 1;
    repaint();
}

void TextLabel::updateVisibleIndex()
{
    // The text is measured in a box at the origin, so just the frame's size matters, not its
    // position.
    const auto& labelFrame = frame();
    const auto index =
        base::GraphicsContext::lastVisibleIndex(labelText, labelFont, {0.0, 0.0, labelFrame.width, labelFrame.height});
    if (index == lastVisible)
        return;
    lastVisible = index;
    repaint();
}

std::string TextLabel::displayedText() const
{
    if (!truncatesText)
        return labelText;
    // Counting code points rather than bytes keeps the cut from splitting a multi-byte character.
    // With 10 code points and lastVisible 6, the first 4 are kept before the dots; from
    // lastVisible 9 on, the whole text is shown.
    const core::io::Utf8String codePoints(labelText);
    if (lastVisible >= codePoints.length() - 1)
        return labelText;
    // A negative count would mean "to the end"; a label too narrow for any letter shows the dots alone.
    const std::int64_t kept = lastVisible - 2;
    return (kept > 0 ? codePoints.substring(0, kept) : std::string()) + "...";
}

float TextLabel::textWidth() const
{
    const juce::Font framework(static_cast<float>(labelFont.getSize()));
    return framework.getStringWidthFloat(juce::String::fromUTF8(labelText.data(), static_cast<int>(labelText.size())));
}

void TextLabel::setFrame(const core::ui::Rect2D& newFrame)
{
    // Read before the base call replaces the frame; a change of height or position alone then
    // needs no new measurement.
    const double oldWidth = frame().width;
    View::setFrame(newFrame);
    if (truncatesText && frame().width != oldWidth)
        updateVisibleIndex();
}

void TextLabel::draw(base::GraphicsContext& context)
{
    if (isHidden())
        return;
    const auto& labelFrame = frame();
    base::TextAttributes attributes;
    attributes.setText(displayedText());
    attributes.setHorizontalAlignment(horizontal);
    attributes.setVerticalAlignment(vertical);
    attributes.setWrap(wrap);
    attributes.setBox({0.0, 0.0, labelFrame.width, labelFrame.height});
    attributes.setFont(labelFont);
    attributes.setColor(enabled ? textColor : dimmedColor);
    attributes.draw(context);
}

void TextLabel::mouseDown(const base::ViewMouseEvent& event)
{
    if (dragDelegate == nullptr)
    {
        BaseView::mouseDown(event);
        return;
    }
    // With a delegate set, the press ends here even when no drag may start; it is not passed on.
    if (enabled && dragEnabled)
    {
        dragging = true;
        lastDragPoint = {event.x, event.y};
    }
}

void TextLabel::mouseDragged(const base::ViewMouseEvent& event)
{
    if (dragDelegate == nullptr)
    {
        BaseView::mouseDragged(event);
        return;
    }
    if (!dragEnabled)
    {
        // Switching dragEnabled off during a drag ends it, so a new press is needed after
        // switching it on again. Clearing enabled just skips the events and leaves dragging set.
        dragging = false;
        return;
    }
    if (!enabled || !dragging)
        return;
    // Right and up add, left and down subtract.
    dragAmount += ((event.x - lastDragPoint.x) + (lastDragPoint.y - event.y)) * dragStepFactor;
    // Small movements add up over several events: three moves of 1 unit to the right give 1.5 and
    // send a step of 1. Truncation rounds towards zero, so -2.5 sends -2, and the fraction is
    // dropped with the reset.
    if (std::abs(dragAmount) > 1.0)
    {
        const auto step = static_cast<float>(std::trunc(dragAmount));
        dragAmount = 0.0;
        // The label's members are still used after this call, so the delegate must not destroy the
        // label in it.
        dragDelegate->labelDragged(this, step, event.command);
    }
    // Updated even when no step was sent, because each event adds just the distance from the
    // previous one.
    lastDragPoint = {event.x, event.y};
}

void TextLabel::mouseUp(const base::ViewMouseEvent& event)
{
    if (dragDelegate != nullptr)
    {
        dragging = false;
        return;
    }
    BaseView::mouseUp(event);
}

void TextLabel::mouseDoubleClick(const base::ViewMouseEvent& event)
{
    // A label without a parent skips the base handling but still runs its own action.
    if (parent() != nullptr)
        BaseView::mouseDoubleClick(event);
    if (doubleClickAction)
        (*doubleClickAction)();
}

void TextLabel::setScale(double newScale)
{
    // The old scale must be read before the base call stores the new one, since the font grows by
    // their ratio: size 12 at scale 1 becomes 24 at scale 2, then 18 at 1.5. A new scale that is
    // not finite leaves the font size as it is.
    const double oldScale = scale();
    // A zero scale would leave the size undefined for good.
    if (oldScale != 0.0 && std::isfinite(newScale))
        labelFont.setSize(labelFont.getSize() * newScale / oldScale);
    BaseView::setScale(newScale);
}
} // namespace bv::gui::controls
