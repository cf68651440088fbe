/*
 * Tests the bridge between the framework's components and the toolkit's views: key presses,
 * modifier changes, text input, file drags and keyboard focus. Framework events enter through the
 * host component or through the component behind a view, are translated, and go on to the keyboard
 * manager or the view itself. Most tests call these entry points directly and need no window. The
 * last fixture puts a real window on a display, so that the framework's own dispatch and focus
 * handling take part, and skips where there is none.
 */
#include "GuiSnapshot.h"
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/JuceComponent.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/gui/base/TextInputClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace juce_component_tests
{

namespace
{
using bv::core::ui::Rect2D;
using bv::gui::base::JuceComponent;
using bv::gui::base::View;
using bv::gui::base::ViewKeyEvent;
using bv::test::ManagersTest;
using bv::test::RecordingView;

struct KeyCase
{
    juce::KeyPress press;
    ViewKeyEvent expected;
    const char* what;
};

// There is no parameter for command, which keeps its default; a test that expects it sets it on
// the returned event.
ViewKeyEvent keyEvent(std::int64_t code, std::int64_t text, bool shift = false, bool alt = false, bool ctrl = false)
{
    ViewKeyEvent event;
    event.keyCode = code;
    event.textCharacter = text;
    event.shift = shift;
    event.alt = alt;
    event.ctrl = ctrl;
    return event;
}

// The fields are compared one by one, so a failure names the field along with the case.
void expectSameEvent(const ViewKeyEvent& actual, const ViewKeyEvent& expected, const char* what)
{
    EXPECT_EQ(actual.keyCode, expected.keyCode) << what;
    EXPECT_EQ(actual.textCharacter, expected.textCharacter) << what;
    EXPECT_EQ(actual.shift, expected.shift) << what;
    EXPECT_EQ(actual.alt, expected.alt) << what;
    EXPECT_EQ(actual.ctrl, expected.ctrl) << what;
    EXPECT_EQ(actual.command, expected.command) << what;
}

// Key presses as the framework reports them on Linux: the code of the typed character, and for Ctrl
// with a letter the control character as text.
TEST(JuceComponent, KeyPressesArriveNormalised)
{
    using namespace bv::gui::base;
    const juce::ModifierKeys none;
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys alt(juce::ModifierKeys::altModifier);
    // Letters get their upper-case code with or without Shift, while the text keeps the case
    // typed. Control characters, from Ctrl+A's 1 to Delete's 0x7f, become text 0, but a space
    // stays. The code 0xe9 is not turned into its upper-case form 0xc9, so upper-casing stops at
    // ASCII.
    const KeyCase cases[] = {
        {juce::KeyPress('a', none, 'a'), keyEvent('A', 'a'), "a letter has its upper-case code"},
        {juce::KeyPress('A', shift, 'A'), keyEvent('A', 'A', true), "a shifted letter"},
        {juce::KeyPress('a', ctrl, 1), keyEvent('A', 0, false, false, true), "Ctrl+A types no control character"},
        {juce::KeyPress(juce::KeyPress::returnKey, none, '\r'), keyEvent(keyCodeReturn, 0), "Return"},
        {juce::KeyPress(juce::KeyPress::tabKey, shift, '\t'), keyEvent(keyCodeTab, 0, true), "Shift+Tab"},
        {juce::KeyPress(juce::KeyPress::escapeKey, none, 27), keyEvent(keyCodeEscape, 0), "Escape"},
        {juce::KeyPress(juce::KeyPress::backspaceKey, none, 8), keyEvent(keyCodeBackspace, 0), "Backspace"},
        {juce::KeyPress(juce::KeyPress::deleteKey, none, 0x7f), keyEvent(keyCodeDelete, 0), "Delete"},
        {juce::KeyPress(juce::KeyPress::leftKey, alt, 0), keyEvent(keyCodeLeft, 0, false, true), "Alt+Left"},
        {juce::KeyPress('1', none, '1'), keyEvent('1', '1'), "a digit"},
        {juce::KeyPress(0xe9, none, 0xe9), keyEvent(0xe9, 0xe9), "a letter beyond ASCII keeps its code"},
        {juce::KeyPress(' ', none, ' '), keyEvent(keyCodeSpace, ' '), "Space types a space"},
    };
    for (const auto& c : cases)
        expectSameEvent(JuceComponent::toViewKeyEvent(c.press), c.expected, c.what);
}

// Gives these tests a suite name of their own; the keyboard and mouse managers they use come from
// ManagersTest.
class JuceComponentTest : public ManagersTest
{
};

TEST_F(JuceComponentTest, KeysAndModifierChangesGoToTheKeyboardManager)
{
    JuceComponent host;
    RecordingView field("field");
    // The field is not inside the host. Keys reach it because it is the first responder, not
    // through the component tree.
    keyboard->makeFirstResponder(&field, false);
    field.handlesKeys = true;

    // The result tells whether the responder took the key, which handlesKeys decides.
    EXPECT_TRUE(host.keyPressed(juce::KeyPress('s', juce::ModifierKeys::ctrlModifier, 19)));
    ASSERT_EQ(field.keys.size(), 1u);
    expectSameEvent(field.keys[0], keyEvent('S', 0, false, false, true), "Ctrl+S: ctrl without command");

    host.modifierKeysChanged(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    ASSERT_EQ(field.keys.size(), 2u);
    // A bare modifier change has neither code nor text. Here Ctrl sets command as well, whereas
    // the Ctrl+S press above leaves command unset, so the two paths must not be merged.
    auto change = keyEvent(0, 0, false, false, true);
    change.command = true;
    expectSameEvent(field.keys[1], change, "a Ctrl change: ctrl and command");

    // The view components report modifier changes the same way.
    field.pimpl()->modifierKeysChanged(juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    ASSERT_EQ(field.keys.size(), 3u);
    expectSameEvent(field.keys[2], keyEvent(0, 0, true), "a Shift change");
    // False although the field handles keys: the component behind a view does not consume the
    // press, so the framework can pass it on to the parent, up to the host.
    EXPECT_FALSE(field.pimpl()->keyPressed(juce::KeyPress('a', {}, 'a')));

    field.handlesKeys = false;
    EXPECT_FALSE(host.keyPressed(juce::KeyPress('a', {}, 'a')));
}

TEST_F(JuceComponentTest, TheContentViewIsFramedToTheComponent)
{
    JuceComponent host;
    // The size is set before there is a content view, so setContentView itself has to apply it.
    host.setSize(300, 200);
    View content;
    host.setContentView(&content);
    EXPECT_EQ(host.contentView(), &content);
    EXPECT_EQ(content.frame(), Rect2D(0.0, 0.0, 300.0, 200.0));
    // The content is destroyed before the host, being declared after it, so the host is made to
    // let go of the pointer first.
    host.setContentView(nullptr);
    EXPECT_EQ(host.contentView(), nullptr);
}

// Holds a length and a selection without any text. The fields are open, so a test can set the end
// before the start, and inserted text is recorded without moving the selection.
class TextFieldStandIn : public View, public bv::gui::base::TextInputClient
{
public:
    std::int64_t textInputLength() const override { return length; }
    std::int64_t textInputSelectionStart() const override { return start; }
    std::int64_t textInputSelectionEnd() const override { return end; }
    void setTextInputSelection(std::int64_t newStart, std::int64_t newEnd) override
    {
        start = newStart;
        end = newEnd;
    }
    void insertTextInput(const std::string& text) override { inserted.push_back(text); }
    bool isTextInputActive() override { return editing; }

    std::int64_t length = 10;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool editing = true;
    std::vector<std::string> inserted;
};

TEST_F(JuceComponentTest, TextInputSeesTheEditedFieldCountedFromTheEnd)
{
    // This view has nothing to do with the field below. Its component answers for whichever view
    // is first responder, and with none it reports no input, an empty selection and no characters.
    View elsewhere;
    auto* bridge = elsewhere.pimpl();
    EXPECT_FALSE(bridge->isTextInputActive());
    EXPECT_EQ(bridge->getHighlightedRegion(), juce::Range<int>(0, 0));
    EXPECT_EQ(bridge->getTotalNumChars(), 0);

    TextFieldStandIn field;
    keyboard->makeFirstResponder(&field, false);
    EXPECT_TRUE(bridge->isTextInputActive());
    // Being first responder is not enough: the client's own answer decides.
    field.editing = false;
    EXPECT_FALSE(bridge->isTextInputActive());

    field.start = 2;
    field.end = 5;
    // Positions are counted back from the end of the text: 10 - 5 = 5 and 10 - 2 = 8. The caret is
    // reported at the start of that range.
    EXPECT_EQ(bridge->getHighlightedRegion(), juce::Range<int>(5, 8));
    EXPECT_EQ(bridge->getCaretPosition(), 5);
    field.start = 5;
    field.end = 2;
    // With the selection reversed the bounds would be 10 - 2 = 8 and 10 - 5 = 5. A range cannot
    // end before it starts, so it becomes empty at 8.
    EXPECT_EQ(bridge->getHighlightedRegion(), juce::Range<int>(8, 8));
    EXPECT_EQ(bridge->getTotalNumChars(), 10);

    // The same sum backwards: 10 - 8 = 2 is the start and 10 - 5 = 5 the end.
    bridge->setHighlightedRegion({5, 8});
    EXPECT_EQ(field.start, 2);
    EXPECT_EQ(field.end, 5);

    // Three characters in five bytes of UTF-8, which must reach the client unchanged.
    bridge->insertTextAtCaret(juce::String::fromUTF8("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(field.inserted, (std::vector<std::string>{"\xc3\xa9t\xc3\xa9"}));
    // The component gives out neither the text nor a caret rectangle, even with a client active.
    EXPECT_TRUE(bridge->getTextInRange({0, 3}).isEmpty());
    EXPECT_TRUE(bridge->getCaretRectangle().isEmpty());
}

// Accepts whatever is dragged and keeps the last list and position for comparison.
class FileView : public View
{
public:
    bool isInterestedInFileDrag(const bv::gui::base::FileList& files) override
    {
        seen = files;
        return true;
    }
    void filesDropped(const bv::gui::base::FileList& files, const bv::core::ui::Point2D& position) override
    {
        seen = files;
        where = position;
    }
    bv::gui::base::FileList seen;
    bv::core::ui::Point2D where;
};

TEST_F(JuceComponentTest, FileDragsReachTheViewAsUtf8Paths)
{
    FileView view;
    // The first name has a character beyond ASCII, so it must be built with fromUTF8; a plain
    // literal is read as ASCII.
    const juce::StringArray files{juce::String::fromUTF8("/tmp/\xc3\xa4.bvp"), "/tmp/b.bvp"};
    EXPECT_TRUE(view.pimpl()->isInterestedInFileDrag(files));
    view.pimpl()->filesDropped(files, 3, 4);
    EXPECT_EQ(view.seen, (bv::gui::base::FileList{"/tmp/\xc3\xa4.bvp", "/tmp/b.bvp"}));
    EXPECT_EQ(view.where, bv::core::ui::Point2D(3.0, 4.0));

    View plain;
    // A view that overrides nothing turns the drag down. The drop is sent all the same, and has
    // nothing to do but return.
    EXPECT_FALSE(plain.pimpl()->isInterestedInFileDrag(files));
    plain.pimpl()->filesDropped(files, 1, 1);
}

// A window on the (virtual) screen: the host component on the desktop with a root view inside.
class OnScreen : public JuceComponentTest
{
protected:
    void SetUp() override
    {
        // Comes first because the tests and TearDown use the managers it sets up.
        JuceComponentTest::SetUp();
        if (!bv::test::hasDisplay())
            GTEST_SKIP() << "no display";
        host.setBounds(50, 50, 200, 100);
        host.addAndMakeVisible(*root.pimpl());
        host.setContentView(&root);
        root.addSubview(&field);
        field.setFrame({10.0, 10.0, 50.0, 20.0});
        // Without a window manager the framework sets properties that Xvfb refuses; those errors are harmless.
        bv::test::installQuietXErrorHandler();
        // Creates the native window and with it the peer that getPeer returns, so the error
        // handler has to be in place before this.
        host.addToDesktop(0);
        host.setVisible(true);
        bv::test::runMessageLoopUntil([&] { return host.isShowing(); });
    }

    void TearDown() override
    {
        // Runs after a skip in SetUp too, when the host was not put on the desktop. The managers
        // drop the root here, while they still exist; the base class is torn down last.
        keyboard->forgetView(&root);
        mouse->removeWindow(&root);
        host.removeFromDesktop();
        JuceComponentTest::TearDown();
    }

    // Declared first and so destroyed last, after the root view whose component it contains.
    JuceComponent host;
    RecordingView root{"root"};
    RecordingView field{"field"};
};

TEST_F(OnScreen, AKeyPressThroughThePeerArrivesNormalised)
{
    auto* peer = host.getPeer();
    ASSERT_NE(peer, nullptr);
    keyboard->makeFirstResponder(&field, false);
    field.handlesKeys = true;

    // Goes in where the window system's keys arrive, so the framework's own dispatch has to find
    // the way to the host and on to the first responder.
    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress('q', juce::ModifierKeys::ctrlModifier, 17)));
    // Must hold before back() is used on the list.
    ASSERT_FALSE(field.keys.empty());
    expectSameEvent(field.keys.back(), keyEvent('Q', 0, false, false, true), "Ctrl+Q through the peer");

    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::leftKey, {}, 0)));
    expectSameEvent(field.keys.back(), keyEvent(bv::gui::base::keyCodeLeft, 0), "Left through the peer");
}

TEST_F(OnScreen, KeyboardFocusMakesTheRootTheKeyWindow)
{
    // The framework gives focus only to components that ask for it, so this must precede the grab.
    root.pimpl()->setWantsKeyboardFocus(true);
    root.pimpl()->grabKeyboardFocus();
    // Focus is granted by the window system and arrives through the message loop. A display that
    // grants none within two seconds says nothing about this code, hence a skip and not a failure.
    if (!bv::test::runMessageLoopUntil([&] { return root.pimpl()->hasKeyboardFocus(false); }, std::chrono::seconds(2)))
        GTEST_SKIP() << "the display gives the window no keyboard focus";
    EXPECT_EQ(keyboard->keyWindow(), &root);
    EXPECT_TRUE(root.isFocused());
    // The field took no focus itself; it counts as being in the key window through its root.
    EXPECT_TRUE(field.isInKeyWindow());

    root.pimpl()->giveAwayKeyboardFocus();
    // Losing focus also takes turns of the loop. If the wait runs out, the check below fails.
    bv::test::runMessageLoopUntil([&] { return keyboard->keyWindow() == nullptr; }, std::chrono::seconds(2));
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
    EXPECT_FALSE(root.isFocused());
}
} // namespace
} // namespace juce_component_tests
