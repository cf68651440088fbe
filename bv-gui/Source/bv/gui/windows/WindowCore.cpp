/*
 * Shows, moves and closes a desktop window by driving a framework component that the derived class
 * attaches. The component is reached through the handle, and the root view inside it is what the
 * mouse and keyboard managers know the window by. showAt() puts the component on the desktop,
 * sizes it, shows it and registers the root; close() undoes this in turn but keeps the component
 * and content for another showing. A derived class attaches its component before the first showing
 * and detaches it before destroying it.
 */
#include "bv/gui/windows/WindowCore.h"

#include "bv/core/Unreachable.h"
#include "bv/core/concurrency/Singleton.h"
#include "bv/core/system/SystemInfo.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/gui/base/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bv::gui::windows
{
using core::concurrency::Singleton;
using core::ui::Point2D;
using core::ui::Rect2D;

namespace
{
// Where failures of the unsupported resize requests say they come from.
constexpr const char* resizeFailureSource = "bv-gui/Source/bv/gui/windows/WindowCore";
// These numbers become the part after the @ in the failure text, as in WindowCore@211. They are
// fixed values, compared by the tests, and do not follow the position of the code.
constexpr int setResizeInfoLine = 211;
constexpr int resizeInfoLine = 216;

// Truncated toward zero; values beyond the integer range are held at its ends.
int truncated(double value)
{
    // std::clamp would hand a NaN through, and converting that to int is undefined behaviour.
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Clamping comes before the cast, since a double outside the int range cannot be converted.
    // Fractions are dropped toward zero: 10.7 gives 10 and -10.7 gives -10.
    return static_cast<int>(std::clamp(value, lowest, highest));
}

Rect2D toRect(const juce::Rectangle<int>& rect)
{
    return {double(rect.getX()), double(rect.getY()), double(rect.getWidth()), double(rect.getHeight())};
}
} // namespace

WindowCore::WindowCore() : handle(std::make_unique<WindowHandle>()), rootView(*this)
{
    handle->owner = this;
    rootView.setDrawsBackground(true);
    rootView.setBackgroundColor(core::ui::Color(1.0, 1.0, 1.0, 1.0));
    // The desktop-wide mouse listener of the MouseManager hears only what some component takes.
    if (auto* component = rootView.pimpl())
        component->setInterceptsMouseClicks(true, true);
}

WindowCore::~WindowCore()
{
    // A window destroyed while shown has not been through close(), so its root is unregistered
    // here, before the member itself is destroyed. Either manager may already be gone, hence the
    // null checks.
    if (const auto mouse = Singleton::get<base::MouseManager>())
        mouse->removeWindow(&rootView);
    if (const auto keyboard = Singleton::get<base::KeyboardManager>())
        keyboard->forgetView(&rootView);
}

void WindowCore::attachComponent(juce::Component* component)
{
    handle->component = component;
    handle->resizableWindow = nullptr;
    handle->interactive = true;
    if (component == nullptr)
        return;

    component->setOpaque(true);
    component->setWantsKeyboardFocus(false);
    component->setInterceptsMouseClicks(false, true);
    if (auto* rootComponent = rootView.pimpl())
    {
        rootComponent->setWantsKeyboardFocus(true);
        // addChildComponent does not make a child visible, so the root is made visible itself; it
        // then appears and disappears with its parent.
        rootComponent->setVisible(true);
        component->addChildComponent(rootComponent);
    }
}

void WindowCore::setContentView(base::View* view)
{
    contentView = view;
    rootView.removeAllSubviews();
    if (view != nullptr)
        rootView.addSubview(view);
    // The window's bounds have not changed, so no resize would arrive by itself to size the new
    // content.
    if (isVisible())
        runResized();
}

void WindowCore::showAt(const Rect2D& frame)
{
    if (handle->component == nullptr)
        return;
    // The style flags are given when the native window is created, so a window already on the
    // desktop leaves it first and is added again.
    if (isOnDesktop())
        removeFromDesktop();

    int style = 0;
    if (handle->temporary)
        style |= juce::ComponentPeer::windowIsTemporary;
    // A window that is not interactive lets both clicks and keys pass by.
    if (!handle->interactive)
        style |= juce::ComponentPeer::windowIgnoresMouseClicks | juce::ComponentPeer::windowIgnoresKeyPresses;
    addToDesktop(style);
    setBounds(frame);

    const auto keyboard = Singleton::get<base::KeyboardManager>();
    if (keyboard != nullptr)
        keyboard->makeKeyWindowOf(&rootView);
    setVisible(true);
    // Showing a visible window again gets here without a removeWindow in between, so the manager
    // must keep a single entry for a root it already holds.
    if (const auto mouse = Singleton::get<base::MouseManager>())
        mouse->addWindow(&rootView);
    // Asked once more now that the window shows: a hidden component cannot take the keyboard focus.
    if (keyboard != nullptr)
        keyboard->makeKeyWindowOf(&rootView);
}

void WindowCore::showCentred(const Point2D& size, std::optional<Point2D> point)
{
    const Rect2D area =
        point.has_value() ? core::system::getDisplayUserArea(*point) : core::system::getMainDisplayUserArea();
    // In a user area of {0, 0, 1920, 1080} a size of 200 by 100 gives the origin (860, 490). A
    // window larger than the area starts left of it or above it.
    showAt({area.x + area.width / 2.0 - size.x / 2.0, area.y + area.height / 2.0 - size.y / 2.0, size.x, size.y});
}

void WindowCore::close()
{
    // A hidden window keeps whatever registrations its root has; the destructor still removes
    // them.
    if (!isVisible())
        return;
    setVisible(false);
    if (isOnDesktop())
        removeFromDesktop();
    if (const auto mouse = Singleton::get<base::MouseManager>())
        mouse->removeWindow(&rootView);
    if (const auto keyboard = Singleton::get<base::KeyboardManager>())
        keyboard->forgetView(&rootView);
}

void WindowCore::toFront()
{
    // Passing true also asks for the keyboard focus, whereas bringToFront() passes false and
    // leaves the focus and the key window alone.
    if (handle->component != nullptr)
        handle->component->toFront(true);
    if (const auto keyboard = Singleton::get<base::KeyboardManager>())
        keyboard->makeKeyWindowOf(&rootView);
}

void WindowCore::setResizeInfo(const base::WindowResizeInfo&)
{
    core::throwUnreachable("Window does not support resize", resizeFailureSource, setResizeInfoLine);
}

base::WindowResizeInfo WindowCore::resizeInfo()
{
    // No value is returned because this call leaves by an exception.
    core::throwUnreachable("Window does not support resize", resizeFailureSource, resizeInfoLine);
}

bool WindowCore::isVisible() const
{
    return handle->component != nullptr && handle->component->isVisible();
}

void WindowCore::setBounds(const Rect2D& frame)
{
    if (handle->component != nullptr)
        handle->component->setBounds(truncated(frame.x), truncated(frame.y), truncated(frame.width),
                                     truncated(frame.height));
}

Rect2D WindowCore::bounds() const
{
    return handle->component != nullptr ? toRect(handle->component->getBounds()) : Rect2D{};
}

Rect2D WindowCore::screenBounds() const
{
    return handle->component != nullptr ? toRect(handle->component->getScreenBounds()) : Rect2D{};
}

void WindowCore::bringToFront()
{
    if (handle->component != nullptr)
        handle->component->toFront(false);
}

bool WindowCore::isOnDesktop() const
{
    return handle->component != nullptr && handle->component->isOnDesktop();
}

void WindowCore::addToDesktop(int styleFlags)
{
    // With no native parent given, the component becomes a top-level window of its own.
    if (handle->component != nullptr)
        handle->component->addToDesktop(styleFlags, nullptr);
}

void WindowCore::removeFromDesktop()
{
    if (handle->component != nullptr)
        handle->component->removeFromDesktop();
}

void WindowCore::setVisible(bool shouldBeVisible)
{
    if (handle->component != nullptr)
        handle->component->setVisible(shouldBeVisible);
}

void WindowCore::runResized()
{
    // Calls the component's handler directly, without a change of bounds.
    if (handle->component != nullptr)
        handle->component->resized();
}
} // namespace bv::gui::windows
