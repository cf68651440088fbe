/*
 * Implements a node of the view tree, where each view drives one framework component and the order
 * of the subviews is also their stacking order. Mouse events, drag questions and resize requests
 * that a view does not handle climb to its parent until an override answers or the root gives a
 * default. Frame changes run through setFrame, which either places the component at once or lets a
 * timer walk it to the target. The shared managers are looked up at each use and may be absent. A
 * view that leaves the tree is unlinked, not deleted, and the managers forget it first.
 */
#include "bv/gui/base/BaseView.h"

#include "bv/core/system/MessageThread.h"
#include "bv/gui/base/BaseTooltipManager.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/ImageLayer.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bv::gui::base
{
using core::concurrency::Singleton;
using core::ui::Point2D;
using core::ui::Rect2D;

// The view a posted repaint is meant for; the view clears it as it goes. Read and cleared on the
// message thread only.
struct BaseView::Liveness
{
    BaseView* view = nullptr;
};

namespace
{
// Truncation toward zero, as the framework's integer bounds want it; values it cannot hold are cut
// to the integer range instead of being undefined.
int toComponentInt(double value)
{
    // NaN has to be caught before the clamp, which would pass it through to a cast that is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // After the clamp the cast only drops the fraction: -3.7 becomes -3, and 1e12 becomes the
    // largest int.
    return static_cast<int>(std::clamp(value, lowest, highest));
}

juce::Rectangle<int> toComponentBounds(const Rect2D& rect)
{
    // The four values are cut independently, so the right edge can land a unit short: x 0.6 with
    // width 10.6 becomes 0 and 10, although 11.2 would cut to 11.
    return {toComponentInt(rect.x), toComponentInt(rect.y), toComponentInt(rect.width), toComponentInt(rect.height)};
}

Rect2D toRect(const juce::Rectangle<int>& rect)
{
    return {double(rect.getX()), double(rect.getY()), double(rect.getWidth()), double(rect.getHeight())};
}

constexpr double animationPeriodSeconds = 0.025;

// A view that leaves its tree, or a root that goes, is forgotten by both managers. The mouse manager
// passes it on to the keyboard manager; without a mouse manager the keyboard manager is told directly.
void forgetInManagers(BaseView* view)
{
    if (const auto mouse = Singleton::get<MouseManager>())
        mouse->forgetView(view);
    else if (const auto keyboard = Singleton::get<KeyboardManager>())
        keyboard->forgetView(view);
}
} // namespace

// The timer callback captures this, so it must be stopped before the view goes. The liveness token
// is shared because posted repaints may outlive the view.
BaseView::BaseView()
    : component(std::make_unique<Pimpl>()), animationTimer([this] { animationTick(); }),
      liveness(std::make_shared<Liveness>())
{
    component->setView(this);
    liveness->view = this;
}

BaseView::~BaseView()
{
    // Cleared before any teardown, so that a repaint still waiting in the message queue finds null
    // and does nothing.
    liveness->view = nullptr;
    animationTimer.stop();

    if (isGlobalListener)
        if (const auto mouse = Singleton::get<MouseManager>())
            mouse->removeGlobalListener(this);
    if (const auto keyboard = Singleton::get<KeyboardManager>())
        keyboard->removeKeyListener(this);

    // removeSubview takes this view out of the parent's list and also tells the managers, which is
    // why only the root branch has to do that itself.
    if (parentView != nullptr)
    {
        parentView->removeSubview(this);
    }
    else
    {
        // A root whose owner did not unregister it must not be left behind in the managers.
        if (const auto mouse = Singleton::get<MouseManager>())
            mouse->removeWindow(this);
        forgetInManagers(this);
    }

    // Subviews are not owned here and live on as roots. Without this reset, their own destructors
    // would later call removeSubview on a parent that no longer exists.
    for (auto* subview : subviewList)
        subview->parentView = nullptr;

    if (const auto tooltips = Singleton::get<BaseTooltipManager>())
        tooltips->forgetView(this);

    // The component goes first; framework callbacks it makes while it goes find no view.
    component->setView(nullptr);
    component.reset();
}

void BaseView::handleNotification(const core::concurrency::Notification&)
{
    // The closure holds a copy of the shared token instead of this, so it stays valid if the view
    // is destroyed before the message thread runs it.
    core::system::callOnMessageThread(
        [token = liveness]
        {
            if (token->view != nullptr)
                token->view->repaint();
        });
}

void BaseView::deleteLater()
{
    // The message is delivered later from the message queue, so the view is still alive when this
    // call returns.
    if (component != nullptr)
        component->postCommandMessage(-1);
}

void BaseView::deleteNow()
{
    // Requires a view created with new; neither this method's caller nor an override may touch the
    // view afterwards.
    delete this;
}

void BaseView::setFrame(const Rect2D& newFrame)
{
    const Rect2D oldFrame = frameRect;
    // The target is stored at once, even when the component is about to travel there gradually.
    // During an animation frameRect therefore holds the end position, while screenFrame reports
    // where the component is now.
    frameRect = newFrame;

    // A running animation is dropped in both modes; otherwise its next tick would pull the
    // component back toward the old target.
    animationTimer.stop();
    if (!animatesFrame)
    {
        if (component != nullptr)
            component->setBounds(toComponentBounds(newFrame));
        return;
    }

    animationTarget = newFrame;
    animationStep = {newFrame.x - oldFrame.x, newFrame.y - oldFrame.y, newFrame.width - oldFrame.width,
                     newFrame.height - oldFrame.height};
    if (std::all_of(animationStep.begin(), animationStep.end(), [](double step) { return step == 0.0; }))
        return;

    // The number of ticks the move should take: a duration of 0.25 seconds gives 10, so an x that
    // goes from 0 to 100 advances by 10 per tick.
    const double steps = animationDuration / animationPeriodSeconds;
    for (auto& step : animationStep)
    {
        // With a duration of zero the step remains the whole distance, and the first tick arrives
        // at the target.
        if (steps > 0.0)
            step /= steps;
        // Growing edges move by whole units, so that truncation cannot hold them back.
        if (step > 0.0)
            step = std::ceil(step);
    }
    animationTimer.startRepeating(static_cast<float>(animationPeriodSeconds));
}

void BaseView::animationTick()
{
    if (component == nullptr)
    {
        animationTimer.stop();
        return;
    }
    // Each tick starts from the component's whole-number bounds, so fractions do not accumulate.
    // Shrinking from 100 by 2.5 shows 97 and then 94, while growing steps were rounded up
    // beforehand: 2.5 became 3.
    const auto current = component->getBounds();
    const std::array<double, 4> now{double(current.getX()), double(current.getY()), double(current.getWidth()),
                                    double(current.getHeight())};
    const std::array<double, 4> target{animationTarget.x, animationTarget.y, animationTarget.width,
                                       animationTarget.height};
    std::array<double, 4> next{};
    for (std::size_t i = 0; i < next.size(); ++i)
    {
        double value = now[i] + animationStep[i];
        // The clamps keep a rounded-up step from overshooting, and they hold a side that has
        // arrived early in place while the others catch up.
        if (animationStep[i] > 0.0 && value > target[i])
            value = target[i];
        if (animationStep[i] < 0.0 && value < target[i])
            value = target[i];
        next[i] = value;
    }

    Rect2D nextFrame{next[0], next[1], next[2], next[3]};
    auto nextBounds = toComponentBounds(nextFrame);
    // Exact equality can be reached because the clamps copy the target value itself. A side with
    // no step but a fractional target, such as 10.5 shown as 10, never matches; that animation
    // ends through the next branch once nothing moves.
    if (nextFrame == animationTarget)
    {
        animationTimer.stop();
    }
    else if (nextBounds == current)
    {
        // A fractional step toward a smaller value can be swallowed by truncation (at or below zero);
        // an animation that no longer moves ends on its target instead of ticking for ever.
        nextBounds = toComponentBounds(animationTarget);
        animationTimer.stop();
    }
    // Also runs on the tick that stopped the timer, since that tick still has to place the
    // component on its final bounds.
    component->setBounds(nextBounds);
}

void BaseView::addSubview(BaseView* view)
{
    // A view that became its own parent would make every walk up the tree, such as root(),
    // endless.
    if (view == nullptr || view == this)
        return;
    // A view lives in one tree only: taken from another parent (or from this one) it is detached first,
    // so that no parent keeps a stale entry.
    if (view->parentView != nullptr)
        view->parentView->removeSubview(view);

    view->parentView = this;
    // The end of the list is the front. Adding a view again to the same parent therefore brings it
    // to the front instead of listing it twice.
    subviewList.push_back(view);
    if (view->component != nullptr && component != nullptr)
    {
        // addChildComponent leaves visibility as it is, so the view's own hidden flag is applied
        // to the component first.
        view->component->setVisible(!view->hidden);
        component->addChildComponent(view->component.get());
    }
    // Framework components start out invisible; this shows a parent, including a root, as soon as
    // it receives a subview, unless it was hidden on purpose.
    if (component != nullptr && !hidden)
        component->setVisible(true);
    repaint();
}

void BaseView::detachSubview(BaseView* view)
{
    // The managers are told while the parent link is still in place, so root() still leads from
    // the view to its old tree during the call. Both callers have already taken the view out of
    // the list.
    forgetInManagers(view);
    // Drops the pointer so that it cannot outlast the view's membership in this tree.
    if (redirect == view)
        redirect = nullptr;
    view->parentView = nullptr;
    if (component != nullptr && view->component != nullptr)
        component->removeChildComponent(view->component.get());
}

void BaseView::removeSubview(BaseView* view)
{
    // A view that is not listed here, null included, leaves everything untouched.
    const auto found = std::find(subviewList.rbegin(), subviewList.rend(), view);
    if (view == nullptr || found == subviewList.rend())
        return;
    // A reverse iterator's base() lies one element further on, so it is advanced once before
    // converting. For the last of three entries, base() is end(), and the advanced one gives the
    // third entry.
    subviewList.erase(std::next(found).base());
    detachSubview(view);
}

void BaseView::removeAllSubviews()
{
    // The list is emptied before the first view is detached, so calls made during the loop see no
    // half-removed children. The clear is needed because a moved-from vector has no guaranteed
    // content.
    const auto removed = std::move(subviewList);
    subviewList.clear();
    for (auto* view : removed)
        detachSubview(view);
}

void BaseView::becomeFirstResponder(bool byKeyNavigation)
{
    // The flag is set before the hook runs, so an override of didBecomeFirstResponder already sees
    // the view as focused; resigning keeps the same order.
    focused = true;
    repaint();
    didBecomeFirstResponder(byKeyNavigation);
}

void BaseView::didBecomeFirstResponder(bool) {}

void BaseView::resignFirstResponder(bool)
{
    focused = false;
    repaint();
    didResignFirstResponder();
}

void BaseView::didResignFirstResponder() {}

bool BaseView::keyDown(const ViewKeyEvent&)
{
    return false;
}

void BaseView::repaint()
{
    if (component != nullptr)
        component->repaint();
}

void BaseView::draw(GraphicsContext&) {}

void BaseView::drawImageLayers(GraphicsContext& context)
{
    if (hidden)
        return;
    // Layers are drawn in the order they were added, so a later one covers an earlier one; null
    // entries are tolerated.
    for (const auto* layer : layers)
        if (layer != nullptr)
            layer->draw(context); // skips hidden, empty and fully transparent layers itself
}

void BaseView::forwardToParent(void (BaseView::*operation)(const ViewMouseEvent&), const ViewMouseEvent& event)
{
    if (parentView == nullptr)
        return;
    // Works on a copy, so the caller's event keeps its own coordinates. A press at (5, 5) in a
    // view whose frame starts at (20, 10) reaches the parent as (25, 15); the screen position is
    // unchanged. The member pointer still dispatches virtually, so the parent's override runs.
    ViewMouseEvent moved = event;
    moved.x += frameRect.x;
    moved.y += frameRect.y;
    (parentView->*operation)(moved);
}

void BaseView::mouseDown(const ViewMouseEvent& event)
{
    // The default for a press is to climb one level per call, and it is lost at a root that does
    // not override it. The other forwarding handlers work alike.
    forwardToParent(&BaseView::mouseDown, event);
}

void BaseView::mouseDoubleClick(const ViewMouseEvent& event)
{
    forwardToParent(&BaseView::mouseDoubleClick, event);
}

void BaseView::mouseUp(const ViewMouseEvent& event)
{
    forwardToParent(&BaseView::mouseUp, event);
}

void BaseView::mouseDragged(const ViewMouseEvent& event)
{
    forwardToParent(&BaseView::mouseDragged, event);
}

void BaseView::mouseMoved(const ViewMouseEvent& event)
{
    forwardToParent(&BaseView::mouseMoved, event);
}

void BaseView::mouseEntered(const ViewMouseEvent& event)
{
    // Only a view that passes the mouse on hands the entry to its parent; otherwise it stops here
    // and the view shows its own tooltip.
    if (passesMouse && parentView != nullptr)
    {
        parentView->mouseEntered(event);
        return;
    }
    if (const auto tooltips = Singleton::get<BaseTooltipManager>())
        tooltips->showTooltip(tooltipText, screenFrame(), this, {event.screenX, event.screenY});
}

void BaseView::mouseExited(const ViewMouseEvent& event)
{
    // Returning here keeps the parent from being told twice, since the normal path below forwards
    // the exit as well.
    if (passesMouse && parentView != nullptr)
    {
        parentView->mouseExited(event);
        return;
    }
    // The empty text hides this view's tooltip.
    if (const auto tooltips = Singleton::get<BaseTooltipManager>())
        tooltips->showTooltip({}, {}, this, {event.screenX, event.screenY});
    forwardToParent(&BaseView::mouseExited, event);
}

void BaseView::rightMouseDown(const ViewMouseEvent& event)
{
    forwardToParent(&BaseView::rightMouseDown, event);
}

void BaseView::rightMouseUp(const ViewMouseEvent& event)
{
    forwardToParent(&BaseView::rightMouseUp, event);
}

void BaseView::rightMouseDragged(const ViewMouseEvent& event)
{
    forwardToParent(&BaseView::rightMouseDragged, event);
}

void BaseView::mouseDownOutside()
{
    if (parentView != nullptr)
        parentView->mouseDownOutside();
}

void BaseView::scrollWheel(const ViewMouseEvent& event)
{
    // The event climbs untranslated, so x and y remain relative to the view where it began; the
    // screen coordinates hold at any level.
    if (parentView != nullptr)
        parentView->scrollWheel(event);
}

bool BaseView::isTextInputActive()
{
    return false;
}

bool BaseView::isInterestedInFileDrag(const FileList&)
{
    return false;
}

void BaseView::filesDropped(const FileList&, const Point2D&) {}

void BaseView::fileDragEnter(const FileList&, const Point2D&) {}

void BaseView::fileDragMove(const FileList&, const Point2D&) {}

void BaseView::fileDragExit(const FileList&) {}

bool BaseView::shouldDropFilesWhenDraggingExternally(const Point2D& position, juce::StringArray& files,
                                                     bool& canMoveFiles)
{
    if (parentView == nullptr)
        return false;
    // Each level adds its own frame origin, so the position arrives in the coordinates of the view
    // that answers. If no ancestor overrides this, the root returns false and leaves both output
    // arguments alone.
    return parentView->shouldDropFilesWhenDraggingExternally(position + frameRect.origin(), files, canMoveFiles);
}

InheritedValue BaseView::inheritedValue(std::int64_t first, std::int64_t second)
{
    // The nearest ancestor that overrides this supplies the value; without one the result is a
    // default-constructed one.
    if (parentView == nullptr)
        return {};
    return parentView->inheritedValue(first, second);
}

CursorKind BaseView::cursor()
{
    return cursorKind;
}

void BaseView::setCursor(CursorKind kind)
{
    if (kind == cursorKind)
        return;
    cursorKind = kind;
    // The hovered view may be another view (a parent that shows its child's cursor, say).
    if (const auto mouse = Singleton::get<MouseManager>())
        if (mouse->hoveredView() != nullptr)
            mouse->updateCursor();
}

void BaseView::setHidden(bool shouldBeHidden)
{
    // The flag is recorded even without a component, because addSubview, hitTest and
    // drawImageLayers read it rather than the component's visibility.
    hidden = shouldBeHidden;
    if (component != nullptr && component->isVisible() != !shouldBeHidden)
    {
        component->setVisible(!shouldBeHidden);
        repaint();
    }
}

bool BaseView::canBecomeKeyView()
{
    return !isHiddenInTree();
}

void BaseView::repaintTree() {}

bool BaseView::canPerformCommand(CommandId)
{
    return false;
}

void BaseView::performCommand(CommandId) {}

Rect2D BaseView::contentBounds()
{
    // The strip is taken from the top in local coordinates: a height of 100 leaves content from y
    // 20 with height 80.
    const double strip = hasTopStrip ? 20.0 : 0.0;
    return {0.0, strip, frameRect.width, frameRect.height - strip};
}

bool BaseView::isInKeyWindow()
{
    const auto keyboard = Singleton::get<KeyboardManager>();
    // The key window is compared with the root of this tree, so all views of one tree get the same
    // answer. Without a keyboard manager or a key window it is false.
    return keyboard != nullptr && keyboard->keyWindow() != nullptr && keyboard->keyWindow() == root();
}

void BaseView::windowDidBecomeKey()
{
    // Iterates over a copy, because an override may add or remove subviews and so invalidate
    // iterators into the live list.
    const auto children = subviewList;
    for (auto* subview : children)
        subview->windowDidBecomeKey();
}

void BaseView::windowDidResignKey()
{
    const auto children = subviewList;
    for (auto* subview : children)
        subview->windowDidResignKey();
}

void BaseView::applyScale(double factor)
{
    // The frame is computed from the unscaled one each time, so scaling does not accumulate: a
    // width of 200 becomes 300 at 1.5 and exactly 200 again at 1.
    setFrame(unscaledFrameRect * factor);
}

void BaseView::setUnscaledOrigin(const Point2D& origin)
{
    if ((origin - unscaledFrameRect.origin()).length() == 0.0)
        return;
    unscaledFrameRect.x = origin.x;
    unscaledFrameRect.y = origin.y;
    applyScale(scaleFactor);
}

void BaseView::setUnscaledSize(const Point2D& size)
{
    if (size.x == unscaledFrameRect.width && size.y == unscaledFrameRect.height)
        return;
    unscaledFrameRect.width = size.x;
    unscaledFrameRect.height = size.y;
    applyScale(scaleFactor);
}

void BaseView::setUnscaledFrame(const Rect2D& newFrame)
{
    unscaledFrameRect = newFrame;
    applyScale(1.0);
}

void BaseView::setScale(double newScale)
{
    if (newScale == scaleFactor)
        return;
    scaleFactor = newScale;
    applyScale(newScale);
}

BaseView* BaseView::previousKeyView()
{
    return previousKeyViewLink;
}

void BaseView::setPreviousKeyView(BaseView* view)
{
    // One call joins both ends of the link. The other view's field is written directly, since
    // going through its setter would call back here without end.
    previousKeyViewLink = view;
    if (view != nullptr)
        view->nextKeyViewLink = this;
}

BaseView* BaseView::nextKeyView()
{
    return nextKeyViewLink;
}

void BaseView::setNextKeyView(BaseView* view)
{
    nextKeyViewLink = view;
    if (view != nullptr)
        view->previousKeyViewLink = this;
}

BaseView* BaseView::nextResponder()
{
    return nextResponderLink;
}

void BaseView::setNextResponder(BaseView* view)
{
    nextResponderLink = view;
}

void BaseView::lostFocusToClick() {}

WindowResizeInfo BaseView::windowResizeInfo(WindowResizeInfo info, std::int64_t first, std::int64_t second)
{
    // The root hands the caller's own info back unchanged when no ancestor has altered it.
    if (parentView == nullptr)
        return info;
    return parentView->windowResizeInfo(info, first, second);
}

bool BaseView::requestWindowResize(const WindowResizeInfo& info)
{
    if (parentView == nullptr)
        return false;
    return parentView->requestWindowResize(info);
}

// --- Geometry

Rect2D BaseView::screenFrame() const
{
    if (component == nullptr)
        return {};
    return toRect(component->getScreenBounds());
}

Point2D BaseView::screenToLocal(const Point2D& point) const
{
    // A plain shift by the screen origin that ignores zoom, unlike localMouseEvent.
    return point - screenFrame().origin();
}

Point2D BaseView::localToScreen(const Point2D& point) const
{
    return point + screenFrame().origin();
}

ViewMouseEvent BaseView::localMouseEvent(const ViewMouseEvent& event) const
{
    const Rect2D screen = screenFrame();
    // A zoomed component may be drawn at another size than its frame; positions follow the frame.
    double factor = 1.0;
    // The zero checks avoid a division by zero and leave the factor at 1. A frame 200 wide shown
    // 300 wide gives 1.5, so a pointer 150 screen units from the left edge lies at local x 100.
    // The width's factor serves for both axes.
    if (screen.width != 0.0 && frameRect.width != 0.0)
        factor = screen.width / frameRect.width;

    ViewMouseEvent local = event;
    local.x = (event.screenX - screen.x) / factor;
    local.y = (event.screenY - screen.y) / factor;
    local.inside = local.x >= 0.0 && local.x <= screen.width && local.y >= 0.0 && local.y <= screen.height;
    return local;
}

BaseView* BaseView::hitTest(const Point2D& screenPoint)
{
    // Null hides the whole subtree from the search, and the caller goes on with the next sibling
    // below or with itself.
    if (passesMouse)
        return nullptr;
    // Searches from the front backwards, so that of overlapping subviews the topmost wins. This
    // view's own frame and hidden flag are not tested; the caller must have done that, as the
    // recursion does for subviews.
    for (auto it = subviewList.rbegin(); it != subviewList.rend(); ++it)
    {
        BaseView* subview = *it;
        if (subview->hidden)
            continue;
        if (subview->screenFrame().contains(screenPoint))
            if (auto* hit = subview->hitTest(screenPoint))
                return hit;
    }
    return this;
}

// --- Tree

BaseView* BaseView::root()
{
    // A view without a parent is its own root, so the result is never null.
    BaseView* view = this;
    while (view->parentView != nullptr)
        view = view->parentView;
    return view;
}

bool BaseView::isDescendantOf(const BaseView* view) const
{
    if (view == nullptr)
        return false;
    // The walk starts at the parent, so a view does not count as its own descendant.
    for (const BaseView* ancestor = parentView; ancestor != nullptr; ancestor = ancestor->parentView)
        if (ancestor == view)
            return true;
    return false;
}

bool BaseView::containsView(const BaseView* view) const
{
    return view != nullptr && view->isDescendantOf(this);
}

void BaseView::moveBehind(BaseView* sibling)
{
    if (sibling == nullptr || sibling == this)
        return;
    // Component order and list order are changed together, because drawing follows the components
    // and hitTest follows the list.
    if (component != nullptr && sibling->component != nullptr)
        component->toBehind(sibling->component.get());
    if (parentView == nullptr)
        return;

    auto& list = parentView->subviewList;
    const auto self = std::find(list.begin(), list.end(), this);
    const auto other = std::find(list.begin(), list.end(), sibling);
    // Nothing to reorder if the two have different parents or this view is already directly behind
    // the sibling.
    if (self == list.end() || other == list.end() || std::next(self) == other)
        return;
    list.erase(self);
    // The erase invalidated the earlier position of the sibling, so it is searched again. With A,
    // B, C in the list, moving C behind A gives C, A, B.
    list.insert(std::find(list.begin(), list.end(), sibling), this);
}

bool BaseView::isHiddenInTree() const
{
    // Starts with the view itself, so one hidden view anywhere on the way up is enough.
    for (const BaseView* view = this; view != nullptr; view = view->parentView)
        if (view->hidden)
            return true;
    return false;
}

// --- Flags and drawing

void BaseView::setPassesMouseToParent(bool passes)
{
    passesMouse = passes;
    if (component != nullptr)
        component->setInterceptsMouseClicks(false, false);
}

void BaseView::addImageLayer(ImageLayer* layer)
{
    layers.push_back(layer);
}

void BaseView::setAlpha(double newAlpha)
{
    // The component is the only place the value is kept, so without one it is dropped and alpha()
    // reports 1.
    if (component != nullptr)
        component->setAlpha(static_cast<float>(newAlpha));
    repaint();
}

double BaseView::alpha() const
{
    return component != nullptr ? double(component->getAlpha()) : 1.0;
}

void BaseView::setOpaque(bool opaque)
{
    if (component != nullptr)
        component->setOpaque(opaque);
}

void BaseView::dismissPendingTextInput()
{
    // The peer is null while the component is not in a window on the desktop, and then there is no
    // composition to end.
    if (component != nullptr)
        if (auto* peer = component->getPeer())
            peer->closeInputMethodContext(); // commits the composition, as the framework now asks
}
} // namespace bv::gui::base
