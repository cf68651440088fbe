/*
 * Drives a text field with hand-made key and mouse events and checks its text, selection, focus,
 * scroll offset and drawn pixels. The field sits in a parent view, and edit() gives it text, focus
 * and a selection and empties the delegate's records before the step under test. Keys go straight
 * to keyDown() or, where focus has to move, through the keyboard manager. Clipboard tests put a
 * fake in place, except for one that uses the display's clipboard. The blink and drag timers are
 * fired by hand, so no test waits for time to pass. Positions count characters, not UTF-8 bytes.
 */
#include "FakeClipboardBackend.h"
#include "GuiSnapshot.h"
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseTextField.h"
#include "bv/gui/base/Clipboard.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/gui/base/TextAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{
using bv::core::ui::Rect2D;
using bv::gui::base::BaseTextField;
using bv::gui::base::BaseTextFieldDelegate;
using bv::gui::base::Clipboard;
using bv::gui::base::CommandId;
using bv::gui::base::GraphicsContext;
using bv::gui::base::TextAttributes;
using bv::gui::base::View;
using bv::gui::base::ViewKeyEvent;
using bv::gui::base::ViewMouseEvent;
namespace keys = bv::gui::base;

// The field with its protected state in reach, as a deriving control has it.
class TestField : public BaseTextField
{
public:
    using BaseTextField::blinkTimer;
    using BaseTextField::dragTimer;
    using BaseTextField::scrollOffset;
    using BaseTextField::selectionAnchor;
    using BaseTextField::selectionEnd;
    using BaseTextField::selectionStart;
};

// Texts are copied at the moment of each call, so later edits do not change what was recorded.
class RecordingDelegate : public BaseTextFieldDelegate
{
public:
    void textFieldEditingEnded(BaseTextField& field) override { ended.push_back(field.text()); }
    void textFieldKeyHandled(BaseTextField&, const ViewKeyEvent& event) override { handled.push_back(event.keyCode); }
    void textFieldEdited(BaseTextField& field) override { edited.push_back(field.text()); }

    std::vector<std::string> ended;
    std::vector<std::int64_t> handled;
    std::vector<std::string> edited;
};

// Ctrl sets the command flag as well, so a shortcut event carries both.
ViewKeyEvent key(std::int64_t code, std::int64_t character = 0, bool shift = false, bool ctrl = false)
{
    ViewKeyEvent event;
    event.keyCode = code;
    event.textCharacter = character;
    event.shift = shift;
    event.ctrl = ctrl;
    event.command = ctrl;
    return event;
}

// A typed character: letters carry their upper-case key code, as the framework bridge hands them on.
ViewKeyEvent typed(std::int64_t character)
{
    // 'x' gets the key code 'X' and keeps 'x' as its character; '-' or 0xFC serves as both.
    const auto code = character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
    return key(code, character);
}

// The height of 10 lies within the 24-unit field, and the event is marked as inside, so only x
// decides where the press lands.
ViewMouseEvent press(double x, std::int64_t clicks = 1, bool shift = false)
{
    ViewMouseEvent event;
    event.x = x;
    event.y = 10.0;
    event.clickCount = clicks;
    event.inside = true;
    event.shift = shift;
    return event;
}

// The width the field's text attributes give a text: the oracle of the geometry tests.
double width(const std::string& text)
{
    // Default attributes match the field's because the fixture gives the field the same font. The
    // huge box keeps a long text from wrapping, which would make the measured width too small.
    TextAttributes attributes;
    return GraphicsContext::layoutText(text, attributes, {0.0, 0.0, 100000.0, 100000.0}).size.width;
}

// The width of the text area; the field's frame is 10 units wider.
constexpr double areaWidth = 100.0;

class TextFieldTest : public bv::test::ManagersTest
{
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        // Larger than the field, which leaves room for a press inside the window but outside the
        // field.
        window.setFrame({0.0, 0.0, 400.0, 100.0});
        window.addSubview(&field);
        field.setFrame({0.0, 0.0, areaWidth + 10.0, 24.0});
        field.setTextArea({0.0, 0.0, areaWidth, 24.0});
        // The measuring attributes start with the 13-unit face; the same font keeps them equal to the drawn one.
        field.setFont({13.0, 6});
        field.setDelegate(&delegate);
    }

    // The field with the given text, focused, and the selection [start, end).
    void edit(const std::string& text, std::int64_t start, std::int64_t end)
    {
        // The text comes before the focus, because the text held when the focus arrives is the one
        // that Escape brings back.
        field.setText(text);
        keyboard->makeFirstResponder(&field, false);
        field.setSelection(start, end);
        // The anchor is set on its own, so every test starts from a known one; tests that need
        // another overwrite it afterwards.
        field.selectionAnchor = start;
        // Last, so that callbacks made during the preparation are not counted. Assigning keeps the
        // object's address, and the field's pointer to it stays valid.
        delegate = RecordingDelegate();
    }

    View window;
    TestField field;
    RecordingDelegate delegate;
};

// --- Editing, selection and filters

