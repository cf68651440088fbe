/*
 * Implements a single-line text editor with selection, scrolling, clipboard, focus and drawing.
 * Selection indices count code points in the edited text; geometry is measured on displayText(),
 * which in password mode has one asterisk per code point, so the same indices fit both. Typed
 * keys, framework input and pasted text are filtered first and then meet in insertText. Gaining
 * focus saves the text as committedText, which a resignation that does not accept restores. One
 * timer blinks the caret, the other scrolls during a drag, and drawing rebuilds the text
 * attributes from the current state.
 */
#include "bv/gui/base/BaseTextField.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/Clipboard.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/gui/base/KeyboardManager.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace bv::gui::base
{
using core::concurrency::Singleton;
using core::io::Utf8String;
using core::ui::Color;
using core::ui::Rect2D;

const Color BaseTextField::selectionColor{0.2, 0.5, 1.0, 0.6};
const Color BaseTextField::focusRingColor{0.0, 0.5, 1.0, 1.0};
const Color BaseTextField::caretOutlineColor{0.0, 0.0, 0.0, 0.4};

namespace
{
const Rect2D measuringBox{0.0, 0.0, BaseTextField::measuringBoxSize, BaseTextField::measuringBoxSize};

// The filter of fields that accept only "any character" when asked to: digits and the range A to z.
bool isPlainCharacter(std::int64_t codePoint)
{
    // The second range has no gap, so the underscore (0x5F) passes, while a space (0x20) fails.
    return (codePoint >= 0x30 && codePoint <= 0x39) || (codePoint >= 0x41 && codePoint <= 0x7A);
}

// The UTF-8 form of a code point; empty for a surrogate or a value outside Unicode.
std::string toUtf8(std::int64_t codePoint)
{
    std::string bytes;
    if (codePoint < 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return bytes;
    const auto c = static_cast<std::uint32_t>(codePoint);
    if (c < 0x80)
    {
        bytes += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        // U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. The longer forms work the same way,
        // with six bits in each byte after the first.
        bytes += static_cast<char>(0xC0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        bytes += static_cast<char>(0xE0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        bytes += static_cast<char>(0xF0 | (c >> 18));
        bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    return bytes;
}

// The code point that a UTF-8 sequence encodes, as Utf8String splits it; -1 for a malformed piece.
std::int64_t codePointOf(const std::string& bytes)
{
    if (bytes.empty())
        return -1;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return lead;
    // The first byte gives the length. A continuation byte (0x80 to 0xBF) cannot start a sequence
    // and gives 0.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || bytes.size() != length)
        return -1;
    // The mask keeps the payload bits of the first byte, 0x1F for a length of 2: C3 A9 starts with
    // 3 and becomes (3 << 6) | 0x29 = 0xE9. Over-long forms are decoded too; insertTextInput sorts
    // them out by encoding the result again.
    std::int64_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return value;
}

// Moves the index one step within 0..count; whether it moved.
bool stepWithin(std::int64_t& index, std::int64_t step, std::int64_t count)
{
    const auto previous = index;
    // The count itself is a valid position, after the last character. Raising a negative count to
    // 0 keeps the clamp's limits in order.
    index = std::clamp<std::int64_t>(index + step, 0, std::max<std::int64_t>(count, 0));
    return index != previous;
}

std::optional<std::int64_t> indexBefore(std::int64_t index, std::int64_t count)
{
    return index < count ? std::optional<std::int64_t>(index) : std::nullopt;
}

std::shared_ptr<KeyboardManager> keyboardManager()
{
    return Singleton::get<KeyboardManager>();
}

bool isFinite(const Rect2D& rect)
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}
} // namespace

BaseTextField::BaseTextField() : blinkTimer(this), dragTimer(this)
{
    cancelEditing();
}

BaseTextField::~BaseTextField()
{
    // Both timers call back into this object, so they stop before its members go.
    blinkTimer.stop();
    dragTimer.stop();
}

// --- Text and selection

void BaseTextField::setText(const std::string& newText)
{
    editingText.assign(newText);
    // The old indices could lie beyond the new text. The committed text, the scroll offset and the
    // delegate are left alone.
    selectionStart = selectionEnd = selectionAnchor = 0;
    repaint();
}

// Each end is clamped by itself, and the two may stay in reverse order until orderedSelection
// sorts them at use. The anchor does not move.
void BaseTextField::setSelection(std::int64_t start, std::int64_t end)
{
    setSelectionStart(start);
    setSelectionEnd(end);
    repaint();
}

void BaseTextField::setSelectionStart(std::int64_t index)
{
    selectionStart = std::clamp<std::int64_t>(index, 0, length());
}

void BaseTextField::setSelectionEnd(std::int64_t index)
{
    selectionEnd = std::clamp<std::int64_t>(index, 0, length());
}

BaseTextField::Selection BaseTextField::orderedSelection() const
{
    // A selection set from outside may have its start after its end; it still covers the text between
    // them, so that an edit never duplicates a piece of the text.
    const auto count = length();
    // With a text of 5, a start of 7 and an end of 2 give the range 2 to 5.
    const auto from = std::clamp<std::int64_t>(std::min(selectionStart, selectionEnd), 0, count);
    const auto to = std::clamp<std::int64_t>(std::max(selectionStart, selectionEnd), from, count);
    return {from, to};
}

std::string BaseTextField::selectedText() const
{
    const auto [from, to] = orderedSelection();
    return from < to ? editingText.substring(from, to - from) : std::string();
}

std::string BaseTextField::textWithoutSelection() const
{
    const auto [from, to] = orderedSelection();
    if (from == to)
        return editingText.text();
    // With 1 to 3 selected in "hello", "h" and "lo" remain.
    return editingText.substring(0, from) + editingText.substring(to);
}

void BaseTextField::selectAll()
{
    editingActive = true;
    selectionStart = 0;
    selectionEnd = length();
    // With the anchor at the end, the start is the end that moves: a following Shift+Right shrinks
    // the selection from the left.
    anchorAtEnd();
    restartCaretBlink();
}

void BaseTextField::moveCaretToEnd()
{
    // The end has to move first, because the start and then the anchor are copied from it.
    selectionEnd = length();
    collapseToEnd();
    anchorAtEnd();
    restartCaretBlink();
}

Utf8String BaseTextField::displayText() const
{
    return passwordMode ? Utf8String(maskedText(editingText)) : editingText;
}

std::string BaseTextField::maskedText(const Utf8String& text)
{
    return std::string(static_cast<std::size_t>(text.length()), '*');
}

std::string BaseTextField::textToDraw() const
{
    // The placeholder is just drawn. The caret and the hit test measure displayText(), which is
    // empty at that time.
    return editingText.isEmpty() ? placeholder.text() : displayText().text();
}

std::optional<std::int64_t> BaseTextField::selectionStartIndex()
{
    return indexBefore(selectionStart, length());
}

std::optional<std::int64_t> BaseTextField::selectionEndIndex()
{
    return indexBefore(selectionEnd, length());
}

std::optional<std::int64_t> BaseTextField::selectionAnchorIndex()
{
    return indexBefore(selectionAnchor, length());
}

bool BaseTextField::moveSelectionStartLeft()
{
    return stepWithin(selectionStart, -1, length());
}

bool BaseTextField::moveSelectionStartRight()
{
    return stepWithin(selectionStart, +1, length());
}

bool BaseTextField::moveSelectionEndLeft()
{
    return stepWithin(selectionEnd, -1, length());
}

bool BaseTextField::moveSelectionEndRight()
{
    return stepWithin(selectionEnd, +1, length());
}

void BaseTextField::collapseToEnd()
{
    selectionStart = selectionEnd;
}

void BaseTextField::collapseStartToAnchor()
{
    selectionStart = selectionAnchor;
}

void BaseTextField::collapseToStart()
{
    selectionEnd = selectionStart;
}

void BaseTextField::anchorAtStart()
{
    selectionAnchor = selectionStart;
}

void BaseTextField::anchorAtEnd()
{
    selectionAnchor = selectionEnd;
}

bool BaseTextField::isSelectionEmpty()
{
    return selectionStart == selectionEnd;
}

bool BaseTextField::isAnchorAtStart()
{
    return selectionStart == selectionAnchor;
}

bool BaseTextField::isAnchorAtEnd()
{
    return selectionEnd == selectionAnchor;
}

bool BaseTextField::startIsAnchor()
{
    return selectionAnchor == selectionStart;
}

bool BaseTextField::endIsAnchor()
{
    return selectionAnchor == selectionEnd;
}

void BaseTextField::clearSelection()
{
    selectionStart = selectionEnd = selectionAnchor = 0;
}

// Does nothing here, yet keyDown still counts the Up key as handled.
void BaseTextField::moveUp(bool) {}

void BaseTextField::moveDown(bool) {}

// --- Editing

void BaseTextField::insertText(const std::string& utf8)
{
    // Replaces the selection, if there is one. No length limit or character filter applies here:
    // keyDown, paste and insertTextInput check their input before they call.
    const auto [from, to] = orderedSelection();
    const auto before = editingText.substring(0, from) + utf8;
    // Counted on the new prefix, as the size in bytes is not the number of code points: one
    // two-byte character inserted at index 1 puts the caret at 2.
    const auto caret = Utf8String(before).length();
    editingText.assign(before + editingText.substring(to));
    selectionStart = selectionEnd = selectionAnchor = caret;
    setCaretPosition(selectionEnd);
    // The delegate is told last, when the text, the selection and the scroll offset agree again.
    notifyDelegate();
    repaint();
}

void BaseTextField::typeText(const std::string& utf8)
{
    insertText(utf8);
}

void BaseTextField::removeRange(std::int64_t from, std::int64_t to)
{
    // A negative start counts as 0, and an end before the start removes nothing. The selection
    // indices are left for the caller to set.
    from = std::max<std::int64_t>(from, 0);
    to = std::max(to, from);
    editingText.assign(editingText.substring(0, from) + editingText.substring(to));
}

void BaseTextField::deleteSelection()
{
    if (isSelectionEmpty())
        return;
    // Read before the removal, since the range is clamped to the current length of the text.
    const auto [from, to] = orderedSelection();
    removeRange(from, to);
    selectionStart = selectionEnd = from;
    notifyDelegate();
}

void BaseTextField::deleteBackward()
{
    // Without a selection, the start steps left until a character is covered, which then goes like
    // any selection. In "abc" with the caret at 2, the start becomes 1, "b" is removed and the
    // caret ends at 1. At the start of the text nothing changes.
    if (isSelectionEmpty())
    {
        while (selectedText().empty())
        {
            if (!moveSelectionStartLeft())
            {
                selectionStart = selectionEnd;
                return;
            }
        }
    }
    deleteSelection();
    // Measured on the shortened text, so the view scrolls back when the text no longer fills it.
    setCaretPosition(selectionEnd);
}

void BaseTextField::deleteForward()
{
    // The mirror of deleteBackward: the end steps right instead. In "abc" with the caret at 1, "b"
    // is removed and the caret stays at 1.
    if (isSelectionEmpty())
    {
        while (selectedText().empty())
        {
            if (!moveSelectionEndRight())
            {
                selectionStart = selectionEnd;
                return;
            }
        }
    }
    deleteSelection();
}

void BaseTextField::cancelEditing()
{
    if (hasFocus)
    {
        // Through the keyboard manager when it holds this field, so that keys stop coming here.
        const auto keyboard = keyboardManager();
        if (keyboard != nullptr && keyboard->isFirstResponder(this))
            keyboard->clearFirstResponder(false);
        // The manager's call may already have made the field resign; without a manager nothing has
        // happened yet. The flag tells the two apart. Resigning with false brings back the
        // committed text.
        if (hasFocus)
            resignFirstResponder(false);
    }
    // Needed without focus too, because selectAll turns editing on by itself.
    editingActive = false;
    caretVisible = true;
}

// --- Clipboard

void BaseTextField::copy()
{
    // Password text stays off the clipboard, for cut() as well, which copies through this method.
    if (isSelectionEmpty() || passwordMode)
        return;
    if (Clipboard::open(Clipboard::instance().ownerWindow))
    {
        // The text is written only if the old content could be emptied, but once opened, the
        // clipboard is closed either way.
        if (Clipboard::empty())
            Clipboard::writeText(selectedText());
        Clipboard::close();
    }
}

void BaseTextField::cut()
{
    if (isSelectionEmpty())
        return;
    copy();
    // Taken before the text shrinks; it is where the caret belongs afterwards.
    const auto from = orderedSelection().start;
    editingText.assign(textWithoutSelection());
    selectionStart = selectionEnd = from;
    repaint();
}

void BaseTextField::paste()
{
    const Utf8String pasted(Clipboard::text(Clipboard::instance()).value_or(std::string()));
    // The selected text is about to be replaced, so it does not count towards the limit. With a
    // limit of 5 and two characters of "hello" selected, the count starts at 3 and two pasted
    // characters fit.
    auto count = Utf8String(textWithoutSelection()).length();
    std::string accepted;
    for (const auto& codePoint : pasted.codePoints())
    {
        if (maxLength != -1 && count >= maxLength)
            break;
        // Testing the first byte is enough: in a multi-byte character it is above 0x7A, so it
        // fails the filter.
        if (!acceptsAnyCharacter && !isPlainCharacter(static_cast<unsigned char>(codePoint[0])))
            continue;
        accepted += codePoint;
        ++count;
    }
    // Runs even when nothing was accepted; the selection is then removed without a replacement.
    insertText(accepted);
    repaint();
}

bool BaseTextField::canPerformCommand(CommandId id)
{
    // The commands form one range of ids. A field that is not editable performs none of them, not
    // even Copy.
    return editable && id >= commandCut && id <= commandSelectAll;
}

void BaseTextField::performCommand(CommandId id)
{
    if (!canPerformCommand(id))
        return;
    // The check above let through just the range from Cut to Select All, so the last branch takes
    // whatever is not named before it.
    if (id == commandCut)
        cut();
    else if (id == commandCopy)
        copy();
    else if (id == commandPaste)
        paste();
    else
        selectAll();
    restartCaretBlink();
    repaint();
    // No key stands behind a command, so the delegate gets a default event.
    notifyTextChanged(ViewKeyEvent{});
}

// --- Keys

BaseTextField::CharacterVerdict BaseTextField::judgeCharacter(std::int64_t codePoint, std::int64_t currentCount) const
{
    // Refused and Ignored both keep the character out of the text. The difference shows in
    // keyDown, which hands a refused key on to the host and swallows an ignored one.
    if (codePoint == 0 || toUtf8(codePoint).empty())
        return CharacterVerdict::Refused;
    if (!acceptsAnyCharacter && !isPlainCharacter(codePoint))
        return CharacterVerdict::Refused;
    if (maxLength > 0 && currentCount >= maxLength)
        return CharacterVerdict::Refused;
    if (!allowedCharacters.empty())
    {
        // The list is compared byte by byte, so only ASCII characters can be in it.
        const bool listed =
            std::any_of(allowedCharacters.begin(), allowedCharacters.end(),
                        [&](char c) { return static_cast<std::int64_t>(static_cast<signed char>(c)) == codePoint; });
        if (!listed)
            return CharacterVerdict::Ignored;
    }
    return CharacterVerdict::Accepted;
}

bool BaseTextField::keyDown(const ViewKeyEvent& event)
{
    lastKeyCode = event.keyCode;
    const auto code = event.keyCode;
    // Stays true for navigation, editing and Ctrl keys, which dismiss pending text input. A typed
    // character clears it, so that the pending input is left alone.
    bool endsComposition = true;

    if (code == keyCodeLeft || code == keyCodeRight)
    {
        moveHorizontally(code == keyCodeLeft ? -1 : 1, event.shift);
    }
    else if (code == keyCodeUp)
    {
        moveUp(event.shift);
    }
    else if (code == keyCodeDown)
    {
        moveDown(event.shift);
    }
    else if (code == keyCodeEscape)
    {
        // The committed text is put back while the field still has the focus; the resignation that
        // follows must not accept anything else.
        setText(committedText.text());
        if (const auto keyboard = keyboardManager())
            keyboard->clearFirstResponder(false);
        else
            resignFirstResponder(false);
    }
    else if (code == keyCodeReturn)
    {
        commitAndAdvance();
    }
    else if (code == keyCodeTab)
    {
        // Committed before the focus moves, so the typed text survives even a resignation that
        // does not accept.
        committedText = editingText;
        if (const auto keyboard = keyboardManager())
        {
            if (event.shift)
                keyboard->selectPreviousKeyView();
            else
                keyboard->selectNextKeyView();
        }
    }
    else if (code == keyCodeBackspace)
    {
        deleteBackward();
    }
    else if (code == keyCodeDelete)
    {
        deleteForward();
    }
    else if (event.ctrl)
    {
        // Tested before the character, so that a key held with Ctrl is not inserted as text.
        if (code == 'A')
            selectAll();
        else if (code == 'C')
            copy();
        else if (code == 'V')
            paste();
        else if (code == 'X')
            cut();
        else
            return false; // the host's shortcuts (undo, save...) still reach it
    }
    else if (event.textCharacter != 0)
    {
        endsComposition = false;
        switch (judgeCharacter(event.textCharacter, length()))
        {
        case CharacterVerdict::Refused:
            return false;
        case CharacterVerdict::Ignored:
            return true;
        case CharacterVerdict::Accepted:
            insertText(toUtf8(event.textCharacter));
            break;
        }
    }
    else
    {
        // Home, End, the function keys and the like: not the field's, so they go on to the host.
        return false;
    }

    if (endsComposition)
        dismissPendingTextInput();
    // Reached just by keys the field acted on. A refused, ignored or foreign key has returned
    // above, without a notice to the delegate.
    restartCaretBlink();
    repaint();
    notifyTextChanged(event);
    return true;
}

void BaseTextField::moveHorizontally(int direction, bool extend)
{
    const auto shownCount = displayText().length();
    const auto target =
        direction > 0 ? std::min(selectionEnd + 1, shownCount) : std::max<std::int64_t>(selectionEnd - 1, 0);
    setCaretPosition(target);

    const auto moveStart = [&] { direction > 0 ? moveSelectionStartRight() : moveSelectionStartLeft(); };
    const auto moveEnd = [&] { direction > 0 ? moveSelectionEndRight() : moveSelectionEndLeft(); };

    // An empty selection is the caret. Without Shift both ends step together; with Shift the
    // anchor is dropped at the caret and one end moves away from it. From a caret at 3, Shift+Left
    // gives 2 to 3 with the anchor at 3, and the next one gives 1 to 3.
    if (isSelectionEmpty())
    {
        if (!extend)
        {
            moveStart();
            selectionEnd = selectionStart;
        }
        else
        {
            selectionAnchor = selectionStart;
            if (direction > 0)
                moveSelectionEndRight();
            else
                moveSelectionStartLeft();
        }
    }
    else if (!extend)
    {
        // Left collapses to the start, right to the end.
        selectionAnchor = selectionStart;
        // With 1 to 4 selected, Left leaves the caret at 1 and Right leaves it at 4; neither takes
        // a further step.
        if (direction > 0)
            selectionStart = selectionEnd;
        selectionEnd = selectionStart;
    }
    else if (selectionAnchor == selectionStart)
    {
        // The end away from the anchor moves, so going back shrinks the selection before it can
        // grow on the other side. With 3 to 4 and the anchor at 3, Shift+Left empties it and the
        // next Shift+Left gives 2 to 3.
        moveEnd();
    }
    else if (selectionAnchor == selectionEnd)
    {
        moveStart();
    }
}

void BaseTextField::commitAndAdvance()
{
    // Committed first, so each of the three ways of giving up the focus below keeps the new text.
    committedText = editingText;
    const auto keyboard = keyboardManager();
    if (keyboard == nullptr)
        resignFirstResponder(true);
    else if (nextKeyView() != nullptr)
        keyboard->resignFirstResponder();
    else
        keyboard->clearFirstResponder(true);
}

// --- The framework's text input

std::int64_t BaseTextField::textInputLength() const
{
    return length();
}

std::int64_t BaseTextField::textInputSelectionStart() const
{
    return selectionStart;
}

std::int64_t BaseTextField::textInputSelectionEnd() const
{
    return selectionEnd;
}

void BaseTextField::setTextInputSelection(std::int64_t start, std::int64_t end)
{
    setSelection(start, end);
}

void BaseTextField::insertTextInput(const std::string& utf8)
{
    // Each code point is judged as if it were typed, against the count the text would have by then:
    // the first accepted one replaces the selection.
    const Utf8String input(utf8);
    auto count = length();
    const auto countWithoutSelection = Utf8String(textWithoutSelection()).length();
    std::string accepted;
    for (const auto& piece : input.codePoints())
    {
        // Malformed and over-long sequences are no characters anyone typed.
        const auto codePoint = codePointOf(piece);
        // Encoding the decoded value again has to give back the same bytes. The over-long pair C1
        // 81 decodes to 0x41, which encodes as the single byte 41, so it is dropped; a malformed
        // piece decodes to -1 and encodes as nothing.
        if (toUtf8(codePoint) != piece || judgeCharacter(codePoint, count) != CharacterVerdict::Accepted)
            continue;
        // With a limit of 5 and two of four characters selected, the count goes from 4 to 2 + 1 =
        // 3 at the first accepted character, then to 4 and 5, and the next one is refused.
        count = (accepted.empty() ? countWithoutSelection : count) + 1;
        accepted += piece;
    }
    // Unlike paste, input with nothing acceptable in it leaves the selection in place.
    if (accepted.empty())
        return;
    insertText(accepted);
    restartCaretBlink();
}

// --- Focus

void BaseTextField::becomeFirstResponder(bool byKeyNavigation)
{
    // A repeated call during an edit must not turn half-typed text into the value that Escape
    // restores.
    if (!hasFocus)
        committedText = editingText;
    hasFocus = true;
    setEditingActive(true);
    setFocused(true);
    repaint();
    didBecomeFirstResponder(byKeyNavigation);
    repaint();
}

void BaseTextField::resignFirstResponder(bool accept)
{
    // mouseDown calls this for presses elsewhere in the window even when the field has no focus;
    // such calls end here without touching the text.
    if (!hasFocus)
        return;
    // Cleared before the delegate is told, so a call back into this method returns at once.
    hasFocus = false;
    setEditingActive(false);
    if (accept)
    {
        committedText = editingText;
        notifyEditingEnded();
    }
    else
    {
        editingText = committedText;
    }
    // Set after the text was accepted or restored, since its length may have changed.
    selectionEnd = length();
    collapseToEnd();
    anchorAtEnd();
    // This starts the blink timer again, but editing is off by now, so the timer's next callback
    // stops it.
    restartCaretBlink();
    setFocused(false);
    repaint();
    didResignFirstResponder();
    dragTimer.stop();
    // The field shows the beginning of its text again once it is left.
    scrollOffset = 0.0;
}

bool BaseTextField::isTextInputActive()
{
    return editingActive;
}

bool BaseTextField::canBecomeKeyView()
{
    return !isHiddenInTree() && editable;
}

// --- Caret blink and drag scrolling

void BaseTextField::setEditingActive(bool active)
{
    editingActive = active;
    if (active)
    {
        caretVisible = true;
        blinkTimer.startRepeating(blinkPeriodSeconds);
    }
    else
    {
        blinkTimer.stop();
    }
    repaint();
}

void BaseTextField::restartCaretBlink()
{
    blinkTimer.stop();
    caretVisible = true;
    // The flag that hides the caret hides the selection too, so with a selection the timer stays
    // off and the highlight remains steady.
    if (isSelectionEmpty())
        blinkTimer.startRepeating(blinkPeriodSeconds);
    repaint();
}

void BaseTextField::timerCallback(time::Timer* timer)
{
    if (timer == &blinkTimer)
    {
        if (editingActive)
            caretVisible = !caretVisible;
        else
            blinkTimer.stop();
        repaint();
    }
    else if (timer == &dragTimer)
    {
        scrollOffset += scrollStep;
        // The upper limit comes first: for a text narrower than the area it is negative, and the
        // next line brings the offset back to 0. With a text of 150 and an area of 100, an offset
        // of 45 and a step of 10 give 55, cut to 50.
        scrollOffset = std::min(scrollOffset, textWidth(displayText().text()) - textArea.width);
        scrollOffset = std::max(scrollOffset, 0.0);
        repaint();
    }
}

// --- Delegate

void BaseTextField::notifyEditingEnded()
{
    if (delegate != nullptr)
        delegate->textFieldEditingEnded(*this);
}

void BaseTextField::notifyTextChanged(const ViewKeyEvent& event)
{
    if (delegate != nullptr)
        delegate->textFieldKeyHandled(*this, event);
}

void BaseTextField::notifyDelegate()
{
    if (delegate != nullptr)
        delegate->textFieldEdited(*this);
}

// --- Settings

void BaseTextField::setCentred(bool centred)
{
    centersText = centred;
    repaint();
}

void BaseTextField::setEditable(bool isEditable)
{
    editable = isEditable;
    repaint();
}

void BaseTextField::useStandardTextColor()
{
    editableTextColor = Color(0.8, 0.8, 212.0 / 255.0, 1.0);
}

void BaseTextField::setPasswordMode(bool on)
{
    passwordMode = on;
    repaint();
}

void BaseTextField::setPlaceholder(const std::string& text)
{
    placeholder.assign(text);
    repaint();
}

void BaseTextField::setFont(const core::ui::Font& newFont)
{
    font = newFont;
    repaint();
}

void BaseTextField::setTextColor(const Color& color)
{
    editableTextColor = color;
    repaint();
}

Color BaseTextField::textColor() const
{
    // The same half-transparent white serves for the placeholder and for text that cannot be
    // edited.
    return !editingText.isEmpty() && editable ? editableTextColor : Color(1.0, 1.0, 1.0, 0.5);
}

// --- Geometry

double BaseTextField::textWidth(const std::string& text) const
{
    try
    {
        return GraphicsContext::layoutText(text, textAttributes, measuringBox).size.width;
    }
    catch (const std::exception&)
    {
        // A font type the context does not know measures as nothing rather than ending the event.
        return 0.0;
    }
}

Rect2D BaseTextField::textBounds() const
{
    double lineHeight = 0.0;
    try
    {
        lineHeight = GraphicsContext::layoutText({}, textAttributes, measuringBox).size.height;
    }
    catch (const std::exception&)
    {
    }
    const auto& box = frame();
    // A box of 20 and a line of 14 give y = 3 and a height of 14. A line taller than the box gives
    // y = 0 and the full height of the box.
    const double y = std::max((box.height - lineHeight) / 2.0, 0.0);
    return {0.0, y, box.width, box.height - 2.0 * y};
}

double BaseTextField::caretX(std::int64_t index, const Utf8String& shownText) const
{
    // An index equal to the length is valid: it is the caret after the last character.
    if (index < 0 || index > shownText.length())
        return 0.0;
    double centring = 0.0;
    // Centring counts just while nothing is scrolled and the text is narrower than the area: an
    // area of 100 and a text of 40 give 30. indexNearestX has to use the same offset, or clicks
    // would land beside the characters.
    if (scrollOffset <= 0.0 && centersText)
        centring = std::max((textArea.width - textWidth(shownText.text())) / 2.0, 0.0);
    return textWidth(shownText.substring(0, index)) + centring;
}

std::int64_t BaseTextField::indexNearestX(double x, const Utf8String& shownText) const
{
    // One measurement per index: the prefixes and the centring offset are computed once.
    const auto count = shownText.length();
    double centring = 0.0;
    if (scrollOffset <= 0.0 && centersText)
        centring = std::max((textArea.width - textWidth(shownText.text())) / 2.0, 0.0);
    std::int64_t nearest = 0;
    double nearestDistance = std::abs(x - centring);
    std::string prefix;
    for (std::int64_t i = 1; i <= count; ++i)
    {
        prefix += shownText.at(i - 1);
        const double distance = std::abs(x - (textWidth(prefix) + centring));
        // The strict comparison keeps the lower index on a tie: with edges at 0, 10 and 20, x = 15
        // gives index 1.
        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::int64_t BaseTextField::indexAtX(double x) const
{
    // Undoes the shift of caretOrSelectionRect, which subtracts the scroll offset and adds the
    // margin.
    return indexNearestX(x - leftTextMargin + scrollOffset, displayText());
}

Rect2D BaseTextField::visibleTextRect()
{
    // Moving the left edge out by the offset and widening the box by the same amount keeps the
    // right edge at leftTextMargin + textArea.width.
    return {leftTextMargin - scrollOffset, 0.0, scrollOffset + textArea.width, textArea.height - 1.0};
}

// Scrolls the view so that the index can be seen; the selection indices are not changed. An index
// outside the shown text is ignored.
void BaseTextField::setCaretPosition(std::int64_t index)
{
    const auto shown = displayText();
    const auto count = shown.length();
    if (index < 0 || index > count)
        return;
    const double edge = caretX(index, shown) + leftTextMargin;
    if (edge > scrollOffset + textArea.width)
    {
        // Scrolls just far enough to put the caret at the right edge: an area of 100 and an edge
        // at 130 give an offset of 30.
        scrollOffset = edge - textArea.width;
        return;
    }
    if (scrollOffset > edge - scrollMargin)
        scrollOffset = edge - scrollMargin;
    const double textEnd = caretX(count, shown) + leftTextMargin;
    // Leaves no gap after the end of a text that became shorter: an area of 100, an end at 120 and
    // an offset of 40 give 20. For a text that fits, the result is negative and is raised to 0
    // below.
    if (scrollOffset + textArea.width > textEnd)
        scrollOffset = textEnd - textArea.width;
    scrollOffset = std::max(scrollOffset, 0.0);
}

Rect2D BaseTextField::caretOrSelectionRect()
{
    const auto bounds = textBounds();
    const auto shown = displayText();
    const double y = bounds.y - 1.0;
    const double height = bounds.height + 3.0;
    const double x0 = caretX(selectionStart, shown) - scrollOffset + leftTextMargin;
    // The caret lies to the left of its index, with its right edge on the character boundary.
    if (isSelectionEmpty())
        return {x0 - caretWidth, y, caretWidth, height};
    const double x1 = caretX(selectionEnd, shown) - scrollOffset + leftTextMargin;
    return {x0, y, std::max(x1 - x0, 0.0), height};
}

// --- Mouse

void BaseTextField::mouseDown(const ViewMouseEvent& event)
{
    if (!editable || event.button != 0)
        return;
    if (event.inside)
    {
        if (!hasFocus)
            if (const auto keyboard = keyboardManager())
                keyboard->makeFirstResponder(this, false);
        if (event.clickCount <= 1)
        {
            // The step belongs to one drag: a press that never moves must not scroll by the last one.
            scrollStep = 0.0;
            dragTimer.startRepeating(dragScrollPeriodSeconds);
            clickSelect(event);
        }
        else
        {
            if (event.clickCount == 2)
                doubleClickSelect(event);
            else
                tripleClickSelect(event);
            // The whole text is selected now. mouseDragged does nothing while this timer is off,
            // so a small movement cannot undo that.
            dragTimer.stop();
        }
        restartCaretBlink();
    }
    else
    {
        // A press elsewhere, heard as a global mouse listener: inside the window's content it ends the
        // edit with the text committed.
        BaseView* top = root();
        const auto position = top->screenToLocal({event.screenX, event.screenY});
        if (top->contentBounds().contains(position))
            resignFirstResponder(true);
    }
    repaint();
}

void BaseTextField::clickSelect(const ViewMouseEvent& event)
{
    const auto index = indexAtX(event.x);
    // The old start becomes the fixed end. With 3 to 6 selected, Shift and a click at 1 give 1 to
    // 3 with the anchor at 3; a click at 8 gives 3 to 8, also with the anchor at 3.
    if (event.shift && index < selectionStart)
    {
        selectionEnd = selectionStart;
        selectionStart = index;
        selectionAnchor = selectionEnd;
    }
    else if (event.shift)
    {
        selectionEnd = index;
        selectionAnchor = selectionStart;
    }
    else
    {
        selectionAnchor = index;
        selectionStart = index;
        selectionEnd = selectionAnchor;
    }
}

void BaseTextField::doubleClickSelect(const ViewMouseEvent&)
{
    selectAll();
}

void BaseTextField::tripleClickSelect(const ViewMouseEvent& event)
{
    doubleClickSelect(event);
}

void BaseTextField::mouseDragged(const ViewMouseEvent& event)
{
    // The running timer doubles as the sign that a single click in this field began the drag.
    if (!dragTimer.isRunning())
        return;
    dragSelect({event.x, event.y});
    // The distance outside the area is the step for each timer tick, so the text scrolls faster
    // the farther the pointer goes: with an area of 100, x = 130 gives 30 and x = -8 gives -8.
    if (event.x < 0.0)
        scrollStep = event.x;
    else if (event.x > textArea.width)
        scrollStep = event.x - textArea.width;
    else
        scrollStep = 0.0;
    restartCaretBlink();
    repaint();
}

void BaseTextField::dragSelect(const core::ui::Point2D& point)
{
    const auto index = indexAtX(point.x);
    // The anchor stays and the pointer's index takes the other end, so the start does not pass the
    // end when the drag crosses the anchor.
    if (selectionAnchor < index)
    {
        selectionStart = selectionAnchor;
        selectionEnd = index;
    }
    else
    {
        selectionStart = index;
        selectionEnd = selectionAnchor;
    }
}

void BaseTextField::mouseUp(const ViewMouseEvent& event)
{
    if (event.button == 0)
        dragTimer.stop();
}

// --- Drawing

void BaseTextField::draw(GraphicsContext& context)
{
    if (drawsBackground())
        drawBackground(context);
    drawContent(context);
    if (drawsBackground() && editingActive)
        drawFocusRing(context);
}

void BaseTextField::drawBackground(GraphicsContext& context)
{
    const Rect2D outline = bounds();
    if (!isFinite(outline))
        return;
    context.setColor(Color(1.0, 1.0, 1.0, 1.0));
    context.drawRect(outline, 1.0f);
}

void BaseTextField::drawContent(GraphicsContext& context)
{
    const bool showCaret = editingActive && caretVisible;
    // The selection is filled before the text, so the text stays readable on it; the caret comes
    // last, above the text and the margin covers.
    if (showCaret && !isSelectionEmpty())
        drawCaretOrSelection(context);

    updateTextColor(textAttributes);
    textAttributes.draw(context);

    if (drawsBackground())
    {
        // Covers the text that runs into the side margins.
        const auto w = frame().width;
        const auto h = frame().height;
        context.setColor(backgroundColor());
        // The right cover ends at w - 1 and the left one starts at 1, so the outline stays
        // visible. With a width of 200 and an area of 190, the right cover runs from 196 to 199.
        for (const Rect2D& cover :
             {Rect2D{1.0, 1.0, 3.0, h - 3.0}, Rect2D{textArea.width + 6.0, 1.0, w - textArea.width - 7.0, h - 3.0}})
            if (cover.width > 0.0 && cover.height > 0.0)
                context.fillRect(cover);
    }

    if (showCaret && isSelectionEmpty())
        drawCaretOutline(context);
}

void BaseTextField::drawCaretOrSelection(GraphicsContext& context)
{
    context.setColor(selectionColor);
    context.fillRect(caretOrSelectionRect());
}

void BaseTextField::drawCaretOutline(GraphicsContext& context)
{
    const auto caret = caretOrSelectionRect();
    context.setColor(Color(1.0, 1.0, 1.0, 1.0));
    context.fillRect(caret);
    context.setColor(caretOutlineColor);
    // The frame is one unit larger on each side: a caret from 10 to 12 gets a frame from 9 to 13.
    context.drawRect({caret.x - 1.0, caret.y - 1.0, caret.width + 2.0, caret.height + 2.0}, 1.0f);
}

void BaseTextField::drawFocusRing(GraphicsContext& context)
{
    context.setColor(focusRingColor);
    context.drawRect(bounds(), 1.0f);
}

// Called before each drawing of the text, so the setters need just store a value and repaint.
void BaseTextField::updateTextColor(TextAttributes& attributes)
{
    attributes.setColor(textColor());
    attributes.setText(textToDraw());
    attributes.setFont(font);
    // Has to agree with the centring in caretX, or the caret would stand beside the drawn
    // characters.
    attributes.setHorizontalAlignment(isTextCentred() ? 1 : 0);
    attributes.setBox(visibleTextRect());
}
} // namespace bv::gui::base
