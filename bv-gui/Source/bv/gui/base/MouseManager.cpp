/*
 * Routes the desktop's mouse events to views. A handler registered with the framework converts
 * each event; the manager hit-tests it in the active root view, updates the hovered and pressed
 * views and sends copies to the global listeners whose masks match. Presses, drags and releases
 * share the pressed view, moves and exits the hovered one. Callbacks may change the view tree, the
 * listener list and these pointers, so listeners are walked as snapshots and the pointers are
 * compared again after calls. Window focus order, the custom cursors and external file drags are
 * kept here too.
 */
#include "bv/gui/base/MouseManager.h"

#include "bv/gui/base/BaseView.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/KeyboardManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace bv::gui::base
{
using core::concurrency::Singleton;

// A default-made one holds the framework's normal arrow, which is what remains when a cursor
// picture cannot be read.
struct MouseManager::MouseCursorPimpl
{
    juce::MouseCursor cursor;
};

// The framework's listener for the whole desktop: every mouse event of every framework component of
// the process, and every change of keyboard focus. Message thread.
class MouseManager::Handler : public juce::MouseListener, public juce::FocusChangeListener
{
public:
    explicit Handler(MouseManager& owner) : manager(owner) {}

    void mouseMove(const juce::MouseEvent& event) override
    {
        manager.pointerEvent(event.originalComponent, false);
        manager.handleMouseMove(toMouseEvent(event));
    }
    void mouseEnter(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent& event) override { manager.handleMouseExit(toMouseEvent(event)); }
    void mouseDown(const juce::MouseEvent& event) override
    {
        // The window is activated before the press is routed, because hitTest searches only the
        // active root view. In the other order the first click into a second window would be
        // tested against the window that was active before.
        manager.pointerEvent(event.originalComponent, true);
        manager.handleMouseDown(toMouseEvent(event));
    }
    void mouseDrag(const juce::MouseEvent& event) override
    {
        // The desktop also reports the pointer's position while a button is held, moved or not.
        if (event.mouseWasDraggedSinceMouseDown())
            manager.handleMouseDrag(toMouseEvent(event));
    }
    void mouseUp(const juce::MouseEvent& event) override { manager.handleMouseUp(toMouseEvent(event)); }
    void mouseDoubleClick(const juce::MouseEvent& event) override
    {
        manager.handleMouseDoubleClick(toMouseEvent(event));
    }
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override
    {
        manager.handleMouseWheel(toMouseEvent(event), wheel);
    }

    void globalFocusChanged(juce::Component* focusedComponent) override { manager.focusChanged(focusedComponent); }

    MouseManager& manager;
};

namespace
{
struct CustomCursor
{
    // Refers to the embedded art without copying it, so the picture must live as long as the
    // table.
    const EmbeddedImage& picture;
    // In cursor units; an image pixel is half a unit.
    int hotSpotX;
    int hotSpotY;
};

// The custom cursors in their fixed order 0 to 26.
const CustomCursor& customCursor(std::size_t index)
{
    using namespace pictures;
    // The position in this table is the cursor's number: customCursorIndex returns it and the
    // constructor stores the finished cursor under it. Inserting or moving an entry means
    // renumbering that switch, and a new entry needs a larger customCursorCount.
    static const CustomCursor table[MouseManager::customCursorCount] = {
        {cursorMove, 9, 9},
        {cursorArrowLeftBar, 9, 9},
        {cursorArrowRightBar, 9, 9},
        {cursorUpDownBar, 9, 9},
        {cursorArrowUpBar, 9, 9},
        {cursorArrowDownBar, 9, 9},
        {cursorOpenHand, 9, 9},
        {cursorClosedHand, 9, 9},
        {cursorPointingHand, 9, 9},
        {cursorPointingHandArrows, 3, 4},
        {cursorZoom, 9, 9},
        {cursorRotate, 9, 9},
        {cursorMoveSmall, 9, 9},
        {cursorPencil, 0, 0},
        {cursorEraser, 3, 3},
        {cursorUpDownSmall, 9, 9},
        {cursorLeftBracketBoth, 9, 9},
        {cursorLeftBracketLeft, 9, 9},
        {cursorLeftBracketRight, 9, 9},
        {cursorRightBracketBoth, 9, 9},
        {cursorRightBracketLeft, 9, 9},
        {cursorRightBracketRight, 9, 9},
        {cursorHorizontalArrowsBoxA, 9, 9},
        {cursorHorizontalArrowsBoxB, 9, 9},
        {cursorVerticalArrowsBoxA, 9, 9},
        {cursorVerticalArrowsBoxB, 9, 9},
        {cursorCopyHand, 9, 9},
    };
    // The caller must pass an index below customCursorCount.
    return table[index];
}

// Image pixels per cursor unit: hot spot (9, 9) lies at image pixel (18, 18).
constexpr float customCursorScale = 2.0f;

// The custom cursor a kind shows, or -1 for the kinds that show a framework cursor.
int customCursorIndex(CursorKind kind)
{
    // The cases are not in table order, so each number has to be checked against customCursor:
    // Pencil is entry 13 and Eraser entry 14, though Eraser comes first here.
    switch (kind)
    {
    case CursorKind::ClosedHand:
        return 7;
    case CursorKind::OpenHand:
        return 6;
    case CursorKind::PointingHand:
        return 8;
    case CursorKind::PointingHandArrows:
        return 9;
    case CursorKind::Move:
        return 0;
    case CursorKind::ArrowLeftBar:
        return 1;
    case CursorKind::ArrowRightBar:
        return 2;
    case CursorKind::UpDownBar:
        return 3;
    case CursorKind::ArrowUpBar:
        return 4;
    case CursorKind::ArrowDownBar:
        return 5;
    case CursorKind::Zoom:
        return 10;
    case CursorKind::Rotate:
        return 11;
    case CursorKind::MoveSmall:
        return 12;
    case CursorKind::Eraser:
        return 14;
    case CursorKind::Pencil:
        return 13;
    case CursorKind::UpDownSmall:
        return 15;
    case CursorKind::LeftBracketLeft:
        return 17;
    case CursorKind::LeftBracketRight:
        return 18;
    case CursorKind::LeftBracketBoth:
        return 16;
    case CursorKind::RightBracketLeft:
        return 20;
    case CursorKind::RightBracketRight:
        return 21;
    case CursorKind::RightBracketBoth:
        return 19;
    case CursorKind::HorizontalArrowsBoxA:
        return 22;
    case CursorKind::HorizontalArrowsBoxB:
        return 23;
    case CursorKind::VerticalArrowsBoxA:
        return 24;
    case CursorKind::VerticalArrowsBoxB:
        return 25;
    case CursorKind::CopyHand:
        return 26;
    default:
        return -1;
    }
}

// A null candidate is inside nothing, so the manager's pointers can be passed without a test of
// their own. The view itself counts as inside.
bool isSameOrInside(const BaseView* candidate, const BaseView* view)
{
    return candidate != nullptr && (candidate == view || candidate->isDescendantOf(view));
}
} // namespace

// Builds all custom cursors up front but registers nothing with the desktop; addWindow does that
// for the first window.
MouseManager::MouseManager() : handler(std::make_shared<Handler>(*this))
{

    for (std::size_t index = 0; index < cursors.size(); ++index)
    {
        const auto& custom = customCursor(index);
        const Image image = Image::fromEmbedded(custom.picture);
        auto cursor = std::make_shared<MouseCursorPimpl>();
        // A picture that cannot be read leaves the default cursor in its slot, so the slots after
        // it keep their table numbers.
        if (image.isValid())
            cursor->cursor = juce::MouseCursor(*image.native(), custom.hotSpotX, custom.hotSpotY, customCursorScale);
        cursors[index] = std::move(cursor);
    }
}

MouseManager::~MouseManager()
{
    // The desktop goes with the framework's shut-down, before the message manager does; a registry
    // cleared after that has nothing left to unregister from.
    if (listening && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.removeGlobalMouseListener(handler.get());
        desktop.removeFocusChangeListener(handler.get());
    }
}

// --- Windows

void MouseManager::addWindow(BaseView* view)
{
    if (view == nullptr)
        return;
    // Windows are told apart by their root view, so a second call with any view of a known window
    // adds nothing.
    BaseView* rootView = view->root();
    const bool known = std::any_of(windowList.begin(), windowList.end(),
                                   [rootView](const auto& window) { return window->rootView == rootView; });
    if (known)
        return;
    // The list runs from the least to the most recently activated window, and a new one joins at
    // the back. It is not made active here; that is left to focus changes and pointer events. The
    // root's component is stored now because both of those look windows up by component.
    windowList.push_back(std::make_shared<WindowPair>(WindowPair{rootView->pimpl(), rootView}));
    // The desktop is listened to from the first window on: a processor that never opens one (a
    // render without a display) never brings up the framework's desktop and its windowing system.
    // Without the framework's message loop there is no desktop to listen to (a program that only
    // builds view trees); the manager then routes what it is handed directly.
    if (!listening && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.addGlobalMouseListener(handler.get());
        desktop.addFocusChangeListener(handler.get());
        listening = true;
    }
}

void MouseManager::removeWindow(BaseView* view)
{
    if (view == nullptr)
        return;
    BaseView* rootView = view->root();
    const auto found = std::find_if(windowList.begin(), windowList.end(),
                                    [rootView](const auto& window) { return window->rootView == rootView; });
    if (found == windowList.end())
        return;
    // Both are dropped whichever window they belong to, and the views get no mouseUp or
    // mouseExited for it.
    pressed = nullptr;
    hovered = nullptr;
    if (isSameOrInside(externalDragSource, rootView))
        externalDragSource = nullptr;
    // No other window takes over here: the active root stays null until a focus change or a
    // pointer event chooses one. The entry is erased last because found is still read in this
    // test.
    if (activeRootView == (*found)->rootView)
        activeRootView = nullptr;
    windowList.erase(found);
}

void MouseManager::focusChanged(juce::Component* focusedComponent)
{
    if (focusedComponent != nullptr)
    {
        const auto found =
            std::find_if(windowList.begin(), windowList.end(),
                         [focusedComponent](const auto& window) { return window->component == focusedComponent; });
        // Only a window's own component matches. Focus moving to any other component, such as a
        // child inside the window, leaves the active window as it was.
        if (found != windowList.end())
            activateWindow(found);
        return;
    }

    // The focus left the process. Without an active root hitTest finds nothing, so moves, presses
    // and wheel turns reach no hit view until a window is activated again, and the listeners for
    // outside presses are told as if one had happened.
    if (!juce::Process::isForegroundProcess())
    {
        activeRootView = nullptr;
        notifyAllListenersOutside();
        return;
    }
    // Nothing has the focus, but the process is in front: the key window, or else the most recently
    // focused one, stays active.
    const auto key = std::find_if(windowList.begin(), windowList.end(),
                                  [](const auto& window) { return window->rootView->isFocused(); });
    if (key != windowList.end())
        activeRootView = (*key)->rootView;
    else
        activeRootView = windowList.empty() ? nullptr : windowList.back()->rootView;
}

// Lets the pointer choose the active window where focus has not done so: a press activates the
// window it lands in, a move does so only while no window is active. Moving across a second window
// therefore does not take activity away from the first.
void MouseManager::pointerEvent(juce::Component* component, bool press)
{
    if (component == nullptr || (!press && activeRootView != nullptr))
        return;
    const auto found =
        std::find_if(windowList.begin(), windowList.end(),
                     [component](const auto& window)
                     {
                         // The event names the innermost component, which may be a child of the
                         // window's component, so parents are accepted as well.
                         return window->component != nullptr &&
                                (window->component == component || window->component->isParentOf(component));
                     });
    if (found != windowList.end() && (*found)->rootView != activeRootView)
        activateWindow(found);
}

void MouseManager::activateWindow(std::vector<std::shared_ptr<WindowPair>>::iterator found)
{
    // Moves the window to the back of the list, the place of the most recently activated one,
    // which focusChanged falls back on. The shared pointer is copied first because erase destroys
    // the list's own copy and invalidates the iterator.
    const auto window = *found;
    activeRootView = window->rootView;
    windowList.erase(found);
    windowList.push_back(window);
}

void MouseManager::forgetView(BaseView* view)
{
    if (view == nullptr)
        return;
    // Must run while the views below this one are still attached: whether a stored view lies
    // inside is found out through its links upwards, and a detached one would keep its reference.
    dropReferencesInside(view);
    if (const auto keyboard = Singleton::get<KeyboardManager>())
        keyboard->forgetView(view);
}

// Clears the pointers silently, with no exit or release sent to the views. The window list and the
// global listeners are left alone; removeWindow and removeGlobalListener take care of those.
void MouseManager::dropReferencesInside(BaseView* view)
{
    if (isSameOrInside(activeRootView, view))
        activeRootView = nullptr;
    if (isSameOrInside(hovered, view))
        hovered = nullptr;
    if (isSameOrInside(pressed, view))
        pressed = nullptr;
    // Once the source is null, the completion of a drag still running returns early and the
    // caller's callback is not run.
    if (isSameOrInside(externalDragSource, view))
        externalDragSource = nullptr;
}

bool MouseManager::isAllowedByModal(const BaseView* view) const
{
    // While a modal view is set, only that view and its descendants pass; a null view is refused.
    return modal == nullptr || isSameOrInside(view, modal);
}

// --- Global listeners

void MouseManager::addGlobalListener(BaseView* view, MouseListenerMask mask)
{
    if (view == nullptr)
        return;
    // A view has at most one entry. Adding it again rewrites the mask in place and resets
    // activeWindowOnly, so a snapshot under way sees the new mask too.
    const auto found = std::find_if(listeners.begin(), listeners.end(),
                                    [view](const auto& listener) { return listener->view == view; });
    if (found != listeners.end())
    {
        (*found)->mask = mask;
        (*found)->activeWindowOnly = false;
        return;
    }
    listeners.push_back(std::make_shared<GlobalListener>(GlobalListener{view, mask, false}));
}

void MouseManager::removeGlobalListener(BaseView* view)
{
    if (view == nullptr)
        return;
    // A view that stops listening in the middle of a press gets neither the remaining drags nor
    // the release.
    if (pressed == view)
        pressed = nullptr;
    const auto isFor = [view](const auto& listener) { return listener->view == view; };
    if (const auto found = std::find_if(listeners.begin(), listeners.end(), isFor); found != listeners.end())
    {
        // Every snapshot under way shares this entry: clearing its view makes all of them skip it.
        (*found)->view = nullptr;
        listeners.erase(found);
    }
    if (const auto found = std::find_if(enteredListeners.begin(), enteredListeners.end(), isFor);
        found != enteredListeners.end())
        enteredListeners.erase(found);
}

// Copies the pointers to the matching entries, so callbacks may add or remove listeners while the
// result is walked. A listener added meanwhile is not in it, and a removed one shows a null view,
// which is why the loops test view before each use. The predicate runs here, before any callback.
template <typename Predicate> MouseManager::ListenerList MouseManager::snapshot(Predicate&& selects) const
{
    ListenerList selected;
    selected.reserve(listeners.size());
    for (const auto& listener : listeners)
        if (listener->view != nullptr && selects(*listener))
            selected.push_back(listener);
    return selected;
}

// The caller makes sure that listener.view is not null, since root() is called on it.
bool MouseManager::passesFilters(const GlobalListener& listener) const
{
    if (!isAllowedByModal(listener.view))
        return false;
    return !listener.activeWindowOnly || listener.view->root() == activeRootView;
}

// The copy is in the listener's own coordinates, and the flag lets the view tell it from an event
// that hit the view itself. trackEntry reads the inside value of this copy.
ViewMouseEvent MouseManager::listenerEvent(const GlobalListener& listener, const ViewMouseEvent& event)
{
    ViewMouseEvent copy = listener.view->localMouseEvent(event);
    copy.fromGlobalListener = true;
    return copy;
}

void MouseManager::trackEntry(const std::shared_ptr<GlobalListener>& listener, const ViewMouseEvent& listenerCopy)
{
    // The mouseMoved call just before this in handleMouseMove may have removed the listener.
    if (listener->view == nullptr)
        return;
    const auto entered = std::find(enteredListeners.begin(), enteredListeners.end(), listener);
    const bool wasInside = entered != enteredListeners.end();
    if (listenerCopy.inside && !wasInside)
    {
        // Entry is recorded whichever of the two bits is set, so a listener that asks only for
        // exits is still known to be inside when the pointer leaves. A second event inside finds
        // the record and sends nothing.
        enteredListeners.push_back(listener);
        if ((listener->mask & mouseListener::entered) != 0)
            listener->view->mouseEntered(listenerCopy);
    }
    else if (!listenerCopy.inside && wasInside)
    {
        // Erased before the callback, because mouseExited may change the list and invalidate the
        // iterator.
        enteredListeners.erase(entered);
        if ((listener->mask & mouseListener::exited) != 0)
            listener->view->mouseExited(listenerCopy);
    }
}

void MouseManager::notifyOutside(BaseView* hit)
{
    if (hit == nullptr)
        return;
    const auto outside = snapshot(
        [hit](const GlobalListener& listener)
        {
            // The hit view is tested against the listener, not the reverse: a press on a child of
            // the listener is not outside, a press on the listener's parent is. This happens
            // before the first callback, so a callback may remove the hit view without disturbing
            // the walk.
            return (listener.mask & mouseListener::downOutside) != 0 && listener.view != hit &&
                   !hit->isDescendantOf(listener.view);
        });
    for (const auto& listener : outside)
        if (listener->view != nullptr)
            listener->view->mouseDownOutside();
}

void MouseManager::notifyAllListenersOutside()
{
    const auto outside =
        snapshot([](const GlobalListener& listener) { return (listener.mask & mouseListener::downOutside) != 0; });
    for (const auto& listener : outside)
        if (listener->view != nullptr)
            listener->view->mouseDownOutside();
}

// --- Events

void MouseManager::storePosition(const ViewMouseEvent& event)
{
    // Presses, drags, releases and wheel turns are stored as well, so a move reported afterwards
    // at the same spot counts as a repeat in handleMouseMove.
    lastScreenPosition = {event.screenX, event.screenY};
    hasLastPosition = true;
}

ViewMouseEvent MouseManager::toMouseEvent(const juce::MouseEvent& event)
{
    ViewMouseEvent converted;
    converted.x = event.x;
    converted.y = event.y;
    const auto screen = event.getScreenPosition();
    converted.screenX = screen.x;
    converted.screenY = screen.y;
    converted.shift = event.mods.isShiftDown();
    converted.alt = event.mods.isAltDown();
    converted.ctrl = event.mods.isCtrlDown();
    converted.command = converted.ctrl;
    converted.clickCount = event.getNumberOfClicks();
    // Anything but the left button becomes 1, the middle button included. A plain move has no
    // button down and also carries 1, so the value means something only for presses, drags and
    // releases.
    converted.button = event.mods.isLeftButtonDown() ? 0 : 1;
    return converted;
}

void MouseManager::handleMouseMove(ViewMouseEvent event)
{
    // The desktop repeats the pointer's position on a timer besides the component's own report.
    if (hasLastPosition && lastScreenPosition == core::ui::Point2D{event.screenX, event.screenY})
        return;
    storePosition(event);

    BaseView* hit = hitTest(event);
    if (hit != nullptr)
    {
        if (hit != hovered)
        {
            BaseView* previous = hovered;
            // Set before the callbacks, so that one which makes the manager forget the hit view
            // also clears this pointer. Each later comparison of hovered with hit relies on that:
            // once they differ, the hit view is not called again.
            hovered = hit;
            if (previous != nullptr)
                previous->mouseExited(previous->localMouseEvent(event));
            // The exit may have taken the hit view out of its tree.
            if (hovered == hit)
                hit->mouseEntered(event);
        }
        if (hovered == hit)
        {
            hit->mouseMoved(event);
            if (hovered == hit)
                applyCursorOf(hit);
        }
    }

    const auto moving = snapshot(
        [hit](const GlobalListener& listener)
        {
            // The hit view has had this move as its own event, so the moved bit alone does not
            // select it. With moved and entered together (0x8 | 0x10 = 0x18) the second test
            // selects it, and it gets the copy too.
            const bool wantsMoves = (listener.mask & mouseListener::moved) != 0 && listener.view != hit;
            return wantsMoves || (listener.mask & (mouseListener::entered | mouseListener::exited)) != 0;
        });
    for (const auto& listener : moving)
    {
        // The filters are tested here and not in the snapshot, because an earlier listener's
        // callback may change the modal view or the active window.
        if (listener->view == nullptr || !passesFilters(*listener))
            continue;
        const ViewMouseEvent copy = listenerEvent(*listener, event);
        if ((listener->mask & mouseListener::moved) != 0)
            listener->view->mouseMoved(copy);
        trackEntry(listener, copy);
    }
}

// Works in a fixed order: outside notices, global listeners, the first responder giving way, and
// last the press on the hit view. The earlier stages run view code, so the hit test is repeated
// before the view gets its press.
void MouseManager::handleMouseDown(ViewMouseEvent event)
{
    storePosition(event);
    BaseView* hit = hitTest(event);
    // Set before anyone is called, so that a callback which removes the view can clear it.
    pressed = hit;
    if (hit == nullptr)
        return;
    if (!isAllowedByModal(hit))
    {
        // A refused press leaves no pressed view: its drags and its release must not reach a view
        // that never saw the press (a button outside the modal view would click on the release).
        pressed = nullptr;
        return;
    }

    // Comes after the modal test, so a refused press sends no outside notices.
    notifyOutside(hit);

    const auto pressing = snapshot(
        [&event](const GlobalListener& listener)
        {
            return (event.button == 0 && (listener.mask & mouseListener::leftDown) != 0) ||
                   (event.button == 1 && (listener.mask & mouseListener::rightDown) != 0);
        });
    for (const auto& listener : pressing)
    {
        // The pressed view is passed over because it gets the press itself at the end; a copy here
        // would make it two.
        if (listener->view == nullptr || listener->view == pressed || !passesFilters(*listener))
            continue;
        const ViewMouseEvent copy = listenerEvent(*listener, event);
        if (event.button == 0)
            listener->view->mouseDown(copy);
        else
            listener->view->rightMouseDown(copy);
    }

    // A listener may have moved or removed the hit view meanwhile; then the press reaches nobody.
    ViewMouseEvent local = event;
    // The test goes by the screen position and also refreshes the local coordinates, in case the
    // view moved but is still under the pointer.
    BaseView* again = hitTest(local);
    if (again == nullptr || again != hit)
    {
        // Cleared only while it still names this view, as a callback may have stored another
        // value.
        if (pressed == hit)
            pressed = nullptr;
        return;
    }
    pressed = again;

    if (const auto keyboard = Singleton::get<KeyboardManager>())
    {
        // The old responder gives way before the press is delivered. Done afterwards, this would
        // clear a responder that the clicked view had just installed.
        BaseView* first = keyboard->firstResponder();
        if (first != nullptr && first != again && first->resignsOnOutsideClick())
        {
            if (again->notifiesResponderOnClick())
                first->lostFocusToClick();
            // lostFocusToClick may already have changed the first responder; a new one is left in
            // place. The true accepts the old responder's edit, where Escape would cancel it.
            if (keyboard->firstResponder() == first)
                keyboard->clearFirstResponder(true);
        }
    }

    if (local.button == 0)
        again->mouseDown(local);
    else
        again->rightMouseDown(local);
}

void MouseManager::handleMouseUp(ViewMouseEvent event)
{
    storePosition(event);
    // Taken before the release is delivered, so listeners added by the view's mouseUp are not told
    // of it.
    const auto tracking = snapshot([](const GlobalListener& listener)
                                   { return (listener.mask & (mouseListener::entered | mouseListener::exited)) != 0; });

    if (BaseView* released = pressed)
    {
        // Cleared before the callback, so a release arriving from within it is not delivered
        // twice. The view gets its release wherever the pointer is, converted to its own
        // coordinates.
        pressed = nullptr;
        const ViewMouseEvent local = released->localMouseEvent(event);
        if (local.button == 0)
            released->mouseUp(local);
        else
            released->rightMouseUp(local);
    }

    // Drags are not sent to listeners, so the pointer may have crossed their bounds since the
    // press; entries and exits are caught up here.
    for (const auto& listener : tracking)
        if (listener->view != nullptr && passesFilters(*listener))
            trackEntry(listener, listenerEvent(*listener, event));

    // Hovering is looked at again after every release, even at the same position.
    hasLastPosition = false;
    // storePosition saved this very position above, so without the reset handleMouseMove would
    // return at once.
    handleMouseMove(event);
}

void MouseManager::handleMouseDrag(ViewMouseEvent event)
{
    // Drags follow the pressed view without a hit test, even when the pointer is over another
    // view. With no pressed view, as after a press refused by the modal view, the drag is dropped.
    BaseView* dragged = pressed;
    if (dragged == nullptr)
        return;
    storePosition(event);
    const ViewMouseEvent local = dragged->localMouseEvent(event);
    if (local.button == 0)
        dragged->mouseDragged(local);
    else
        dragged->rightMouseDragged(local);
    // mouseDragged may have removed the view, which clears pressed; its cursor is then not asked
    // for.
    if (pressed == dragged)
        applyCursorOf(dragged);
}

void MouseManager::handleMouseWheel(ViewMouseEvent event, const juce::MouseWheelDetails& wheel)
{
    event.wheelDeltaX = wheel.deltaX;
    event.wheelDeltaY = wheel.deltaY;
    storePosition(event);
    BaseView* hit = hitTest(event);
    if (hit == nullptr)
        return;
    notifyOutside(hit);
    // A listener told of the outside event may have removed the hit view; only a view still under the
    // pointer gets the wheel.
    ViewMouseEvent local = event;
    if (hitTest(local) == hit)
        hit->scrollWheel(local);
}

// Calls the root's hit test directly, as the event is const and the manager's hitTest would
// rewrite it. Hovered, pressed and the stored position stay as they are, and global listeners get
// no copy.
void MouseManager::handleMouseDoubleClick(const ViewMouseEvent& event)
{
    if (activeRootView == nullptr)
        return;
    if (BaseView* hit = activeRootView->hitTest({event.screenX, event.screenY}))
        hit->mouseDoubleClick(hit->localMouseEvent(event));
}

void MouseManager::handleMouseExit(const ViewMouseEvent& event)
{
    BaseView* left = hovered;
    if (left == nullptr)
        return;
    // Cleared before the callback, so that updateCursor called from mouseExited does not apply the
    // cursor of the view just left.
    hovered = nullptr;
    left->mouseExited(left->localMouseEvent(event));
}

// --- External file drags

bool MouseManager::performExternalDragDropOfFiles(BaseView* view, const FileList& paths, bool canMoveFiles,
                                                  std::function<void()> completion)
{
    if (view == nullptr)
        return false;
    juce::StringArray files;
    for (const auto& path : paths)
        files.add(juce::String::fromUTF8(path.data(), static_cast<int>(path.size())));

    // Set before the drag starts, since the completion does nothing when it finds no source.
    externalDragSource = view;
    // The drag may outlive the manager (the registry is cleared while the system's drag runs).
    std::weak_ptr<Handler> alive = handler;
    const bool started = juce::DragAndDropContainer::performExternalDragDropOfFiles(
        files, canMoveFiles, view->pimpl(),
        [alive, completion = std::move(completion)]
        {
            const auto owner = alive.lock();
            if (owner == nullptr || owner->manager.externalDragSource == nullptr)
                return;
            // Cleared before the callback, so that a new drag started from it keeps its own
            // source.
            owner->manager.externalDragSource = nullptr;
            if (completion)
                completion();
        });
    // A drag that did not start takes its source back, unless another view has been stored
    // meanwhile.
    if (!started && externalDragSource == view)
        externalDragSource = nullptr;
    return started;
}

// --- Hit testing and cursors

BaseView* MouseManager::hitTest(ViewMouseEvent& event)
{
    if (activeRootView == nullptr)
        return nullptr;
    // Only the active window is searched, by screen position. On a hit the caller's event is
    // replaced by one in the hit view's coordinates; on a miss it stays unchanged.
    BaseView* hit = activeRootView->hitTest({event.screenX, event.screenY});
    if (hit != nullptr)
        event = hit->localMouseEvent(event);
    return hit;
}

// Shows the hovered view's current cursor without waiting for a move, since handleMouseMove drops
// repeated reports of a resting pointer.
void MouseManager::updateCursor()
{
    if (hovered != nullptr)
        applyCursorOf(hovered);
}

void MouseManager::applyCursorOf(BaseView* view)
{
    if (view == nullptr)
        return;
    // The window shows the cursor of its root's component (the host component asks that one).
    if (auto* component = view->root()->pimpl())
        component->setMouseCursor(cursorFor(view->cursor()));
}

// Framework cursors are chosen first, then the custom pictures by table number, and the normal
// arrow serves every kind left over. Pencil, for example, passes the switch, gets index 13 and
// returns cursors[13].
juce::MouseCursor MouseManager::cursorFor(CursorKind kind) const
{
    switch (kind)
    {
    case CursorKind::Text:
        return juce::MouseCursor::IBeamCursor;
    case CursorKind::Crosshair:
        return juce::MouseCursor::CrosshairCursor;
    case CursorKind::ResizeCorner:
        return juce::MouseCursor::BottomRightCornerResizeCursor;
    default:
        break;
    }
    const int index = customCursorIndex(kind);
    if (index >= 0 && cursors[static_cast<std::size_t>(index)] != nullptr)
        return cursors[static_cast<std::size_t>(index)]->cursor;
    return juce::MouseCursor::NormalCursor;
}
} // namespace bv::gui::base