TEST_F(TextFieldTest, EditingKeys)
{
    // Four bytes but one character, so it moves the caret by one.
    const std::string music = "\xf0\x9f\x8e\xb5"; // U+1F3B5
    struct Case
    {
        std::string text;
        std::int64_t start, end;
        ViewKeyEvent event;
        std::string result;
        std::int64_t caret;
    };
    const Case cases[] = {
        {"abc", 3, 3, key(keys::keyCodeBackspace), "ab", 2},
        {"abc", 0, 0, key(keys::keyCodeBackspace), "abc", 0},
        {"abcdef", 2, 5, key(keys::keyCodeBackspace), "abf", 2},
        {"abc", 0, 0, key(keys::keyCodeDelete), "bc", 0},
        {"abc", 3, 3, key(keys::keyCodeDelete), "abc", 3},
        {"abcdef", 1, 3, key(keys::keyCodeDelete), "adef", 1},
        {"abc", 1, 1, typed('x'), "axbc", 2},
        {"abcdef", 2, 5, typed('x'), "abxf", 3},
        {"a\xc3\xa9" + music + "b", 3, 3, key(keys::keyCodeBackspace),
         "a\xc3\xa9"
         "b",
         2},
        {"a\xc3\xa9" + music + "b", 1, 1, key(keys::keyCodeDelete), "a" + music + "b", 1},
        {"\xe2\x82\xac", 1, 1, typed(0xFC), "\xe2\x82\xac\xc3\xbc", 2},
        {"ab", 2, 2, typed(0x1F3B5), "ab" + music, 3},
    };
    for (const auto& c : cases)
    {
        edit(c.text, c.start, c.end);
        EXPECT_TRUE(field.keyDown(c.event)) << c.text;
        EXPECT_EQ(field.text(), c.result) << c.text;
        EXPECT_EQ(field.selection().start, c.caret) << c.text;
        EXPECT_EQ(field.selection().end, c.caret) << c.text;
        // Every used key is reported, also one that changed nothing.
        EXPECT_EQ(delegate.handled, std::vector<std::int64_t>{c.event.keyCode}) << c.text;
    }
}

TEST_F(TextFieldTest, EditsNotifyTheDelegateOfTheNewText)
{
    edit("abc", 3, 3);
    field.keyDown(typed('d'));
    field.keyDown(key(keys::keyCodeBackspace));
    // Moving the caret is no edit, so only two texts are recorded.
    field.keyDown(key(keys::keyCodeLeft));
    EXPECT_EQ(delegate.edited, (std::vector<std::string>{"abcd", "abc"}));
}

TEST_F(TextFieldTest, HorizontalMoves)
{
    struct Case
    {
        // The state before the key, then the state expected after it. The anchor is listed
        // separately because plain moves leave it behind: Left from 3 puts the caret at 2 with the
        // anchor still at 3.
        std::int64_t start, end, anchor;
        ViewKeyEvent event;
        std::int64_t newStart, newEnd, newAnchor;
    };
    const auto left = key(keys::keyCodeLeft);
    const auto right = key(keys::keyCodeRight);
    const auto shiftLeft = key(keys::keyCodeLeft, 0, true);
    const auto shiftRight = key(keys::keyCodeRight, 0, true);
    // In the rows with Shift and an empty selection the old anchor 0 is stale, and the caret
    // position 3 takes its place.
    const Case cases[] = {
        {3, 3, 3, left, 2, 2, 3},
        {3, 3, 3, right, 4, 4, 3},
        {0, 0, 0, left, 0, 0, 0},
        {5, 5, 5, right, 5, 5, 5},
        // Shift+Left from an empty selection at 3 selects [2, 3) anchored at 3; again, [1, 3).
        {3, 3, 0, shiftLeft, 2, 3, 3},
        {2, 3, 3, shiftLeft, 1, 3, 3},
        {3, 3, 0, shiftRight, 3, 4, 3},
        {3, 4, 3, shiftRight, 3, 5, 3},
        // Extending back over the anchor empties the selection first.
        {3, 4, 3, shiftLeft, 3, 3, 3},
        {1, 3, 3, shiftRight, 2, 3, 3},
        // A selection collapses: left to its start, right to its end.
        {2, 5, 2, left, 2, 2, 2},
        {2, 5, 2, right, 5, 5, 2},
        // Ctrl does not make moves word by word.
        {3, 3, 3, key(keys::keyCodeLeft, 0, false, true), 2, 2, 3},
        {0, 0, 0, key(keys::keyCodeRight, 0, false, true), 1, 1, 0},
    };
    for (const auto& c : cases)
    {
        edit("ab cd", c.start, c.end);
        // edit() has just set the anchor to the start, so the case's own value has to come after
        // it.
        field.selectionAnchor = c.anchor;
        EXPECT_TRUE(field.keyDown(c.event));
        EXPECT_EQ(field.selection().start, c.newStart) << c.start << "-" << c.end;
        EXPECT_EQ(field.selection().end, c.newEnd) << c.start << "-" << c.end;
        EXPECT_EQ(field.anchor(), c.newAnchor) << c.start << "-" << c.end;
        EXPECT_EQ(field.text(), "ab cd");
    }
}

