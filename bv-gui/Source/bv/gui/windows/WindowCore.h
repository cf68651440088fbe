#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/BaseView.h"
#include "bv/gui/windows/WindowHandle.h"
#include "bv/gui/windows/WindowView.h"

#include <memory>
#include <optional>

namespace bv::gui::base
{
class View;
}

namespace bv::gui::windows
{
// A desktop window of the toolkit's own, apart from the host's editor window: a framework component
// on the desktop (attached by the concrete window) with a root view that holds one content view.
// While shown the window is registered with the MouseManager and is the KeyboardManager's key
// window; closing unregisters it, and it can be shown again.
//
// Message thread only, like every framework component.
class WindowCore
{
public:
    WindowCore();
    virtual ~WindowCore();

    WindowCore(const WindowCore&) = delete;
    WindowCore& operator=(const WindowCore&) = delete;

    // --- The overridable operations, in their fixed order
    // The view becomes the root view's only subview; a shown window sizes it to itself at once.
    virtual void setContentView(base::View* view);
    // The frame is in screen coordinates; each call re-creates the native window at the new bounds.
    virtual void showAt(const core::ui::Rect2D& frame);
    // Centred in the user area of the display holding the point, or of the main display.
    virtual void showCentred(const core::ui::Point2D& size, std::optional<core::ui::Point2D> point = std::nullopt);
    // Nothing when the window is not visible.
    virtual void close();
    // Brings the window to the front with the keyboard focus and makes it the key window.
    virtual void toFront();
    // Resizing is not supported: both throw the unreachable-code failure.
    virtual void setResizeInfo(const base::WindowResizeInfo& info);
    virtual base::WindowResizeInfo resizeInfo();

    // --- The component, through the handle. Without an attached component these do nothing and
    // report an empty, invisible window.
    bool isVisible() const;
    // Each value truncated to an integer.
    void setBounds(const core::ui::Rect2D& frame);
    core::ui::Rect2D bounds() const;
    core::ui::Rect2D screenBounds() const;
    void bringToFront();
    bool isOnDesktop() const;
    void addToDesktop(int styleFlags);
    void removeFromDesktop();
    void setVisible(bool shouldBeVisible);
    void runResized();

    WindowView& root() { return rootView; }
    base::View* content() const { return contentView; }
    const WindowHandle& windowHandle() const { return *handle; }

protected:
    // Makes the component the desktop window of this one: it takes clicks for its children only and
    // no keyboard focus, while the root view's component, its last child, takes the focus.
    void attachComponent(juce::Component* component);
    void setTemporary(bool isTemporary) { handle->temporary = isTemporary; }
    // The window's component is going away.
    void detachComponent() { handle->component = nullptr; }

private:
    std::unique_ptr<WindowHandle> handle;
    WindowView rootView;
    base::View* contentView = nullptr;
};
} // namespace bv::gui::windows
