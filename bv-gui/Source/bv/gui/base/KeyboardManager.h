#pragma once

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/ViewKeyEvent.h"

#include <vector>

namespace bv::gui::base
{
class BaseView;

// Decides where keyboard input goes: it keeps the key window (the root view of the window with the
// framework's keyboard focus), the first responder (the view that gets key events first), the
// Tab / Shift+Tab walks over the key-view links and a list of key listeners. A key event goes to the
// key listeners (when it types no text), the first responder, the application and the shortcut table,
// in that order.
//
// One per process, reached through the singleton registry. Message thread only; the update guard
// protects against re-entry from callbacks, not against other threads.
class KeyboardManager : public core::concurrency::Singleton
{
public:
    KeyboardManager();
    ~KeyboardManager() override;

    // True when someone used the event.
    bool handleKeyEvent(const ViewKeyEvent& event);

    BaseView* firstResponder() const { return responder; }
    BaseView* keyWindow() const { return currentKeyWindow; }
    bool isFirstResponder(const BaseView* view) const { return view != nullptr && view == responder; }

    // Follows the responder redirects from the view; the view reached becomes first responder (told
    // before the old one resigns). Returns it, or null when it already was first responder.
    BaseView* makeFirstResponder(BaseView* view, bool byKeyNavigation);
    // The first responder resigns and hands over to its next responder.
    void resignFirstResponder();
    // The first responder is cleared; unless it is the key window's root it resigns with accept.
    void clearFirstResponder(bool accept);
    // Tab and Shift+Tab.
    void selectNextKeyView();
    void selectPreviousKeyView();
    // The first view along the next (previous) key-view links that can become key view; null at the end
    // of the chain, or when the walk comes back to where it started.
    BaseView* nextValidKeyView(BaseView* view) const;
    BaseView* previousValidKeyView(BaseView* view) const;

    void makeKeyWindowOf(BaseView* view);
    void resignKeyWindowOf(BaseView* view);
    void clearKeyWindow();
    // Applies the pending key window, and every one requested while it does.
    void updateKeyWindow();
    // Applies one key-window change at once.
    void makeKeyWindow(BaseView* rootView);
    BaseView* pendingKeyWindow() const { return pending; }

    // The view leaves its tree or its window closes: no reference to it or inside it is kept. No view
    // operation is called.
    void forgetView(BaseView* view);

    // Key listeners see every key event that types no text.
    void addKeyListener(BaseView* view);
    void removeKeyListener(BaseView* view);
    void notifyKeyListeners(const ViewKeyEvent& event);

private:
    void moveFocusAlong(BaseView* (KeyboardManager::*validKeyView)(BaseView*) const);
    void applyKeyWindow(BaseView* window);
    static void giveKeyboardFocus(BaseView* rootView);

    BaseView* responder = nullptr;
    bool updating = false;
    BaseView* currentKeyWindow = nullptr;
    BaseView* pending = nullptr;
    BaseView* previousKeyWindow = nullptr;
    std::vector<BaseView*> keyListeners;
};
} // namespace bv::gui::base