TEST_F(TextFieldTest, TypedCharacterFilters)
{
    struct Case
    {
        bool acceptsAny;
        std::int64_t maxLength;
        std::string allowed;
        std::int64_t character;
        bool used;
        std::string result;
    };
    // The text holds three characters, so a limit of 3 refuses the fourth and 4 lets it in. Limits
    // of 0 and below do not restrict typing at all, unlike pasting.
    const Case cases[] = {
        {true, -1, "", '-', true, "abc-"},
        {false, -1, "", '-', false, "abc"},
        {false, -1, "", 0xE9, false, "abc"},
        {false, -1, "", 'z', true, "abcz"},
        {false, -1, "", '7', true, "abc7"},
        // The plain range runs from A to z, so the six signs between the cases pass too.
        {false, -1, "", '[', true, "abc["},
        {true, 3, "", 'd', false, "abc"},
        {true, 4, "", 'd', true, "abcd"},
        {true, 0, "", 'd', true, "abcd"},
        {true, -5, "", 'd', true, "abcd"},
        {true, -1, "0123456789.", '5', true, "abc5"},
        {true, -1, "0123456789.", '.', true, "abc."},
        // Refused by the list: used, so that it goes no further, but nothing is inserted.
        {true, -1, "0123456789.", 'a', true, "abc"},
        {true, -1, "0123456789.", 0xE9, true, "abc"},
    };
    for (const auto& c : cases)
    {
        edit("abc", 3, 3);
        field.setAcceptsAnyCharacter(c.acceptsAny);
        field.setMaxLength(c.maxLength);
        field.setAllowedCharacters(c.allowed);
        // The return value separates two kinds of refusal: the plain character range and the
        // length limit leave the key unused, while the list of allowed characters swallows it.
        EXPECT_EQ(field.keyDown(typed(c.character)), c.used) << c.character << " " << c.allowed;
        EXPECT_EQ(field.text(), c.result) << c.character << " " << c.allowed;
        const bool inserted = c.result != "abc";
        // A refused or ignored character changes nothing and is not reported as handled.
        EXPECT_EQ(delegate.handled.size(), inserted ? 1u : 0u) << c.character;
    }
}

TEST_F(TextFieldTest, FrameworkTextInputPassesTheTypingFilters)
{
    struct Case
    {
        std::string text;
        std::int64_t start, end;
        bool acceptsAny;
        std::int64_t maxLength;
        std::string allowed;
        std::string input;
        std::string result;
    };
    // Each character passes the filters in turn, and the limit counts the text as it stands,
    // selection included. With "abc", [1, 3) selected and a limit of 4, w replaces "bc" to give
    // "aw", x and y fill it to "awxy", and z no longer fits. With a limit of 3 and everything
    // selected, the first character already meets a full field, so nothing is replaced.
    const Case cases[] = {
        {"", 0, 0, true, -1, "", "h\xc3\xa9llo", "h\xc3\xa9llo"},
        {"", 0, 0, false, -1, "",
         "a-b\xc3\xa9"
         "c",
         "abc"},
        {"ab", 2, 2, true, 3, "", "cde", "abc"},
        {"", 0, 0, true, -1, "0123456789.", "1a2.5", "12.5"},
        // The first accepted character replaces the selection, as a typed one would.
        {"abc", 1, 3, true, 4, "", "wxyz", "awxy"},
        // Typing over a selection in a full field is refused, and so is this.
        {"abc", 0, 3, true, 3, "", "xyz", "abc"},
        // Malformed input is no typed character.
        {"", 0, 0, true, -1, "",
         "a\xff"
         "b\xc0\x80",
         "ab"},
    };
    for (const auto& c : cases)
    {
        edit(c.text, c.start, c.end);
        field.setAcceptsAnyCharacter(c.acceptsAny);
        field.setMaxLength(c.maxLength);
        field.setAllowedCharacters(c.allowed);
        field.insertTextInput(c.input);
        EXPECT_EQ(field.text(), c.result) << c.input;
    }
}

TEST_F(TextFieldTest, SelectAllByKeyAndByCommand)
{
    for (const bool byCommand : {false, true})
    {
        edit("h\xc3\xa9llo", 2, 2);
        // Switched off first, so that the active state checked below can only come from selecting
        // all.
        field.setEditingActive(false);
        if (byCommand)
            field.performCommand(bv::gui::base::commandSelectAll);
        else
            EXPECT_TRUE(field.keyDown(key('A', 0, false, true)));
        EXPECT_EQ(field.selection().start, 0);
        // Five characters, although the accented letter makes the text six bytes long.
        EXPECT_EQ(field.selection().end, 5);
        // The anchor goes to the end of the text, not to its start.
        EXPECT_EQ(field.anchor(), 5);
        EXPECT_TRUE(field.isEditingActive());
        EXPECT_EQ(field.selectedText(), "h\xc3\xa9llo");
        // A selection does not blink.
        EXPECT_FALSE(field.blinkTimer.isRunning());
        EXPECT_TRUE(field.isCaretVisible());
    }
}

