#pragma once

#include "bv/core/concurrency/Singleton.h"
#include "bv/core/ui/Point2D.h"
#include "bv/gui/base/BaseView.h"
#include "bv/gui/base/CursorKind.h"
#include "bv/gui/base/MouseListenerMask.h"
#include "bv/gui/base/ViewMouseEvent.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class Component;
class MouseCursor;
class MouseEvent;
struct MouseWheelDetails;
} // namespace juce

namespace bv::gui::base
{
// Routes the mouse input of the toolkit. The framework components of the views ignore clicks; the
// manager listens to the whole framework desktop (from the first window registered on), keeps the
// registered windows in focus order, hit-tests the active window's view tree itself, and keeps the
// hovered, pressed and modal views, the global listeners and the custom cursors. It sets the window
// cursor from the view under the pointer.
//
// Every delivery to global listeners walks a snapshot of its own, taken when the event arrives: a
// listener may add or remove registrations, or cause another dispatch, while it is being told, and a
// listener removed meanwhile is skipped by every walk still under way.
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
    // A framework focus change, as if the framework had reported it: the focused registered window
    // becomes the active one and moves to the end of the window list. A null component means that no
    // component has the focus; when another process is in front, no window stays active and the
    // listeners are told that the mouse went down outside them.
    void focusChanged(juce::Component* focusedComponent);
    BaseView* activeRoot() const { return activeRootView; }
    // A framework mouse event from the component: a press inside a registered window makes it the
    // active one, and so does any event while no window is active. A host that never gives its plug-in
    // window the keyboard focus would otherwise lose the first click and every hover.
    void pointerEvent(juce::Component* component, bool press);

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
    // The mouse left the process's windows in effect (focus went to another application, or a menu bar
    // took over): each listener that asked for outside presses gets mouseDownOutside.
    void notifyAllListenersOutside();

    // --- Event entry points, called by the desktop handler with converted events (and by tests).
    // Positions are taken from the screen position; x and y are replaced as the event is delivered.
    void handleMouseMove(ViewMouseEvent event);
    void handleMouseDown(ViewMouseEvent event);
    void handleMouseUp(ViewMouseEvent event);
    void handleMouseDrag(ViewMouseEvent event);
    void handleMouseWheel(ViewMouseEvent event, const juce::MouseWheelDetails& wheel);
    void handleMouseDoubleClick(const ViewMouseEvent& event);
    // The pointer left a framework component: the hovered view is told and forgotten.
    void handleMouseExit(const ViewMouseEvent& event);

    // The framework event as the views see it: the integer position in the reporting component, its
    // screen position, the modifiers (command = ctrl), the click count, and button 0 while the left
    // button is down, 1 otherwise.
    static ViewMouseEvent toMouseEvent(const juce::MouseEvent& event);

    // Starts a framework drag of the files out of the application from the view. The completion runs
    // once when the drag ends, unless the view has left its tree meanwhile. False when the framework
    // could not start the drag (the view then is no drag source and the completion never runs).
    bool performExternalDragDropOfFiles(BaseView* view, const FileList& paths, bool canMoveFiles,
                                        std::function<void()> completion);
    BaseView* externalDragSourceView() const { return externalDragSource; }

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
    using ListenerList = std::vector<std::shared_ptr<GlobalListener>>;

    // Drops every reference held to the view or to anything inside it.
    void dropReferencesInside(BaseView* view);
    // The window becomes the active one and moves to the end of the window list.
    void activateWindow(std::vector<std::shared_ptr<WindowPair>>::iterator found);
    void storePosition(const ViewMouseEvent& event);
    // The listeners that the predicate selects, as they stand now.
    template <typename Predicate> ListenerList snapshot(Predicate&& selects) const;
    // The modal view admits the listener and, when it asks for it, its window is the active one.
    bool passesFilters(const GlobalListener& listener) const;
    // The listener's copy of the event: in its coordinates, marked as coming from the listener list.
    static ViewMouseEvent listenerEvent(const GlobalListener& listener, const ViewMouseEvent& event);
    // Entry into and exit from the listener's bounds, for listeners that ask for them.
    void trackEntry(const std::shared_ptr<GlobalListener>& listener, const ViewMouseEvent& listenerCopy);
    // Tells the listeners that asked for outside presses and are neither the hit view nor around it.
    void notifyOutside(BaseView* hit);

    core::ui::Point2D lastScreenPosition;
    bool hasLastPosition = false;
    BaseView* activeRootView = nullptr;
    BaseView* hovered = nullptr;
    BaseView* pressed = nullptr;
    BaseView* externalDragSource = nullptr;
    BaseView* modal = nullptr;
    ListenerList listeners;
    // Listeners currently inside their bounds, for the entry and exit notifications.
    ListenerList enteredListeners;
    std::shared_ptr<Handler> handler;
    // Whether the handler listens to the framework's desktop (from the first window on).
    bool listening = false;
    std::vector<std::shared_ptr<WindowPair>> windowList;
    std::array<std::shared_ptr<MouseCursorPimpl>, customCursorCount> cursors;
};
} // namespace bv::gui::base
