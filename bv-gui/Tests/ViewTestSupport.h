/*
 * Gives view and manager tests something to observe and to steer. Overrides record first and,
 * where they hand on to View, do so afterwards, so the entries of several views sharing one log
 * stand in the order their calls began. Public flags and callbacks set how a view or the
 * application answers, without a subclass per test. The fixture fills the singleton registry
 * before a test and empties it after, and the application's modal calls look up the mouse manager
 * there when they are made.
 */
#pragma once

// Views that record what the view tree and the managers do to them, an application object that
// records the commands it is asked about, and a fixture that gives each test fresh managers.

#include "MessageLoop.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseApplication.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/gui/base/View.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bv::test
{
using bv::gui::base::BaseView;
using bv::gui::base::ViewKeyEvent;
using bv::gui::base::ViewMouseEvent;

// What happened, in order, across all recording views of a test.
using CallLog = std::vector<std::string>;

class RecordingView : public bv::gui::base::View
{
public:
    // The log is not owned and must outlive the view. With null nothing is logged, but keys and
    // mouse events are still kept.
    RecordingView(std::string viewName, CallLog* sharedLog = nullptr) : name(std::move(viewName)), log(sharedLog) {}

    void becomeFirstResponder(bool byKeyNavigation) override
    {
        // For a view named a this logs "become a" or "become a by key". It comes before the base
        // call, so entries that call causes in other views follow it.
        record("become " + name + (byKeyNavigation ? " by key" : ""));
        View::becomeFirstResponder(byKeyNavigation);
        // Runs once the base has finished, so a test can act from inside the focus change, for
        // instance by moving the focus again.
        if (onBecome)
            onBecome();
    }
    void resignFirstResponder(bool accept) override
    {
        record("resign " + name + (accept ? " accept" : " cancel"));
        View::resignFirstResponder(accept);
    }
    bool keyDown(const ViewKeyEvent& event) override
    {
        record("key " + name);
        keys.push_back(event);
        // The event is stored before the hook runs and handlesKeys is read after it, so the hook
        // may still change the answer. View::keyDown is not called.
        if (onKey)
            onKey(event);
        return handlesKeys;
    }
    // The flag can only veto: when it is true the base still decides, when false the base is not
    // asked.
    bool canBecomeKeyView() override { return acceptsKeyFocus && View::canBecomeKeyView(); }
    void windowDidBecomeKey() override
    {
        record("window key " + name);
        View::windowDidBecomeKey();
    }
    void windowDidResignKey() override
    {
        record("window resign " + name);
        View::windowDidResignKey();
    }
    void lostFocusToClick() override { record("lost to click " + name); }
    void mouseDown(const ViewMouseEvent& event) override
    {
        mouseEvents.push_back(event);
        // With forwardsMouse off the event ends here, already stored.
        if (forwardsMouse)
            View::mouseDown(event);
    }

    std::string name;
    CallLog* log;
    bool handlesKeys = false;
    bool acceptsKeyFocus = true;
    bool forwardsMouse = true;
    std::vector<ViewKeyEvent> keys;
    std::vector<ViewMouseEvent> mouseEvents;
    std::function<void()> onBecome;
    std::function<void(const ViewKeyEvent&)> onKey;

private:
    void record(const std::string& entry)
    {
        if (log != nullptr)
            log->push_back(entry);
    }
};

class RecordingApplication : public bv::gui::base::BaseApplication
{
public:
    bool handleKeyEvent(const ViewKeyEvent&) override { return handlesKeys; }
    bool canPerformCommand(bv::gui::base::CommandId id) override
    {
        // Recorded before the decision, so refused ids appear here too.
        asked.push_back(id);
        return performable.empty() || std::find(performable.begin(), performable.end(), id) != performable.end();
    }
    bool performCommand(bv::gui::base::CommandId id, std::int64_t, std::uint64_t) override
    {
        // Succeeds for every id, even one that canPerformCommand refuses: performable is not
        // consulted here.
        performed.push_back(id);
        return true;
    }
    bv::gui::config::MenuItemState menuItemState(const bv::gui::config::MenuItem&) override { return {}; }
    void beginModal(BaseView* view) override
    {
        // Looked up on each call and not held, so this object keeps no manager alive and does
        // nothing when none is registered.
        if (const auto mouse = bv::core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
            mouse->setModalView(view);
    }
    void endModal() override
    {
        if (const auto mouse = bv::core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
            mouse->clearModalView();
    }
    void menuNotification() override {}
    bool menuQuery() override { return false; }

    bool handlesKeys = false;
    // Empty: every command can be performed.
    std::vector<bv::gui::base::CommandId> performable;
    std::vector<bv::gui::base::CommandId> asked;
    std::vector<bv::gui::base::CommandId> performed;
};

// Fresh mouse and keyboard managers for every test, and an empty registry afterwards.
class ManagersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registering keeps an object already under its key, so without this clear a manager left
        // by an earlier test would be reused with its old state.
        bv::core::concurrency::Singleton::clearRegistry();
        bv::core::concurrency::Singleton::registerInstance<bv::gui::base::MouseManager>();
        bv::core::concurrency::Singleton::registerInstance<bv::gui::base::KeyboardManager>();
        mouse = bv::core::concurrency::Singleton::get<bv::gui::base::MouseManager>();
        keyboard = bv::core::concurrency::Singleton::get<bv::gui::base::KeyboardManager>();
    }

    void TearDown() override
    {
        // The fixture's own references go first; otherwise the managers would outlive the clearing
        // of the registry.
        mouse.reset();
        keyboard.reset();
        bv::core::concurrency::Singleton::clearRegistry();
    }

    // Registers a RecordingApplication under the application key and returns it.
    std::shared_ptr<RecordingApplication> registerApplication()
    {
        // A second call in the same test returns the same object, since a taken key keeps what it
        // holds.
        bv::core::concurrency::Singleton::registerInstance<bv::gui::base::BaseApplication, RecordingApplication>();
        return bv::core::concurrency::Singleton::get<bv::gui::base::BaseApplication, RecordingApplication>();
    }

    std::shared_ptr<bv::gui::base::MouseManager> mouse;
    std::shared_ptr<bv::gui::base::KeyboardManager> keyboard;
};

// Tests that put windows on the screen need a display (scripts/test provides one under Xvfb).
inline bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    // An unset variable and an empty one both count as no display.
    return display != nullptr && *display != '\0';
}
} // namespace bv::test