TEST_F(TextFieldTest, KeysTheFieldDoesNotUseGoOnToTheHost)
{
    struct Case
    {
        const char* name;
        ViewKeyEvent event;
    };
    const Case cases[] = {
        {"ctrl z", key('Z', 0, false, true)},
        {"ctrl shift z", key('Z', 0, true, true)},
        {"ctrl b", key('B', 0, false, true)},
        {"ctrl s", key('S', 0, false, true)},
        {"home", key(keys::keyCodeFromDescription("home"))},
        {"end", key(keys::keyCodeFromDescription("end"))},
        {"shift end", key(keys::keyCodeFromDescription("end"), 0, true)},
        {"page up", key(keys::keyCodeFromDescription("page up"))},
        {"F5", key(keys::keyCodeFromDescription("F5"))},
    };
    for (const auto& c : cases)
    {
        // A name without a key code would make its case test nothing, so it fails here first.
        ASSERT_NE(c.event.keyCode, 0) << c.name;
        // One character is selected, so a moved caret, a collapsed selection or a replaced
        // character would each show.
        edit("abc", 1, 2);
        EXPECT_FALSE(field.keyDown(c.event)) << c.name;
        // Through the keyboard manager too: unused by every view, the key is the framework's (the host's).
        EXPECT_FALSE(keyboard->handleKeyEvent(c.event)) << c.name;
        EXPECT_EQ(keyboard->firstResponder(), &field) << c.name << ": the edit goes on";
        EXPECT_EQ(field.text(), "abc") << c.name;
        EXPECT_EQ(field.selection().start, 1) << c.name;
        EXPECT_EQ(field.selection().end, 2) << c.name;
        EXPECT_TRUE(delegate.handled.empty()) << c.name;
    }
}

// --- Clipboard

TEST_F(TextFieldTest, CutCopyAndPasteThroughTheClipboard)
{
    // The fake takes the clipboard's place while it is in scope, and its contents can be set and
    // read directly.
    bv::test::ScopedFakeClipboard clipboard;

    edit("abcdef", 1, 3);
    field.keyDown(key('C', 0, false, true));
    EXPECT_EQ(clipboard->contents, std::optional<std::string>("bc"));
    EXPECT_EQ(field.text(), "abcdef");

    // The selection is still "bc", so cutting puts the same text on the clipboard; what differs
    // from copying is that the field is left with "adef" and the caret at 1.
    field.keyDown(key('X', 0, false, true));
    EXPECT_EQ(clipboard->contents, std::optional<std::string>("bc"));
    EXPECT_EQ(field.text(), "adef");
    EXPECT_EQ(field.selection().start, 1);
    EXPECT_EQ(field.selection().end, 1);

    // The remaining text has four characters, so this is its end; the two pasted ones bring the
    // caret to 6.
    field.setSelection(4, 4);
    field.keyDown(key('V', 0, false, true));
    EXPECT_EQ(field.text(), "adefbc");
    EXPECT_EQ(field.selection().start, 6);
    // The field has to close the clipboard after each use.
    EXPECT_FALSE(clipboard->isOpen);
}

TEST_F(TextFieldTest, PasteLimits)
{
    struct Case
    {
        std::string clip;
        bool acceptsAny;
        std::int64_t maxLength;
        std::string allowed;
        std::string result;
    };
    // Without the selection "abcd" is "ad", two characters. A limit of 3 leaves room for the X
    // alone, and a limit of 2 for nothing, yet the selection is removed all the same. The plain
    // character range applies here as in typing: the hyphen, the space and the accented letter
    // drop out, and "abcd" goes in between "a" and "d".
    const Case cases[] = {
        {"XYZ", true, -1, "", "aXYZd"},
        // The limit counts the text without the selection.
        {"XYZ", true, 3, "", "aXd"},
        {"XYZ", true, 2, "", "ad"},
        // Any limit but -1 limits pasting, 0 and below stop it at once.
        {"XYZ", true, 0, "", "ad"},
        {"XYZ", true, -2, "", "ad"},
        {"a-b c\xc3\xa9"
         "d",
         false, -1, "", "aabcdd"},
        // The typing list does not apply to pasting.
        {"XYZ", true, -1, "0123456789", "aXYZd"},
    };
    for (const auto& c : cases)
    {
        // A new fake for each case, so no contents carry over.
        bv::test::ScopedFakeClipboard clipboard;
        clipboard->contents = c.clip;
        edit("abcd", 1, 3);
        field.setAcceptsAnyCharacter(c.acceptsAny);
        field.setMaxLength(c.maxLength);
        field.setAllowedCharacters(c.allowed);
        field.paste();
        EXPECT_EQ(field.text(), c.result) << c.clip << " " << c.maxLength;
    }
}

TEST_F(TextFieldTest, PasteWithoutClipboardTextRemovesTheSelection)
{
    // One pass has an empty clipboard, the other one that refuses to open. Both count as pasting
    // nothing, which still deletes the selection.
    for (const bool busy : {false, true})
    {
        bv::test::ScopedFakeClipboard clipboard;
        clipboard->refusedOpens = busy ? 100 : 0;
        edit("abcd", 1, 3);
        field.performCommand(bv::gui::base::commandPaste);
        EXPECT_EQ(field.text(), "ad");
        EXPECT_EQ(field.selection().start, 1);
    }
}

TEST_F(TextFieldTest, PasswordFieldNeverCopies)
{
    bv::test::ScopedFakeClipboard clipboard;
    clipboard->contents = "kept";
    edit("secret", 1, 4);
    field.setPasswordMode(true);
    // One star for each character.
    EXPECT_EQ(field.displayText().text(), "******");

    field.copy();
    EXPECT_EQ(clipboard->contents, std::optional<std::string>("kept"));
    // Cutting removes "ecr" as usual and only leaves out the copy.
    field.cut();
    EXPECT_EQ(clipboard->contents, std::optional<std::string>("kept"));
    EXPECT_EQ(field.text(), "set");
    // The contents staying the same would not be enough: the clipboard must not even be opened.
    EXPECT_EQ(clipboard->openAttempts, 0);
}

