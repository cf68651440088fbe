#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Font.h"
#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/BaseTextField.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/base/ViewMouseEvent.h"

#include <gsl/pointers>

#include <cstdint>
#include <string>
#include <string_view>

namespace bv::plugin::gui
{
class TextFieldDelegate;

// The numeric value field shown with every knob: the toolkit's text field limited to the keys that
// type a number, with a unit label and three text styles. In the two styles that stand under a knob,
// a press that moves 4 pixels turns the owner's knob instead of selecting text, and a click that does
// not move starts editing. Wheel events always go to the owner.
//
// Positions and sizes are pixels of the field (its frame is its unscaled frame times the scale);
// fonts are given unscaled and kept scaled.
//
// Threads: message thread only.
class TextField : public bv::gui::base::BaseTextField
{
public:
    enum TextStyle : std::int32_t
    {
        inlineValue = 0,   // small value with the unit to its right, a line under both
        valueOverUnit = 1, // value at the top, unit centred under it
        largeValue = 2     // large whole part, small decimals after it, unit under both
        // any other value: no style is applied and no unit or decimals are drawn
    };

    // Units: the left and right margin of the value in the inline style.
    static constexpr double sideMargin = 5.0;
    // Pixels a press must move before it turns the knob.
    static constexpr double dragThreshold = 4.0;

    TextField(gsl::not_null<TextFieldDelegate*> owner, std::string_view unitText, std::int32_t style);
    ~TextField() override;

    // Shows the text; no delegate call.
    void setText(const std::string& newText) override;
    void setUnit(std::string_view unitText);
    const std::string& unit() const { return unitLabel; }
    void setTextStyle(std::int32_t style);
    std::int32_t textStyle() const { return currentStyle; }
    void setValueFont(const core::ui::Font& unscaledFont);
    void setUnitFont(const core::ui::Font& unscaledFont);
    const core::ui::Font& valueFont() const { return scaledValueFont; }
    const core::ui::Font& unitFont() const { return scaledUnitFont; }
    // The measured width (x) and height (y) of the unit label.
    core::ui::Point2D unitSize() const { return measuredUnitSize; }

    // The text as drawn: the whole part only in the large style while not editing.
    std::string displayText() const;
    const std::string& integerPart() const { return wholePart; }
    std::string decimalsText() const { return decimalsAttributes.text(); }
    // Where the unit label and the decimals go.
    core::ui::Rect2D unitRect() const;
    core::ui::Rect2D decimalsRect() const;
    bool isEditing() const { return hasFieldFocus(); }
    bool isForwardingDrag() const { return forwardingDrag; }

    // The keys of a number and its editing: digits, minus, decimal separators, Return, Backspace,
    // Delete and the horizontal arrows.
    static bool isAcceptedKey(const bv::gui::base::ViewKeyEvent& event);

    // --- BaseView operations
    void becomeFirstResponder(bool byKeyNavigation) override;
    void resignFirstResponder(bool accept) override;
    bool keyDown(const bv::gui::base::ViewKeyEvent& event) override;
    void draw(bv::gui::base::GraphicsContext& context) override;
    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseUp(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseDragged(const bv::gui::base::ViewMouseEvent& event) override;
    void scrollWheel(const bv::gui::base::ViewMouseEvent& event) override;
    // Typed characters arrive as key events only, so that the key filter sees all of them.
    bool isTextInputActive() override;
    void applyScale(double factor) override;
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    // --- BaseTextField operations
    void drawBackground(bv::gui::base::GraphicsContext& context) override;
    void drawContent(bv::gui::base::GraphicsContext& context) override;
    void notifyEditingEnded() override;
    void notifyTextChanged(const bv::gui::base::ViewKeyEvent& event) override;
    core::ui::Rect2D caretOrSelectionRect() override;
    core::ui::Rect2D visibleTextRect() override;
    void setCaretPosition(std::int64_t index) override;
    void clickSelect(const bv::gui::base::ViewMouseEvent& event) override;
    void dragSelect(const core::ui::Point2D& point) override;

private:
    void applyTextStyle();
    void splitAtDecimal(const std::string& newText);
    // Drags that start on the field turn the owner's knob in these styles.
    bool forwardsDrags() const { return currentStyle == valueOverUnit || currentStyle == largeValue; }
    bool hasKnownStyle() const { return currentStyle >= inlineValue && currentStyle <= largeValue; }
    // The x of a code-point index in the text before scrolling, centring included.
    double unscrolledX(std::int64_t index, const core::io::Utf8String& shownText) const;
    double lineHeight(const std::string& text) const;
    core::ui::Color textColorWithAlpha(double alpha) const;
    void drawUnit(bv::gui::base::GraphicsContext& context);

    TextFieldDelegate* fieldDelegate;
    std::int32_t currentStyle;
    std::string unitLabel;
    std::string wholePart;
    bv::gui::base::TextAttributes decimalsAttributes;
    bv::gui::base::TextAttributes unitAttributes;
    core::ui::Point2D measuredUnitSize{10.0, 10.0};
    core::ui::Font unscaledValueFont{12.0, 6};
    core::ui::Font scaledValueFont{12.0, 6};
    core::ui::Font unscaledUnitFont{12.0, 6};
    core::ui::Font scaledUnitFont{12.0, 6};
    // The unit's alpha over the text colour; set by the style.
    double unitAlpha = 0.5;
    bv::gui::base::ViewMouseEvent lastPress;
    bool forwardingDrag = false;
};
} // namespace bv::plugin::gui
