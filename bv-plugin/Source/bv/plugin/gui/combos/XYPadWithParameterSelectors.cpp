#include "bv/plugin/gui/combos/XYPadWithParameterSelectors.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/plugin/gui/combos/XYPadWithParameterSelectorsDelegate.h"

#include <algorithm>
#include <cstddef>

namespace bv::plugin::gui::combos
{
using ::bv::core::ui::Color;
using ::bv::core::ui::Point2D;
using ::bv::core::ui::Rect2D;
namespace pictures = ::bv::gui::base::pictures;

namespace
{
const Color selectorTextColour{179.0 / 255.0, 179.0 / 255.0, 183.0 / 255.0, 1.0};
constexpr double selectorFontSize = 9.0;

// The place of everything below the pad, in units, for a view of width W and height H.
struct Layout
{
    // Added to the pad's width for the view's height (before the caller's extra height).
    double selectorsHeight = 0.0;
    // Taken from W for the menus' width, and from H for each menu's maximum height.
    double menuWidthInset = 0.0;
    double xMenuHeightInset = 0.0;
    double yMenuHeightInset = 17.0;
    Rect2D xLabel;
    Rect2D yLabel;
    Rect2D xPopup;
    Rect2D yPopup;
};

Layout layoutFor(std::int32_t kind, double W, double H)
{
    Layout layout;
    if (kind == XYPadWithParameterSelectors::compactLayout)
    {
        // Both selectors side by side on the bottom line.
        layout.selectorsHeight = 29.0;
        layout.menuWidthInset = 2.0;
        layout.xMenuHeightInset = 17.0;
        layout.xLabel = {2.0, H - 12.0, 12.0, 6.0};
        layout.yLabel = {W - 79.0, H - 15.0, 6.0, 13.0};
        layout.xPopup = {16.0, H - 17.0, 69.0, 17.0};
        layout.yPopup = {W - 71.0, H - 17.0, 69.0, 17.0};
        return layout;
    }
    // The selectors one above the other at the right.
    layout.selectorsHeight = 54.0;
    layout.menuWidthInset = 5.0;
    layout.xMenuHeightInset = 42.0;
    layout.xLabel = {5.0, H - 37.0, 16.0, 6.0};
    layout.yLabel = {10.0, H - 18.0, 6.0, 17.0};
    layout.xPopup = {W - 125.0, H - 42.0, 120.0, 17.0};
    layout.yPopup = {W - 125.0, H - 17.0, 120.0, 17.0};
    return layout;
}

// A menu of the same rows, separators, sub-menus and style; the owner's menu stays as it is.
std::unique_ptr<ItemMenu> copyOf(const ItemMenu& source)
{
    auto copy = ItemMenu::cloneStyle(source);
    const auto& separators = source.separatorPositions();
    const auto separatorAt = [&](std::size_t count)
    { return std::find(separators.begin(), separators.end(), static_cast<std::int64_t>(count)) != separators.end(); };
    const auto& items = source.allItems();
    for (std::size_t index = 0; index < items.size(); ++index)
    {
        if (separatorAt(index))
            copy->addSeparator();
        const ItemMenuItem& item = items[index];
        copy->addItem(item.text, item.id, item.enabled, item.selectable, item.hasSubMenu);
    }
    if (separatorAt(items.size()))
        copy->addSeparator();
    for (std::size_t index = 0; index < items.size(); ++index)
        if (const ItemMenu* subMenu = source.subMenuForItem(static_cast<std::int64_t>(index)))
        {
            auto subCopy = copyOf(*subMenu);
            copy->addSubMenu(static_cast<std::int64_t>(index), *subCopy);
        }
    return copy;
}

// An id is a choice of the menu when a selectable row (its own or a sub-menu's) carries it.
bool offers(ItemMenu& menu, std::uint64_t id)
{
    const ItemMenuItem* item = menu.findItem(id);
    return item != nullptr && item->selectable && !item->hasSubMenu;
}

std::optional<std::uint64_t> chosenParameter(const ItemMenu& menu)
{
    const auto id = menu.selectedItemId();
    if (!id || *id == XYPadWithParameterSelectors::noneId)
        return std::nullopt;
    return id;
}
} // namespace

XYPadWithParameterSelectors::XYPadWithParameterSelectors(
    std::int32_t layoutKind, gsl::not_null<XYPadWithParameterSelectorsDelegate*> padDelegate,
    const ItemMenu& xAxisItems, const ItemMenu& yAxisItems)
    : delegate(padDelegate.get()), kind(layoutKind), xyPad(this), xAxisMenu(copyOf(xAxisItems)),
      yAxisMenu(copyOf(yAxisItems))
{
    const bool compact = kind == compactLayout;
    setDrawsBackground(false);
    xAxisLabel.setImage(compact ? pictures::xLabelCompact : pictures::xLabelLarge);
    xAxisLabel.setDrawsBackground(false);
    yAxisLabel.setImage(compact ? pictures::yLabelCompact : pictures::yLabelLarge);
    yAxisLabel.setDrawsBackground(false);

    addSubview(&xyPad);
    addSubview(&xAxisLabel);
    addSubview(&yAxisLabel);
    addSubview(&xAxisPopup);
    addSubview(&yAxisPopup);

    xAxisPopup.setTooltip("X Axis Parameter,,Sets the parameter being controlled in the X axis");
    yAxisPopup.setTooltip("Y Axis Parameter,,Sets the parameter being controlled in the Y axis");
    preparePopup(xAxisPopup, *xAxisMenu);
    preparePopup(yAxisPopup, *yAxisMenu);
}

XYPadWithParameterSelectors::~XYPadWithParameterSelectors()
{
    // Ended while the menus still stand, so that the owner can read the axes' parameters.
    xyPad.endGesture();
}

void XYPadWithParameterSelectors::preparePopup(Popup& popup, ItemMenu& menu)
{
    menu.addSeparator();
    menu.addItem("None", noneId, true, true);
    menu.updateGeometry();
    menu.selectItemWithId(noneId);
    popup.setTextColour(selectorTextColour);
    popup.setFontSize(selectorFontSize);
    popup.setBackgroundImage(kind == compactLayout ? pictures::xyPopupBackgroundCompact
                                                   : pictures::xyPopupBackgroundLarge);
    popup.setOpensUpwards();
    popup.setDelegate(this);
    popup.setMenu(&menu);
}

// --- Parameters and values

void XYPadWithParameterSelectors::selectParameter(ItemMenu& menu, ItemMenu& otherMenu,
                                                  std::optional<std::uint64_t> parameterId)
{
    // Ids come from presets and the host's state: one the menu does not offer means no parameter.
    if (!parameterId || *parameterId == noneId || !offers(menu, *parameterId))
    {
        menu.selectItemWithId(noneId);
        otherMenu.enableAllItems();
        return;
    }
    if (menu.selectedItemId().value_or(noneId) == *parameterId)
        return;
    menu.selectItemWithId(*parameterId);
    otherMenu.enableAllItems();
    otherMenu.disableItem(*parameterId);
}

void XYPadWithParameterSelectors::setXParameter(std::optional<std::uint64_t> parameterId)
{
    selectParameter(*xAxisMenu, *yAxisMenu, parameterId);
}

void XYPadWithParameterSelectors::setYParameter(std::optional<std::uint64_t> parameterId)
{
    selectParameter(*yAxisMenu, *xAxisMenu, parameterId);
}

std::optional<std::uint64_t> XYPadWithParameterSelectors::xParameter() const
{
    return chosenParameter(*xAxisMenu);
}

std::optional<std::uint64_t> XYPadWithParameterSelectors::yParameter() const
{
    return chosenParameter(*yAxisMenu);
}

void XYPadWithParameterSelectors::setXValue(double value)
{
    if (value != xyPad.x())
        xyPad.setX(value);
}

void XYPadWithParameterSelectors::setYValue(double value)
{
    if (value != xyPad.y())
        xyPad.setY(value);
}

void XYPadWithParameterSelectors::setPadTooltip(const std::string& text)
{
    xyPad.setTooltip(text);
}

// --- Layout

void XYPadWithParameterSelectors::applyScale(double factor)
{
    setFrame(unscaledFrame() * factor);
    closedFrame = frame();
    // A new layout while a menu is open: the menu closes next, into this frame.
    if (roomMade)
        frameBeforeMenu = closedFrame;
}

void XYPadWithParameterSelectors::setUnscaledFrame(const Rect2D& newFrame)
{
    const double W = newFrame.width;
    const double H = W + layoutFor(kind, W, 0.0).selectorsHeight + newFrame.height;
    const Layout layout = layoutFor(kind, W, H);
    BaseView::setUnscaledFrame({newFrame.x, newFrame.y, W, H});

    // Closes an open menu, which puts the subviews back before they are laid out again.
    xAxisPopup.setMenu(xAxisMenu.get());
    yAxisPopup.setMenu(yAxisMenu.get());

    xyPad.setUnscaledFrame({0.0, 0.0, W, W});

    const double menuWidth = W - layout.menuWidthInset + menuExtraWidth;
    xAxisPopup.setMenuWidth(menuWidth);
    yAxisPopup.setMenuWidth(menuWidth);
    xAxisMenu->setMaxHeight(true, H - layout.xMenuHeightInset + menuExtraHeight);
    yAxisMenu->setMaxHeight(true, H - layout.yMenuHeightInset + menuExtraHeight);
    xAxisLabel.setUnscaledFrame(layout.xLabel);
    yAxisLabel.setUnscaledFrame(layout.yLabel);
    xAxisPopup.setUnscaledFrame(layout.xPopup);
    yAxisPopup.setUnscaledFrame(layout.yPopup);
}

void XYPadWithParameterSelectors::setScale(double newScale)
{
    BaseView::setScale(newScale);
    xyPad.setScale(newScale);
    xAxisLabel.setScale(newScale);
    yAxisLabel.setScale(newScale);
    xAxisPopup.setScale(newScale);
    yAxisPopup.setScale(newScale);
}

// --- Pad reports

void XYPadWithParameterSelectors::xyValuesChanged(selector::XYPad&, double x, double y)
{
    delegate->xyPadValuesChanged(*this, x, y);
}

void XYPadWithParameterSelectors::dragStarted(selector::XYPad&)
{
    delegate->xyPadDragStarted(*this);
}

void XYPadWithParameterSelectors::dragEnded(selector::XYPad&)
{
    delegate->xyPadDragEnded(*this);
}

// A reset to a default has no meaning for an axis whose parameter the user chooses.
void XYPadWithParameterSelectors::doubleClicked(selector::XYPad&) {}

void XYPadWithParameterSelectors::altClicked(selector::XYPad&) {}

// --- Menus

void XYPadWithParameterSelectors::popupItemSelected(Popup& popup, const ItemMenuItem&)
{
    const bool isX = &popup == &xAxisPopup;
    if (!isX && &popup != &yAxisPopup)
        return;
    ItemMenu& menu = isX ? *xAxisMenu : *yAxisMenu;
    ItemMenu& otherMenu = isX ? *yAxisMenu : *xAxisMenu;
    otherMenu.enableAllItems();
    const auto parameterId = chosenParameter(menu);
    if (isX)
        delegate->xParameterSelected(*this, parameterId);
    else
        delegate->yParameterSelected(*this, parameterId);
    if (parameterId)
        otherMenu.disableItem(*parameterId);
}

void XYPadWithParameterSelectors::popupMenuHeightChanged(Popup& popup, double height)
{
    if (height != 0.0)
    {
        if (roomMade)
            return;
        // The view's top moves up to the menu's top; a menu that fits above its popup moves nothing
        // but the right edge, so the pad is never cut off. The frame grows from where it stands: a
        // sliding panel moves it without a new layout.
        const double top = std::min(0.0, popup.frame().y + height);
        menuShift = top / scale();
        frameBeforeMenu = frame();
        setFrame({frameBeforeMenu.x, frameBeforeMenu.y + top, frameBeforeMenu.width + menuExtraWidth * scale(),
                  frameBeforeMenu.height - top});
        moveSubviewsForMenu();
        return;
    }
    if (!roomMade)
        return;
    setFrame(frameBeforeMenu);
    restoreSubviews();
}

void XYPadWithParameterSelectors::moveSubviewsForMenu()
{
    roomMade = true;
    const auto& views = subviews();
    const std::size_t count = std::min(views.size(), subviewOrigins.size());
    for (std::size_t index = 0; index < count; ++index)
        subviewOrigins[index] = views[index]->unscaledFrame().origin();
    for (std::size_t index = 0; index < count; ++index)
        views[index]->setUnscaledOrigin(subviewOrigins[index] - Point2D{0.0, menuShift});
}

void XYPadWithParameterSelectors::restoreSubviews()
{
    roomMade = false;
    const auto& views = subviews();
    const std::size_t count = std::min(views.size(), subviewOrigins.size());
    for (std::size_t index = 0; index < count; ++index)
        views[index]->setUnscaledOrigin(subviewOrigins[index]);
}
} // namespace bv::plugin::gui::combos