TEST_F(TextFieldTest, CommandsNeedAnEditableField)
{
    bv::test::ScopedFakeClipboard clipboard;
    // Walks through the ids from cut to select all, so each id in between has to be a command the
    // field supports.
    for (CommandId id = bv::gui::base::commandCut; id <= bv::gui::base::commandSelectAll; ++id)
    {
        field.setEditable(true);
        EXPECT_TRUE(field.canPerformCommand(id)) << id;
        field.setEditable(false);
        EXPECT_FALSE(field.canPerformCommand(id)) << id;
    }
    // The loop leaves the field not editable, which also takes it out of the key views.
    EXPECT_FALSE(field.canBecomeKeyView());

    edit("abcd", 1, 3);
    field.setEditable(false);
    field.performCommand(bv::gui::base::commandCut);
    EXPECT_EQ(field.text(), "abcd");
    EXPECT_TRUE(delegate.handled.empty());

    field.setEditable(true);
    field.performCommand(bv::gui::base::commandCut);
    EXPECT_EQ(field.text(), "ad");
    // A command has no key, so it is reported to the delegate with key code 0.
    EXPECT_EQ(delegate.handled, std::vector<std::int64_t>{0});
}

// Once through the real clipboard: the X11 CLIPBOARD selection of the display.
TEST_F(TextFieldTest, CopyAndPasteThroughTheSystemClipboard)
{
    if (!bv::test::hasDisplay())
        GTEST_SKIP() << "no display";
    // A null backend selects the system's clipboard.
    Clipboard::setBackend(nullptr);

    const std::string text = "Gr\xc3\xbc\xc3\x9f"
                             "e \xe2\x82\xac";
    // The text has 7 characters in 11 bytes, so [0, 7) is all of it.
    edit(text, 0, 7);
    field.performCommand(bv::gui::base::commandCopy);
    EXPECT_EQ(Clipboard::text(Clipboard::instance()), std::optional<std::string>(text));

    // A second field, neither in the window nor focused, shows that pasting needs only a
    // selection. The empty one between the brackets puts the text inside them.
    TestField other;
    other.setText("[]");
    other.setSelection(1, 1);
    other.performCommand(bv::gui::base::commandPaste);
    EXPECT_EQ(other.text(), "[" + text + "]");
}

// --- Focus, commit and revert

TEST_F(TextFieldTest, EscapeRestoresTheTextOfTheFocusStart)
{
    edit("old", 3, 3);
    field.keyDown(typed('x'));
    field.keyDown(typed('y'));
    ASSERT_EQ(field.text(), "oldxy");

    // Sent through the keyboard manager, because Escape also gives up the focus.
    EXPECT_TRUE(keyboard->handleKeyEvent(key(keys::keyCodeEscape)));
    EXPECT_EQ(field.text(), "old");
    EXPECT_EQ(field.committed(), "old");
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
    EXPECT_FALSE(field.hasFieldFocus());
    EXPECT_FALSE(field.isEditingActive());
    // A reverted edit is not reported as ended.
    EXPECT_TRUE(delegate.ended.empty());
}

TEST_F(TextFieldTest, ReturnCommitsAndEndsTheEdit)
{
    edit("old", 3, 3);
    field.keyDown(typed('x'));
    EXPECT_TRUE(keyboard->handleKeyEvent(key(keys::keyCodeReturn)));

    EXPECT_EQ(field.committed(), "oldx");
    EXPECT_EQ(delegate.ended, std::vector<std::string>{"oldx"});
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
    EXPECT_FALSE(field.isEditingActive());
    // The caret waits at the end, and the scroll is back at the start.
    EXPECT_EQ(field.selection().start, 4);
    EXPECT_EQ(field.selection().end, 4);
    EXPECT_EQ(field.getScrollOffset(), 0.0);

    // Return with nothing typed commits too.
    keyboard->makeFirstResponder(&field, false);
    // The records are not cleared in between, so the second commit adds a second entry with the
    // same text.
    keyboard->handleKeyEvent(key(keys::keyCodeReturn));
    EXPECT_EQ(delegate.ended, (std::vector<std::string>{"oldx", "oldx"}));
}

TEST_F(TextFieldTest, ReturnWithANextKeyViewHandsOverToTheNextResponder)
{
    TestField next;
    window.addSubview(&next);
    // Both links are set: with a next key view, Return passes the focus on instead of dropping it,
    // and the next responder is the view that receives it.
    field.setNextKeyView(&next);
    field.setNextResponder(&next);
    edit("a", 1, 1);

    keyboard->handleKeyEvent(key(keys::keyCodeReturn));
    EXPECT_EQ(keyboard->firstResponder(), &next);
    EXPECT_EQ(delegate.ended, std::vector<std::string>{"a"});
    EXPECT_TRUE(next.isEditingActive());
    // The second field is a local that is destroyed before the window, so it has to leave the
    // window's list first.
    window.removeSubview(&next);
}

