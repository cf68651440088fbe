#pragma once

#include "bv/core/io/Utf8String.h"
#include "bv/core/ui/Color.h"
#include "bv/core/ui/Font.h"
#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/BaseTextFieldDelegate.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/base/TextInputClient.h"
#include "bv/gui/base/View.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace bv::gui::base
{
// The toolkit's single-line text entry. It keeps the text being edited and a committed copy (which
// Escape returns to), a selection of start, end and anchor, a blinking caret, horizontal scrolling, a
// password mode, input filters and a length limit. It handles keys, the clipboard commands and focus
// changes and reports to an optional delegate. Nearly every step is a virtual operation, so that a
// deriving field can replace pieces of it; the deriving field also sets textArea, which this class
// never does.
//
// Positions are code-point indices into the editing text; text goes in and out as UTF-8. Text that
// arrives through the framework's text input passes the same filters and length limit as typed text.
//
// Threads: message thread only.
class BaseTextField : public View, public time::TimerDelegate, public TextInputClient
{
public:
    struct Selection
    {
        std::int64_t start = 0;
        std::int64_t end = 0;
    };

    // Layout constants, in units.
    static constexpr double leftTextMargin = 5.0;
    static constexpr double scrollMargin = 10.0;
    static constexpr double caretWidth = 1.0;
    static constexpr double measuringBoxSize = 100000.0;
    static constexpr float blinkPeriodSeconds = 0.7f;
    static constexpr float dragScrollPeriodSeconds = 0.1f;

    BaseTextField();
    ~BaseTextField() override;

    // --- Own overridable operations, in their fixed order (after View's four)
    // Replaces the editing text and collapses the selection to 0; the committed text stays.
    virtual void setText(const std::string& newText);
    virtual void setEditingActive(bool active);
    virtual void drawBackground(GraphicsContext& context);
    virtual void drawContent(GraphicsContext& context);
    virtual void drawCaretOutline(GraphicsContext& context);
    virtual void drawCaretOrSelection(GraphicsContext& context);
    virtual void drawFocusRing(GraphicsContext& context);
    virtual void updateTextColor(TextAttributes& attributes);
    virtual void notifyEditingEnded();
    virtual void notifyTextChanged(const ViewKeyEvent& event);
    virtual void notifyDelegate();
    virtual core::ui::Rect2D caretOrSelectionRect();
    virtual void moveUp(bool extend);
    virtual void moveDown(bool extend);
    virtual void cancelEditing();
    virtual void cut();
    virtual void copy();
    virtual void paste();
    virtual void deleteSelection();
    virtual void removeRange(std::int64_t from, std::int64_t to);
    virtual void setSelectionStart(std::int64_t index);
    virtual void setSelectionEnd(std::int64_t index);
    // Where the text is laid out for drawing.
    virtual core::ui::Rect2D visibleTextRect();
    // Scrolls so that the index is visible; moves nothing.
    virtual void setCaretPosition(std::int64_t index);
    virtual void doubleClickSelect(const ViewMouseEvent& event);
    virtual void tripleClickSelect(const ViewMouseEvent& event);
    virtual void clickSelect(const ViewMouseEvent& event);
    virtual void dragSelect(const core::ui::Point2D& point);
    // Replaces the selection by the UTF-8 text, without filters or length limit.
    virtual void insertText(const std::string& utf8);
    virtual std::optional<std::int64_t> selectionStartIndex();
    virtual std::optional<std::int64_t> selectionEndIndex();
    virtual std::optional<std::int64_t> selectionAnchorIndex();
    virtual void commitAndAdvance();
    virtual void deleteBackward();
    virtual void deleteForward();
    virtual bool moveSelectionStartLeft();
    virtual bool moveSelectionStartRight();
    virtual bool moveSelectionEndLeft();
    virtual bool moveSelectionEndRight();
    virtual void collapseToEnd();
    virtual void collapseStartToAnchor();
    virtual void collapseToStart();
    virtual void anchorAtStart();
    virtual void anchorAtEnd();
    virtual bool isSelectionEmpty();
    virtual bool isAnchorAtStart();
    virtual bool isAnchorAtEnd();
    virtual bool startIsAnchor();
    virtual bool endIsAnchor();
    virtual void clearSelection();

    // --- BaseView operations
    void becomeFirstResponder(bool byKeyNavigation) override;
    void resignFirstResponder(bool accept) override;
    // False for a key the field does not use (Home, End, Ctrl with anything but A, C, V and X), so
    // that it goes on to the application and the host.
    bool keyDown(const ViewKeyEvent& event) override;
    void draw(GraphicsContext& context) override;
    void mouseDown(const ViewMouseEvent& event) override;
    void mouseUp(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent& event) override;
    bool isTextInputActive() override;
    bool canBecomeKeyView() override;
    bool canPerformCommand(CommandId id) override;
    void performCommand(CommandId id) override;

    // --- Timers: the caret blink and the scrolling while a drag runs past an edge
    void timerCallback(time::Timer* timer) override;

    // --- The framework's text input
    std::int64_t textInputLength() const override;
    std::int64_t textInputSelectionStart() const override;
    std::int64_t textInputSelectionEnd() const override;
    void setTextInputSelection(std::int64_t start, std::int64_t end) override;
    // Each code point passes the filters and the length limit of typed characters.
    void insertTextInput(const std::string& utf8) override;

    // --- Model
    std::string text() const { return editingText.text(); }
    std::int64_t length() const { return editingText.length(); }
    std::string committed() const { return committedText.text(); }
    Selection selection() const { return {selectionStart, selectionEnd}; }
    std::int64_t anchor() const { return selectionAnchor; }
    void setSelection(std::int64_t start, std::int64_t end);
    void selectAll();
    void moveCaretToEnd();
    std::string selectedText() const;
    std::string textWithoutSelection() const;
    bool hasSelectedText() const { return !selectedText().empty(); }
    // Asterisks in password mode, else the editing text.
    core::io::Utf8String displayText() const;
    // Types the UTF-8 text by program: the insertion itself, without the filters.
    void typeText(const std::string& utf8);
    void restartCaretBlink();
    void setCentred(bool centred);
    bool isEditable() const { return editable; }
    void setEditable(bool isEditable);
    void useStandardTextColor();

    // --- Settings
    void setDelegate(BaseTextFieldDelegate* newDelegate) { delegate = newDelegate; }
    BaseTextFieldDelegate* getDelegate() const { return delegate; }
    void setPasswordMode(bool on);
    bool isPasswordMode() const { return passwordMode; }
    void setAcceptsAnyCharacter(bool accepts) { acceptsAnyCharacter = accepts; }
    // A code-point limit for typing when above 0; pasting is limited by any value but -1.
    void setMaxLength(std::int64_t limit) { maxLength = limit; }
    // When not empty, typed characters must be among these bytes; pasting ignores the list.
    void setAllowedCharacters(const std::string& characters) { allowedCharacters = characters; }
    void setPlaceholder(const std::string& text);
    void setFont(const core::ui::Font& newFont);
    void setTextColor(const core::ui::Color& color);
    void setTextArea(const core::ui::Rect2D& area) { textArea = area; }

    // --- State
    bool isEditingActive() const { return editingActive; }
    bool isCaretVisible() const { return caretVisible; }
    bool hasFieldFocus() const { return hasFocus; }
    std::int64_t getLastKeyCode() const { return lastKeyCode; }
    double getScrollOffset() const { return scrollOffset; }
    double getScrollStep() const { return scrollStep; }
    const time::Timer& getBlinkTimer() const { return blinkTimer; }
    const time::Timer& getDragTimer() const { return dragTimer; }

    // --- Geometry
    // One text line centred vertically: {0, y, w, h - 2y}.
    core::ui::Rect2D textBounds() const;
    // The x of a code-point index in the text before scrolling; 0 outside 0..count.
    double caretX(std::int64_t index, const core::io::Utf8String& shownText) const;
    // The index of the shown text nearest to a view x coordinate.
    std::int64_t indexAtX(double x) const;
    // The index in 0..count whose caretX is nearest to x, the smallest on ties; 0 for an empty text.
    std::int64_t indexNearestX(double x, const core::io::Utf8String& shownText) const;
    bool isTextCentred() const { return centersText && scrollOffset <= 0.0; }
    // The placeholder while the editing text is empty, else the shown text.
    std::string textToDraw() const;
    static std::string maskedText(const core::io::Utf8String& text);
    // The colour the text is drawn in: dimmed while empty or not editable.
    core::ui::Color textColor() const;

    static const core::ui::Color selectionColor;
    static const core::ui::Color focusRingColor;
    static const core::ui::Color caretOutlineColor;

protected:
    // The laid-out width of the text with the field's text attributes.
    double textWidth(const std::string& text) const;

    BaseTextFieldDelegate* delegate = nullptr;
    bool editingActive = false;
    bool caretVisible = true;
    bool hasFocus = false;
    bool editable = true;
    bool passwordMode = false;
    bool centersText = false;
    bool acceptsAnyCharacter = true;
    std::int64_t selectionStart = 0;
    std::int64_t selectionEnd = 0;
    std::int64_t selectionAnchor = 0;
    std::int64_t maxLength = -1;
    std::int64_t lastKeyCode = -1;
    // Units.
    double scrollOffset = 0.0;
    // Units per drag-scroll tick.
    double scrollStep = 0.0;
    core::ui::Rect2D textArea;
    TextAttributes textAttributes;
    time::Timer blinkTimer;
    time::Timer dragTimer;
    core::io::Utf8String editingText;
    core::io::Utf8String committedText;
    core::io::Utf8String placeholder;
    core::ui::Font font{12.0, 6};
    // The colour of the text while the field is editable and its text not empty.
    core::ui::Color editableTextColor{1.0, 1.0, 1.0, 1.0};
    std::string allowedCharacters;

private:
    // The selection's bounds in order and within the text.
    Selection orderedSelection() const;
    void moveHorizontally(int direction, bool extend);
    // The character-input filters of one code point for a text whose count is currentCount.
    enum class CharacterVerdict
    {
        Refused,
        Ignored,
        Accepted
    };
    CharacterVerdict judgeCharacter(std::int64_t codePoint, std::int64_t currentCount) const;
    void afterKey(const ViewKeyEvent& event);
};
} // namespace bv::gui::base
