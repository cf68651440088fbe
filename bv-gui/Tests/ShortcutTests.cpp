/*
 * Checks how a key shortcut is described, how it is matched against a key event, and how a manager
 * turns bindings into answers. The first tests use Shortcut and the key code functions on their
 * own. The fixture registers an application and a BaseShortcutManager, because the manager's
 * lookup also depends on what that application can perform. Bindings are read back both ways: from
 * command id to shortcut and text, and from key event to command id, with -1 when nothing applies.
 */
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseShortcutManager.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/gui/base/Shortcut.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
using bv::core::concurrency::Singleton;
using bv::gui::base::BaseShortcutManager;
using bv::gui::base::Shortcut;
using bv::gui::base::ViewKeyEvent;

struct DescriptionCase
{
    Shortcut shortcut;
    std::string text;
};

TEST(Shortcut, DescriptionNamesTheModifiersThenTheKey)
{
    using namespace bv::gui::base;
    // After the command id come the shift flag, two flags that both print as Ctrl, and then alt. A
    // key code of 0 adds no name but keeps the joiner, hence "Shift + " with nothing behind it.
    const DescriptionCase cases[] = {
        {Shortcut(keyCodeDelete, 1, false, true), "Ctrl + Delete"},
        {Shortcut(keyCodeSpace, 1), "Space"},
        {Shortcut(keyCodeLeft, 1, true, false, false, true), "Shift + Alt + \xe2\x86\x90"},
        {Shortcut(keyCodeRight, 1), "\xe2\x86\x92"},
        {Shortcut(keyCodeUp, 1, false, false, true), "Ctrl + \xe2\x86\x91"},
        {Shortcut(keyCodeDown, 1), "\xe2\x86\x93"},
        {Shortcut(keyCodeBackspace, 1), "Backspace"},
        {Shortcut(keyCodeTab, 1, true), "Shift + Tab"},
        {Shortcut(keyCodeReturn, 1), "Enter"},
        // The command key is Ctrl here, so both flags name it twice.
        {Shortcut('S', 1, false, true, true), "Ctrl + Ctrl + S"},
        {Shortcut(0, 1, true), "Shift + "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.description(), c.text);
}

TEST(Shortcut, MatchesKeyAndModifiersButNotTheAlternateFlag)
{
    // The last argument marks the binding as alternate. An event has no counterpart to it, so it
    // must not affect matching, while an extra modifier such as alt must.
    const Shortcut shortcut('Z', 5, true, true, false, false, true);
    ViewKeyEvent event;
    event.keyCode = 'Z';
    event.shift = true;
    event.command = true;
    EXPECT_TRUE(shortcut.matches(event));
    event.alt = true;
    EXPECT_TRUE(shortcut.differs(event));
}

TEST(KeyCodes, DescriptionsNameTheFrameworksKeys)
{
    using namespace bv::gui::base;
    EXPECT_EQ(keyCodeFromDescription("cursor left"), keyCodeLeft);
    EXPECT_EQ(keyCodeFromDescription("return"), keyCodeReturn);
    EXPECT_EQ(keyCodeFromDescription("backspace"), keyCodeBackspace);
    EXPECT_EQ(keyCodeFromDescription("delete"), keyCodeDelete);
    EXPECT_EQ(keyCodeFromDescription("numpad 0"), juce::KeyPress::numberPad0);
    EXPECT_EQ(keyDescription(keyCodeEscape), "escape");
    // The five cursor and delete keys are distinct codes beyond the character range on every platform.
    for (const auto code : {keyCodeLeft, keyCodeUp, keyCodeRight, keyCodeDown, keyCodeDelete})
        EXPECT_GT(code, 0xffff);
    EXPECT_EQ(keyCodeTab, 9);
    EXPECT_EQ(keyCodeEscape, 27);
    EXPECT_EQ(keyCodeSpace, 32);
}

class ShortcutManagerTest : public bv::test::ManagersTest
{
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        application = registerApplication();
        Singleton::registerInstance<BaseShortcutManager>();
        shortcuts = Singleton::get<BaseShortcutManager>();
    }
    void TearDown() override
    {
        // Both pointers are released before the base tear-down, so this fixture holds no managers
        // while that runs.
        application.reset();
        shortcuts.reset();
        ManagersTest::TearDown();
    }

    std::shared_ptr<bv::test::RecordingApplication> application;
    std::shared_ptr<BaseShortcutManager> shortcuts;
};

TEST_F(ShortcutManagerTest, AnAlternateBindingMatchesKeysButIsNotTheCommandsShortcut)
{
    // The alternate goes in first, so returning the first binding of command 42 would wrongly give
    // 'Y'.
    shortcuts->addShortcut(Shortcut('Y', 42, false, true, false, false, true));
    shortcuts->addShortcut(Shortcut('Z', 42, true, true));

    const Shortcut primary = shortcuts->shortcutForCommand(42);
    EXPECT_EQ(primary.keyCode, 'Z');
    EXPECT_FALSE(primary.isAlternate());
    EXPECT_EQ(shortcuts->shortcutTextForCommand(42), "Ctrl + Shift + Z");

    ViewKeyEvent event;
    event.keyCode = 'Y';
    event.command = true;
    EXPECT_EQ(shortcuts->commandForKeyEvent(event), 42);
}

TEST_F(ShortcutManagerTest, ACommandWithoutBindingHasAnEmptyShortcut)
{
    // The result still carries the id that was asked for.
    const Shortcut none = shortcuts->shortcutForCommand(9);
    EXPECT_EQ(none.keyCode, 0);
    EXPECT_EQ(none.commandId(), 9);
    EXPECT_EQ(none.description(), "");
    EXPECT_EQ(shortcuts->shortcutTextForCommand(9), "");

    ViewKeyEvent event;
    event.keyCode = 'Q';
    EXPECT_EQ(shortcuts->commandForKeyEvent(event), -1);
}

TEST_F(ShortcutManagerTest, ACommandTheApplicationCannotPerformIsPassedOver)
{
    // Both commands share the key, and command 1 was added first. The lookup must go on to 2, and
    // give -1 once neither can be performed.
    application->performable = {2};
    shortcuts->addShortcut(Shortcut('Q', 1));
    shortcuts->addShortcut(Shortcut('Q', 2));
    ViewKeyEvent event;
    event.keyCode = 'Q';
    EXPECT_EQ(shortcuts->commandForKeyEvent(event), 2);
    application->performable = {3};
    EXPECT_EQ(shortcuts->commandForKeyEvent(event), -1);
}
} // namespace
