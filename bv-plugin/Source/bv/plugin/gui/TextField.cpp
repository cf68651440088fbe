/*
 * Shows a value with its unit, lets it be typed as a number, and passes drags and wheel turns on
 * to its owner. The text style picks fonts and alignments from a table; the fonts are scaled and
 * measured, and the rectangles for text, unit and decimals follow from those sizes. While editing,
 * the full text is shown and scrollOffset shifts it to keep the caret in view. A press is held
 * back until it proves to be a click, which starts editing, or a drag, which goes to the owner.
 * Edits and focus changes reach the owner through TextFieldDelegate.
 */
#include "bv/plugin/gui/TextField.h"

#include "bv/gui/base/CursorKind.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/plugin/gui/TextFieldDelegate.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace bv::plugin::gui
{
using bv::gui::base::CursorKind;
using bv::gui::base::GraphicsContext;
using bv::gui::base::ViewKeyEvent;
using bv::gui::base::ViewMouseEvent;
using core::io::Utf8String;
using core::ui::Color;
using core::ui::Font;
using core::ui::Rect2D;

namespace
{
const Color idleBackground{0.1, 0.1, 0.1, 0.0};
const Color editingBackground{0.0, 0.0, 0.0, 0.26};
const Color underlineColor{1.0, 1.0, 1.0, 0.17};
constexpr double notEditableAlpha = 0.25;
constexpr double decimalsFontRatio = 0.5;
constexpr double decimalsAlpha = 0.3;
// A fixed box for measuring, so that a measured size does not depend on the field's current frame.
const Rect2D measuringBox{0.0, 0.0, bv::gui::base::BaseTextField::measuringBoxSize,
                          bv::gui::base::BaseTextField::measuringBoxSize};

enum Alignment : std::int32_t
{
    leading = 0,
    centred = 1,
    trailing = 2
};

// How each text style lays out the value and the unit; fonts in units. Every style centres the value.
struct StyleLook
{
    std::int32_t valueVertical;
    Font valueFont;
    Font unitFont;
    std::int32_t unitHorizontal;
    std::int32_t unitVertical;
    double unitAlpha;
};

// The style number is the index into this table, so the rows must keep the order of the style
// constants, and a style that hasKnownStyle accepts needs a row here.
const StyleLook styleLooks[] = {
    {centred, Font(12.0, bv::gui::base::MontserratSemiBold), Font(8.0, bv::gui::base::MontserratSemiBold), trailing,
     centred, 0.25},
    {leading, Font(14.0, bv::gui::base::MontserratSemiBold), Font(8.0, bv::gui::base::MontserratSemiBold), centred,
     trailing, 0.5},
    {trailing, Font(90.0, bv::gui::base::TekoRegular), Font(14.0, bv::gui::base::MontserratSemiBold), centred, trailing,
     0.5},
};

// The framework's codes of the keys that type or edit a number; the codes belong to the running
// platform, so they are looked up by name.
const std::vector<std::int64_t>& acceptedKeyCodes()
{
    // Looked up once, on the first call. Names that yield 0 are dropped, or an event with key code
    // 0 would pass as an accepted key.
    static const std::vector<std::int64_t> codes = []
    {
        std::vector<std::int64_t> found;
        for (const char* description :
             {"numpad 0", "numpad 1", "numpad 2",  "numpad 3", "numpad 4",    "numpad 5",    "numpad 6", "numpad 7",
              "numpad 8", "numpad 9", "0",         "1",        "2",           "3",           "4",        "5",
              "6",        "7",        "8",         "9",        "-",           "numpad -",    ".",        "numpad .",
              ",",        "return",   "backspace", "delete",   "cursor left", "cursor right"})
            if (const auto code = bv::gui::base::keyCodeFromDescription(description); code != 0)
                found.push_back(code);
        return found;
    }();
    return codes;
}

// Only the characters of a number are typed, whatever key produced them.
bool isNumberCharacter(std::int64_t character)
{
    return (character >= '0' && character <= '9') || character == '-' || character == '.' || character == ',';
}
} // namespace

TextField::TextField(gsl::not_null<TextFieldDelegate*> owner, std::string_view unitText, std::int32_t style)
    : fieldDelegate(owner.get()), currentStyle(style), unitLabel(unitText)
{
    setCursor(CursorKind::Text);
    setBackgroundColor(idleBackground);
    // Every style centres the value, and the caret follows it.
    setCentred(true);
    // The unit text has to be in place before applyTextStyle, whose setUnitFont measures it.
    unitAttributes.setText(unitLabel);
    applyTextStyle();
}

TextField::~TextField() = default;

// --- Styles and fonts

void TextField::setTextStyle(std::int32_t style)
{
    currentStyle = style;
    applyTextStyle();
    repaint();
}

void TextField::applyTextStyle()
{
    // An unknown style keeps the fonts, alignments and unit size set before it, and drawUnit then
    // draws no unit.
    if (!hasKnownStyle())
        return;
    const StyleLook& look = styleLooks[static_cast<std::size_t>(currentStyle)];
    textAttributes.setHorizontalAlignment(centred);
    textAttributes.setVerticalAlignment(look.valueVertical);
    setValueFont(look.valueFont);
    setUnitFont(look.unitFont);
    unitAttributes.setHorizontalAlignment(look.unitHorizontal);
    unitAttributes.setVerticalAlignment(look.unitVertical);
    unitAlpha = look.unitAlpha;
    if (currentStyle == largeValue)
    {
        decimalsAttributes.setHorizontalAlignment(leading);
        decimalsAttributes.setVerticalAlignment(trailing);
    }
}

void TextField::setValueFont(const Font& unscaledFont)
{
    // The unscaled font is kept because setScale starts from it again; scaling the scaled font
    // would multiply the factors. At scale 1.5 a size of 90 becomes 135, and the decimals get half
    // of that, 67.5.
    unscaledValueFont = unscaledFont;
    scaledValueFont = Font(unscaledFont.getSize() * scale(), unscaledFont.getType());
    textAttributes.setFont(scaledValueFont);
    setFont(scaledValueFont);
    if (currentStyle == largeValue)
        decimalsAttributes.setFont(Font(scaledValueFont.getSize() * decimalsFontRatio, scaledValueFont.getType()));
}

// Also measures the unit. The text, unit and decimals rectangles rest on measuredUnitSize, so a
// change of unit text, font or scale has to come through here.
void TextField::setUnitFont(const Font& unscaledFont)
{
    unscaledUnitFont = unscaledFont;
    scaledUnitFont = Font(unscaledFont.getSize() * scale(), unscaledFont.getType());
    unitAttributes.setFont(scaledUnitFont);
    try
    {
        const auto size = GraphicsContext::layoutText(unitLabel, unitAttributes, measuringBox).size;
        measuredUnitSize = {size.width, size.height};
    }
    catch (const std::exception&)
    {
        // A font the context does not know measures as nothing.
        measuredUnitSize = {0.0, 0.0};
    }
}

void TextField::setUnit(std::string_view unitText)
{
    unitLabel = std::string(unitText);
    unitAttributes.setText(unitLabel);
    // The same font is set again just to measure the new text.
    setUnitFont(unscaledUnitFont);
    repaint();
}

// --- Text

void TextField::setText(const std::string& newText)
{
    splitAtDecimal(newText);
    BaseTextField::setText(newText);
    // The old offset belongs to the old text and could lie beyond the end of a shorter one.
    scrollOffset = 0.0;
    repaint();
}

void TextField::splitAtDecimal(const std::string& newText)
{
    // The point stays with the decimals: "12.5" becomes "12" and ".5". Without a point the
    // decimals are emptied, so none are left over from the previous text. A comma does not split.
    const auto point = newText.find('.');
    if (point == std::string::npos)
    {
        wholePart = newText;
        decimalsAttributes.setText({});
        return;
    }
    wholePart = newText.substr(0, point);
    decimalsAttributes.setText(newText.substr(point));
}

std::string TextField::displayText() const
{
    // The large style leaves the decimals to drawContent while idle. During editing the whole text
    // is needed, since the caret moves through all of it.
    if (currentStyle == largeValue && !isEditing())
        return wholePart;
    return text();
}

// --- Geometry

void TextField::setUnscaledFrame(const Rect2D& newFrame)
{
    // Stored without the toolkit's layout at scale 1, then laid out once at the current scale.
    BaseView::setUnscaledOrigin(newFrame.origin());
    BaseView::setUnscaledSize(newFrame.size());
    applyScale(scale());
}

void TextField::applyScale(double factor)
{
    setFrame(unscaledFrame() * factor);
    setTextArea(bounds());
}

void TextField::setScale(double newScale)
{
    // Comes first, because both font setters multiply by scale().
    BaseView::setScale(newScale);
    setValueFont(unscaledValueFont);
    setUnitFont(unscaledUnitFont);
    repaint();
}

double TextField::lineHeight(const std::string& someText) const
{
    try
    {
        return GraphicsContext::layoutText(someText, textAttributes, measuringBox).size.height;
    }
    catch (const std::exception&)
    {
        // A font that cannot be laid out counts as having no height, so the exception does not
        // escape into drawing.
        return 0.0;
    }
}

Rect2D TextField::visibleTextRect()
{
    const double w = frame().width;
    const double h = frame().height;
    if (currentStyle == inlineValue)
    {
        if (!isEditing())
        {
            // The text ends exactly where unitRect begins, with one margin on the left and one to
            // the right of the unit.
            const double margin = sideMargin * scale();
            return {margin, 0.0, w - 2.0 * margin - measuredUnitSize.x, h - 1.0};
        }
        // The left edge moves out by the offset and the width grows by as much, so the right edge
        // stays put: width 100 with offset 20 gives x -20 and width 120.
        return {-scrollOffset, 0.0, w + scrollOffset, h - 1.0};
    }
    // The unit has a strip of its own at the bottom, so its height is taken off here.
    return {-scrollOffset, 0.0, w + scrollOffset, h - measuredUnitSize.y - 1.0};
}

Rect2D TextField::unitRect() const
{
    const double w = frame().width;
    const double h = frame().height;
    const double uw = measuredUnitSize.x;
    const double uh = measuredUnitSize.y;
    if (currentStyle == inlineValue)
        return {w - (sideMargin * scale() + uw), (h - uh) / 2.0, uw, uh};
    return {(w - uw) / 2.0, h - uh, uw, uh};
}

Rect2D TextField::decimalsRect() const
{
    double integerWidth = 0.0;
    try
    {
        integerWidth = GraphicsContext::layoutText(wholePart, textAttributes, measuringBox).size.width;
    }
    catch (const std::exception&)
    {
    }
    // The whole part is centred, so equal gaps lie on both sides of it and the decimals fill the
    // right one. In a field 200 wide, a whole part of 120 leaves gaps of 40, and the decimals
    // start at 160.
    const double gap = (frame().width - integerWidth) / 2.0;
    return {integerWidth + gap, 0.0, gap, frame().height - measuredUnitSize.y - 2.0};
}

double TextField::unscrolledX(std::int64_t index, const Utf8String& shownText) const
{
    // A text of 60 in a field of 100 starts at 20; once the text is wider than the field it starts
    // at 0. The result is a place in the text before scrolling.
    const double centring = std::max((frame().width - textWidth(shownText.text())) / 2.0, 0.0);
    return textWidth(shownText.substring(0, index)) + centring;
}

void TextField::setCaretPosition(std::int64_t index)
{
    // Asks the base class by name, since this class's own displayText may give the whole part
    // alone.
    const auto shown = BaseTextField::displayText();
    const auto count = shown.length();
    // An index equal to the count is valid: it is the place behind the last character.
    if (index < 0 || index > count)
        return;
    const double fieldWidth = frame().width;
    const double caret = unscrolledX(index, shown);
    // No margin is kept round the caret: it sits at the edge it scrolled to.
    if (caret > scrollOffset + fieldWidth)
    {
        // A caret at 130 in a field 100 wide moves the offset from 0 to 30, which puts the caret
        // at the right edge.
        scrollOffset = caret - fieldWidth;
        return;
    }
    if (caret < scrollOffset)
        scrollOffset = caret;
    // Keeps no empty room behind the text after it got shorter: an end at 110 in a field of 100
    // brings an offset of 30 down to 10. For a text narrower than the field this goes negative,
    // which the last step lifts to 0.
    const double textEnd = unscrolledX(count, shown);
    if (scrollOffset + fieldWidth > textEnd)
        scrollOffset = textEnd - fieldWidth;
    scrollOffset = std::max(scrollOffset, 0.0);
}

Rect2D TextField::caretOrSelectionRect()
{
    const auto shown = BaseTextField::displayText();
    double y = 0.0;
    double height = lineHeight(shown.text());
    if (currentStyle == inlineValue)
    {
        // One pixel above the line to two below it; the line is centred in the value box.
        const double line = height;
        y = (visibleTextRect().height - line) / 2.0 - 1.0;
        height = line + 3.0;
    }
    // Taking off the scroll offset turns a place in the text into a place in the field.
    const double start = caretX(selectionStart, shown) - scrollOffset;
    if (isSelectionEmpty())
        return {start - caretWidth, y, caretWidth, height};
    // A selection made backwards ends left of its start. From 50 to 20 it gives x 20 and width 30,
    // the same as from 20 to 50.
    const double end = caretX(selectionEnd, shown) - scrollOffset;
    return {std::min(start, end), y, std::abs(end - start), height};
}

void TextField::clickSelect(const ViewMouseEvent& event)
{
    // The base measures from its own text margin; this field's text starts at its edge.
    ViewMouseEvent shifted = event;
    shifted.x += leftTextMargin;
    BaseTextField::clickSelect(shifted);
}

void TextField::dragSelect(const core::ui::Point2D& point)
{
    BaseTextField::dragSelect({point.x + leftTextMargin, point.y});
}

// --- Keys and focus

bool TextField::isAcceptedKey(const ViewKeyEvent& event)
{
    const auto& codes = acceptedKeyCodes();
    if (std::find(codes.begin(), codes.end(), event.keyCode) == codes.end())
        return false;
    // The key code alone is not enough: shift with a digit key may type a punctuation mark, which
    // is turned down here. An event without a character passes on its key code.
    return event.textCharacter == 0 || isNumberCharacter(event.textCharacter);
}

bool TextField::keyDown(const ViewKeyEvent& event)
{
    // Tab and Escape stay unhandled, so that the keyboard manager moves the focus or cancels.
    if (!isAcceptedKey(event))
        return false;
    // The base's answer is not used: an accepted key counts as handled even if it changed nothing.
    BaseTextField::keyDown(event);
    return true;
}

bool TextField::isTextInputActive()
{
    return false;
}

void TextField::becomeFirstResponder(bool byKeyNavigation)
{
    setBackgroundColor(editingBackground);
    BaseTextField::becomeFirstResponder(byKeyNavigation);
    // Told after the base class has taken the focus, so an owner that asks the field back meets
    // its new state.
    fieldDelegate->textFieldFocusChanged(true);
    repaint();
}

void TextField::resignFirstResponder(bool accept)
{
    // Without focus there is nothing to give up, and the owner gets no second notice of the loss.
    if (!hasFieldFocus())
        return;
    setBackgroundColor(idleBackground);
    BaseTextField::resignFirstResponder(accept);
    // Split what the field shows now: a cancelled edit has reverted the text, and a commit may have
    // been answered with a new text.
    splitAtDecimal(text());
    fieldDelegate->textFieldFocusChanged(false);
    repaint();
}

void TextField::notifyEditingEnded()
{
    fieldDelegate->textFieldChanged(*this);
}

void TextField::notifyTextChanged(const ViewKeyEvent&)
{
    if (isEditable())
        fieldDelegate->textFieldEdited(*this);
}

// --- Mouse

void TextField::mouseDown(const ViewMouseEvent& event)
{
    // During editing, or when drags are not forwarded, the base class gets the press at once to
    // place the caret or select.
    if (isEditing() || !forwardsDrags())
    {
        BaseTextField::mouseDown(event);
        return;
    }
    // Only remembered for now; mouseDragged or mouseUp decides whether it was a drag or a click.
    // With alt held there is no waiting, and the owner gets the press immediately.
    lastPress = event;
    forwardingDrag = false;
    if (event.alt)
        fieldDelegate->textFieldMouseDown(event);
}

void TextField::mouseDragged(const ViewMouseEvent& event)
{
    if (isEditing() || !forwardsDrags())
    {
        BaseTextField::mouseDragged(event);
        return;
    }
    if (forwardingDrag)
    {
        fieldDelegate->textFieldMouseDragged(event);
        return;
    }
    // An alt press has already gone to the owner and does not turn into a drag here.
    if (lastPress.alt)
        return;
    // Straight-line distance, so 3 across and 4 down count as 5.
    if (std::hypot(event.x - lastPress.x, event.y - lastPress.y) >= dragThreshold)
    {
        // The press is moved to where the drag was recognised, so the owner's drag starts from
        // zero and does not jump by the threshold. Its other fields stay those of the real press.
        lastPress.x = event.x;
        lastPress.y = event.y;
        lastPress.screenX = event.screenX;
        lastPress.screenY = event.screenY;
        forwardingDrag = true;
        setCursor(CursorKind::Arrow);
        fieldDelegate->textFieldMouseDown(lastPress);
    }
}

void TextField::mouseUp(const ViewMouseEvent& event)
{
    if (!isEditing() && forwardsDrags())
    {
        // The owner already had the press of a drag or an alt click, so it gets the matching
        // release, and editing does not start.
        if (forwardingDrag)
        {
            forwardingDrag = false;
            fieldDelegate->textFieldMouseUp(event);
        }
        else if (lastPress.alt)
        {
            fieldDelegate->textFieldMouseUp(event);
        }
        else
        {
            // A click that did not move: editing starts with the caret where it was released.
            BaseTextField::mouseDown(event);
            BaseTextField::mouseUp(event);
        }
    }
    else
    {
        BaseTextField::mouseUp(event);
    }
    // Undoes the arrow cursor that a forwarded drag put up.
    setCursor(CursorKind::Text);
}

void TextField::scrollWheel(const ViewMouseEvent& event)
{
    // Goes to the owner in every state, during editing too.
    fieldDelegate->textFieldScrollWheel(event);
}

// --- Drawing

Color TextField::textColorWithAlpha(double alpha) const
{
    return editableTextColor.withAlpha(alpha);
}

void TextField::draw(GraphicsContext& context)
{
    if (drawsBackground())
        drawBackground(context);
    drawUnit(context);
    drawContent(context);
}

void TextField::drawBackground(GraphicsContext& context)
{
    const double w = frame().width;
    const double h = frame().height;
    if (currentStyle == inlineValue)
    {
        const Rect2D all{0.0, 0.0, w, h};
        if (all.isFinite())
        {
            context.setColor(backgroundColor());
            context.fillRect(all);
        }
        // The line comes after the fill, which would otherwise tint it.
        context.setColor(underlineColor);
        context.drawAlignedLine(0.0f, static_cast<float>(h - 1.5), static_cast<float>(w), static_cast<float>(h - 1.5),
                                static_cast<float>(scale()));
        return;
    }
    // The other styles fill only the height of the text line, leaving the strip with the unit
    // clear.
    const Rect2D behindText{0.0, 0.0, w, lineHeight(displayText())};
    if (behindText.isFinite())
    {
        context.setColor(backgroundColor());
        context.fillRect(behindText);
    }
}

void TextField::drawUnit(GraphicsContext& context)
{
    // The inline style hides the unit during editing, because the text then takes the full width,
    // including the unit's place.
    if (unitLabel.empty() || !hasKnownStyle() || (currentStyle == inlineValue && isEditing()))
        return;
    unitAttributes.setColor(textColorWithAlpha(unitAlpha));
    context.drawText(unitLabel, unitAttributes, unitRect());
}

void TextField::drawContent(GraphicsContext& context)
{
    // A selection is painted before the text so that the text stays on top of it, while a plain
    // caret is drawn last, over the text. Both are shown only while caretVisible is set.
    const bool showCaret = editingActive && caretVisible;
    if (showCaret && !isSelectionEmpty())
        drawCaretOrSelection(context);

    textAttributes.setColor(isEditable() ? editableTextColor : textColorWithAlpha(notEditableAlpha));
    context.drawText(displayText(), textAttributes, visibleTextRect());

    const auto decimals = decimalsAttributes.text();
    // Only while idle: during editing the decimals are part of the text drawn above and would
    // appear twice.
    if (currentStyle == largeValue && !isEditing() && !decimals.empty())
    {
        decimalsAttributes.setColor(textColorWithAlpha(decimalsAlpha));
        context.drawText(decimals, decimalsAttributes, decimalsRect());
    }

    if (showCaret && isSelectionEmpty())
        drawCaretOutline(context);
}
} // namespace bv::plugin::gui
