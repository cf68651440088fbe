#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/Knob.h"
#include "bv/plugin/gui/KnobDelegate.h"
#include "bv/plugin/gui/KnobStyle.h"
#include "bv/plugin/gui/TextField.h"
#include "bv/plugin/gui/TextFieldDelegate.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/parameter/ParameterValueConverter.h"

#include <gsl/pointers>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bv::plugin::gui::combos
{
class KnobWithTextFieldDelegate;

// The editor's control of one parameter: a knob over a field that shows the value as text with its
// unit and takes a typed value. The knob's position is the parameter's normalised value; the
// control's own copy of the parameter's converter turns positions into text and typed text into
// positions. Every change made by hand reaches the delegate inside a gesture: a drag's, the knob's
// timed one (wheel, double click, alt-click) or, for a typed value, a timed one of 100 ms.
//
// Default layout (units): the knob is a square as wide as the frame at its top; a 56 x 14 field
// sits 5 units below it, centred; a frame narrower than 56 is widened to 56 about its centre.
//
// Threads: message thread only.
class KnobWithTextField : public bv::gui::base::View, public TextFieldDelegate, public KnobDelegate
{
public:
    static constexpr double fieldWidth = 56.0;
    static constexpr double fieldHeight = 14.0;
    static constexpr double fieldGap = 5.0;
    // Longer cleaned numbers are refused.
    static constexpr std::size_t maxNumberLength = 10;

    KnobWithTextField(std::uint64_t index, gsl::not_null<const parameter::ParameterRange*> range,
                      gsl::not_null<const parameter::ParameterDisplay*> display, gsl::not_null<const KnobStyle*> style);
    ~KnobWithTextField() override;

    // Not owned; null silences the reports.
    void setDelegate(KnobWithTextFieldDelegate* newDelegate) { delegate = newDelegate; }
    std::uint64_t parameterIndex() const { return index; }
    TextField& textField() { return *field; }
    Knob& knob() { return *rotary; }
    const parameter::ParameterValueConverter& converter() const { return valueConverter; }

    // The normalised value, always within 0..1.
    double value() const;
    // No delegate call.
    void setValue(double normalised);
    void setDisplayedValue(double normalised);
    void resetToDefault();
    void setKnobStyle(gsl::not_null<const KnobStyle*> style);
    // Units, within the control; used from the next setUnscaledFrame or setUnscaledSize on.
    void setCustomLayout(const core::ui::Rect2D& knobRect, const core::ui::Rect2D& textRect);
    void clearCustomLayout();
    bool hasCustomLayout() const { return customKnobRect.has_value() && customTextRect.has_value(); }
    // The same tooltip on the control, its knob and its field.
    void setTooltip(const std::string& text);

    // Reads a typed text and shows the value it names; the last shown text when it names none. No
    // delegate call.
    void parseText(const std::string& typed);
    // The number in a typed text: digits, one decimal separator (written "."), a leading minus; no
    // leading zeros, no trailing separator. Nothing when the text holds no digit.
    static std::optional<std::string> cleanNumber(std::string_view typed);

    // --- BaseView operations
    void setUnscaledSize(const core::ui::Point2D& size) override;
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    // --- The knob's reports
    void knobValueChanged(Knob& source) override;
    void knobDoubleClicked(Knob& source) override;
    void knobAltClicked(Knob& source) override;
    void knobGestureStarted(Knob& source) override;
    void knobGestureEnded(Knob& source) override;

    // --- The field's reports
    void textFieldChanged(TextField& source) override;
    void textFieldMouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void textFieldMouseDragged(const bv::gui::base::ViewMouseEvent& event) override;
    void textFieldMouseUp(const bv::gui::base::ViewMouseEvent& event) override;
    void textFieldScrollWheel(const bv::gui::base::ViewMouseEvent& event) override;

private:
    void storeUnscaledFrame(const core::ui::Rect2D& newFrame);
    void showText(const parameter::ParameterText& text);
    void restoreShownText();
    void reportValueChanged();

    std::uint64_t index;
    parameter::ParameterValueConverter valueConverter;
    std::unique_ptr<TextField> field;
    std::unique_ptr<Knob> rotary;
    std::string shownText;
    std::optional<core::ui::Rect2D> customKnobRect;
    std::optional<core::ui::Rect2D> customTextRect;
    KnobWithTextFieldDelegate* delegate = nullptr;
};
} // namespace bv::plugin::gui::combos