TEST_F(TextFieldTest, TabCommitsAndMovesAlongTheKeyViews)
{
    TestField next;
    window.addSubview(&next);
    field.setNextKeyView(&next);
    edit("a", 1, 1);
    field.keyDown(typed('b'));

    EXPECT_TRUE(keyboard->handleKeyEvent(key(keys::keyCodeTab)));
    EXPECT_EQ(keyboard->firstResponder(), &next);
    EXPECT_EQ(field.committed(), "ab");
    EXPECT_EQ(delegate.ended, std::vector<std::string>{"ab"});

    // Only the first field's forward link was set; Shift+Tab finds the way back from it.
    EXPECT_TRUE(keyboard->handleKeyEvent(key(keys::keyCodeTab, 0, true)));
    EXPECT_EQ(keyboard->firstResponder(), &field);
    window.removeSubview(&next);
}

TEST_F(TextFieldTest, CancelEditingRevertsAndReleasesTheKeyboard)
{
    edit("old", 3, 3);
    field.keyDown(typed('x'));
    // The caller's way of doing what Escape does: the old text returns and no view holds the
    // keyboard.
    field.cancelEditing();
    EXPECT_EQ(field.text(), "old");
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
    EXPECT_FALSE(field.isEditingActive());
    EXPECT_TRUE(field.isCaretVisible());
}

TEST_F(TextFieldTest, CaretBlinksWhileEditing)
{
    EXPECT_FALSE(field.isEditingActive());
    EXPECT_FALSE(field.blinkTimer.isRunning());

    edit("abc", 3, 3);
    ASSERT_TRUE(field.blinkTimer.isRunning());
    EXPECT_EQ(field.blinkTimer.getIntervalMs(), 700);
    EXPECT_TRUE(field.isCaretVisible());

    // Runs the timer's callback at once; each tick flips the caret between shown and hidden.
    field.blinkTimer.fire();
    EXPECT_FALSE(field.isCaretVisible());
    field.blinkTimer.fire();
    EXPECT_TRUE(field.isCaretVisible());

    // A key shows the caret again at once.
    field.blinkTimer.fire();
    field.keyDown(key(keys::keyCodeLeft));
    EXPECT_TRUE(field.isCaretVisible());

    // Once the edit has ended, the next tick stops the timer.
    keyboard->clearFirstResponder(true);
    field.blinkTimer.fire();
    EXPECT_FALSE(field.blinkTimer.isRunning());
    EXPECT_TRUE(field.isCaretVisible());
}

// --- Geometry, mouse and scrolling

const std::string longText = "The quick brown fox jumps over the lazy dog";

TEST_F(TextFieldTest, CaretAndScrollWithALongText)
{
    const double full = width(longText);
    // The text must be more than twice as wide as its area, so that there are positions out of
    // view on either side.
    ASSERT_GT(full, 2.0 * areaWidth);
    edit(longText, 0, 0);
    const auto count = field.length();

    // At the end the last character sits at the right edge of the text area.
    field.moveCaretToEnd();
    field.setCaretPosition(count);
    // The text begins 5 units inside the area, so its end lies at full + 5. Taking away the area's
    // width puts that end at the right edge, and the 1-unit caret left of it starts at 99.
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), full + 5.0 - areaWidth);
    const auto caret = field.caretOrSelectionRect();
    EXPECT_DOUBLE_EQ(caret.x, areaWidth - 1.0);
    EXPECT_DOUBLE_EQ(caret.width, 1.0);

    // Back to an index inside the view: nothing scrolls.
    const double atEnd = field.getScrollOffset();
    field.setCaretPosition(count - 2);
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), atEnd);

    // To an index left of the view: it comes to lie 10 units inside the left edge.
    const double fifth = width(longText.substr(0, 5));
    field.setCaretPosition(5);
    // With this offset, index 5 is drawn at fifth + 5 minus the offset, which is 10.
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), fifth + 5.0 - 10.0);

    // To the start: the scroll cannot go below 0.
    field.setCaretPosition(0);
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), 0.0);

    // Indexes outside the text change nothing.
    field.setCaretPosition(count + 1);
    field.setCaretPosition(-1);
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), 0.0);
}

TEST_F(TextFieldTest, LeftArrowScrollsBackToTheStart)
{
    edit(longText, 0, 0);
    field.moveCaretToEnd();
    field.setCaretPosition(field.length());
    // One press for each character reaches index 0 exactly, and the moves never change the length.
    for (std::int64_t i = 0; i < field.length(); ++i)
        field.keyDown(key(keys::keyCodeLeft));
    EXPECT_EQ(field.selection().start, 0);
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), 0.0);
}

