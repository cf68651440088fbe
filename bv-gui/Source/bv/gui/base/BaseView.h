#pragma once

#include "bv/core/concurrency/AbstractObserver.h"
#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/CommandId.h"
#include "bv/gui/base/CursorKind.h"
#include "bv/gui/base/ViewKeyEvent.h"
#include "bv/gui/base/ViewMouseEvent.h"
#include "bv/gui/time/Timer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class StringArray;
}

namespace bv::gui::base
{
class GraphicsContext;
struct ImageLayer;

// Paths of dragged files, as UTF-8 text.
using FileList = std::vector<std::string>;

// The three words of a value asked of the ancestors.
struct InheritedValue
{
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::int64_t third = 0;
};

// How a window may be resized, as a window's root view describes it.
struct WindowResizeInfo
{
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::int64_t third = 0;
};

// A node of the toolkit's view tree and the base of every view. A view has a frame in its parent's
// coordinates, subviews drawn back to front, flags, a tooltip, a cursor, links for keyboard
// navigation, image layers drawn over its content and an optional animated frame change. Its
// framework component (Pimpl) carries it on screen; mouse input reaches it through the MouseManager,
// keys through the KeyboardManager.
//
// A view never owns its subviews or its image layers: their owners hold them as members. A view that
// ends itself from its own callback uses deleteLater.
//
// Threads: everything on the message thread, except handleNotification, which any thread may call;
// it only schedules a repaint on the message thread, which is dropped if the view is gone by then.
class BaseView : public core::concurrency::AbstractObserver
{
public:
    class Pimpl;

    BaseView();
    ~BaseView() override;

    BaseView(const BaseView&) = delete;
    BaseView& operator=(const BaseView&) = delete;

    // --- The overridable operations, in their fixed order
    void handleNotification(const core::concurrency::Notification& notification) override;
    virtual void deleteLater();
    virtual void deleteNow();
    virtual void setFrame(const core::ui::Rect2D& newFrame);
    virtual void addSubview(BaseView* view);
    virtual void removeSubview(BaseView* view);
    virtual void removeAllSubviews();
    // Tab and Shift+Tab pass true, every other caller false.
    virtual void becomeFirstResponder(bool byKeyNavigation);
    virtual void didBecomeFirstResponder(bool byKeyNavigation);
    // accept is false when the user cancels or the window stops being key, true when focus moves on.
    virtual void resignFirstResponder(bool accept);
    virtual void didResignFirstResponder();
    virtual bool keyDown(const ViewKeyEvent& event);
    virtual void repaint();
    virtual void draw(GraphicsContext& context);
    virtual void drawImageLayers(GraphicsContext& context);
    // The mouse operations a view does not override go to its parent, moved by the view's origin.
    virtual void mouseDown(const ViewMouseEvent& event);
    virtual void mouseDoubleClick(const ViewMouseEvent& event);
    virtual void mouseUp(const ViewMouseEvent& event);
    virtual void mouseDragged(const ViewMouseEvent& event);
    virtual void mouseMoved(const ViewMouseEvent& event);
    virtual void mouseEntered(const ViewMouseEvent& event);
    virtual void mouseExited(const ViewMouseEvent& event);
    virtual void rightMouseDown(const ViewMouseEvent& event);
    virtual void rightMouseUp(const ViewMouseEvent& event);
    virtual void rightMouseDragged(const ViewMouseEvent& event);
    virtual void mouseDownOutside();
    virtual void scrollWheel(const ViewMouseEvent& event);
    virtual bool isTextInputActive();
    virtual bool isInterestedInFileDrag(const FileList& files);
    virtual void filesDropped(const FileList& files, const core::ui::Point2D& position);
    virtual void fileDragEnter(const FileList& files, const core::ui::Point2D& position);
    virtual void fileDragMove(const FileList& files, const core::ui::Point2D& position);
    virtual void fileDragExit(const FileList& files);
    // The answering view fills the framework's file list and can-move flag.
    virtual bool shouldDropFilesWhenDraggingExternally(const core::ui::Point2D& position, juce::StringArray& files,
                                                       bool& canMoveFiles);
    virtual InheritedValue inheritedValue(std::int64_t first, std::int64_t second);
    virtual CursorKind cursor();
    virtual void setCursor(CursorKind kind);
    virtual void setHidden(bool shouldBeHidden);
    // True when neither the view nor an ancestor is hidden.
    virtual bool canBecomeKeyView();
    virtual void repaintTree();
    virtual bool canPerformCommand(CommandId id);
    virtual void performCommand(CommandId id);
    // The bounds less the top strip when the view has one.
    virtual core::ui::Rect2D contentBounds();
    virtual bool isInKeyWindow();
    virtual void windowDidBecomeKey();
    virtual void windowDidResignKey();
    // Sets the frame to the unscaled frame times the factor; the factor is not stored.
    virtual void applyScale(double factor);
    virtual void setUnscaledOrigin(const core::ui::Point2D& origin);
    virtual void setUnscaledSize(const core::ui::Point2D& size);
    // Stores the frame and applies the scale 1, not the stored one.
    virtual void setUnscaledFrame(const core::ui::Rect2D& newFrame);
    virtual void setScale(double newScale);
    virtual BaseView* previousKeyView();
    // Links both ways: the view's next key view becomes this one.
    virtual void setPreviousKeyView(BaseView* view);
    virtual BaseView* nextKeyView();
    virtual void setNextKeyView(BaseView* view);
    virtual BaseView* nextResponder();
    virtual void setNextResponder(BaseView* view);
    virtual void lostFocusToClick();
    // A window's root view answers these two; a root that is no window's answers with the value it
    // was given and false.
    virtual WindowResizeInfo windowResizeInfo(WindowResizeInfo info, std::int64_t first, std::int64_t second);
    virtual bool requestWindowResize(const WindowResizeInfo& info);

