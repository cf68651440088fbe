#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/AffineTransform.h"
#include "bv/gui/base/GraphicsPath.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/base/View.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"
#include "bv/plugin/gui/ItemMenuItem.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bv::plugin::gui
{
class ItemMenuDelegate;

// The editor's own-drawn menu: a column of text rows with an optional check mark on the selected row,
// a highlight under the mouse, separators, rows that open a nested menu when hovered, and, when a
// maximum height is set and the rows do not fit, an arrow row at each end that scrolls the list while
// the mouse rests on it. It opens no window: its owner places it in the view tree, opens and dismisses
// it, and hears of clicks through an ItemMenuDelegate.
//
// Geometry is kept in editor units and multiplied by the view's scale when drawn; the list occupies
// (listX, topOffset x scale, listWidth, listHeight) of the view, and the view draws nothing beside it.
// Sub-menus are owned by their parent and are its subviews.
//
// Message thread only.
class ItemMenu : public bv::gui::base::View, public bv::gui::time::TimerDelegate
{
public:
    // The id that stands for no item in selectItemWithId.
    static constexpr std::uint64_t noItem = std::numeric_limits<std::uint64_t>::max();
    static constexpr int wheelStepRows = 3;
    static constexpr float scrollPeriodSeconds = 0.05f;

    // rowHeight in units.
    explicit ItemMenu(double rowHeight);
    // Takes over the source's items, sub-menus and separators (the source is left empty) and copies its
    // style: row height, maximum width, colours, check marks and maximum height. Delegate, minimum
    // width, alignment, top offset and selection start fresh.
    ItemMenu(ItemMenu&& source);
    ItemMenu& operator=(ItemMenu&&) = delete;
    ~ItemMenu() override;

    // An empty menu in the other's style (row height, maximum width, colours, check marks, maximum height).
    static std::unique_ptr<ItemMenu> cloneStyle(const ItemMenu& other);

    // --- Content
    // A row with a sub-menu is never selectable.
    void addItem(const std::string& text, std::uint64_t id, bool enabled = true, bool selectable = true,
                 bool hasSubMenu = false);
    // A separator above the next row; ignored before the first row and when one already stands there.
    void addSeparator();
    // The menu is moved into a new sub-menu, which the row at itemIndex (an index, not an id) opens.
    void addSubMenu(std::int64_t itemIndex, ItemMenu& menu);
    // Dismisses the menu first, so that no hover, scroll position or open sub-menu outlives the rows.
    void clear();
    std::int64_t itemCount() const { return static_cast<std::int64_t>(items.size()); }
    const std::vector<ItemMenuItem>& allItems() const { return items; }
    // The first item with the id here, else in the sub-menus in their order, depth first.
    ItemMenuItem* findItem(std::uint64_t id);
    void enableAllItems();
    void disableItem(std::uint64_t id);
    // The sub-menu the row at itemIndex opens; null when there is none.
    ItemMenu* subMenuForItem(std::int64_t itemIndex) const;
    const std::vector<std::int64_t>& separatorPositions() const { return separators; }
    // The scroll arrows follow the list's size and place.
    void updateGeometry();

    // --- Selection
    // noItem clears the selection. An own row with the id is selected (and the sub-menus' selections
    // cleared); otherwise the first sub-menu that holds the id selects it and its row here is selected.
    // False when no row has the id.
    bool selectItemWithId(std::uint64_t id);
    // The selected row's id or text; a selected row with a sub-menu answers with the sub-menu's.
    std::optional<std::uint64_t> selectedItemId() const;
    std::optional<std::string> selectedItemText() const;
    std::int64_t getSelectedIndex() const { return selectedIndex; }

    // --- Settings
    // This menu and every sub-menu.
    void setDelegate(ItemMenuDelegate* newDelegate);
    ItemMenuDelegate* getDelegate() const { return delegate; }
    void setShowsCheckmark(bool shows);
    // height in units; the visible rows are the whole rows that fit.
    void setMaxHeight(bool enabled, double height);
    void setMinWidth(double width) { minWidth = width; }
    void setMaxWidth(double width) { maxWidth = width; }
    void setTopOffset(double offset) { topOffset = offset; }
    void setRightAligned(bool aligned);
    void setBackgroundColour(const core::ui::Color& colour) { backgroundColour = colour; }
    void setHighlightColour(const core::ui::Color& colour) { highlightColour = colour; }
    void setTextColour(const core::ui::Color& colour) { textColour = colour; }
    void setAccentColour(const core::ui::Color& colour) { accentColour = colour; }

    // --- Showing
    // Shows the list from the item firstItem (held to the possible scroll positions).
    void open(std::int64_t firstItem);
    // Hides the menu and its sub-menus and forgets hover, scrolling and the open sub-menu.
    void dismiss();
    void addSubMenuViews();
    void removeSubMenuViews();
    // The list width (pixels) for the current rows and scale.
    double naturalWidth();

    // --- Geometry and state. Settings are in units, the laid-out list in pixels.
    double getRowHeight() const { return rowHeight; }
    double getMaxWidth() const { return maxWidth; }
    double getMinWidth() const { return minWidth; }
    double getTopOffset() const { return topOffset; }
    bool hasMaximumHeight() const { return hasMaxHeight; }
    double getMaxHeight() const { return maxHeight; }
    std::int64_t getVisibleRows() const { return visibleRows; }
    double getVisibleHeight() const { return visibleHeight; }
    // Pixels.
    double getListWidth() const { return listWidth; }
    double getListX() const { return listX; }
    double getListHeight() const;
    // The list height in units.
    double listHeightUnits() const;
    bool needsScrolling() const;
    // The item rows shown between the arrow rows (all rows without scrolling).
    std::int64_t shownItems() const;
    std::int64_t maxScrollOffset() const;
    std::int64_t getScrollOffset() const { return scrollOffset; }
    std::int64_t getHoveredIndex() const { return hoveredIndex; }
    std::int64_t getOpenSubMenuIndex() const { return openSubMenuIndex; }
    bool isScrollingUp() const { return scrollUpTimer.isRunning(); }
    bool isScrollingDown() const { return scrollDownTimer.isRunning(); }
    // Where the sub-menu of the row opens, in this menu's units: its left edge and its list's top.
    core::ui::Point2D subMenuOrigin(std::int64_t itemIndex) const;
    // The point lies in the list (view coordinates, pixels).
    bool isInList(double x, double y) const;
    // The text of row index as it is drawn in a row whose top is y (pixels): its box, and the text
    // fitted to it (fittedText, shortened when the list is too narrow for it).
    bv::gui::base::TextAttributes rowText(std::int64_t index, double y = 0.0) const;

    // --- BaseView
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;
    void draw(bv::gui::base::GraphicsContext& context) override;
    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseMoved(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseExited(const bv::gui::base::ViewMouseEvent& event) override;
    void scrollWheel(const bv::gui::base::ViewMouseEvent& event) override;

    // --- TimerDelegate: both scroll timers.
    void timerCallback(bv::gui::time::Timer* timer) override;

private:
    struct Arrow
    {
        bv::gui::base::GraphicsPath path;
        bv::gui::base::AffineTransform transform;
    };

    // The selected row, followed into the sub-menu it opens; null without a selection.
    const ItemMenuItem* selectedLeaf() const;
    void updateWidth();
    void updateOpenSubMenu();
    // Mouse on an arrow row: no row is hovered, and the list scrolls while it can.
    void restOnArrowRow(bv::gui::time::Timer& scrolling, bool canScroll, bv::gui::time::Timer& other);
    void stopScrolling();
    // The row of the list under a point known to be in the list.
    std::int64_t rowAt(double y) const;
    bool isArrowRow(std::int64_t row) const;
    // Places a sub-menu's view beside the row that opens it.
    void placeSubMenu(std::int64_t itemIndex, ItemMenu& subMenu);
    double checkColumn() const;
    void copyStyleFrom(const ItemMenu& other);

    double arrowSize = 12.0;
    double textMargin = 9.0;
    double subMenuArrowWidth = 10.0;
    ItemMenuDelegate* delegate = nullptr;
    double minWidth = 0.0;
    // With 0 the list has no width and nothing is drawn.
    double maxWidth = 0.0;
    double listWidth = 0.0;
    bool rightAligned = false;
    double listX = 0.0;
    bool hasMaxHeight = false;
    double maxHeight = 0.0;
    double visibleHeight = 0.0;
    std::int64_t visibleRows = 0;
    std::int64_t scrollOffset = 0;
    bool hasSubMenuItems = false;
    std::int64_t openSubMenuIndex = -1;
    double topOffset = 0.0;
    bv::gui::base::TextAttributes textAttributes;
    Arrow upArrow;
    Arrow downArrow;
    bv::gui::time::Timer scrollUpTimer;
    bv::gui::time::Timer scrollDownTimer;
    bool showsCheckmark = false;
    double checkMargin = 3.0;
    // Half the check picture's pixel width: the picture holds twice the unit resolution.
    double checkSize = 0.0;
    bv::gui::base::Image checkImage;
    std::int64_t selectedIndex = -1;
    std::vector<ItemMenuItem> items;
    // Held through pointers: each is a view whose address the view tree keeps.
    std::vector<std::unique_ptr<ItemMenu>> subMenus;
    std::vector<std::int64_t> separators;
    std::map<std::int64_t, std::size_t> subMenuOfItem;
    std::int64_t hoveredIndex = -1;
    double rowHeight;
    core::ui::Color backgroundColour;
    core::ui::Color highlightColour;
    core::ui::Color textColour;
    core::ui::Color accentColour;
};
} // namespace bv::plugin::gui