TEST_F(TextFieldTest, CaretPositionsOfAShortText)
{
    edit("abc", 0, 0);
    const double ab = width("ab");
    const auto shown = field.displayText();
    // caretX() measures from the start of the text, without the 5-unit inset that the caret's
    // rectangle has.
    EXPECT_DOUBLE_EQ(field.caretX(2, shown), ab);
    // The text has three characters, so index 4 lies outside it and gives 0.
    EXPECT_DOUBLE_EQ(field.caretX(4, shown), 0.0);

    // The caret at index 0 sits at x = 5 (its right edge).
    const auto caret = field.caretOrSelectionRect();
    EXPECT_DOUBLE_EQ(caret.x + caret.width, 5.0);

    // Centred while not scrolled.
    field.setCentred(true);
    // Half of the space the text leaves free in the area.
    const double offset = (areaWidth - width("abc")) / 2.0;
    EXPECT_DOUBLE_EQ(field.caretX(0, shown), offset);
    EXPECT_DOUBLE_EQ(field.caretX(2, shown), ab + offset);
    // Any scrolling suspends centring, even by one unit and with the option still on.
    field.scrollOffset = 1.0;
    EXPECT_DOUBLE_EQ(field.caretX(0, shown), 0.0);
    EXPECT_FALSE(field.isTextCentred());
}

TEST_F(TextFieldTest, PressesPlaceTheCaretAndFocus)
{
    field.setText("abcdef");
    const double abc = width("abc");

    // The text starts at 5, so this is 0.4 past the boundary after the third character, which
    // gives index 3.
    field.mouseDown(press(5.0 + abc + 0.4));
    EXPECT_EQ(keyboard->firstResponder(), &field);
    EXPECT_EQ(field.selection().start, 3);
    EXPECT_EQ(field.selection().end, 3);
    EXPECT_TRUE(field.dragTimer.isRunning());
    EXPECT_EQ(field.dragTimer.getIntervalMs(), 100);
    field.mouseUp(press(5.0 + abc));
    EXPECT_FALSE(field.dragTimer.isRunning());

    // Shift extends from the start; beyond the last character is the end.
    field.mouseDown(press(95.0, 1, true));
    EXPECT_EQ(field.selection().start, 3);
    EXPECT_EQ(field.selection().end, 6);
    EXPECT_EQ(field.anchor(), 3);
    field.mouseDown(press(0.0, 1, true));
    EXPECT_EQ(field.selection().start, 0);
    EXPECT_EQ(field.selection().end, 3);
    EXPECT_EQ(field.anchor(), 3);
}

TEST_F(TextFieldTest, DoubleAndTripleClicksSelectEverythingAndStopDragScrolling)
{
    for (const std::int64_t clicks : {2, 3})
    {
        field.setText("ab cd");
        // A double click begins with a single press that starts the drag timer; the press with the
        // higher count has to stop it again.
        field.mouseDown(press(10.0));
        ASSERT_TRUE(field.dragTimer.isRunning());
        field.mouseDown(press(10.0, clicks));
        EXPECT_EQ(field.selection().start, 0);
        EXPECT_EQ(field.selection().end, 5);
        EXPECT_FALSE(field.dragTimer.isRunning());
    }
}

TEST_F(TextFieldTest, PressesThatTheFieldIgnores)
{
    field.setText("abc");
    auto right = press(10.0);
    // Any button but the first is meant here; the press neither focuses the field nor starts a
    // drag.
    right.button = 1;
    field.mouseDown(right);
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
    EXPECT_FALSE(field.dragTimer.isRunning());

    field.setEditable(false);
    field.mouseDown(press(10.0));
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
}

TEST_F(TextFieldTest, DragScrollingIsSteppedByTheTimer)
{
    const double full = width(longText);
    edit(longText, 0, 0);
    // The press sets the anchor at index 0 and starts the timer; the scrolling itself happens only
    // on its ticks.
    field.mouseDown(press(5.0));
    ASSERT_TRUE(field.dragTimer.isRunning());

    // Past the right edge by 30: 30 units per tick until the end of the text reaches the right edge.
    auto drag = press(areaWidth + 30.0);
    // The step is the distance past the edge: a pointer at 130 with an area of 100 gives 30. A
    // pointer that stays there keeps scrolling by that much on every tick.
    field.mouseDragged(drag);
    EXPECT_DOUBLE_EQ(field.getScrollStep(), 30.0);
    std::vector<double> offsets;
    // Stops as soon as the end of the text is reached, and after 20 ticks at the latest, so that a
    // field that does not scroll cannot hang the test. The check for empty comes first because
    // back() needs an element.
    for (int tick = 0; tick < 20 && (offsets.empty() || offsets.back() < full - areaWidth); ++tick)
    {
        field.dragTimer.fire();
        offsets.push_back(field.getScrollOffset());
    }
    ASSERT_GE(offsets.size(), 2u);
    EXPECT_DOUBLE_EQ(offsets[0], 30.0);
    EXPECT_DOUBLE_EQ(offsets[1], 60.0);
    // Dragging stops at full - 100, 5 units short of where the caret at the end would scroll to.
    // The last tick is cut to fit, and one more changes nothing.
    EXPECT_DOUBLE_EQ(offsets.back(), full - areaWidth);
    field.dragTimer.fire();
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), full - areaWidth);
    // The selection runs from the press to the character under the pointer.
    EXPECT_EQ(field.selection().start, 0);
    EXPECT_GT(field.selection().end, 0);

    // Left of the field by 40: back by 40 per tick, down to 0.
    drag.x = -40.0;
    field.mouseDragged(drag);
    EXPECT_DOUBLE_EQ(field.getScrollStep(), -40.0);
    // The offset here is more than 100, as the text is over twice as wide as the area, so a step
    // of 40 back is not cut off at 0.
    const double before = field.getScrollOffset();
    field.dragTimer.fire();
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), before - 40.0);
    for (int tick = 0; tick < 20; ++tick)
        field.dragTimer.fire();
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), 0.0);

    // Inside the area the scroll stands still.
    drag.x = 50.0;
    field.mouseDragged(drag);
    EXPECT_DOUBLE_EQ(field.getScrollStep(), 0.0);

    // The release ends it; later drags select nothing.
    field.mouseUp(drag);
    EXPECT_FALSE(field.dragTimer.isRunning());
    const auto selection = field.selection();
    // A drag to the start would shrink the selection if the field still followed the pointer.
    drag.x = 0.0;
    field.mouseDragged(drag);
    EXPECT_EQ(field.selection().end, selection.end);
}

