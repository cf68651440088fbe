/*
 * Joins a knob and a text field into one control and keeps the two in step. Knob movements come in
 * through the knob's reports, are held to 0..1, turned into text and passed to the delegate. Typed
 * text goes the other way: it is cleaned, parsed, converted to a position and put on the knob,
 * then reported only if the visible text changed. The last accepted text is remembered both to
 * undo refused input and to detect that change. Mouse events on the field are handed to the knob.
 */
#include "bv/plugin/gui/combos/KnobWithTextField.h"

#include "bv/plugin/gui/combos/KnobWithTextFieldDelegate.h"
#include "bv/plugin/parameter/NoteNames.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace bv::plugin::gui::combos
{
using core::ui::Point2D;
using core::ui::Rect2D;
using parameter::ParameterKind;

namespace
{
bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool isSeparator(char character)
{
    return character == '.' || character == ',';
}

// The unit the field starts with: gains show dB, others the unit of their first text segment.
std::string_view initialUnit(const parameter::ParameterRange& range, const parameter::ParameterDisplay& display)
{
    if (range.kind == ParameterKind::MainGain || range.kind == ParameterKind::Gain)
        return "dB";
    return display.segments.empty() ? std::string_view() : display.segments.front().unit;
}
} // namespace

KnobWithTextField::KnobWithTextField(std::uint64_t parameterIndex,
                                     gsl::not_null<const parameter::ParameterRange*> range,
                                     gsl::not_null<const parameter::ParameterDisplay*> display,
                                     gsl::not_null<const KnobStyle*> style)
    : index(parameterIndex), valueConverter(range.get(), display.get()),
      field(std::make_unique<TextField>(this, initialUnit(*range, *display), style->textStyle)),
      rotary(std::make_unique<Knob>(style, this))
{
    addSubview(rotary.get());
    addSubview(field.get());
    setDrawsBackground(false);
    repaint();
}

KnobWithTextField::~KnobWithTextField()
{
    // An open gesture is ended while the control is still whole, so that the delegate can read it.
    rotary->endGesture();
}

// --- Value and text

double KnobWithTextField::value() const
{
    // Clamped on reading because the knob itself may stand outside 0..1 until knobValueChanged
    // corrects it.
    return std::clamp(rotary->value(), 0.0, 1.0);
}

void KnobWithTextField::setValue(double normalised)
{
    rotary->setValue(normalised);
    setDisplayedValue(normalised);
}

void KnobWithTextField::setDisplayedValue(double normalised)
{
    showText(valueConverter.toText(normalised, false));
    // Read back from the field, so that textFieldChanged later compares two texts that both came
    // from it.
    shownText = field->text();
}

void KnobWithTextField::showText(const parameter::ParameterText& text)
{
    field->setText(text.text);
    field->setUnit(text.unit);
}

void KnobWithTextField::restoreShownText()
{
    field->setText(shownText);
}

void KnobWithTextField::resetToDefault()
{
    rotary->setValue(valueConverter.toNormalised(valueConverter.getDefaultValue()));
    // The text is made from the position the knob reports after the change, so both show the same
    // value.
    setDisplayedValue(rotary->value());
}

void KnobWithTextField::setKnobStyle(gsl::not_null<const KnobStyle*> style)
{
    // Styles are compared by address, not by content. The field gets its text style either way.
    if (&rotary->style() != style.get())
        rotary->setStyle(style);
    field->setTextStyle(style->textStyle);
}

void KnobWithTextField::setTooltip(const std::string& text)
{
    BaseView::setTooltip(text);
    rotary->setTooltip(text);
    field->setTooltip(text);
}

// Works in two passes: the first collects sign, digits and one point, the second tidies zeros and
// the point. For "-01,50 dB" the first gives "-01.50" and the second "-1.50".
std::optional<std::string> KnobWithTextField::cleanNumber(std::string_view typed)
{
    std::string scanned;
    bool separatorSeen = false;
    for (const char character : typed)
    {
        if (isDigit(character))
        {
            scanned += character;
        }
        else if (isSeparator(character))
        {
            // A second separator ends the number: "1.2.3" reads as "1.2".
            if (separatorSeen)
                break;
            separatorSeen = true;
            scanned += '.';
        }
        else if (character == '+' || character == '-')
        {
            // A sign counts only at the front, so "3-4" reads as 3. A leading plus is dropped, as
            // std::from_chars does not accept one.
            if (!scanned.empty())
                break;
            if (character == '-')
                scanned += '-';
        }
    }
    if (std::none_of(scanned.begin(), scanned.end(), isDigit))
        return std::nullopt;

    std::string cleaned;
    for (std::size_t i = 0; i < scanned.size(); ++i)
    {
        const char character = scanned[i];
        const bool last = i + 1 == scanned.size();
        // Until a digit is written, a point gets a zero before it (".5" becomes "0.5") and a zero
        // followed by another digit is skipped. The last zero of "000" stays, giving "0".
        if (cleaned.empty() || cleaned == "-")
        {
            if (character == '.')
                cleaned += "0.";
            else if (character == '0' && !last && isDigit(scanned[i + 1]))
                continue;
            else
                cleaned += character;
        }
        else if (isDigit(character) || !last)
        {
            cleaned += character;
        }
    }
    if (cleaned.empty())
        return std::nullopt;
    return cleaned;
}

// Moves the knob and rewrites the field, but leaves shownText alone so that textFieldChanged can
// still compare against it. Every refusal happens before the knob is touched.
void KnobWithTextField::parseText(const std::string& typed)
{
    double typedValue = 0.0;
    if (valueConverter.usesNoteNames())
    {
        const auto note = parameter::parseNoteName(typed);
        if (!note)
        {
            restoreShownText();
            return;
        }
        typedValue = *note;
    }
    else
    {
        const auto cleaned = cleanNumber(typed);
        // The limit counts the minus and the point too: "-12345.678" just fits.
        if (!cleaned || cleaned->size() > maxNumberLength)
        {
            restoreShownText();
            return;
        }
        double number = 0.0;
        const auto* end = cleaned->data() + cleaned->size();
        const auto parsed = std::from_chars(cleaned->data(), end, number);
        // The number is typed in the unit shown, which the current value's segment scales by its factor.
        const double factor = valueConverter.findDisplaySegment(valueConverter.toValue(rotary->value())).factor;
        if (parsed.ec != std::errc() || parsed.ptr != end || factor == 0.0 || !std::isfinite(factor))
        {
            restoreShownText();
            return;
        }
        // Undoes the display scaling: with a factor of 0.001, a typed 2 means 2000.
        typedValue = number / factor;
    }

    const double normalised = valueConverter.toNormalised(typedValue);
    // Checked before the clamp, because std::clamp passes NaN through.
    if (std::isnan(normalised))
    {
        restoreShownText();
        return;
    }
    const double clamped = std::clamp(normalised, 0.0, 1.0);
    rotary->setValue(clamped);
    // Text is made from the clamped position, so a number beyond the range is replaced by the
    // limit.
    showText(valueConverter.toText(clamped, false));
}

// --- Layout

void KnobWithTextField::storeUnscaledFrame(const Rect2D& newFrame)
{
    // Stored without the toolkit's layout at scale 1; the caller lays out at the current scale.
    BaseView::setUnscaledOrigin(newFrame.origin());
    // Named through BaseView to bypass this class's override, which would also place the children
    // of a custom layout.
    BaseView::setUnscaledSize(newFrame.size());
}

void KnobWithTextField::setUnscaledFrame(const Rect2D& newFrame)
{
    if (hasCustomLayout())
    {
        storeUnscaledFrame(newFrame);
        field->setUnscaledFrame(*customTextRect);
        rotary->setUnscaledFrame(*customKnobRect);
        applyScale(scale());
        return;
    }

    // A frame at x 100 and 40 wide becomes x 92 and 56 wide, with the knob at x 8 and the field at
    // x 0, y 45. One 80 wide is kept, with the field at x 12, y 85.
    const double knobSize = newFrame.width;
    const bool widened = knobSize < fieldWidth;
    storeUnscaledFrame(widened
                           ? Rect2D{newFrame.x - (fieldWidth - knobSize) / 2.0, newFrame.y, fieldWidth, newFrame.height}
                           : newFrame);
    field->setUnscaledFrame(
        {widened ? 0.0 : (knobSize - fieldWidth) / 2.0, knobSize + fieldGap, fieldWidth, fieldHeight});
    rotary->setUnscaledFrame({widened ? (fieldWidth - knobSize) / 2.0 : 0.0, 0.0, knobSize, knobSize});
    applyScale(scale());
}

void KnobWithTextField::setUnscaledSize(const Point2D& size)
{
    BaseView::setUnscaledSize(size);
    // The default layout is not redone for a size change alone; the children wait for
    // setUnscaledFrame.
    if (!hasCustomLayout())
        return;
    field->setUnscaledOrigin(customTextRect->origin());
    field->setUnscaledSize(customTextRect->size());
    rotary->setUnscaledOrigin(customKnobRect->origin());
    rotary->setUnscaledSize(customKnobRect->size());
}

void KnobWithTextField::setScale(double newScale)
{
    BaseView::setScale(newScale);
    rotary->setScale(newScale);
    field->setScale(newScale);
}

void KnobWithTextField::setCustomLayout(const Rect2D& knobRect, const Rect2D& textRect)
{
    customKnobRect = knobRect;
    customTextRect = textRect;
}

void KnobWithTextField::clearCustomLayout()
{
    // The children keep their custom places until the next setUnscaledFrame.
    customKnobRect.reset();
    customTextRect.reset();
}

// --- Reports

void KnobWithTextField::reportValueChanged()
{
    if (delegate != nullptr)
        delegate->knobWithTextFieldValueChanged(*this);
}

void KnobWithTextField::knobValueChanged(Knob&)
{
    // A knob of a kind that is not held to 0..1 is held here: the parameter's value is normalised.
    const double position = rotary->value();
    // Corrected before the text and the report, so a delegate reading the knob also finds the
    // limited position: 1.2 becomes 1.
    if (position != value())
        rotary->setValue(value());
    setDisplayedValue(value());
    reportValueChanged();
}

void KnobWithTextField::knobDoubleClicked(Knob&)
{
    // Reset comes before the report, so the delegate reads the default value.
    resetToDefault();
    reportValueChanged();
}

void KnobWithTextField::knobAltClicked(Knob&)
{
    resetToDefault();
    reportValueChanged();
}

void KnobWithTextField::knobGestureStarted(Knob&)
{
    if (delegate != nullptr)
        delegate->knobWithTextFieldGestureStarted(*this);
}

void KnobWithTextField::knobGestureEnded(Knob&)
{
    if (delegate != nullptr)
        delegate->knobWithTextFieldGestureEnded(*this);
}

void KnobWithTextField::textFieldChanged(TextField&)
{
    // Parsing moves the knob even when the text ends up the same. If 0.1234 is shown as 0.12,
    // retyping 0.12 would lose the finer value, so the position is put back. Refused input ends in
    // the same branch, since parseText restores the shown text.
    const double before = rotary->value();
    parseText(field->text());
    if (field->text() == shownText)
    {
        // Nothing the user can see changed, and nothing is sent: the knob stays with the parameter.
        rotary->setValue(before);
        return;
    }
    shownText = field->text();
    // A typed value is a change by hand like any other: the host hears it inside a gesture, the
    // knob's timed one, which a wheel step or another typed value within 100 ms prolongs.
    rotary->beginTimedGesture();
    reportValueChanged();
}

void KnobWithTextField::textFieldMouseDown(const bv::gui::base::ViewMouseEvent& event)
{
    // The event is forwarded unchanged, as in the three handlers below, so a drag begun on the
    // field is handled by the knob from press to release.
    rotary->mouseDown(event);
}

void KnobWithTextField::textFieldMouseDragged(const bv::gui::base::ViewMouseEvent& event)
{
    rotary->mouseDragged(event);
}

void KnobWithTextField::textFieldMouseUp(const bv::gui::base::ViewMouseEvent& event)
{
    rotary->mouseUp(event);
}

void KnobWithTextField::textFieldScrollWheel(const bv::gui::base::ViewMouseEvent& event)
{
    rotary->scrollWheel(event);
}
} // namespace bv::plugin::gui::combos
