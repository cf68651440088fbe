#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/ImageLayer.h"
#include "bv/gui/base/View.h"
#include "bv/gui/config/Menu.h"
#include "bv/gui/config/MenuItem.h"
#include "bv/gui/controls/MenuViewDelegate.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"
#include "bv/gui/windows/AuxWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace bv::gui::controls
{
// The toolkit's own popup menu. It shows one Menu in a temporary window of its own, opens submenus
// as further menu views beside it (each one owned by the menu it cascades from), scrolls by whole
// rows when it is taller than the display, follows the pointer and the arrow keys, and reports the
// chosen entry to its delegate. Closing any menu of a chain in the sanctioned ways closes the whole
// chain; closed submenus are deleted later, from the message loop, so that none is deleted while one
// of its own operations, or the delegate call that reports a choice made in it, is still running.
//
// Rows are 18 units high, separators 12; rows are drawn from y = 7 and hit from y = 9.
//
// Message thread only: framework events, both timers and the delegate calls arrive there.
class MenuView : public base::View, public virtual time::TimerDelegate
{
public:
    // Paints one row: the context, the row's rectangle, the entry and whether it is highlighted.
    using ItemPainter =
        std::function<void(base::GraphicsContext&, const core::ui::Rect2D&, const config::MenuItem&, bool)>;

    explicit MenuView(MenuViewDelegate* menuDelegate);
    // A menu still open when it goes is closed first, without telling the delegate.
    ~MenuView() override;

    // --- The overridable operations, in their fixed order
    // Opens the row's submenu too when openSubmenu is set; an invalid or disabled row clears the
    // highlight.
    virtual void highlightItem(std::int64_t row, bool openSubmenu);
    virtual void highlightFirstSelectable(bool openSubmenu);
    // The anchor point is in the anchor view's coordinates, or on the screen without an anchor view.
    virtual void popUp(const core::ui::Point2D& anchor, base::View* anchorView, double minimumWidth);
    virtual void clearHighlight();
    virtual bool isItemChecked(const config::MenuItem& item);
    // A new, closed menu view of the same kind with the same delegate.
    virtual std::unique_ptr<MenuView> makeSubmenuView();
    // The Left and Right keys; true when handled.
    virtual bool moveLeft();
    virtual bool moveRight();
    virtual bool tabPressed(bool shift);
    // Screen coordinates; the anchor-view bounds are those of the anchor view's component.
    virtual void computeFrame(core::ui::Rect2D& frame, const core::ui::Point2D& anchor,
                              const core::ui::Rect2D& anchorViewBounds, double minimumWidth);
    virtual void initialFrame(core::ui::Rect2D& frame, const core::ui::Rect2D& content, const core::ui::Point2D& anchor,
                              double minimumWidth);
    virtual void fitHorizontally(core::ui::Rect2D& frame, const core::ui::Point2D& referencePoint);
    virtual void fitVertically(core::ui::Rect2D& frame, const core::ui::Point2D& referencePoint);
    virtual void layoutScrollArrows(const core::ui::Rect2D& frame);
    virtual void updateScrollArrows(const core::ui::Rect2D& frame);

    // --- BaseView operations
    void setFrame(const core::ui::Rect2D& newFrame) override;
    void repaintTree() override;
    void draw(base::GraphicsContext& context) override;
    bool keyDown(const base::ViewKeyEvent& event) override;
    void mouseUp(const base::ViewMouseEvent& event) override;
    void mouseDragged(const base::ViewMouseEvent& event) override;
    void mouseMoved(const base::ViewMouseEvent& event) override;
    void mouseEntered(const base::ViewMouseEvent& event) override;
    void mouseExited(const base::ViewMouseEvent& event) override;
    void scrollWheel(const base::ViewMouseEvent& event) override;
    // Closes the chain unless this menu, an ancestor or an open descendant is in the key window.
    void windowDidResignKey() override;

    void timerCallback(time::Timer* timer) override;

    // --- Menu and state
    // Closes an open menu first; the highlight is cleared, the checked row kept.
    void setMenu(const config::Menu& newMenu);
    const config::Menu& getMenu() const { return menu; }
    MenuViewDelegate* getDelegate() const { return delegate; }
    // The command of the highlighted row; 0 without one.
    std::uint64_t highlightedCommand() const;
    bool hasHighlight() const { return highlightedIndex != -1; }
    bool submenuHasHighlight() const { return submenu != nullptr && submenu->hasHighlight(); }
    bool opensRight() const { return placedRight; }
    std::int64_t getHighlightedIndex() const { return highlightedIndex; }
    std::int64_t getCheckedIndex() const { return checkedIndex; }
    void setCheckedIndex(std::int64_t row) { checkedIndex = row; }
    MenuView* getSubmenu() const { return submenu.get(); }
    MenuView* getParentMenu() const { return parentMenu; }
    windows::AuxWindow& getWindow() { return window; }
    bool isOpen() const { return window.isVisible(); }
    bool isClosing() const { return closing; }
    double getScrollOffset() const { return scrollOffset; }
    const core::ui::Rect2D& getContentSize() const { return contentSize; }
    bool isUpArrowShown() const { return !upArrowLayer.isHidden(); }
    bool isDownArrowShown() const { return !downArrowLayer.isHidden(); }
    const core::ui::Rect2D& getUpArrowRect() const { return upArrowRect; }
    const core::ui::Rect2D& getDownArrowRect() const { return downArrowRect; }
    const base::ImageLayer& getUpArrowLayer() const { return upArrowLayer; }
    const base::ImageLayer& getDownArrowLayer() const { return downArrowLayer; }
    // The one-shot timer after a scroll step, and the repeating one while the pointer rests on a strip.
    time::Timer& getScrollSettleTimer() { return scrollSettleTimer; }
    time::Timer& getArrowHoverTimer() { return arrowHoverTimer; }
    void setItemPainter(ItemPainter painter) { itemPainter = std::move(painter); }
    // The user area of the display containing a screen point, empty when none is known; the
    // framework's displays unless replaced.
    using DisplayLookup = std::function<core::ui::Rect2D(const core::ui::Point2D&)>;
    void setDisplayLookup(DisplayLookup lookup);
    // The painter every menu view starts with.
    static void paintItem(base::GraphicsContext& context, const core::ui::Rect2D& row, const config::MenuItem& item,
                          bool highlighted);

    // --- Geometry, in view coordinates
    core::ui::Rect2D measureContent() const;
    core::ui::Rect2D itemRect(std::int64_t index) const;
    // -1 where no row is hit.
    std::int64_t itemAt(const core::ui::Point2D& point) const;
    // 0 none, 1 the up strip, 2 the down strip.
    std::int32_t arrowAt(const core::ui::Point2D& point) const;
    // The width of the menu and of its widest cascade of submenus side by side.
    double chainWidth() const;
    bool isHighlightVisible() const;

    // --- Interaction
    void close();
    // Closes every menu of the chain up to the root, whose delegate hears menuDidClose once.
    void closeChain();
    void closeSubmenu();
    void closeSubmenuAndFocus();
    void resetHighlight();
    void openSubmenu(std::int64_t row);
    void activateItem(std::int64_t row);
    // Radio behaviour: the row becomes the only checked and the highlighted entry.
    void markChecked(std::int64_t row);
    // Direction 1 up, 2 down; suppressSettle keeps the settle timer from starting.
    void scrollBy(std::int32_t direction, std::int64_t rows, bool suppressSettle);
    // The menu's window becomes the key window and the menu the first responder.
    void focusMenu();
    bool isPointInSubmenus(const core::ui::Point2D& screenPoint) const;
    bool isInKeyChain();

    static constexpr double rowHeight = 18.0;
    static constexpr double separatorHeight = 12.0;
    static constexpr double firstRowTop = 7.0;
    static constexpr double firstRowHitTop = 9.0;
    static constexpr double stripHeight = 18.0;

private:
    // Cleared when the view goes, so that a call that may have destroyed the view can tell.
    struct Liveness
    {
        bool alive = true;
    };

    double heightOfRow(std::int64_t index) const;
    static core::ui::Rect2D measure(const config::Menu& someMenu);
    static double chainWidthOf(const config::Menu& someMenu);
    // The area the menu is kept in: the display of the point, else the display of the window the
    // menu was opened from, else that window itself; never an empty area.
    core::ui::Rect2D displayArea(const core::ui::Point2D& point) const;

    MenuViewDelegate* delegate = nullptr;
    config::Menu menu;
    windows::AuxWindow window;
    MenuView* parentMenu = nullptr;
    std::int64_t highlightedIndex = -1;
    std::int64_t checkedIndex = -1;
    std::unique_ptr<MenuView> submenu;
    bool placedRight = true;
    double scrollOffset = 0.0;
    double wheelAccumulator = 0.0;
    base::ImageLayer upArrowLayer;
    base::ImageLayer downArrowLayer;
    core::ui::Rect2D upArrowRect;
    core::ui::Rect2D downArrowRect;
    core::ui::Rect2D contentSize;
    std::optional<core::ui::Point2D> lastPointer;
    time::Timer scrollSettleTimer;
    time::Timer arrowHoverTimer;
    std::int32_t arrowUnderPointer = 0;
    ItemPainter itemPainter;
    DisplayLookup displayLookup;
    // The screen bounds of the window the menu was opened from (a submenu: its root's); empty when
    // it was opened at a screen point.
    core::ui::Rect2D ownerBounds;
    bool closing = false;
    std::shared_ptr<Liveness> liveness;
};
} // namespace bv::gui::controls