    // --- Geometry
    const core::ui::Rect2D& frame() const { return frameRect; }
    core::ui::Rect2D bounds() const { return {0.0, 0.0, frameRect.width, frameRect.height}; }
    const core::ui::Rect2D& unscaledFrame() const { return unscaledFrameRect; }
    double scale() const { return scaleFactor; }
    // Where the component is on the screen.
    core::ui::Rect2D screenFrame() const;
    core::ui::Point2D screenToLocal(const core::ui::Point2D& point) const;
    core::ui::Point2D localToScreen(const core::ui::Point2D& point) const;
    // A copy of the event in this view's coordinates, with the inside flag set for them.
    ViewMouseEvent localMouseEvent(const ViewMouseEvent& event) const;
    // The deepest view under the screen point: the topmost visible subview whose screen rectangle holds
    // the point (all four edges included), searched recursively, else this view; null for a view that
    // passes the mouse to its parent.
    BaseView* hitTest(const core::ui::Point2D& screenPoint);
    // The frame animation is still moving the component.
    bool isAnimating() const { return animationTimer.isRunning(); }
    void setAnimatesFrame(bool shouldAnimate) { animatesFrame = shouldAnimate; }
    bool animatesFrameChanges() const { return animatesFrame; }
    void setAnimationDuration(double seconds) { animationDuration = seconds; }

    // --- Tree
    BaseView* parent() const { return parentView; }
    BaseView* root();
    const std::vector<BaseView*>& subviews() const { return subviewList; }
    // The view is a proper ancestor of this one.
    bool isDescendantOf(const BaseView* view) const;
    // The view lies somewhere below this one.
    bool containsView(const BaseView* view) const;
    // Draws this view directly behind its sibling.
    void moveBehind(BaseView* sibling);
    bool isHiddenInTree() const;

    // --- Flags and text
    bool isHidden() const { return hidden; }
    bool isFocused() const { return focused; }
    // Hit testing skips this view and everything inside it; entry and exit go to the parent.
    void setPassesMouseToParent(bool passes);
    bool passesMouseToParent() const { return passesMouse; }
    void setTooltip(const std::string& text) { tooltipText = text; }
    const std::string& tooltip() const { return tooltipText; }
    BaseView* responderRedirect() const { return redirect; }
    void setResponderRedirect(BaseView* view) { redirect = view; }
    bool resignsOnOutsideClick() const { return resignsOnClickOutside; }
    void keepResponderOnOutsideClick() { resignsOnClickOutside = false; }
    bool notifiesResponderOnClick() const { return notifiesResponder; }
    void setNotifiesResponderOnClick(bool notifies) { notifiesResponder = notifies; }
    // A view that registers itself as global mouse listener sets this, so that it is unregistered
    // when it goes.
    void setIsGlobalListener(bool isListener) { isGlobalListener = isListener; }
    void setHasTopStrip(bool hasStrip) { hasTopStrip = hasStrip; }

    // --- Drawing
    void addImageLayer(ImageLayer* layer);
    const std::vector<ImageLayer*>& imageLayers() const { return layers; }
    // 0 invisible to 1 opaque, kept by the framework in steps of 1/255; always repaints.
    void setAlpha(double newAlpha);
    double alpha() const;
    void setOpaque(bool opaque);
    // Ends a pending input-method composition of the window holding the view.
    void dismissPendingTextInput();
    Pimpl* pimpl() const { return component.get(); }

protected:
    // For views that keep their own first-responder state.
    void setFocused(bool isFocused) { focused = isFocused; }

private:
    struct Liveness;

    void animationTick();
    void forwardToParent(void (BaseView::*operation)(const ViewMouseEvent&), const ViewMouseEvent& event);
    void detachSubview(BaseView* view);

    std::unique_ptr<Pimpl> component;
    bool hidden = false;
    bool focused = false;
    bool passesMouse = false;
    bool isGlobalListener = false;
    bool hasTopStrip = false;
    bool resignsOnClickOutside = true;
    double scaleFactor = 1.0;
    core::ui::Rect2D unscaledFrameRect;
    bool notifiesResponder = false;
    std::string tooltipText;
    CursorKind cursorKind = CursorKind::Arrow;
    BaseView* parentView = nullptr;
    BaseView* previousKeyViewLink = nullptr;
    BaseView* nextKeyViewLink = nullptr;
    BaseView* nextResponderLink = nullptr;
    BaseView* redirect = nullptr;
    std::vector<BaseView*> subviewList;
    core::ui::Rect2D frameRect;
    std::vector<ImageLayer*> layers;
    bool animatesFrame = false;
    double animationDuration = 0.0;
    time::Timer animationTimer;
    core::ui::Rect2D animationTarget;
    std::array<double, 4> animationStep{};
    // Shared with repaints posted from other threads; cleared when the view goes.
    std::shared_ptr<Liveness> liveness;
};
} // namespace bv::gui::base
