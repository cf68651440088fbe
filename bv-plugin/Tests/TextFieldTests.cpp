/*
 * Drives a numeric text field with key and mouse events and checks its state together with what a
 * recording delegate was told. Keys go to the field itself when the filter or the caret is tested,
 * and through the keyboard manager when editing is to end. A mouse press is ambiguous in the two
 * knob styles: it becomes an edit if the mouse stays put and a knob drag if it moves far enough,
 * so the delegate hears of it late. The inline style skips that decision and edits at once.
 */
#include "../../bv-gui/Tests/ViewTestSupport.h"

#include "bv/gui/base/KeyCodes.h"
#include "bv/plugin/gui/TextField.h"
#include "bv/plugin/gui/TextFieldDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text_field_tests
{

namespace
{
using bv::gui::base::CursorKind;
using bv::gui::base::keyCodeFromDescription;
using bv::gui::base::ViewKeyEvent;
using bv::gui::base::ViewMouseEvent;
using bv::plugin::gui::TextField;
using bv::plugin::gui::TextFieldDelegate;

// Keeps what the field reports in order of arrival. The mouse names and the full events are added
// together, and commits store the text as it was at the moment of the call.
class RecordingFieldDelegate : public TextFieldDelegate
{
public:
    void textFieldChanged(TextField& field) override { commits.push_back(field.text()); }
    void textFieldFocusChanged(bool focused) override { focusChanges.push_back(focused); }
    void textFieldMouseDown(const ViewMouseEvent& event) override { record("down", event); }
    void textFieldMouseDragged(const ViewMouseEvent& event) override { record("dragged", event); }
    void textFieldMouseUp(const ViewMouseEvent& event) override { record("up", event); }
    void textFieldScrollWheel(const ViewMouseEvent& event) override { record("wheel", event); }

    std::vector<std::string> commits;
    std::vector<bool> focusChanges;
    std::vector<std::string> mouse;
    std::vector<ViewMouseEvent> mouseEvents;

private:
    void record(const char* what, const ViewMouseEvent& event)
    {
        mouse.push_back(what);
        mouseEvents.push_back(event);
    }
};

// The description gives the key code and the character is the text that the key would type, 0 for
// keys that type nothing.
ViewKeyEvent key(const char* description, std::int64_t character)
{
    ViewKeyEvent event;
    event.keyCode = keyCodeFromDescription(description);
    event.textCharacter = character;
    return event;
}

ViewMouseEvent at(double x, double y)
{
    ViewMouseEvent event;
    event.x = x;
    event.y = y;
    // The offsets of 500 and 300 make screen coordinates differ from local ones, so a mix-up
    // shows: y = 9 belongs to screenY = 309.
    event.screenX = 500.0 + x;
    event.screenY = 300.0 + y;
    event.clickCount = 1;
    event.inside = true;
    return event;
}

class ValueTextFieldTest : public bv::test::ManagersTest
{
protected:
    RecordingFieldDelegate delegate;

    std::unique_ptr<TextField> makeField(std::int32_t style)
    {
        // The field gets the address of the fixture's delegate, which outlives the fields that the
        // tests hold as locals.
        auto field = std::make_unique<TextField>(&delegate, "ms", style);
        field->setUnscaledFrame({0.0, 0.0, 56.0, 14.0});
        field->setText("12.50");
        return field;
    }

    void focus(TextField& field) { keyboard->makeFirstResponder(&field, false); }
};

TEST_F(ValueTextFieldTest, TheKeyFilterLetsOnlyTheKeysOfANumberThrough)
{
    auto field = makeField(TextField::inlineValue);
    focus(*field);
    // Emptied after taking focus, so that the text can be compared with exactly the keys accepted
    // so far.
    field->setText("");
    struct Case
    {
        const char* description;
        std::int64_t character;
        bool accepted;
    };
    // Both decimal signs pass, as do the numpad variants. The letter e and the plus sign are
    // refused, so exponents cannot be typed.
    const Case cases[] = {
        {"7", '7', true},        {"numpad 3", '3', true}, {"-", '-', true},  {"numpad -", '-', true},
        {".", '.', true},        {"numpad .", '.', true}, {",", ',', true},  {"A", 'a', false},
        {"e", 'e', false},       {"space", ' ', false},   {"tab", 0, false}, {"escape", 0, false},
        {"cursor up", 0, false}, {"+", '+', false},
    };
    std::string typed;
    for (const auto& c : cases)
    {
        EXPECT_EQ(field->keyDown(key(c.description, c.character)), c.accepted) << c.description;
        // The filter judges single keys and not the number as a whole: after the table the text is
        // "73--..,", which is no valid number.
        if (c.accepted)
            typed += static_cast<char>(c.character);
        EXPECT_EQ(field->text(), typed) << c.description;
    }
    EXPECT_FALSE(field->isTextInputActive());

    // The editing keys are handled by the field.
    EXPECT_TRUE(field->keyDown(key("backspace", 0)));
    EXPECT_TRUE(field->keyDown(key("cursor left", 0)));
    EXPECT_TRUE(field->keyDown(key("delete", 0)));
    // Backspace takes the comma, the caret steps left over the last point, and delete removes that
    // point, which leaves "73--.".
    EXPECT_EQ(field->text(), typed.substr(0, typed.size() - 2));
}

TEST_F(ValueTextFieldTest, EscapeRevertsWithoutACommitAndReturnCommitsEvenUnchanged)
{
    auto field = makeField(TextField::largeValue);
    focus(*field);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->displayText(), "12.50") << "the whole text while editing";
    field->keyDown(key("9", '9'));
    // Goes through the keyboard manager because the field's own keyDown does not accept escape, as
    // the filter test shows.
    keyboard->handleKeyEvent(key("escape", 0));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->text(), "12.50");
    EXPECT_EQ(field->integerPart(), "12") << "the reverted text is shown";
    EXPECT_TRUE(delegate.commits.empty());

    focus(*field);
    EXPECT_TRUE(keyboard->handleKeyEvent(key("return", 0)));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(delegate.commits, (std::vector<std::string>{"12.50"}));
    // Each round gives one true and one false, whether editing ended by escape or by return.
    EXPECT_EQ(delegate.focusChanges, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ValueTextFieldTest, TheLargeStyleShowsTheDecimalsSmallAfterTheWholePart)
{
    auto field = makeField(TextField::largeValue);
    EXPECT_EQ(field->displayText(), "12");
    EXPECT_EQ(field->decimalsText(), ".50");
    field->setText("7");
    EXPECT_EQ(field->displayText(), "7");
    EXPECT_EQ(field->decimalsText(), "");
    // Font sizes follow the scale, 90 at scale 1 and 180 at scale 2; the unit's 28 below thus
    // stands for 14 unscaled.
    EXPECT_DOUBLE_EQ(field->valueFont().getSize(), 90.0);

    field->setScale(2.0);
    EXPECT_DOUBLE_EQ(field->valueFont().getSize(), 180.0);
    EXPECT_DOUBLE_EQ(field->unitFont().getSize(), 28.0);
    EXPECT_EQ(field->frame(), (bv::core::ui::Rect2D{0.0, 0.0, 112.0, 28.0}));
}

TEST_F(ValueTextFieldTest, AClickThatDoesNotMoveStartsEditingAndAMoveOfFourPixelsTurnsTheKnob)
{
    for (const auto style : {TextField::valueOverUnit, TextField::largeValue})
    {
        auto field = makeField(style);
        // Both styles share one delegate, so the names from the first round have to go before the
        // check for an empty list.
        delegate.mouse.clear();
        field->mouseDown(at(20.0, 5.0));
        // Three pixels stay under the threshold of four, so the release counts as a click and
        // starts editing.
        field->mouseDragged(at(23.0, 5.0));
        field->mouseUp(at(23.0, 5.0));
        EXPECT_TRUE(field->isEditing()) << "style " << style;
        EXPECT_TRUE(delegate.mouse.empty()) << "style " << style;
        // Ends the editing that the click began; the second gesture has to start from an idle
        // field.
        keyboard->clearFirstResponder(false);

        field->mouseDown(at(20.0, 5.0));
        // From 5 to 9 is exactly four pixels, which is enough. This move is reported as the press,
        // and only the next one as a drag, so three reports come from four mouse events.
        field->mouseDragged(at(20.0, 9.0));
        EXPECT_EQ(field->cursor(), CursorKind::Arrow);
        field->mouseDragged(at(20.0, 1.0));
        field->mouseUp(at(20.0, 1.0));
        EXPECT_FALSE(field->isEditing()) << "style " << style;
        EXPECT_EQ(delegate.mouse, (std::vector<std::string>{"down", "dragged", "up"})) << "style " << style;
        // The press is handed on where the drag had got to, so the knob does not jump.
        EXPECT_EQ(delegate.mouseEvents[0].y, 9.0);
        EXPECT_EQ(delegate.mouseEvents[0].screenY, 309.0);
        // The arrow cursor lasts only as long as the drag; the release brings the text cursor
        // back.
        EXPECT_EQ(field->cursor(), CursorKind::Text);
    }
}

TEST_F(ValueTextFieldTest, AnAltClickReachesTheOwnerAsPressAndReleaseAndItsDragDoesNothing)
{
    auto field = makeField(TextField::valueOverUnit);
    ViewMouseEvent press = at(20.0, 5.0);
    press.alt = true;
    field->mouseDown(press);
    // Moves 20 pixels, far over the threshold, and carries no alt flag: the field has to remember
    // how the press began.
    field->mouseDragged(at(40.0, 5.0));
    field->mouseUp(at(40.0, 5.0));
    EXPECT_EQ(delegate.mouse, (std::vector<std::string>{"down", "up"}));
    EXPECT_FALSE(field->isEditing());
}

TEST_F(ValueTextFieldTest, TheInlineStyleEditsAtOnceAndNeverTurnsTheKnob)
{
    auto field = makeField(TextField::inlineValue);
    field->mouseDown(at(20.0, 5.0));
    // Checked before the release, as this style does not wait to see whether the mouse moves.
    EXPECT_TRUE(field->isEditing());
    field->mouseDragged(at(40.0, 5.0));
    field->mouseUp(at(40.0, 5.0));
    EXPECT_TRUE(delegate.mouse.empty());
    EXPECT_FALSE(field->getDragTimer().isRunning());
}

TEST_F(ValueTextFieldTest, TheOwnerGetsEveryWheelEvent)
{
    for (const auto style : {TextField::inlineValue, TextField::valueOverUnit, TextField::largeValue})
    {
        auto field = makeField(style);
        // The field has focus here, so the wheel goes to the owner even during editing and does
        // not scroll the text.
        focus(*field);
        field->scrollWheel(at(10.0, 5.0));
        EXPECT_EQ(field->getScrollOffset(), 0.0);
    }
    EXPECT_EQ(delegate.mouse, (std::vector<std::string>{"wheel", "wheel", "wheel"}));
}

TEST_F(ValueTextFieldTest, ALongTextScrollsSoThatTheCaretStaysInTheField)
{
    auto field = makeField(TextField::inlineValue);
    field->setText("1234567890123456");
    focus(*field);
    field->keyDown(key("cursor right", 0));
    // Sixteen more presses for sixteen characters bring the caret to the end from wherever it
    // started.
    for (int i = 0; i < 16; ++i)
        field->keyDown(key("cursor right", 0));
    EXPECT_GT(field->getScrollOffset(), 0.0);
    // 56 is the unscaled width set in makeField, so the caret ends flush with the field and is not
    // cut off.
    EXPECT_NEAR(field->caretOrSelectionRect().right(), 56.0, 1e-9) << "the caret sits at the right edge";

    for (int i = 0; i < 16; ++i)
        field->keyDown(key("cursor left", 0));
    EXPECT_EQ(field->getScrollOffset(), 0.0);
    EXPECT_NEAR(field->caretOrSelectionRect().right(), 0.0, 1e-9) << "and at the left edge at the start";

    // A text that fits is centred and never scrolls.
    field->setText("12");
    field->keyDown(key("cursor right", 0));
    field->keyDown(key("cursor right", 0));
    EXPECT_EQ(field->getScrollOffset(), 0.0);
    // 28 is the middle of the field; the caret after centred text has to lie to the right of it.
    EXPECT_GT(field->caretOrSelectionRect().x, 28.0);
}

TEST_F(ValueTextFieldTest, TheUnitHasItsPlaceInEachStyle)
{
    auto inlineField = makeField(TextField::inlineValue);
    const auto unit = inlineField->unitSize();
    // Without a measurable unit width the placement checks below would say little.
    ASSERT_GT(unit.x, 0.0);
    // Right, 5 units from the edge, vertically centred; the value ends where the unit starts.
    EXPECT_DOUBLE_EQ(inlineField->unitRect().right(), 56.0 - 5.0);
    EXPECT_DOUBLE_EQ(inlineField->unitRect().centre().y, 7.0);
    // The text keeps the same margin of 5 on the left as the unit does on the right.
    EXPECT_DOUBLE_EQ(inlineField->visibleTextRect().x, 5.0);
    EXPECT_DOUBLE_EQ(inlineField->visibleTextRect().right(), inlineField->unitRect().x);

    auto stacked = makeField(TextField::valueOverUnit);
    // In the stacked style the unit rests on the lower edge, 14, and is centred across the width,
    // 56 / 2 = 28.
    EXPECT_DOUBLE_EQ(stacked->unitRect().bottom(), 14.0);
    EXPECT_DOUBLE_EQ(stacked->unitRect().centre().x, 28.0);

    stacked->setUnit("");
    EXPECT_EQ(stacked->unit(), "");
    // An empty unit has to take no width at all.
    EXPECT_EQ(stacked->unitSize().x, 0.0);
}
} // namespace
} // namespace text_field_tests
