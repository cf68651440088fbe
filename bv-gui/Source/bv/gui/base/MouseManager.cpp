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

struct MouseManager::MouseCursorPimpl
{
    juce::MouseCursor cursor;
};

namespace
{
struct CustomCursor
{
    const EmbeddedImage& picture;
    // In cursor units; an image pixel is half a unit.
    int hotSpotX;
    int hotSpotY;
};

// The custom cursors in their fixed order 0 to 26.
const CustomCursor& customCursor(std::size_t index)
{
    using namespace pictures;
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
    return table[index];
}

constexpr float customCursorScale = 2.0f;

// The custom cursor a kind shows, or -1 for the kinds that show a framework cursor.
int customCursorIndex(CursorKind kind)
{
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

bool isSameOrInside(const BaseView* candidate, const BaseView* view)
{
    return candidate != nullptr && (candidate == view || candidate->isDescendantOf(view));
}
} // namespace

MouseManager::MouseManager()
{
    for (std::size_t index = 0; index < cursors.size(); ++index)
    {
        const auto& custom = customCursor(index);
        const Image image = Image::fromEmbedded(custom.picture);
        auto cursor = std::make_shared<MouseCursorPimpl>();
        if (image.isValid())
            cursor->cursor = juce::MouseCursor(*image.native(), custom.hotSpotX, custom.hotSpotY, customCursorScale);
        cursors[index] = std::move(cursor);
    }
}

MouseManager::~MouseManager() = default;

// --- Windows

void MouseManager::addWindow(BaseView* view)
{
    if (view == nullptr)
        return;
    BaseView* rootView = view->root();
    const bool known = std::any_of(windowList.begin(), windowList.end(),
                                   [rootView](const auto& window) { return window->rootView == rootView; });
    if (known)
        return;
    windowList.push_back(std::make_shared<WindowPair>(WindowPair{rootView->pimpl(), rootView}));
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
    pressed = nullptr;
    hovered = nullptr;
    if (isSameOrInside(externalDragSource, rootView))
        externalDragSource = nullptr;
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
        if (found == windowList.end())
            return;
        const auto window = *found;
        activeRootView = window->rootView;
        windowList.erase(found);
        windowList.push_back(window);
        return;
    }

    if (!juce::Process::isForegroundProcess())
    {
        activeRootView = nullptr;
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

void MouseManager::forgetView(BaseView* view)
{
    if (view == nullptr)
        return;
    dropReferencesInside(view);
    if (const auto keyboard = Singleton::get<KeyboardManager>())
        keyboard->forgetView(view);
}

void MouseManager::dropReferencesInside(BaseView* view)
{
    if (isSameOrInside(activeRootView, view))
        activeRootView = nullptr;
    if (isSameOrInside(hovered, view))
        hovered = nullptr;
    if (isSameOrInside(pressed, view))
        pressed = nullptr;
    if (isSameOrInside(externalDragSource, view))
        externalDragSource = nullptr;
}

bool MouseManager::isAllowedByModal(const BaseView* view) const
{
    return modal == nullptr || isSameOrInside(view, modal);
}

// --- Global listeners

void MouseManager::addGlobalListener(BaseView* view, MouseListenerMask mask)
{
    if (view == nullptr)
        return;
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
    if (pressed == view)
        pressed = nullptr;
    const auto isFor = [view](const auto& listener) { return listener->view == view; };
    if (const auto found = std::find_if(listeners.begin(), listeners.end(), isFor); found != listeners.end())
        listeners.erase(found);
    // The dispatch in progress walks its own snapshot; a cleared entry is skipped there.
    if (const auto found = std::find_if(dispatchList.begin(), dispatchList.end(), isFor); found != dispatchList.end())
        (*found)->view = nullptr;
    if (const auto found = std::find_if(enteredListeners.begin(), enteredListeners.end(), isFor);
        found != enteredListeners.end())
        enteredListeners.erase(found);
}

// --- Hit testing and cursors

BaseView* MouseManager::hitTest(ViewMouseEvent& event)
{
    if (activeRootView == nullptr)
        return nullptr;
    BaseView* hit = activeRootView->hitTest({event.screenX, event.screenY});
    if (hit != nullptr)
        event = hit->localMouseEvent(event);
    return hit;
}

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
