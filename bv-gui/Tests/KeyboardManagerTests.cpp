/*
 * Checks how the keyboard manager moves the focus between views, passes key events on and switches
 * the key window. The tests act on the `keyboard` member that the fixtures inherit and read the
 * result from its getters and from a CallLog. Recording views that share one log write their
 * callbacks into it in call order, so one comparison checks both which views were told and in what
 * order. The key view ring has a fixture of its own, which resets the focus before each Tab step;
 * the other tests build their views locally and clear the log once the set-up calls have filled
 * it.
 */
#include "ViewTestSupport.h"

#include "bv/gui/base/BaseShortcutManager.h"
#include "bv/gui/base/KeyCodes.h"

#include <gtest/gtest.h>

namespace keyboard_manager_tests
{

namespace
{
using bv::core::concurrency::Singleton;
using bv::gui::base::BaseShortcutManager;
using bv::gui::base::BaseView;
using bv::gui::base::Shortcut;
using bv::gui::base::View;
using bv::gui::base::ViewKeyEvent;
using bv::test::CallLog;
using bv::test::ManagersTest;
using bv::test::RecordingView;

// A text of 0 stands for a key that types nothing. The modifier flags keep the defaults of
// ViewKeyEvent, so a test that needs one sets it on the returned event.
ViewKeyEvent key(std::int64_t code, std::int64_t text = 0)
{
    ViewKeyEvent event;
    event.keyCode = code;
    event.textCharacter = text;
    return event;
}

// Adds nothing to ManagersTest but a suite name of its own, and serves as the base of the ring
// fixture.
class KeyboardManagerTest : public ManagersTest
{
};

// Five fields in one window, linked in a ring a -> b -> c -> d -> e -> a. c sits in a container.
class KeyViewRing : public KeyboardManagerTest
{
public:
    void SetUp() override
    {
        KeyboardManagerTest::SetUp();
        window.addSubview(&a);
        window.addSubview(&b);
        // With c one level deeper, hiding the container takes c out of the walk while c's own
        // hidden flag stays false.
        window.addSubview(&container);
        container.addSubview(&c);
        window.addSubview(&d);
        window.addSubview(&e);
        a.setNextKeyView(&b);
        b.setNextKeyView(&c);
        c.setNextKeyView(&d);
        d.setNextKeyView(&e);
        e.setNextKeyView(&a);
    }

    // Focuses `from` first, so the result does not depend on where an earlier step ended. Returns
    // the name of the view that has the focus afterwards, or "none" when there is no responder,
    // since the cast of a null pointer gives null.
    std::string tab(RecordingView& from, bool backwards)
    {
        keyboard->makeFirstResponder(&from, false);
        if (backwards)
            keyboard->selectPreviousKeyView();
        else
            keyboard->selectNextKeyView();
        auto* now = dynamic_cast<RecordingView*>(keyboard->firstResponder());
        return now != nullptr ? now->name : "none";
    }

