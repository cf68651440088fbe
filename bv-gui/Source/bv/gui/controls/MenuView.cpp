/*
 * Shows a popup menu in its own window, with cascading submenus, scrolling and pointer and
 * keyboard control. popUp measures the items, fits the frame into a display area and registers for
 * mouse events; from then on moves and keys change the highlighted row, which may open a child
 * MenuView owned by its parent. Children point back through parentMenu, so closing, checking and
 * path building walk the cascade in both directions. A choice is collected first, then the whole
 * chain closes, and the delegate hears of it last. Because the delegate may destroy the menu while
 * it closes, a shared liveness object is watched through weak pointers.
 */
#include "bv/gui/controls/MenuView.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/core/system/SystemInfo.h"
#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/KeyCodes.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseListenerMask.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/gui/base/TextAttributes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace bv::gui::controls
{
using base::GraphicsContext;
using base::KeyboardManager;
using base::MouseManager;
using config::Menu;
using config::MenuItem;
using core::concurrency::Singleton;
using core::ui::Color;
using core::ui::Point2D;
using core::ui::Rect2D;

namespace
{
constexpr double menuFontSize = 14.0;
// The extent of an area that keeps a menu in nothing.
constexpr double unboundedExtent = 1.0e7;
// Floor for the title column, so an empty menu is still 20 + 26 + 35 = 81 wide.
constexpr double titleMinimum = 20.0;
// Check-mark column before the titles, and the margin after them.
constexpr double textLeft = 26.0;
constexpr double rightMargin = 35.0;
constexpr double shortcutGap = 20.0;
constexpr double submenuArrowWidth = 20.0;
// Above and below the rows together.
constexpr double verticalPadding = 16.0;
// Wait between the last scroll and the highlight catching up with the pointer. It is longer than
// arrowRepeatSeconds, so repeated scrolling from a strip keeps putting it off until the rows stop
// moving.
constexpr float settleSeconds = 0.2f;
constexpr float arrowRepeatSeconds = 0.1f;
// Wheel deltas are scaled by this before they are counted in rows.
constexpr double wheelScale = 100.0;

// Mouse downs, moves and right mouse downs anywhere.
constexpr base::MouseListenerMask popUpListenerMask =
    base::mouseListener::leftDown | base::mouseListener::moved | base::mouseListener::rightDown;

// Used both for measuring and for painting, so the widths a menu is sized with belong to the font
// it is drawn in.
base::TextAttributes menuTextAttributes()
{
    base::TextAttributes attributes;
    attributes.setFontSize(menuFontSize);
    return attributes;
}

// Measured widths are truncated to whole units.
double textWidth(const base::TextAttributes& attributes, const std::string& text)
{
    if (text.empty())
        return 0.0;
    return std::trunc(attributes.measure(text).width);
}

const Color& textColor()
{
    static const Color color(1.0, 1.0, 1.0, 1.0);
    return color;
}

const Color& disabledColor()
{
    static const Color color(1.0, 1.0, 1.0, 0.4);
    return color;
}

bool isValidRow(const Menu& menu, std::int64_t row)
{
    return menu.isValidIndex(row);
}

// The row must have passed isValidRow: a negative row, such as the -1 that means no highlight,
// would turn into a huge index in the cast.
const MenuItem& itemAtRow(const Menu& menu, std::int64_t row)
{
    return menu.items[static_cast<std::size_t>(row)];
}
} // namespace

// Both timers report to this object, and timerCallback tells them apart by address. The view
// becomes the content of its own popup window here, but nothing is shown before popUp.
MenuView::MenuView(MenuViewDelegate* menuDelegate)
    : delegate(menuDelegate), scrollSettleTimer(static_cast<time::TimerDelegate*>(this)),
      arrowHoverTimer(static_cast<time::TimerDelegate*>(this)), itemPainter(&MenuView::paintItem),
      liveness(std::make_shared<Liveness>())
{
    for (auto* layer : {&upArrowLayer, &downArrowLayer})
    {
        layer->setImage(layer == &upArrowLayer ? base::pictures::menuArrowUp : base::pictures::menuArrowDown);
        layer->frame = {0.0, 0.0, 20.0, 12.0};
        layer->setOpacity(1.0);
        // layoutScrollArrows centres the arrows with the same factor of 0.5; change the two
        // together.
        layer->setScale(0.5);
        // Nothing is scrolled and nothing measured yet.
        layer->setHidden(true);
        addImageLayer(layer);
    }
    window.setContentView(this);
    keepResponderOnOutsideClick();
}

// Tears down without going through close(), so the delegate is not called. An open submenu is
// closed through closeSubmenu, and it stays quiet too, because only a menu without a parent
// reports its closing.
MenuView::~MenuView()
{
    liveness->alive = false;
    // Owners are expected to close a menu before they destroy it; one that is still open is closed
    // here, quietly: its delegate may be the owner that is going.
    closing = true;
    scrollSettleTimer.stop();
    arrowHoverTimer.stop();
    closeSubmenu();
    window.close();
    if (const auto mouse = Singleton::get<MouseManager>())
    {
        mouse->removeGlobalListener(this);
        mouse->forgetView(this);
    }
    if (delegate != nullptr)
        if (const auto keyboard = Singleton::get<KeyboardManager>())
            keyboard->forgetView(this);
}

// --- Menu and state

void MenuView::setMenu(const Menu& newMenu)
{
    if (window.isVisible())
        close();
    // The submenu and the highlight refer to rows of the old items, so both go before the new
    // items arrive.
    closeSubmenu();
    highlightedIndex = -1;
    if (&newMenu != &menu)
        menu = newMenu;
    repaint();
}

// Gives 0 when no row is highlighted.
std::uint64_t MenuView::highlightedCommand() const
{
    return isValidRow(menu, highlightedIndex) ? itemAtRow(menu, highlightedIndex).command : 0;
}

// draw asks this for the check mark of the rows it paints, instead of using the stored flag
// directly.
bool MenuView::isItemChecked(const MenuItem& item)
{
    return item.checked;
}

// The new view gets only the delegate. openSubmenu adds the items, the parent link and the display
// lookup before it shows the view.
std::unique_ptr<MenuView> MenuView::makeSubmenuView()
{
    return std::make_unique<MenuView>(delegate);
}

// --- Geometry

double MenuView::heightOfRow(std::int64_t index) const
{
    // The index must be valid; callers check it or loop within the item count.
    return itemAtRow(menu, index).separator ? separatorHeight : rowHeight;
}

// Width is the widest title plus the fixed margins, with a shortcut column only if some item has a
// shortcut. A widest title of 50 gives 50 + 26 + 35 = 111, and a widest shortcut of 30 makes it
// 111 + 20 + 30 = 161. Separators add height but no width.
Rect2D MenuView::measure(const Menu& someMenu)
{
    const auto attributes = menuTextAttributes();
    double titleWidth = titleMinimum;
    double shortcutWidth = 0.0;
    double height = 0.0;
    for (const auto& item : someMenu.items)
    {
        if (item.separator)
        {
            height += separatorHeight;
            continue;
        }
        height += rowHeight;
        titleWidth = std::max(titleWidth, textWidth(attributes, item.title));
        shortcutWidth = std::max(shortcutWidth, textWidth(attributes, item.shortcut.description()));
    }
    double width = titleWidth + textLeft;
    if (shortcutWidth != 0.0)
        width += shortcutGap + shortcutWidth;
    width += rightMargin;
    return {0.0, 0.0, width, height + verticalPadding};
}

Rect2D MenuView::measureContent() const
{
    return measure(menu);
}

// Width of the menu with its widest cascade fully opened side by side, found by recursion. A menu
// 100 wide with submenus of 80 and 120, where the first has its own submenu of 90, gives 100 +
// max(80 + 90, 120) = 270.
double MenuView::chainWidthOf(const Menu& someMenu)
{
    double widest = 0.0;
    for (const auto& item : someMenu.items)
    {
        if (!item.hasSubmenu)
            continue;
        Menu children;
        children.fillFrom(item);
        widest = std::max(widest, chainWidthOf(children));
    }
    return measure(someMenu).width + widest;
}

double MenuView::chainWidth() const
{
    return chainWidthOf(menu);
}

// Position of a row in view coordinates, with scrolling taken off, so y is negative for a row
// scrolled out at the top. The heights before it are summed because separators and normal rows
// differ. An invalid index yields a small placeholder rectangle at the origin.
Rect2D MenuView::itemRect(std::int64_t index) const
{
    if (!isValidRow(menu, index))
        return {0.0, 0.0, 10.0, 10.0};
    double top = firstRowTop;
    for (std::int64_t row = 0; row < index; ++row)
        top += heightOfRow(row);
    return {0.0, top - scrollOffset, frame().width, heightOfRow(index)};
}

// Returns -1 outside the view, above the first row's hit area and below the last row. The top
// limit is tested before scrolling is added, so it stays put while rows move. Separators and
// disabled rows are returned as well; callers must filter them.
std::int64_t MenuView::itemAt(const Point2D& point) const
{
    if (point.x < 0.0 || point.x > frame().width || point.y < 0.0 || point.y > frame().height ||
        point.y < firstRowHitTop)
        return -1;
    const double y = point.y + scrollOffset;
    double bottom = firstRowHitTop;
    for (std::int64_t row = 0; row < menu.count(); ++row)
    {
        bottom += heightOfRow(row);
        // A shared edge belongs to the lower row, since the comparison is strict.
        if (y < bottom)
            return row;
    }
    return -1;
}

// Returns 1 for the upper strip, 2 for the lower and 0 for neither, the same codes scrollBy takes
// as its direction. A hidden strip is not hit, so the rows in its place stay reachable.
std::int32_t MenuView::arrowAt(const Point2D& point) const
{
    if (!upArrowLayer.isHidden() && upArrowRect.contains(point))
        return 1;
    if (!downArrowLayer.isHidden() && downArrowRect.contains(point))
        return 2;
    return 0;
}

// True when the highlighted row's top and bottom edges both lie inside the view and neither is
// covered by a strip on display. The arrow keys use it to decide whether to scroll after moving
// the highlight.
bool MenuView::isHighlightVisible() const
{
    const Rect2D row = itemRect(highlightedIndex);
    const double width = frame().width;
    const double height = frame().height;
    const double bottom = row.y + row.height;
    const auto within = [](double value, double high) { return value >= 0.0 && value <= high; };
    if (!within(row.x, width) || !within(bottom, height))
        return false;
    if (!downArrowLayer.isHidden() && downArrowRect.contains({row.x, bottom}))
        return false;
    if (!within(row.y, height))
        return false;
    if (!upArrowLayer.isHidden() && upArrowRect.contains({row.x, row.y}))
        return false;
    return true;
}

// Replaces the system's display query for this menu, and for submenus opened later, which copy it.
// An empty function restores the system query.
void MenuView::setDisplayLookup(DisplayLookup lookup)
{
    displayLookup = std::move(lookup);
}

// Finds the area to keep the menu in, trying the display at the point, then the owner's display,
// then the owner's own bounds. The result has a positive width and height in every case, which the
// fitting code relies on.
Rect2D MenuView::displayArea(const Point2D& point) const
{
    const auto lookUp = [this](const Point2D& somewhere)
    { return displayLookup ? displayLookup(somewhere) : core::system::getDisplayUserArea(somewhere); };
    const auto hasRoom = [](const Rect2D& area) { return area.width > 0.0 && area.height > 0.0; };

    // The framework can report no displays at all for a while (while they are being reconfigured):
    // placed in an empty area, the menu would shrink to nothing at (0, 0) and still hold the
    // keyboard and the pointer.
    if (const Rect2D area = lookUp(point); hasRoom(area))
        return area;
    if (hasRoom(ownerBounds))
    {
        const Rect2D ownerDisplay = lookUp(ownerBounds.centre());
        return hasRoom(ownerDisplay) ? ownerDisplay : ownerBounds;
    }
    // Nothing to keep the menu in: it is shown whole where it was asked for.
    return {point.x, point.y, unboundedExtent, unboundedExtent};
}

// The steps build on one another: the content size gives the first frame, the anchor view's
// position moves it onto the screen, and only then can it be compared with a display area. The
// arrows come last because they depend on the final height. Scrolling restarts at the top with
// each opening.
void MenuView::computeFrame(Rect2D& frameOut, const Point2D& anchor, const Rect2D& anchorViewBounds,
                            double minimumWidth)
{
    scrollOffset = 0.0;
    contentSize = measureContent();
    initialFrame(frameOut, contentSize, anchor, minimumWidth);
    frameOut.x += anchorViewBounds.x;
    frameOut.y += anchorViewBounds.y;
    // Without an anchor view the anchor itself is on the screen and picks the display; an anchor
    // view's origin does otherwise.
    const bool hasAnchorView = anchorViewBounds != Rect2D{};
    // Bounds equal to a default rectangle count as having no anchor view.
    const Point2D reference = hasAnchorView ? anchorViewBounds.origin() : frameOut.origin();
    fitHorizontally(frameOut, reference);
    fitVertically(frameOut, reference);
    layoutScrollArrows(frameOut);
}

void MenuView::initialFrame(Rect2D& frameOut, const Rect2D& content, const Point2D& anchor, double minimumWidth)
{
    frameOut = {anchor.x, anchor.y, std::max(content.width, minimumWidth), content.height};
}

// Keeps the frame inside the area and records in placedRight which way the cascade runs, because
// submenus read their parent's value. Once a menu has been turned or pushed to the left, its
// submenus open to the left too.
void MenuView::fitHorizontally(Rect2D& frameOut, const Point2D& referencePoint)
{
    const Rect2D area = displayArea(referencePoint);
    placedRight = true;
    if (parentMenu == nullptr)
    {
        if (frameOut.right() > area.right())
        {
            // A root menu slides left just far enough: with the area ending at 1000, a menu 100
            // wide at 950 moves to 900.
            frameOut.x -= frameOut.right() - area.right();
            placedRight = false;
        }
    }
    else if (!parentMenu->placedRight || chainWidth() + frameOut.x > area.right())
    {
        // To the left of the parent, its right edge one unit left of the parent's left edge.
        frameOut.x -= parentMenu->frame().width + frameOut.width;
        placedRight = false;
    }

    if (placedRight)
    {
        if (frameOut.x < area.x)
            frameOut.x = area.x;
    }
    else if (frameOut.right() > area.right())
    {
        frameOut.x = area.right() - frameOut.width;
    }
    // A cascade turned to the left may run out of the area on that side too; it is kept inside,
    // overlapping its parent if it must.
    if (frameOut.x < area.x)
        frameOut.x = area.x;
}

// Moves the frame up until its bottom fits, and shortens it only if it is taller than the area. In
// an area from 0 to 800, a menu 300 high at 600 moves to 500, while one 1000 high gets the full
// 800 from the top and has to scroll.
void MenuView::fitVertically(Rect2D& frameOut, const Point2D& referencePoint)
{
    const Rect2D area = displayArea(referencePoint);
    if (frameOut.bottom() > area.bottom())
        frameOut.y = area.bottom() - frameOut.height;
    if (area.height < frameOut.height)
    {
        frameOut.height = area.height;
        frameOut.y = area.y;
    }
    // An anchor above the area (a submenu of a row scrolled out at the top) starts at its top.
    if (frameOut.y < area.y)
        frameOut.y = area.y;
}

// With content 500 high in a frame of 300, offset 0 shows only the lower arrow, offset 100 shows
// both and offset 200 only the upper one, as 200 + 300 reaches the end.
void MenuView::updateScrollArrows(const Rect2D& frameIn)
{
    upArrowLayer.setHidden(scrollOffset == 0.0);
    downArrowLayer.setHidden(contentSize.height <= scrollOffset + frameIn.height);
}

// Places both strips in view coordinates, using only the size of the given frame. Hidden strips
// are placed too, so updateScrollArrows can reveal them later without a new layout. A layer width
// of 20 in a frame 200 wide gives an arrowX of (200 - 10) / 2 = 95.
void MenuView::layoutScrollArrows(const Rect2D& frameIn)
{
    updateScrollArrows(frameIn);
    const double arrowX = (frameIn.width - 0.5 * upArrowLayer.width()) * 0.5;
    upArrowRect = {0.0, 0.0, frameIn.width, stripHeight};
    upArrowLayer.setPosition(arrowX, (stripHeight - 0.5 * upArrowLayer.height()) * 0.5);
    downArrowRect = {0.0, frameIn.height - stripHeight, frameIn.width, stripHeight};
    downArrowLayer.setPosition((frameIn.width - 0.5 * downArrowLayer.width()) * 0.5,
                               (stripHeight - 0.5 * downArrowLayer.height()) * 0.5 + frameIn.height - stripHeight);
}

// --- Drawing

void MenuView::setFrame(const Rect2D& newFrame)
{
    View::setFrame(newFrame);
}

void MenuView::repaintTree()
{
    View::repaintTree();
}

// Two positions run along: top is the row's place in the whole content and decides whether it is
// drawn, while y is its place in the view and advances only past drawn rows. The first drawn row
// therefore starts at firstRowTop whatever the scroll offset.
void MenuView::draw(GraphicsContext& context)
{
    const Rect2D area = bounds();
    context.setColor(Color(30.0 / 255.0, 30.0 / 255.0, 30.0 / 255.0, 1.0));
    context.fillRect(area);

    double top = firstRowTop;
    double y = firstRowTop;
    for (std::int64_t row = 0; row < menu.count(); ++row)
    {
        const double height = heightOfRow(row);
        if (scrollOffset <= top && top <= scrollOffset + area.height)
        {
            // Works on a copy, so the answer of isItemChecked reaches the painter without changing
            // the stored menu.
            MenuItem entry = itemAtRow(menu, row);
            entry.checked = isItemChecked(itemAtRow(menu, row));
            if (itemPainter)
                itemPainter(context, {0.0, y, area.width, height}, entry, row == highlightedIndex);
            y += height;
        }
        top += height;
    }

    // The strips are painted after the rows because they lie over them; the border follows last so
    // that nothing covers it.
    const Color stripColor(60.0 / 255.0, 60.0 / 255.0, 60.0 / 255.0, 1.0);
    if (!upArrowLayer.isHidden())
    {
        context.setColor(stripColor);
        context.fillRoundedRect(upArrowRect, 1.0f);
        upArrowLayer.draw(context);
    }
    if (!downArrowLayer.isHidden())
    {
        context.setColor(stripColor);
        context.fillRoundedRect(downArrowRect, 1.0f);
        downArrowLayer.draw(context);
    }

    context.setColor(Color(0.4, 0.4, 0.4, 1.0));
    context.drawRect(area, 1.0f);
}

// Paints one row while textX and textWidthLeft track the space still free for the title. The
// submenu triangle and the shortcut take theirs from the right, the icon from the left, so the
// title must be drawn last.
void MenuView::paintItem(GraphicsContext& context, const Rect2D& row, const MenuItem& item, bool highlighted)
{
    if (item.separator)
    {
        context.setColor(Color(1.0, 1.0, 1.0, 0.2));
        context.fillRect({row.x + 1.0, row.y + row.height / 2.0, row.width - 2.0, 1.0});
        return;
    }

    if (highlighted)
    {
        context.setColor(Color(0.2, 0.2, 1.0, 1.0));
        context.fillRect({row.x + 2.0, row.y, row.width - 4.0, row.height});
    }

    const Color& color = item.enabled ? textColor() : disabledColor();
    double textX = row.x + textLeft;
    double textWidthLeft = row.width - textLeft;

    if (item.hasSubmenu)
    {
        const double right = row.x + row.width;
        // Centres the triangle, which is 10 high: a row of 20 gives an inset of 5.
        const double inset = (row.height - 10.0) / 2.0;
        const Point2D triangle[] = {
            {right - 20.0, row.y + inset}, {right - 20.0, row.y + inset + 10.0}, {right - 12.0, row.y + inset + 5.0}};
        context.setColor(color);
        context.fillPolygon(triangle, 3);
        textWidthLeft -= submenuArrowWidth;
    }

    if (item.checked)
    {
        const base::Image tick = base::Image::fromEmbedded(base::pictures::menuCheckMark);
        context.setOpacity(1.0f);
        context.drawImage(tick, {6.0, row.y + 1.0, tick.width() * 0.5, tick.height() * 0.5},
                          {0.0, 0.0, double(tick.width()), double(tick.height())});
    }

    if (item.icon.has_value())
    {
        // An icon that cannot be decoded has no size; the text still moves by the gap.
        const base::Image icon = base::Image::fromEmbedded(*item.icon);
        const double iconWidth = icon.width() * 0.5;
        const double iconHeight = icon.height() * 0.5;
        if (icon.isValid())
            context.drawImage(icon,
                              {textX, row.y + std::max(0.0, (row.height - iconHeight) / 2.0), iconWidth, iconHeight},
                              {0.0, 0.0, double(icon.width()), double(icon.height())});
        textX += iconWidth + 4.0;
        textWidthLeft -= iconWidth + 4.0;
    }

    auto attributes = menuTextAttributes();
    attributes.setColor(color);
    attributes.setHorizontalAlignment(0);
    attributes.setVerticalAlignment(1);

    const std::string shortcutText = item.shortcut.description();
    if (!shortcutText.empty())
    {
        // The shortcut is set against the right end of the remaining space with a gap of 8. In a
        // row 200 wide without icon or submenu, text runs from 26 to 200; a shortcut 30 wide
        // starts at 200 - 38 = 162 and leaves the title 174 - 38 = 136.
        const double shortcutWidth = attributes.measure(shortcutText).width;
        const double textRight = textX + textWidthLeft;
        context.drawText(shortcutText, attributes,
                         {textRight - (shortcutWidth + 8.0), row.y, shortcutWidth, row.height});
        textWidthLeft -= shortcutWidth + 8.0;
    }

    if (!item.title.empty())
        context.drawText(item.title, attributes, {textX, row.y, textWidthLeft, row.height});
}

// --- Opening and closing

void MenuView::popUp(const Point2D& anchor, base::View* anchorView, double minimumWidth)
{
    // Opens the menu at the anchor, which is relative to anchorView if one with a window is given
    // and a screen position otherwise. For a submenu, parentMenu must be set beforehand, since
    // both ownerBounds and the placement depend on it.
    if (const auto mouse = Singleton::get<MouseManager>())
    {
        mouse->addGlobalListener(this, popUpListenerMask);
        setIsGlobalListener(true);
    }

    Rect2D anchorBounds;
    // A submenu is anchored to its parent menu, so it inherits the root's owner bounds instead of
    // taking that menu for the owner.
    ownerBounds = parentMenu != nullptr ? parentMenu->ownerBounds : Rect2D{};
    if (anchorView != nullptr && anchorView->pimpl() != nullptr)
    {
        anchorBounds = anchorView->screenFrame();
        if (parentMenu == nullptr)
        {
            const base::BaseView* top = anchorView->root();
            ownerBounds = top != nullptr && top->pimpl() != nullptr ? top->screenFrame() : anchorBounds;
        }
    }

    Rect2D placed;
    computeFrame(placed, anchor, anchorBounds, minimumWidth);
    window.showAt(placed);

    if (delegate != nullptr)
        if (const auto keyboard = Singleton::get<KeyboardManager>())
            keyboard->makeFirstResponder(this, false);
    repaint();
}

// Makes this menu's window the key window before taking the keyboard within it.
void MenuView::focusMenu()
{
    if (const auto keyboard = Singleton::get<KeyboardManager>())
    {
        keyboard->makeKeyWindowOf(root());
        keyboard->makeFirstResponder(this, false);
    }
}

// Closes this menu and everything opened from it. Only a root menu reports to the delegate, so a
// cascade of several levels gives one menuDidClose.
void MenuView::close()
{
    // While this is set, closeChain stops at this menu, so a loss of key status during the closing
    // does not start a second round.
    closing = true;
    closeSubmenu();
    // A closed menu reacts to nothing, the pointer resting on a strip included.
    scrollSettleTimer.stop();
    arrowHoverTimer.stop();
    window.close();
    if (const auto mouse = Singleton::get<MouseManager>())
    {
        mouse->removeGlobalListener(this);
        setIsGlobalListener(false);
        mouse->forgetView(this);
    }
    if (delegate != nullptr && parentMenu == nullptr)
    {
        // The delegate may destroy this menu from its call.
        const std::weak_ptr<Liveness> alive = liveness;
        delegate->menuDidClose(this);
        if (alive.expired())
            return;
    }
    // Cleared so that the same menu can be opened, and closed, again.
    closing = false;
}

// Climbs from this menu to the root, with each level closing its own submenu, and leaves the final
// close to the root. The step up to the parent is taken before that parent closes the child,
// because closeSubmenu clears the child's parentMenu. A level already closing ends the walk, which
// makes nested calls harmless.
void MenuView::closeChain()
{
    MenuView* current = this;
    while (current != nullptr && !current->closing)
    {
        current->closing = true;
        current->closeSubmenu();
        if (current->parentMenu == nullptr)
        {
            current->close();
            return;
        }
        current = current->parentMenu;
    }
}

void MenuView::closeSubmenu()
{
    if (submenu == nullptr)
        return;
    // Must run while parentMenu is still set: without a parent the submenu would pass for a root
    // and report menuDidClose.
    submenu->close();
    // The submenu may be the one whose own operation brought us here (a key or a choice made in it),
    // so it goes from the message loop, not now. Closed, it is off every manager's lists already.
    MenuView* closed = submenu.release();
    // Until the message loop deletes it, the submenu could outlive this menu, so it must not keep
    // a pointer to it.
    closed->parentMenu = nullptr;
    closed->deleteLater();
}

// The submenu may have held the keyboard, so this menu takes it back.
void MenuView::closeSubmenuAndFocus()
{
    closeSubmenu();
    focusMenu();
}

// --- Highlight

void MenuView::highlightItem(std::int64_t row, bool openSubmenuToo)
{
    // Moves the highlight and makes this menu the one with the keyboard. Staying on the same row
    // keeps its submenu open, whereas a change of row closes it first. A disabled or invalid row
    // leaves nothing highlighted.
    focusMenu();
    if (row == highlightedIndex)
    {
        // The user is back on the row that opened the submenu: the submenu stays, but loses its
        // highlight and any deeper levels.
        if (submenu != nullptr && submenu->hasHighlight())
        {
            submenu->closeSubmenuAndFocus();
            submenu->clearHighlight();
            submenu->repaint();
        }
        repaint();
        return;
    }

    closeSubmenuAndFocus();
    if (!isValidRow(menu, row) || !itemAtRow(menu, row).enabled)
    {
        highlightedIndex = -1;
    }
    else
    {
        // Rows without a submenu pass through openSubmenu unchanged, so no check is needed here.
        if (openSubmenuToo)
            openSubmenu(row);
        highlightedIndex = row;
    }
    repaint();
}

// Leaves the highlight as it was if no row is selectable.
void MenuView::highlightFirstSelectable(bool openSubmenuToo)
{
    for (std::int64_t row = 0; row < menu.count(); ++row)
        if (itemAtRow(menu, row).isSelectable())
        {
            highlightItem(row, openSubmenuToo);
            return;
        }
}

// Unlike clearHighlight, this also closes the submenu, takes the keyboard and repaints; it does
// nothing without a highlight.
void MenuView::resetHighlight()
{
    if (highlightedIndex == -1)
        return;
    closeSubmenuAndFocus();
    clearHighlight();
    repaint();
}

// Resets the indices only; repainting and any open submenu are left to the caller.
void MenuView::clearHighlight()
{
    highlightedIndex = -1;
    checkedIndex = -1;
}

// Builds, links and shows the child menu of a row. Invalid or disabled rows and rows without a
// submenu are ignored, so afterwards callers must check whether submenu is set.
void MenuView::openSubmenu(std::int64_t row)
{
    if (!isValidRow(menu, row))
        return;
    const MenuItem& entry = itemAtRow(menu, row);
    if (!entry.enabled || !entry.hasSubmenu)
        return;
    // One submenu at a time.
    closeSubmenu();

    const Rect2D rowRect = itemRect(row);
    // Overlapping this menu by one unit, its first row level with the row.
    const Point2D anchor{frame().width - 1.0, rowRect.y - firstRowTop};

    submenu = makeSubmenuView();
    // If several children are checked, the last one counts.
    std::int64_t lastChecked = -1;
    for (std::int64_t child = 0; child < entry.childCount(); ++child)
        if (entry.childAt(child).checked)
            lastChecked = child;
    submenu->checkedIndex = lastChecked;
    Menu children(menu.title);
    children.fillFrom(entry);
    submenu->menu = std::move(children);
    // The parent and the lookup have to be in place before popUp, which reads them to choose the
    // side, the owner bounds and the display area.
    submenu->parentMenu = this;
    submenu->displayLookup = displayLookup;
    submenu->popUp(anchor, this, 0.0);

    // The keyboard stays with this menu until the user moves into the submenu.
    focusMenu();
}

// Leaves exactly one item checked, the given row, and highlights it. An invalid row changes
// nothing, so existing check marks survive.
void MenuView::markChecked(std::int64_t row)
{
    if (!isValidRow(menu, row))
        return;
    checkedIndex = row;
    highlightedIndex = row;
    for (std::size_t index = 0; index < menu.items.size(); ++index)
        menu.items[index].checked = static_cast<std::int64_t>(index) == row;
}

// Carries out a choice: mark it, gather all that the delegate is to be told, close the cascade,
// then report. Separators, disabled rows and rows that open a submenu are ignored. Without a
// delegate the row is only highlighted and checked, and the menu stays open.
void MenuView::activateItem(std::int64_t row)
{
    if (!isValidRow(menu, row))
        return;
    {
        const MenuItem& entry = itemAtRow(menu, row);
        if (entry.separator || !entry.enabled || entry.hasSubmenu)
            return;
    }
    highlightItem(row, true);
    markChecked(row);
    if (delegate == nullptr)
        return;

    // Local copies, because this menu may be gone once closeChain returns. The delegate itself
    // must outlive the closing, since it is called afterwards.
    MenuViewDelegate* const told = delegate;
    const std::uint64_t command = itemAtRow(menu, row).command;
    const std::uint64_t tag = itemAtRow(menu, row).tag;
    const std::string title = menu.title;
    std::vector<std::uint64_t> path{command};
    // The ancestors have to be walked before closeChain, which cuts the parentMenu links. Choosing
    // 30 under 20 under 10 collects 30, 20, 10, reversed below to 10, 20, 30. An ancestor without
    // a highlight contributes 0.
    for (MenuView* ancestor = parentMenu; ancestor != nullptr; ancestor = ancestor->parentMenu)
    {
        const std::int64_t highlighted = ancestor->highlightedIndex;
        path.push_back(isValidRow(ancestor->menu, highlighted) ? itemAtRow(ancestor->menu, highlighted).command : 0);
        ancestor->markChecked(highlighted);
    }
    std::reverse(path.begin(), path.end());
    for (std::size_t index = 0; index < menu.items.size(); ++index)
        menu.items[index].checked = static_cast<std::int64_t>(index) == row;

    // Closing deletes submenus only from the message loop, so a submenu chosen in survives the calls
    // below; a root menu may be destroyed by its delegate when it hears that it closed.
    const std::weak_ptr<Liveness> alive = liveness;
    closeChain();
    // menuPathChosen receives this menu and is skipped if it has been destroyed; menuItemChosen
    // needs only the copies and is called either way.
    if (!alive.expired())
        told->menuPathChosen(this, path);
    told->menuItemChosen(title, row, command, tag);
}

// --- Pointer

bool MenuView::isPointInSubmenus(const Point2D& screenPoint) const
{
    // Checks all deeper levels, not just the next. Every open menu listens for mouse events
    // globally and submenus may overlap their parents, so a menu uses this to leave such points to
    // them.
    for (const MenuView* open = submenu.get(); open != nullptr; open = open->submenu.get())
        if (open->window.screenBounds().contains(screenPoint))
            return true;
    return false;
}

void MenuView::mouseMoved(const base::ViewMouseEvent& event)
{
    if (isPointInSubmenus({event.screenX, event.screenY}))
        return;
    // This move updates the highlight itself, so a pending catch-up after scrolling is no longer
    // needed.
    scrollSettleTimer.stop();
    const Point2D position{event.x, event.y};
    lastPointer = position;
    // Strips are tested before rows, because rows continue underneath them.
    arrowUnderPointer = arrowAt(position);
    if (arrowUnderPointer == 0)
    {
        arrowHoverTimer.stop();
        const std::int64_t row = itemAt(position);
        if (row != -1)
        {
            highlightItem(row, true);
        }
        else
        {
            const auto keyboard = Singleton::get<KeyboardManager>();
            // Off the rows, the highlight goes only if this menu has the keyboard; when another
            // menu has it, the row leading there stays marked.
            if (keyboard != nullptr && keyboard->isFirstResponder(this))
                resetHighlight();
        }
        return;
    }
    // A running timer is not restarted, or steady movement within the strip would keep delaying
    // the next step.
    if (!arrowHoverTimer.isRunning())
        arrowHoverTimer.startRepeating(arrowRepeatSeconds);
}

void MenuView::mouseDragged(const base::ViewMouseEvent& event)
{
    // Dragging highlights like moving, so a press can be dragged to a row and released there to
    // choose it.
    mouseMoved(event);
}

void MenuView::mouseEntered(const base::ViewMouseEvent& event)
{
    lastPointer = Point2D{event.x, event.y};
}

void MenuView::mouseExited(const base::ViewMouseEvent&)
{
    lastPointer.reset();
    // With a submenu open the pointer may be on its way there, so the row that opened it keeps its
    // highlight.
    if (submenu == nullptr)
    {
        clearHighlight();
        repaint();
    }
}

void MenuView::mouseUp(const base::ViewMouseEvent& event)
{
    if (isPointInSubmenus({event.screenX, event.screenY}))
        return;
    const Point2D position{event.x, event.y};
    // A click on a strip scrolls by one row and must not choose the row hidden beneath it.
    if (const std::int32_t strip = arrowAt(position); strip != 0)
    {
        scrollBy(strip, 1, false);
        return;
    }
    const std::int64_t row = itemAt(position);
    if (row != -1)
        activateItem(row);
}

// Collects small wheel deltas until they exceed a row and keeps the remainder for the next event.
// If rowHeight were 20, a delta of 0.15 would count 15 and do nothing; another 0.1 would make 25,
// scroll one row and leave 5. Positive sums scroll towards the top, negative ones towards the end.
void MenuView::scrollWheel(const base::ViewMouseEvent& event)
{
    wheelAccumulator += event.wheelDeltaY * wheelScale;
    const double rows = std::floor(std::abs(wheelAccumulator) / rowHeight);
    if (wheelAccumulator > rowHeight)
    {
        scrollBy(1, static_cast<std::int64_t>(rows), false);
        wheelAccumulator -= rowHeight * rows;
    }
    else if (wheelAccumulator < -rowHeight)
    {
        scrollBy(2, static_cast<std::int64_t>(rows), false);
        wheelAccumulator += rowHeight * rows;
    }
}

// Scrolls towards the top for direction 1 and towards the end for 2, and enlarges the window where
// the display has room. Growth is at most one row per call, however many rows are asked for, and
// stops at the full content height. Any other direction has no effect.
void MenuView::scrollBy(std::int32_t direction, std::int64_t rows, bool suppressSettle)
{
    if (rows < 0)
        return;
    const double height = frame().height;
    const double before = scrollOffset;
    const Rect2D windowBounds = window.screenBounds();
    const Rect2D area = displayArea(windowBounds.origin());
    const double step = rowHeight * static_cast<double>(rows);

    bool grows = false;
    bool growsDownward = false;
    if (direction == 1)
    {
        scrollOffset = std::max(0.0, before - step);
        if (area.bottom() > windowBounds.y + windowBounds.height + rowHeight)
        {
            grows = true;
            growsDownward = true;
        }
    }
    else if (direction == 2)
    {
        // With room above, the window grows upward instead of scrolling: the offset stays, and the
        // added height uncovers further rows at the bottom.
        if (windowBounds.y - rowHeight > area.y)
        {
            grows = true;
        }
        else
        {
            scrollOffset = before + step;
            // Stops at the end of the content: with 500 of content in a height of 300, offset 190
            // plus a step of 20 is cut from 210 to 200.
            if (scrollOffset > contentSize.height - height)
                scrollOffset = std::max(0.0, contentSize.height - height);
        }
    }

    if (scrollOffset == before && !grows)
        return;
    scrollSettleTimer.stop();
    double newHeight = height;
    if (grows)
    {
        newHeight = std::trunc(std::min(measureContent().height, height + rowHeight));
        // Growing upward keeps the bottom edge in place: a window at 100 and 300 high that becomes
        // 320 high starts at 80.
        const double top = growsDownward ? windowBounds.y : windowBounds.y + windowBounds.height - newHeight;
        window.setBounds({windowBounds.x, top, windowBounds.width, newHeight});
        const Rect2D current = frame();
        setFrame({current.x, current.y, current.width, newHeight});
        layoutScrollArrows({0.0, 0.0, current.width, newHeight});
    }
    // The arrow keys suppress this; otherwise the highlight would soon jump from the row they
    // chose back to the one under the pointer.
    if (!suppressSettle)
        scrollSettleTimer.startOnce(settleSeconds);
    updateScrollArrows({0.0, 0.0, frame().width, frame().height});
    repaint();
}

void MenuView::timerCallback(time::Timer* timer)
{
    if (timer == &scrollSettleTimer)
    {
        // The pointer has left the menu, so there is no row for the highlight to follow.
        if (!lastPointer.has_value())
            return;
        // The rows moved under a resting pointer: the highlight follows them.
        base::ViewMouseEvent event;
        event.x = lastPointer->x;
        event.y = lastPointer->y;
        event.clickCount = 1;
        event.button = 0;
        mouseMoved(event);
        return;
    }
    if (timer == &arrowHoverTimer)
    {
        // Repeats for as long as the pointer stays on a strip; mouseMoved stops the timer once it
        // is off the strip, and this call does so after the pointer has left the view.
        if (lastPointer.has_value())
            scrollBy(arrowUnderPointer, 1, false);
        else
            arrowHoverTimer.stop();
    }
}

// --- Keys and focus

bool MenuView::keyDown(const base::ViewKeyEvent& event)
{
    const std::int64_t key = event.keyCode;
    if (key == base::keyCodeTab)
        return tabPressed(event.shift);
    if (key == base::keyCodeEscape)
    {
        // Closes the whole cascade, whichever level has the keyboard.
        closeChain();
        return true;
    }
    if (key == base::keyCodeReturn || key == base::keyCodeSpace)
    {
        // Without a highlight the index is -1, which activateItem ignores.
        activateItem(highlightedIndex);
        return true;
    }
    if (key == base::keyCodeLeft)
        return moveLeft();
    if (key == base::keyCodeRight)
        return moveRight();
    if (key == base::keyCodeUp)
    {
        // Nothing above the first row, nor above no highlight at all.
        for (std::int64_t row = highlightedIndex - 1; highlightedIndex > 0 && row >= 0; --row)
            if (itemAtRow(menu, row).isSelectable())
            {
                // The arrow keys pass over rows that cannot be selected and open no submenu on the
                // way; the Right key does that.
                highlightItem(row, false);
                if (!isHighlightVisible())
                    scrollBy(1, 1, true);
                break;
            }
        return true;
    }
    if (key == base::keyCodeDown)
    {
        // With no highlight, -1 + 1 starts the search at row 0. It ends at the last row without
        // wrapping round.
        for (std::int64_t row = std::max<std::int64_t>(highlightedIndex + 1, 0); row < menu.count(); ++row)
            if (itemAtRow(menu, row).isSelectable())
            {
                highlightItem(row, false);
                if (!isHighlightVisible())
                    scrollBy(2, 1, true);
                break;
            }
        return true;
    }
    return event.shift;
}

// Goes back one level: an open submenu is closed first, and otherwise the parent closes this menu.
// The second case is possible from within this menu only because closeSubmenu defers the deletion.
bool MenuView::moveLeft()
{
    if (submenu != nullptr)
        closeSubmenuAndFocus();
    else if (parentMenu != nullptr)
        parentMenu->closeSubmenuAndFocus();
    return true;
}

// Enters the highlighted row's submenu, opening it if necessary. Highlighting a row in the submenu
// also moves the keyboard there, through focusMenu.
bool MenuView::moveRight()
{
    if (!isValidRow(menu, highlightedIndex) || !itemAtRow(menu, highlightedIndex).hasSubmenu)
        return true;
    if (submenu == nullptr)
    {
        openSubmenu(highlightedIndex);
        if (submenu != nullptr)
            submenu->highlightFirstSelectable(false);
    }
    else
    {
        submenu->highlightFirstSelectable(false);
        if (const auto keyboard = Singleton::get<KeyboardManager>())
            keyboard->makeFirstResponder(submenu.get(), false);
    }
    return true;
}

// Tab changes nothing here but is answered with true, like the keys that act.
bool MenuView::tabPressed(bool)
{
    return true;
}

// Looks at this menu, all its ancestors and all open submenus, so it holds wherever in the cascade
// the key window is.
bool MenuView::isInKeyChain()
{
    if (isInKeyWindow())
        return true;
    for (MenuView* ancestor = parentMenu; ancestor != nullptr; ancestor = ancestor->parentMenu)
        if (ancestor->isInKeyWindow())
            return true;
    for (MenuView* open = submenu.get(); open != nullptr; open = open->submenu.get())
        if (open->isInKeyWindow())
            return true;
    return false;
}

// Key status passing between levels of the cascade is normal and leaves it open; once it goes
// elsewhere, all levels close.
void MenuView::windowDidResignKey()
{
    if (isInKeyChain())
    {
        View::windowDidResignKey();
        return;
    }
    closeChain();
}
} // namespace bv::gui::controls