TEST_F(TextFieldTest, APressThatNeverMovesDoesNotScrollByTheLastDragsStep)
{
    edit(longText, 0, 0);
    field.mouseDown(press(5.0));
    field.mouseDragged(press(areaWidth + 30.0));
    field.dragTimer.fire();
    // Released while the step is still 30, a value the next press must not take over.
    field.mouseUp(press(areaWidth + 30.0));
    const double scrolled = field.getScrollOffset();
    ASSERT_GT(scrolled, 0.0);

    // Held for a tick or more, a click stands still.
    field.mouseDown(press(50.0));
    ASSERT_TRUE(field.dragTimer.isRunning());
    field.dragTimer.fire();
    field.dragTimer.fire();
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), scrolled);
    EXPECT_DOUBLE_EQ(field.getScrollStep(), 0.0);
}

TEST_F(TextFieldTest, ResignStopsDragScrollingAndResetsTheScroll)
{
    edit(longText, 0, 0);
    field.mouseDown(press(5.0));
    field.mouseDragged(press(areaWidth + 30.0));
    field.dragTimer.fire();
    ASSERT_GT(field.getScrollOffset(), 0.0);
    // The mouse button is still down here, so the loss of focus alone has to stop the timer and
    // scroll back to the start.
    keyboard->clearFirstResponder(true);
    EXPECT_FALSE(field.dragTimer.isRunning());
    EXPECT_DOUBLE_EQ(field.getScrollOffset(), 0.0);
}

TEST_F(TextFieldTest, APressOutsideInTheWindowCommits)
{
    edit("abc", 3, 3);
    field.keyDown(typed('d'));
    ViewMouseEvent outside;
    // 300 units from the window's left edge is inside the window, 400 wide, but outside the field,
    // which ends at 110. The field gets the press all the same and sees from the screen position
    // that it lies elsewhere.
    outside.screenX = window.screenFrame().x + 300.0;
    outside.screenY = window.screenFrame().y + 50.0;
    outside.inside = false;
    field.mouseDown(outside);
    EXPECT_FALSE(field.hasFieldFocus());
    EXPECT_EQ(field.committed(), "abcd");
    EXPECT_EQ(delegate.ended, std::vector<std::string>{"abcd"});
}

// --- Drawing

TEST_F(TextFieldTest, DrawsFrameFocusRingCaretAndSelection)
{
    window.setDrawsBackground(false);
    // Black behind everything gives each pixel a known colour.
    field.setBackgroundColor({0.0, 0.0, 0.0, 1.0});
    edit("", 0, 0);
    // With neither text nor placeholder, no letters can colour the pixels that are read.
    field.setPlaceholder("");

    // Draws the field as it is at the time of the call, so the same function serves each state
    // below.
    auto drawField = [&](GraphicsContext& context) { field.draw(context); };
    const auto pixel = [](const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); };

    // Editing with an empty selection: the focus ring in blue and the white caret just left of x = 5.
    auto image = bv::test::snapshot(110, 24, drawField);
    EXPECT_EQ(pixel(image, 50, 0), juce::Colour::fromFloatRGBA(0.0f, 0.5f, 1.0f, 1.0f)) << "focus ring";
    // The 1-unit caret has its right edge at 5 and so fills pixel column 4.
    EXPECT_EQ(pixel(image, 4, 12), juce::Colours::white) << "caret";
    EXPECT_EQ(pixel(image, 8, 12), juce::Colours::black);

    // Not editing: the white frame and no caret.
    keyboard->clearFirstResponder(true);
    image = bv::test::snapshot(110, 24, drawField);
    EXPECT_EQ(pixel(image, 50, 0), juce::Colours::white) << "frame";
    EXPECT_EQ(pixel(image, 4, 12), juce::Colours::black);

    // A selection (of spaces, which leave no ink) is filled with the translucent blue over black.
    edit("    ", 0, 4);
    const auto selection = field.caretOrSelectionRect();
    ASSERT_GT(selection.width, 4.0);
    image = bv::test::snapshot(110, 24, drawField);
    // The middle of the selection lies away from the frame and from the selection's edges, where
    // colours could mix.
    const auto selected = pixel(image, static_cast<int>(selection.centre().x), static_cast<int>(selection.centre().y));
    // The fill's colour is scaled by its opacity because there is only black beneath it. The
    // tolerance covers the rounding to 8 bits per channel.
    EXPECT_NEAR(selected.getFloatBlue(), 0.6f, 0.02f);
    EXPECT_NEAR(selected.getFloatRed(), 0.12f, 0.02f);
}
} // namespace