    // Members are destroyed in reverse order, so the fields go before the container and the window
    // they were added to.
    View window, container;
    RecordingView a{"a"}, b{"b"}, c{"c"}, d{"d"}, e{"e"};
};

TEST_F(KeyViewRing, TabAndShiftTabSkipTheSameViews)
{
    // Each case changes the ring, then takes one step forward from a and one step backward from e.
    // Both ends stay valid in each case, so what differs is which of b, c and d are passed over.
    struct Case
    {
        std::function<void(KeyViewRing&)> arrange;
        std::string forwardFromA;
        std::string backwardFromE;
        const char* what;
    };
    const Case cases[] = {
        {[](KeyViewRing&) {}, "b", "d", "every view can take focus"},
        {[](KeyViewRing& t) { t.b.setHidden(true); }, "c", "d", "a hidden view is skipped"},
        {[](KeyViewRing& t) { t.d.setHidden(true); }, "b", "c", "a hidden view is skipped backwards"},
        {[](KeyViewRing& t)
         {
             // Forward from a the walk passes b, then c because of its container, and stops at d.
             // Backward from e it meets d at once.
             t.b.setHidden(true);
             t.container.setHidden(true);
         },
         "d", "d", "a view inside a hidden container is skipped forwards"},
        {[](KeyViewRing& t)
         {
             // The mirror image: backward from e the walk passes d and c and stops at b, which is
             // also the first stop forward from a.
             t.d.setHidden(true);
             t.container.setHidden(true);
         },
         "b", "b", "and backwards, exactly as forwards"},
        {[](KeyViewRing& t)
         {
             t.b.acceptsKeyFocus = false;
             t.d.acceptsKeyFocus = false;
         },
         "c", "c", "views that refuse key focus are skipped both ways"},
    };
    for (const auto& testCase : cases)
    {
        // The cases share the views of one fixture, so the flags a case may have changed are put
        // back before the next one is arranged.
        for (auto* view : {&a, &b, &c, &d, &e})
        {
            view->setHidden(false);
            view->acceptsKeyFocus = true;
        }
        container.setHidden(false);
        testCase.arrange(*this);
        EXPECT_EQ(tab(a, false), testCase.forwardFromA) << testCase.what;
        EXPECT_EQ(tab(e, true), testCase.backwardFromE) << testCase.what;
    }
}

TEST_F(KeyViewRing, TheWalksWrapRoundTheRing)
{
    // The link from e to a closes the ring, so a step past either end comes out at the other.
    EXPECT_EQ(tab(e, false), "a");
    EXPECT_EQ(tab(a, true), "e");
}

TEST_F(KeyViewRing, ARingWithoutAnyOtherValidViewEndsTheWalk)
{
    // With a as the sole view that takes focus, the walk comes back to its start. The start does
    // not count as a result: the lookup gives null and Tab leaves no responder at all, instead of
    // keeping a.
    for (auto* view : {&b, &c, &d, &e})
        view->acceptsKeyFocus = false;
    EXPECT_EQ(tab(a, false), "none");
    EXPECT_EQ(tab(a, true), "none");
    EXPECT_EQ(keyboard->nextValidKeyView(&a), nullptr);

    // A ring that does not pass through the start: a -> b -> c -> b.
    c.setNextKeyView(&b);
    // The links now run b, c, b, c without meeting a again, so a walk that stopped just at its
    // starting view would never return. It has to notice the repeat by other means.
    EXPECT_EQ(keyboard->nextValidKeyView(&a), nullptr);
    EXPECT_EQ(keyboard->previousValidKeyView(&b), nullptr);
}

TEST_F(KeyViewRing, TabMovesFocusByKeyNavigation)
{
    CallLog log;
    a.log = &log;
    b.log = &log;
    keyboard->makeFirstResponder(&a, false);
    keyboard->selectNextKeyView();
    // Tab lets the old view resign before the new one is told, the reverse of a direct
    // makeFirstResponder as checked in the next test. The "by key" mark tells the view that it was
    // reached by key navigation.
    EXPECT_EQ(log, (CallLog{"become a", "resign a accept", "become b by key"}));
    EXPECT_TRUE(b.isFocused());
    EXPECT_FALSE(a.isFocused());
}

TEST_F(KeyboardManagerTest, TheNewResponderIsToldBeforeTheOldResigns)
{
    CallLog log;
    RecordingView first("first", &log), second("second", &log);
    EXPECT_EQ(keyboard->makeFirstResponder(&first, false), &first);
    // The second argument says that the focus came by key navigation, which shows up as "by key"
    // in the log.
    EXPECT_EQ(keyboard->makeFirstResponder(&second, true), &second);
    EXPECT_EQ(log, (CallLog{"become first", "become second by key", "resign first accept"}));
    EXPECT_TRUE(keyboard->isFirstResponder(&second));
    EXPECT_FALSE(keyboard->isFirstResponder(nullptr));
}

TEST_F(KeyboardManagerTest, RedirectsAreFollowedAndARepeatChangesNothing)
{
    RecordingView field("field"), target("target"), loop("loop");
    field.setResponderRedirect(&target);
    EXPECT_EQ(keyboard->makeFirstResponder(&field, false), &target);
    EXPECT_EQ(keyboard->firstResponder(), &target);
    // The redirect leads to target, which already has the focus. Null here means that nothing
    // changed, not that the focus was lost.
    EXPECT_EQ(keyboard->makeFirstResponder(&field, false), nullptr);

    // Redirects in a circle end at the last view before the circle closes.
    target.setResponderRedirect(&loop);
    loop.setResponderRedirect(&field);
    EXPECT_EQ(keyboard->makeFirstResponder(&field, false), &loop);
}

TEST_F(KeyboardManagerTest, ResigningHandsOverToTheNextResponder)
{
    CallLog log;
    RecordingView first("first", &log), next("next", &log);
    first.setNextResponder(&next);
    keyboard->makeFirstResponder(&first, false);
    // The old responder resigns first and the next responder is told after it, unlike the order of
    // a direct change between two views.
    keyboard->resignFirstResponder();
    EXPECT_EQ(keyboard->firstResponder(), &next);
    EXPECT_EQ(log, (CallLog{"become first", "resign first accept", "become next"}));
}

TEST_F(KeyboardManagerTest, EscapeIsOfferedToTheResponderWhichThenResignsCancelling)
{
    CallLog log;
    RecordingView field("field", &log);
    // Even though the field handles the key, Escape still makes it resign. With no next responder
    // set, the focus then belongs to no view.
    field.handlesKeys = true;
    keyboard->makeFirstResponder(&field, false);
    EXPECT_TRUE(keyboard->handleKeyEvent(key(bv::gui::base::keyCodeEscape)));
    EXPECT_EQ(log, (CallLog{"become field", "key field", "resign field cancel"}));
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
}

TEST_F(KeyboardManagerTest, KeysGoToListenersResponderApplicationAndShortcutsInTurn)
{
    auto application = registerApplication();
    Singleton::registerInstance<BaseShortcutManager>();
    auto shortcuts = Singleton::get<BaseShortcutManager>();
    // Binds Escape to command 7, so a 7 among the performed commands proves that the key got as
    // far as the shortcut table.
    shortcuts->addShortcut(Shortcut(bv::gui::base::keyCodeEscape, 7));

    CallLog log;
    RecordingView listener("listener", &log), field("field", &log);
    keyboard->addKeyListener(&listener);

    // Escape without a responder goes on like any key: the application, then the shortcut table.
    EXPECT_TRUE(keyboard->handleKeyEvent(key(bv::gui::base::keyCodeEscape)));
    EXPECT_EQ(application->performed, (std::vector<bv::gui::base::CommandId>{7}));

    // A key that types text reaches no listener; one the responder leaves goes to the application.
    keyboard->makeFirstResponder(&field, false);
    // Drops what the Escape and the focus change have logged, so the next check sees the 'A' key
    // alone.
    log.clear();
    // The field leaves the key, so the true result below can come from the application alone.
    application->handlesKeys = true;
    EXPECT_TRUE(keyboard->handleKeyEvent(key('A', 'a')));
    EXPECT_EQ(log, (CallLog{"key field"}));

    // A modifier change (key code 0, no text) reaches the listeners and the responder.
    log.clear();
    // Now neither the listener, the field nor the application takes the key, and the event is
    // reported as not handled.
    application->handlesKeys = false;
    EXPECT_FALSE(keyboard->handleKeyEvent(key(0)));
    EXPECT_EQ(log, (CallLog{"key listener", "key field"}));

    keyboard->removeKeyListener(&listener);
    log.clear();
    keyboard->handleKeyEvent(key(0));
    EXPECT_EQ(log, (CallLog{"key field"}));
}

TEST_F(KeyboardManagerTest, TheFirstShortcutWhoseCommandCanBePerformedWins)
{
    auto application = registerApplication();
    // Both shortcuts match Command+S, but the application can perform 43 and not 42. It is asked
    // about 42 first, in the order of adding, and the search goes on to 43 instead of stopping at
    // the refusal.
    application->performable = {43};
    Singleton::registerInstance<BaseShortcutManager>();
    auto shortcuts = Singleton::get<BaseShortcutManager>();
    shortcuts->addShortcut(Shortcut('S', 42, false, true));
    shortcuts->addShortcut(Shortcut('S', 43, false, true));

    ViewKeyEvent event = key('S');
    event.command = true;
    EXPECT_TRUE(keyboard->handleKeyEvent(event));
    EXPECT_EQ(application->asked, (std::vector<bv::gui::base::CommandId>{42, 43}));
    EXPECT_EQ(application->performed, (std::vector<bv::gui::base::CommandId>{43}));

    // Modifiers must match exactly.
    event.shift = true;
    EXPECT_FALSE(keyboard->handleKeyEvent(event));
}

TEST_F(KeyboardManagerTest, WithoutAnApplicationAnUnusedKeyIsNotHandled)
{
    RecordingView field("field");
    keyboard->makeFirstResponder(&field, false);
    EXPECT_FALSE(keyboard->handleKeyEvent(key('A', 'a')));
    field.handlesKeys = true;
    EXPECT_TRUE(keyboard->handleKeyEvent(key('A', 'a')));
}

TEST_F(KeyboardManagerTest, RemovingAContainerClearsItsResponderWithoutResigning)
{
    auto application = registerApplication();
    CallLog log;
    View window, container;
    RecordingView field("field", &log);
    window.addSubview(&container);
    container.addSubview(&field);
    keyboard->makeFirstResponder(&field, false);
    log.clear();

    // The field stays inside the container and is alive, yet it loses the focus without a resign
    // callback. The key sent afterwards goes to the application and leaves no entry from the
    // field.
    window.removeSubview(&container);
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
    EXPECT_TRUE(log.empty());

    application->handlesKeys = true;
    EXPECT_TRUE(keyboard->handleKeyEvent(key('A', 'a')));
    EXPECT_TRUE(log.empty());
}

TEST_F(KeyboardManagerTest, AKeyWindowRequestedWhileOneIsAppliedFollowsInTheSameUpdate)
{
    CallLog log;
    RecordingView first("first", &log), second("second", &log);
    // Asks for another key window from inside the callback of the change that is still running.
    // The log shows that the first window gets both its messages before the second one starts, and
    // that it resigns after the second has taken over.
    first.onBecome = [&] { keyboard->makeKeyWindowOf(&second); };
    keyboard->makeKeyWindowOf(&first);
    EXPECT_EQ(keyboard->keyWindow(), &second);
    EXPECT_EQ(log, (CallLog{"become first", "window key first", "become second", "window key second",
                            "resign first cancel", "window resign first"}));
    EXPECT_TRUE(second.isInKeyWindow());
    EXPECT_FALSE(first.isInKeyWindow());
}

TEST_F(KeyboardManagerTest, ANewKeyWindowTakesTheFocusFromAResponderInTheOldOne)
{
    CallLog log;
    RecordingView firstWindow("w1", &log), secondWindow("w2", &log), field("field", &log);
    firstWindow.addSubview(&field);
    // Takes any view of a window: passing the field makes its root, firstWindow, the key window.
    keyboard->makeKeyWindowOf(&field);
    EXPECT_EQ(keyboard->keyWindow(), &firstWindow);
    keyboard->makeFirstResponder(&field, false);
    log.clear();

    keyboard->makeKeyWindowOf(&secondWindow);
    // The new window is told first, then the old root resigns, then the views of the old window
    // hear that it is no longer key, and last the field gives up the focus. The second window's
    // "become" does not make it the first responder, which ends up null.
    EXPECT_EQ(log, (CallLog{"become w2", "window key w2", "resign w1 cancel", "window resign w1", "window resign field",
                            "resign field accept"}));
    EXPECT_EQ(keyboard->firstResponder(), nullptr);

    keyboard->resignKeyWindowOf(&field); // not the key window: nothing
    EXPECT_EQ(keyboard->keyWindow(), &secondWindow);
    keyboard->clearKeyWindow();
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
}

TEST_F(KeyboardManagerTest, ClearingTheResponderSparesTheKeyWindowsRoot)
{
    CallLog log;
    RecordingView window("window", &log);
    keyboard->makeKeyWindowOf(&window);
    // The window is now key window root and first responder at once. Clearing the responder must
    // not send it a resign, as it still is the key window's root.
    keyboard->makeFirstResponder(&window, false);
    log.clear();
    keyboard->clearFirstResponder(false);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
}

TEST_F(KeyboardManagerTest, ForgettingAViewClearsTheKeyWindowAndResponderInsideIt)
{
    RecordingView window("window"), field("field");
    window.addSubview(&field);
    keyboard->makeKeyWindowOf(&window);
    keyboard->makeFirstResponder(&field, false);
    // One call with the root is enough: the field lies inside it and loses the focus too.
    keyboard->forgetView(&window);
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
    EXPECT_EQ(keyboard->firstResponder(), nullptr);
}

TEST_F(KeyboardManagerTest, ADestroyedRootIsForgotten)
{
    auto window = std::make_unique<RecordingView>("window");
    keyboard->makeKeyWindowOf(window.get());
    // Nothing but the destruction tells the manager that the view is gone. Without that,
    // keyWindow() would hand out a dangling pointer.
    window.reset();
    EXPECT_EQ(keyboard->keyWindow(), nullptr);
}
} // namespace
} // namespace keyboard_manager_tests
