/*
 * Draws a list of rows in one view and turns pointer events into hovering, scrolling, opening
 * sub-menus and choosing items. A sub-menu is another menu of the same kind, owned by its parent
 * and tied to an item index. Row height, offsets and maximum sizes are kept in unscaled units,
 * while listWidth and listX are pixels at the present scale, so a change of frame or scale has to
 * measure again. hoveredIndex drives the rest: handlers change it first, then updateOpenSubMenu
 * closes or opens a sub-menu to match. Items and sub-menus are added first, then the delegate and
 * the sub-menu views are passed down the tree.
 */
#include "bv/plugin/gui/ItemMenu.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/plugin/gui/ItemMenuDelegate.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::gui
{
using bv::gui::base::GraphicsContext;
using bv::gui::base::ViewMouseEvent;
using bv::gui::time::Timer;
using core::ui::Color;
using core::ui::Point2D;
using core::ui::Rect2D;

namespace
{
// Unscaled; updateWidth multiplies it by the scale before measuring.
constexpr double fontSizeUnits = 10.5;
constexpr double disabledAlpha = 0.25;
constexpr double arrowRowBrightness = -0.03;
// The outer border line; it and the inner accent line stay one pixel wide at every zoom.
const Color borderColour{20.0 / 255.0, 20.0 / 255.0, 20.0 / 255.0, 1.0};
} // namespace

// The height is that of one row, in unscaled units. The menu stays hidden until open is called.
ItemMenu::ItemMenu(double height) : scrollUpTimer(this), scrollDownTimer(this), rowHeight(height)
{
    textAttributes.setFont({fontSizeUnits, bv::gui::base::MontserratSemiBold});
    setDrawsBackground(false);
    setHidden(true);
    updateGeometry();
}

// Takes over the rows, separators and sub-menus and leaves the source empty but usable. The timers
// are made anew because they must call this object. The delegate, the selection and the right
// alignment are not copied.
ItemMenu::ItemMenu(ItemMenu&& source) : scrollUpTimer(this), scrollDownTimer(this), rowHeight(source.rowHeight)
{
    textAttributes.setFont({fontSizeUnits, bv::gui::base::MontserratSemiBold});
    setDrawsBackground(false);
    setHidden(true);
    copyStyleFrom(source);
    hasSubMenuItems = source.hasSubMenuItems;

    // The sub-menus leave the source's view tree with their owner.
    for (const auto& subMenu : source.subMenus)
        source.removeSubview(subMenu.get());
    // Done while the source still has its sub-menus, so that they are dismissed along with it.
    source.dismiss();
    items = std::move(source.items);
    subMenus = std::move(source.subMenus);
    separators = std::move(source.separators);
    subMenuOfItem = std::move(source.subMenuOfItem);
    // A moved-from container may hold anything valid, so the source is emptied explicitly.
    source.items.clear();
    source.subMenus.clear();
    source.separators.clear();
    source.subMenuOfItem.clear();
    source.hasSubMenuItems = false;
    source.selectedIndex = -1;
    updateGeometry();
}

ItemMenu::~ItemMenu()
{
    // The view tree was given the sub-menus by plain pointer, so they are taken out before the
    // members that own them are destroyed.
    stopScrolling();
    removeSubMenuViews();
}

std::unique_ptr<ItemMenu> ItemMenu::cloneStyle(const ItemMenu& other)
{
    // Copies the look and the row height but no items, selection or delegate.
    auto menu = std::make_unique<ItemMenu>(other.rowHeight);
    menu->copyStyleFrom(other);
    return menu;
}

void ItemMenu::copyStyleFrom(const ItemMenu& other)
{
    maxWidth = other.maxWidth;
    backgroundColour = other.backgroundColour;
    highlightColour = other.highlightColour;
    textColour = other.textColour;
    accentColour = other.accentColour;
    // These two go through their setters, which also derive the check mark's size and the number
    // of visible rows.
    setShowsCheckmark(other.showsCheckmark);
    setMaxHeight(other.hasMaxHeight, other.maxHeight);
}

// --- Content

void ItemMenu::addItem(const std::string& text, std::uint64_t id, bool enabled, bool selectable, bool hasSubMenu)
{
    // An item with a sub-menu cannot be selectable: a click on it chooses nothing, and its
    // selection comes from the leaf inside the sub-menu.
    items.push_back({text, id, hasSubMenu, enabled, selectable && !hasSubMenu});
    if (hasSubMenu)
        hasSubMenuItems = true;
    // Places the arrows only. The list's width still counts the old items until naturalWidth,
    // setUnscaledFrame or setScale measures again.
    updateGeometry();
}

void ItemMenu::addSeparator()
{
    const auto count = itemCount();
    // A separator before the first item or directly after another one is dropped.
    if (count == 0 || (!separators.empty() && separators.back() == count))
        return;
    // Stored as the number of items above it: after three items it is 3, and the line is drawn on
    // the top edge of item 3.
    separators.push_back(count);
}

void ItemMenu::addSubMenu(std::int64_t itemIndex, ItemMenu& menu)
{
    // The index is taken before the push, so it names the slot the new sub-menu is about to fill.
    subMenuOfItem[itemIndex] = subMenus.size();
    // The contents are moved out, so the caller's menu is empty afterwards. The new sub-menu is
    // neither given this menu's delegate nor added as a view here; setDelegate and addSubMenuViews
    // do that for the sub-menus present when they are called.
    subMenus.push_back(std::make_unique<ItemMenu>(std::move(menu)));
}

void ItemMenu::clear()
{
    // A menu emptied while it is shown would keep a hovered row, a scroll position and an open
    // sub-menu that point past the new rows.
    dismiss();
    selectedIndex = -1;
    // Has to come before subMenus is cleared, which destroys the views.
    removeSubMenuViews();
    items.clear();
    separators.clear();
    subMenus.clear();
    subMenuOfItem.clear();
    hasSubMenuItems = false;
    updateGeometry();
}

ItemMenuItem* ItemMenu::findItem(std::uint64_t id)
{
    // This menu's own items come first, then the sub-menus in depth; the first match wins. The
    // pointer leads into the items list, so adding items or clearing the menu makes it invalid.
    for (auto& item : items)
        if (item.id == id)
            return &item;
    for (const auto& subMenu : subMenus)
        if (auto* found = subMenu->findItem(id))
            return found;
    return nullptr;
}

void ItemMenu::enableAllItems()
{
    for (auto& item : items)
        item.enabled = true;
    for (const auto& subMenu : subMenus)
        subMenu->enableAllItems();
}

void ItemMenu::disableItem(std::uint64_t id)
{
    // An unknown id changes nothing.
    if (auto* item = findItem(id))
        item->enabled = false;
}

ItemMenu* ItemMenu::subMenuForItem(std::int64_t itemIndex) const
{
    const auto found = subMenuOfItem.find(itemIndex);
    if (found == subMenuOfItem.end() || found->second >= subMenus.size())
        return nullptr;
    return subMenus[found->second].get();
}

// --- Selection

bool ItemMenu::selectItemWithId(std::uint64_t id)
{
    // Clears this menu's own selection without telling the delegate, which is how a parent takes
    // the check mark from a sub-menu.
    if (id == noItem)
    {
        selectedIndex = -1;
        repaint();
        return true;
    }

    for (std::size_t index = 0; index < items.size(); ++index)
    {
        if (items[index].id != id)
            continue;
        selectedIndex = static_cast<std::int64_t>(index);
        for (const auto& subMenu : subMenus)
            subMenu->selectItemWithId(noItem);
        repaint();
        if (delegate != nullptr)
        {
            // A copy, so that the delegate can change the items during the call.
            const ItemMenuItem selected = items[index];
            delegate->itemMenuSelectionChanged(*this, selected);
        }
        return true;
    }

    for (const auto& [itemIndex, subMenuIndex] : subMenuOfItem)
    {
        // The sub-menu that holds the id selects it and tells its own delegate; this menu then
        // marks only the item leading there.
        if (subMenuIndex >= subMenus.size() || !subMenus[subMenuIndex]->selectItemWithId(id))
            continue;
        selectedIndex = itemIndex;
        // One check mark in the whole tree: the other sub-menus let go of theirs.
        for (std::size_t other = 0; other < subMenus.size(); ++other)
            if (other != subMenuIndex)
                subMenus[other]->selectItemWithId(noItem);
        repaint();
        return true;
    }
    return false;
}

const ItemMenuItem* ItemMenu::selectedLeaf() const
{
    // The index may be -1 for no selection, or lie past the last row.
    if (selectedIndex < 0 || selectedIndex >= itemCount())
        return nullptr;
    const auto& item = items[static_cast<std::size_t>(selectedIndex)];
    if (!item.hasSubMenu)
        return &item;
    // Follows the selected items down through the sub-menus. If the last sub-menu has nothing
    // selected, the result is null, although this menu has a selected row.
    const auto* subMenu = subMenuForItem(selectedIndex);
    return subMenu != nullptr ? subMenu->selectedLeaf() : nullptr;
}

std::optional<std::uint64_t> ItemMenu::selectedItemId() const
{
    const auto* item = selectedLeaf();
    return item != nullptr ? std::optional<std::uint64_t>(item->id) : std::nullopt;
}

std::optional<std::string> ItemMenu::selectedItemText() const
{
    const auto* item = selectedLeaf();
    return item != nullptr ? std::optional<std::string>(item->text) : std::nullopt;
}

// --- Settings

void ItemMenu::setDelegate(ItemMenuDelegate* newDelegate)
{
    delegate = newDelegate;
    // Reaches only the sub-menus already added, so it belongs after the last addSubMenu.
    for (const auto& subMenu : subMenus)
        subMenu->setDelegate(newDelegate);
}

void ItemMenu::setShowsCheckmark(bool shows)
{
    showsCheckmark = shows;
    if (!shows)
        return;
    checkImage = bv::gui::base::Image::fromEmbedded(bv::gui::base::pictures::itemMenuCheckMark);
    // The picture is drawn at half its pixel width in unscaled units: one 16 pixels wide takes up
    // 8.
    checkSize = checkImage.width() / 2.0;
}

void ItemMenu::setMaxHeight(bool enabled, double height)
{
    hasMaxHeight = enabled;
    maxHeight = height;
    // Only whole rows count: a height of 105 with rows of 20 gives 5 visible rows and a visible
    // height of 100.
    const double rows = rowHeight > 0.0 ? std::floor(height / rowHeight) : 0.0;
    // A height that holds no row, or no finite number of rows, shows none.
    visibleRows = std::isfinite(rows) && rows > 0.0
                      ? static_cast<std::int64_t>(std::min(rows, double(std::numeric_limits<std::int32_t>::max())))
                      : 0;
    visibleHeight = double(visibleRows) * rowHeight;
}

void ItemMenu::setRightAligned(bool aligned)
{
    rightAligned = aligned;
    // In pixels: a frame 300 wide at scale 2 with a list of 240 pixels starts the list at 360.
    listX = rightAligned ? unscaledFrame().width * scale() - listWidth : 0.0;
    updateGeometry();
}

// --- Showing

void ItemMenu::open(std::int64_t firstItem)
{
    // A first item too far down is pulled back so that the last page is full. A list that fits
    // starts at 0.
    scrollOffset = std::clamp<std::int64_t>(firstItem, 0, maxScrollOffset());
    hoveredIndex = -1;
    setHidden(false);
    repaint();
}

void ItemMenu::dismiss()
{
    // Sub-menus close first, in depth. The selection is kept, so the check mark is there at the
    // next opening.
    for (const auto& subMenu : subMenus)
        subMenu->dismiss();
    stopScrolling();
    openSubMenuIndex = -1;
    hoveredIndex = -1;
    scrollOffset = 0;
    setHidden(true);
    repaint();
}

void ItemMenu::addSubMenuViews()
{
    for (const auto& subMenu : subMenus)
    {
        // Each sub-menu becomes a child view of its own parent menu, which sets its place relative
        // to that parent.
        addSubview(subMenu.get());
        subMenu->addSubMenuViews();
    }
}

void ItemMenu::removeSubMenuViews()
{
    for (const auto& subMenu : subMenus)
    {
        subMenu->removeSubMenuViews();
        removeSubview(subMenu.get());
    }
}

double ItemMenu::naturalWidth()
{
    // Measures the present items first; the result is in pixels at the present scale, not in
    // unscaled units.
    updateWidth();
    return listWidth;
}

// --- Geometry

double ItemMenu::listHeightUnits() const
{
    double height = double(itemCount()) * rowHeight;
    if (hasMaxHeight)
        height = std::min(height, visibleHeight);
    return height;
}

double ItemMenu::getListHeight() const
{
    return listHeightUnits() * scale();
}

bool ItemMenu::needsScrolling() const
{
    return hasMaxHeight && visibleRows < itemCount();
}

std::int64_t ItemMenu::shownItems() const
{
    // Fewer than three visible rows leave no room between the arrow rows.
    return needsScrolling() ? std::max<std::int64_t>(visibleRows - 2, 0) : itemCount();
}

std::int64_t ItemMenu::maxScrollOffset() const
{
    // With 12 items of which 3 are shown the last offset is 9, showing items 9 to 11.
    return needsScrolling() ? itemCount() - shownItems() : 0;
}

double ItemMenu::checkColumn() const
{
    return showsCheckmark ? 2.0 * checkMargin + checkSize : 0.0;
}

bool ItemMenu::isInList(double x, double y) const
{
    const double s = scale();
    const double top = topOffset * s;
    // The bottom edge is excluded, so that rowAt does not return a row past the end. Written as a
    // negation so that a coordinate that is not a number counts as outside.
    if (!(top <= y && y < getListHeight() + top))
        return false;
    // Only the edge facing the free part of the view is tested; the other side is where the list
    // is aligned.
    return rightAligned ? x >= listX : x <= listWidth;
}

std::int64_t ItemMenu::rowAt(double y) const
{
    const double rowPixels = rowHeight * scale();
    if (!(rowPixels > 0.0))
        return -1;
    // y lies in the list, so the row is bounded by the number of rows.
    return static_cast<std::int64_t>((y - topOffset * scale()) / rowPixels);
}

bool ItemMenu::isArrowRow(std::int64_t row) const
{
    return needsScrolling() && (row == 0 || row == visibleRows - 1);
}

void ItemMenu::updateWidth()
{
    const double s = scale();
    // Set before measuring. rowText copies these attributes, so the rows are drawn in the same
    // font they were measured in.
    textAttributes.setFont({fontSizeUnits * s, bv::gui::base::MontserratSemiBold});
    const double arrowColumn = subMenuOfItem.empty() ? 0.0 : subMenuArrowWidth;
    const double padding = (2.0 * textMargin + checkColumn() + arrowColumn) * s;

    double widest = 0.0;
    for (const auto& item : items)
        widest = std::max(widest, textAttributes.measure(item.text).width + padding);
    // The maximum is applied last and wins if it is smaller than the minimum width.
    listWidth = std::min(std::max(widest, minWidth * s), maxWidth * s);
    listX = rightAligned ? unscaledFrame().width * s - listWidth : 0.0;
    updateGeometry();
}

void ItemMenu::updateGeometry()
{
    const auto s = static_cast<float>(scale());
    const float size = static_cast<float>(arrowSize) * s;
    const float half = size / 2.0f;

    upArrow.path.clear();
    // Both triangles are half as high as they are wide, which is why arrowSize / 2 stands for the
    // height below.
    upArrow.path.addTriangle(0.0f, half, size, half, half, 0.0f);
    downArrow.path.clear();
    downArrow.path.addTriangle(0.0f, 0.0f, size, 0.0f, half, half);

    const auto x = static_cast<float>(listX + (listWidth - arrowSize * scale()) / 2.0);
    // Centres the arrow in its row: a row of 20 and an arrow of 8 by 4 leave 8 above and below. In
    // a list 100 high at scale 1 the down arrow then starts at 100 - 8 - 4 = 88.
    const double arrowInset = (rowHeight - arrowSize / 2.0) / 2.0;
    const auto upY = static_cast<float>((arrowInset + topOffset) * scale());
    const auto downY =
        static_cast<float>(getListHeight() - arrowInset * scale() - arrowSize / 2.0 * scale() + topOffset * scale());
    upArrow.transform = {};
    upArrow.transform.translate(x, upY);
    downArrow.transform = {};
    downArrow.transform.translate(x, downY);
}

Point2D ItemMenu::subMenuOrigin(std::int64_t itemIndex) const
{
    const double s = scale();
    const double x = s > 0.0 ? listWidth / s : 0.0;
    const ItemMenu* subMenu = subMenuForItem(itemIndex);
    // A sub-menu that scrolls takes the full height allowed, so it starts at the top instead of
    // beside its item.
    if (subMenu == nullptr || subMenu->needsScrolling())
        return {x, 0.0};

    const double height = subMenu->listHeightUnits();
    // The up arrow takes the first row while scrolling: item 7 at offset 3 stands in row 5.
    const auto row = needsScrolling() ? itemIndex - scrollOffset + 1 : itemIndex;
    double y = double(row) * rowHeight + topOffset;
    // Without a maximum height the list ends where the view does.
    const double bottom = hasMaxHeight ? visibleHeight : unscaledFrame().height;
    // Moved up just enough to end at the bottom. With rows of 20, item 5 starts at 100; a sub-menu
    // 80 high in a list 160 high would end at 180, so it starts at 80 instead.
    if (y + height > bottom)
        y = std::max(0.0, bottom - height);
    return {x, y};
}

void ItemMenu::placeSubMenu(std::int64_t itemIndex, ItemMenu& subMenu)
{
    const double s = scale();
    const auto origin = subMenuOrigin(itemIndex);
    // The offset and the maximum width are set before the frame, because the sub-menu's
    // setUnscaledFrame measures its width and places its arrows from them.
    subMenu.topOffset = origin.y;
    // What this list uses up is no longer available further down: a maximum of 300 and a list 120
    // units wide leave the sub-menu 180.
    subMenu.maxWidth = maxWidth - (s > 0.0 ? listWidth / s : 0.0);
    subMenu.setUnscaledFrame({origin.x, 0.0, unscaledFrame().width - origin.x, unscaledFrame().height});
}

void ItemMenu::setUnscaledFrame(const Rect2D& newFrame)
{
    BaseView::setUnscaledFrame(newFrame);
    // Must follow the new frame, which a right-aligned list is placed by, and precede the
    // sub-menus, whose position starts from this list's width.
    updateWidth();
    for (const auto& [itemIndex, subMenuIndex] : subMenuOfItem)
        if (itemIndex >= 0 && itemIndex < itemCount() && items[std::size_t(itemIndex)].hasSubMenu &&
            subMenuIndex < subMenus.size())
            placeSubMenu(itemIndex, *subMenus[subMenuIndex]);
    applyScale(scale());
}

void ItemMenu::setScale(double newScale)
{
    // Without a frame the new scale is ignored and not stored, so a menu needs its frame before
    // its scale.
    if (unscaledFrame().width <= 0.0 || unscaledFrame().height <= 0.0)
        return;
    BaseView::setScale(newScale);
    updateWidth();
    for (const auto& subMenu : subMenus)
        subMenu->setScale(newScale);
    applyScale(newScale);
}

// --- Drawing

bv::gui::base::TextAttributes ItemMenu::rowText(std::int64_t index, double y) const
{
    const double s = scale();
    const double arrowColumn = hasSubMenuItems ? subMenuArrowWidth : 0.0;
    const auto& item = items[std::size_t(index)];
    // A copy, so that one row's colour, box and text do not stay behind in the attributes used for
    // measuring.
    auto text = textAttributes;
    text.setColor(item.enabled ? textColour : textColour.withAlpha(disabledAlpha));
    text.elideToWidth = true;
    text.setHorizontalAlignment(0);
    text.setVerticalAlignment(1);
    // The check mark column and the sub-menu arrow column are kept free. At scale 1, a list of 200
    // with margins of 10, a check column of 20 and an arrow column of 15 leaves the text 145,
    // starting at 30.
    text.setBox({listX + (textMargin + checkColumn()) * s, y,
                 listWidth - (2.0 * textMargin + checkColumn() + arrowColumn) * s, rowHeight * s});
    text.setText(item.text);
    return text;
}

void ItemMenu::draw(GraphicsContext& context)
{
    if (items.empty() || listWidth <= 0.0 || isHidden())
        return;

    const double s = scale();
    const double top = topOffset * s;
    const double rowPixels = rowHeight * s;
    const double height = getListHeight();
    const bool scrolling = needsScrolling();
    const auto shown = shownItems();
    const double arrowColumn = hasSubMenuItems ? subMenuArrowWidth : 0.0;
    const Color arrowRowColour = backgroundColour.withBrightnessOffset(arrowRowBrightness);

    context.setColor(backgroundColour);
    context.fillRect({listX, top, listWidth, height});

    double y = top;
    if (scrolling)
    {
        context.setColor(arrowRowColour);
        context.fillRect({listX, top, listWidth, rowPixels});
        context.setColor(accentColour);
        context.fillPath(upArrow.path, upArrow.transform);
        y += rowPixels;
    }

    // Cuts off at the last item, so an offset near the end does not read past the list.
    const auto end = std::min(scrollOffset + shown, itemCount());
    for (auto index = std::max<std::int64_t>(scrollOffset, 0); index < end; ++index, y += rowPixels)
    {
        const auto& item = items[std::size_t(index)];
        // A disabled row can be hovered but is not highlighted.
        if (index == hoveredIndex && item.enabled)
        {
            context.setColor(highlightColour);
            context.fillRect({listX, y + 2.0 * s, listWidth, rowPixels - 4.0 * s});
        }
        if (showsCheckmark && index == selectedIndex && checkImage.isValid())
            context.drawImage(checkImage,
                              {listX + 6.0 * s, y + (rowHeight - checkSize) / 2.0 * s, checkSize * s, checkSize * s},
                              {0.0, 0.0, double(checkImage.width()), double(checkImage.height())});

        auto arrowText = textAttributes;
        arrowText.setColor(item.enabled ? textColour : textColour.withAlpha(disabledAlpha));
        if (item.hasSubMenu)
            context.drawText(">", arrowText, {listX + listWidth - arrowColumn * s, y, arrowColumn * s, rowPixels});
        rowText(index, y).draw(context);
    }

    if (scrolling)
    {
        context.setColor(arrowRowColour);
        // Directly below the shown items: with 3 of them this is row 4, the one isArrowRow takes
        // as the last of 5.
        context.fillRect({listX, top + double(shown + 1) * rowPixels, listWidth, rowPixels});
        context.setColor(accentColour);
        context.fillPath(downArrow.path, downArrow.transform);
    }

    context.setColor(accentColour);
    // The strict bounds leave out a separator at the upper or lower edge of the shown items. With
    // offset 3 while scrolling, position 5 lies at the top of row 5 - 3 + 1 = 3, where item 5 is
    // drawn.
    for (const auto position : separators)
        if (scrollOffset < position && position < scrollOffset + shown)
            context.fillRect(
                {listX, top + double(position - scrollOffset + (scrolling ? 1 : 0)) * rowPixels, listWidth, s});

    // The outlines come last, because the row fills and separators span the full width and would
    // cover them.
    const Rect2D outline{listX, top, listWidth, height};
    context.setColor(borderColour);
    context.drawRect(outline, 1.0f);
    context.setColor(accentColour);
    context.drawRect(outline.reduced(1.0), 1.0f);
}

// --- Mouse

void ItemMenu::mouseMoved(const ViewMouseEvent& event)
{
    if (isHidden())
        return;
    if (!isInList(event.x, event.y))
    {
        // The arrows scroll only while the mouse rests on them.
        stopScrolling();
        if (hoveredIndex != -1)
        {
            hoveredIndex = -1;
            updateOpenSubMenu();
            repaint();
        }
        return;
    }

    const auto row = rowAt(event.y);
    auto item = row;
    if (needsScrolling())
    {
        if (row == 0)
        {
            restOnArrowRow(scrollUpTimer, scrollOffset > 0, scrollDownTimer);
            return;
        }
        if (row == visibleRows - 1)
        {
            restOnArrowRow(scrollDownTimer, scrollOffset < maxScrollOffset(), scrollUpTimer);
            return;
        }
        stopScrolling();
        // Row 1 is the first below the up arrow, so at offset 3 it stands for item 3.
        item = row + scrollOffset - 1;
    }

    if (item < 0 || item >= itemCount())
        return;
    if (item != hoveredIndex)
    {
        hoveredIndex = item;
        repaint();
    }
    // Runs on moves within the same row too; it does nothing when that row's sub-menu is already
    // open.
    updateOpenSubMenu();
}

void ItemMenu::restOnArrowRow(Timer& scrolling, bool canScroll, Timer& other)
{
    other.stop();
    // An arrow row is never a hovered row, also at the end of the list where it does not scroll, so
    // that a click on it chooses nothing.
    if (hoveredIndex != -1)
    {
        hoveredIndex = -1;
        updateOpenSubMenu();
        repaint();
    }
    // A running timer is left alone, since restarting it with each mouse movement would keep
    // putting off the next step.
    if (canScroll && !scrolling.isRunning())
        scrolling.startRepeating(scrollPeriodSeconds);
}

void ItemMenu::stopScrolling()
{
    scrollUpTimer.stop();
    scrollDownTimer.stop();
}

void ItemMenu::mouseExited(const ViewMouseEvent& event)
{
    // Only the scrolling ends; the hovered row and an open sub-menu stay as they are.
    stopScrolling();
    // The toolkit's own bookkeeping of the pointer (tooltips) still hears of the exit.
    BaseView::mouseExited(event);
}

void ItemMenu::timerCallback(Timer* timer)
{
    // The pointer rests on an arrow row while scrolling, so no row is hovered and an open sub-menu
    // is closed before the rows move.
    updateOpenSubMenu();
    if (timer == &scrollUpTimer)
    {
        if (scrollOffset > 0)
            --scrollOffset;
        else
            scrollUpTimer.stop();
    }
    else if (timer == &scrollDownTimer)
    {
        if (scrollOffset < maxScrollOffset())
            ++scrollOffset;
        else
            scrollDownTimer.stop();
    }
    repaint();
}

void ItemMenu::scrollWheel(const ViewMouseEvent& event)
{
    const auto lastOffset = itemCount() - shownItems();
    // A negative wheel movement goes towards later items, a positive one towards earlier ones;
    // zero moves nothing.
    const int step = event.wheelDeltaY < 0.0 ? 1 : (event.wheelDeltaY > 0.0 ? -1 : 0);
    for (int i = 0; i < wheelStepRows && step != 0; ++i)
    {
        const bool canMove = step > 0 ? scrollOffset < lastOffset : scrollOffset > 0;
        if (!canMove)
            break;
        // Offset and hovered item move together: from offset 2 with item 4 hovered, one step gives
        // 3 and 5, which is the same row on screen.
        scrollOffset += step;
        // The row under the mouse stays hovered; with no row hovered there is none to follow.
        if (hoveredIndex >= 0)
            hoveredIndex += step;
    }
    hoveredIndex = std::clamp<std::int64_t>(hoveredIndex, -1, itemCount() - 1);
    updateOpenSubMenu();
    repaint();
}

void ItemMenu::mouseDown(const ViewMouseEvent& event)
{
    if (isHidden())
        return;
    if (!isInList(event.x, event.y))
    {
        if (delegate != nullptr)
            delegate->itemMenuClickedOutside(*this);
        return;
    }
    // The click acts on the hovered item, so the row under the pointer is checked again: the wheel
    // can leave an item hovered while the pointer is on an arrow row.
    if (hoveredIndex < 0 || hoveredIndex >= itemCount() || isArrowRow(rowAt(event.y)))
        return;

    const auto& item = items[std::size_t(hoveredIndex)];
    // Without a delegate a click does not even move the check mark.
    if (!item.enabled || item.hasSubMenu || delegate == nullptr)
        return;
    if (item.selectable)
    {
        // Set before the delegate is called, so that it already reads the new selection. Items
        // that are not selectable are reported without being marked.
        selectedIndex = hoveredIndex;
        repaint();
    }
    // A copy: the delegate may clear or rebuild this menu before it returns.
    const ItemMenuItem chosen = item;
    delegate->itemMenuItemSelected(*this, chosen);
}

void ItemMenu::updateOpenSubMenu()
{
    // Closing comes first, so at most one sub-menu of this menu is open.
    if (openSubMenuIndex != -1 && hoveredIndex != openSubMenuIndex)
    {
        if (auto* openMenu = subMenuForItem(openSubMenuIndex))
            openMenu->dismiss();
        openSubMenuIndex = -1;
    }

    if (hoveredIndex == openSubMenuIndex || hoveredIndex < 0 || hoveredIndex >= itemCount() ||
        !items[std::size_t(hoveredIndex)].hasSubMenu)
        return;
    auto* subMenu = subMenuForItem(hoveredIndex);
    if (subMenu == nullptr)
        return;

    openSubMenuIndex = hoveredIndex;
    // A sub-menu scrolls like its parent; a parent without a maximum height passes none on.
    subMenu->setMaxHeight(hasMaxHeight, maxHeight);
    placeSubMenu(hoveredIndex, *subMenu);
    subMenu->setScale(scale());
    // A sub-menu opens at its top with nothing hovered, whatever was left from before.
    subMenu->scrollOffset = 0;
    subMenu->hoveredIndex = -1;
    subMenu->setHidden(false);
    subMenu->repaint();
}
} // namespace bv::plugin::gui
