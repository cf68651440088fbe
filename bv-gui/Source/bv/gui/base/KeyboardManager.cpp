#include "bv/gui/base/KeyboardManager.h"

#include "bv/gui/base/BaseApplication.h"
#include "bv/gui/base/BaseShortcutManager.h"
#include "bv/gui/base/BaseView.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/KeyCodes.h"

#include <algorithm>
#include <unordered_set>

namespace bv::gui::base
{
using core::concurrency::Singleton;

namespace
{
// The first view along the links (next or previous) that can become key view. The links may form a
// ring, and a ring need not pass through the start: the walk ends at the first view it meets twice.
BaseView* firstValidAlong(BaseView* start, BaseView* (BaseView::*link)())
{
    if (start == nullptr)
        return nullptr;
    std::unordered_set<const BaseView*> visited{start};
    for (BaseView* view = (start->*link)(); view != nullptr; view = (view->*link)())
    {
        if (!visited.insert(view).second)
            return nullptr;
        if (view->canBecomeKeyView())
            return view;
    }
    return nullptr;
}

bool isSameOrInside(const BaseView* candidate, const BaseView* view)
{
    return candidate != nullptr && (candidate == view || candidate->isDescendantOf(view));
}
} // namespace

KeyboardManager::KeyboardManager() = default;

KeyboardManager::~KeyboardManager() = default;

bool KeyboardManager::handleKeyEvent(const ViewKeyEvent& event)
{
    if (event.textCharacter == 0)
        notifyKeyListeners(event);

    if (BaseView* first = responder)
    {
        if (event.keyCode == keyCodeEscape)
        {
            const bool handled = first->keyDown(event);
            // Escape always ends the responder's edit, cancelling it, even when the responder used the key.
            if (BaseView* stillFirst = responder)
            {
                responder = nullptr;
                stillFirst->resignFirstResponder(false);
            }
            return handled;
        }
        if (first->keyDown(event))
            return true;
    }

    const auto application = Singleton::get<BaseApplication>();
    if (application == nullptr)
        return false;
    if (application->handleKeyEvent(event))
        return true;

    if (const auto shortcuts = Singleton::get<BaseShortcutManager>())
    {
        const CommandId id = shortcuts->commandForKeyEvent(event);
        if (id != -1)
            return application->performCommand(id, 0, 0);
    }
    return false;
}

BaseView* KeyboardManager::makeFirstResponder(BaseView* view, bool byKeyNavigation)
{
    if (view == nullptr)
        return nullptr;
    // Redirects could point back at a view already passed; the last view before that repeats is taken.
    std::unordered_set<const BaseView*> visited{view};
    while (BaseView* next = view->responderRedirect())
    {
        if (!visited.insert(next).second)
            break;
        view = next;
    }

    if (view == responder)
        return nullptr;
    BaseView* previous = responder;
    view->becomeFirstResponder(byKeyNavigation);
    if (previous != nullptr && previous != view)
        previous->resignFirstResponder(true);
    responder = view;
    return view;
}

void KeyboardManager::resignFirstResponder()
{
    if (responder == nullptr)
        return;
    responder->resignFirstResponder(true);
    if (BaseView* first = responder)
    {
        BaseView* next = first->nextResponder();
        responder = nullptr;
        if (next != nullptr)
            makeFirstResponder(next, false);
    }
}

void KeyboardManager::clearFirstResponder(bool accept)
{
    BaseView* first = responder;
    responder = nullptr;
    if (first != nullptr && first != currentKeyWindow)
        first->resignFirstResponder(accept);
}

void KeyboardManager::selectNextKeyView()
{
    moveFocusAlong(&KeyboardManager::nextValidKeyView);
}

void KeyboardManager::selectPreviousKeyView()
{
    // The same test as Tab: a view inside a hidden container, or one that refuses key focus, is passed
    // over, so that focus never lands on something the user cannot see.
    moveFocusAlong(&KeyboardManager::previousValidKeyView);
}

void KeyboardManager::moveFocusAlong(BaseView* (KeyboardManager::*validKeyView)(BaseView*) const)
{
    BaseView* first = responder;
    if (first == nullptr)
        return;
    first->resignFirstResponder(true);
    BaseView* next = (this->*validKeyView)(first);
    responder = nullptr;
    if (next != nullptr)
        makeFirstResponder(next, true);
}

BaseView* KeyboardManager::nextValidKeyView(BaseView* view) const
{
    return firstValidAlong(view, &BaseView::nextKeyView);
}

BaseView* KeyboardManager::previousValidKeyView(BaseView* view) const
{
    return firstValidAlong(view, &BaseView::previousKeyView);
}

void KeyboardManager::makeKeyWindowOf(BaseView* view)
{
    if (view == nullptr)
        return;
    pending = view->root();
    updateKeyWindow();
}

void KeyboardManager::resignKeyWindowOf(BaseView* view)
{
    if (view == nullptr)
        return;
    BaseView* rootView = view->root();
    if (rootView != currentKeyWindow && rootView != pending)
        return;
    pending = nullptr;
    updateKeyWindow();
}

void KeyboardManager::clearKeyWindow()
{
    pending = nullptr;
    updateKeyWindow();
}

void KeyboardManager::updateKeyWindow()
{
    // A request made while an update runs stays pending; the running update applies it next.
    if (updating)
        return;
    updating = true;
    do
    {
        BaseView* window = pending;
        pending = nullptr;
        applyKeyWindow(window);
    } while (pending != nullptr);
    updating = false;
}

void KeyboardManager::makeKeyWindow(BaseView* rootView)
{
    applyKeyWindow(rootView);
}

void KeyboardManager::applyKeyWindow(BaseView* window)
{
    if (window != nullptr && window == currentKeyWindow)
    {
        giveKeyboardFocus(window);
        return;
    }

    previousKeyWindow = currentKeyWindow;
    currentKeyWindow = window;
    if (window != nullptr)
    {
        window->becomeFirstResponder(false);
        window->windowDidBecomeKey();
        giveKeyboardFocus(window);
    }

    if (BaseView* previous = previousKeyWindow)
    {
        previous->resignFirstResponder(false);
        previous->windowDidResignKey();
        if (BaseView* first = responder; first != nullptr && first->root() != currentKeyWindow)
        {
            responder = nullptr;
            if (first != currentKeyWindow)
                first->resignFirstResponder(true);
        }
        previousKeyWindow = nullptr;
    }
}

void KeyboardManager::giveKeyboardFocus(BaseView* rootView)
{
    auto* component = rootView != nullptr ? rootView->pimpl() : nullptr;
    if (component == nullptr)
        return;
    // The framework hands the request to a parent when the component does not take focus itself.
    if ((component->isShowing() || component->isOnDesktop()) && !component->hasKeyboardFocus(false))
        component->grabKeyboardFocus();
}

void KeyboardManager::forgetView(BaseView* view)
{
    if (view == nullptr)
        return;
    if (pending == view)
        pending = nullptr;
    if (previousKeyWindow == view)
        previousKeyWindow = nullptr;
    if (isSameOrInside(currentKeyWindow, view))
        currentKeyWindow = nullptr;
    if (isSameOrInside(responder, view))
        responder = nullptr;
}

void KeyboardManager::addKeyListener(BaseView* view)
{
    if (view != nullptr && std::find(keyListeners.begin(), keyListeners.end(), view) == keyListeners.end())
        keyListeners.push_back(view);
}

void KeyboardManager::removeKeyListener(BaseView* view)
{
    keyListeners.erase(std::remove(keyListeners.begin(), keyListeners.end(), view), keyListeners.end());
}

void KeyboardManager::notifyKeyListeners(const ViewKeyEvent& event)
{
    // A listener may add or remove listeners while it is told; the walk uses a copy and skips the removed.
    const auto listeners = keyListeners;
    for (auto* listener : listeners)
        if (std::find(keyListeners.begin(), keyListeners.end(), listener) != keyListeners.end())
            listener->keyDown(event);
}
} // namespace bv::gui::base
