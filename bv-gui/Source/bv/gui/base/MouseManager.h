#pragma once

#include "bv/core/concurrency/Singleton.h"
#include "bv/core/ui/Point2D.h"
#include "bv/gui/base/CursorKind.h"
#include "bv/gui/base/MouseListenerMask.h"
#include "bv/gui/base/ViewMouseEvent.h"

#include <array>
#include <memory>
#include <vector>

namespace juce
{
class Component;
class MouseCursor;
} // namespace juce

namespace bv::gui::base
{
class BaseView;

// Routes the mouse input of the toolkit. The framework components of the views ignore clicks; the
// manager keeps the registered windows in focus order, hit-tests the active window's view tree
// itself, and keeps the hovered, pressed and modal views, the global listeners and the custom cursors.
// It sets the window cursor from the view under the pointer.
//
// One per process, shared by every editor and window, reached through the singleton registry.
// Message thread only; nothing is locked.
class MouseManager : public core::concurrency::Singleton
{
public:
    struct GlobalListener
    {
        BaseView* view = nullptr;
        MouseListenerMask mask = 0;
        // The listener hears events only while its root is the active window's root.
        bool activeWindowOnly = false;
    };

    struct WindowPair
    {
        juce::Component* component = nullptr;
        BaseView* rootView = nullptr;
    };

    // One framework cursor.
    struct MouseCursorPimpl;

    // The framework's listener for the whole desktop.
    class Handler;

    static constexpr int customCursorCount = 27;

    MouseManager();
    ~MouseManager() override;

    MouseManager(const MouseManager&) = delete;
    MouseManager& operator=(const MouseManager&) = delete;

    // --- Windows
    // Registers the window whose root is the root of the view, once.
    void addWindow(BaseView* view);
    // Unregisters it; the hovered and pressed views are dropped whatever window they belong to.
    void removeWindow(BaseView* view);
    const std::vector<std::shared_ptr<WindowPair>>& windows() const { return windowList; }
    // A framework focus change: the focused registered window becomes the active one and moves to the
    // end of the window list. A null component means that no component has the focus.
    void focusChanged(juce::Component* focusedComponent);
    BaseView* activeRoot() const { return activeRootView; }

    // The view leaves its tree: the active root, hovered, pressed and drag-source views that are it or
    // lie inside it are dropped, and the KeyboardManager forgets it too.
    void forgetView(BaseView* view);

    // --- Modal view: while one is set, presses and listener deliveries outside it are filtered.
    void setModalView(BaseView* view) { modal = view; }
    void clearModalView() { modal = nullptr; }
    BaseView* modalView() const { return modal; }
    // No modal view is set, or the view is the modal view or lies inside it.
    bool isAllowedByModal(const BaseView* view) const;

    // --- Global listeners
    // Registering a view again replaces its mask.
    void addGlobalListener(BaseView* view, MouseListenerMask mask);
    // Safe during a delivery: a listener removed meanwhile is skipped.
    void removeGlobalListener(BaseView* view);
    const std::vector<std::shared_ptr<GlobalListener>>& globalListeners() const { return listeners; }

    // --- Hit testing and cursors
    // The view under the event's screen position in the active window, with the event converted to its
    // coordinates in place; null without an active window.
    BaseView* hitTest(ViewMouseEvent& event);
    BaseView* hoveredView() const { return hovered; }
    BaseView* pressedView() const { return pressed; }
    // Sets the cursor of the hovered view on its window.
    void updateCursor();
    // Sets the view's cursor on the framework component of its root.
    void applyCursorOf(BaseView* view);
    // The framework cursor that a kind shows; unknown kinds show the normal arrow.
    juce::MouseCursor cursorFor(CursorKind kind) const;

private:
    // Drops every reference held to the view or to anything inside it.
    void dropReferencesInside(BaseView* view);

    core::ui::Point2D lastScreenPosition;
    bool hasLastPosition = false;
    BaseView* activeRootView = nullptr;
    BaseView* hovered = nullptr;
    BaseView* pressed = nullptr;
    BaseView* externalDragSource = nullptr;
    BaseView* modal = nullptr;
    std::vector<std::shared_ptr<GlobalListener>> listeners;
    // The snapshot that the current dispatch walks, reused from event to event.
    std::vector<std::shared_ptr<GlobalListener>> dispatchList;
    std::vector<std::shared_ptr<GlobalListener>> enteredListeners;
    std::shared_ptr<Handler> handler;
    std::vector<std::shared_ptr<WindowPair>> windowList;
    std::array<std::shared_ptr<MouseCursorPimpl>, customCursorCount> cursors;
};
} // namespace bv::gui::base
