#include "bv/plugin/gui/Popup.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/PopupDelegate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace bv::plugin::gui
{
using bv::gui::base::BaseView;
using bv::gui::base::MouseManager;
using bv::gui::base::ViewMouseEvent;
using core::concurrency::Singleton;
using core::ui::Color;
using core::ui::Point2D;
using core::ui::Rect2D;

namespace
{
// Pictures hold twice the unit resolution.
constexpr double pictureScale = 0.5;
constexpr double disabledOpacity = 0.3;
constexpr double disabledTextAlpha = 0.4;
const Color defaultTextColour{1.0, 1.0, 1.0, 1.0};
// A one-line label may shrink to this part of its font size before it takes two lines.
constexpr double smallestOneLineRatio = 0.85;
// The smallest font (units) a label is drawn in before it is shortened instead.
constexpr double smallestFontSize = 7.0;
// Each try at fitting two lines makes the font this much smaller.
constexpr double fontStep = 0.97;

// The two lines of a text broken at a blank (which goes) or after a hyphen (which stays), chosen so
// that the wider line is as narrow as it can be; empty lines when the text has no such place.
std::pair<std::string, std::string> twoLines(const bv::gui::base::TextAttributes& attributes)
{
    const std::string text = attributes.text();
    std::pair<std::string, std::string> best;
    double bestWidth = 0.0;
    for (std::size_t at = 1; at + 1 < text.size(); ++at)
    {
        if (text[at] != ' ' && text[at] != '-')
            continue;
        const std::size_t firstEnd = text[at] == ' ' ? at : at + 1;
        std::pair<std::string, std::string> lines{text.substr(0, firstEnd), text.substr(at + 1)};
        const double wider = std::max(attributes.measure(lines.first).width, attributes.measure(lines.second).width);
        if (best.first.empty() || wider < bestWidth)
        {
            best = std::move(lines);
            bestWidth = wider;
        }
    }
    return best;
}
} // namespace

Popup::Popup()
{
    setDrawsBackground(false);
    background.setScale(pictureScale);
    background.setOpacity(1.0);
    textAttributes.setFont({fontSize, bv::gui::base::MontserratSemiBold});
    textAttributes.setHorizontalAlignment(0);
    textAttributes.setVerticalAlignment(1);
    textAttributes.setColor(defaultTextColour);
    textAttributes.elideToWidth = true;
}

Popup::~Popup()
{
    // Unregistered while the Popup is still whole, so that no delivery can reach a half-destroyed one.
    if (const auto mouse = Singleton::get<MouseManager>())
        mouse->removeGlobalListener(this);
    setIsGlobalListener(false);
    if (itemMenu != nullptr && itemMenu->getDelegate() == this)
        itemMenu->setDelegate(nullptr);
}

// --- Menu

void Popup::setMenu(ItemMenu* newMenu)
{
    closeMenu();
    if (itemMenu != nullptr && itemMenu != newMenu)
    {
        if (itemMenu->getDelegate() == this)
            itemMenu->setDelegate(nullptr);
        BaseView::removeSubview(menuNode);
        forgetMenu();
    }
    if (newMenu == nullptr)
        return;

    // Adding a menu that is a subview already takes it out first, which makes the Popup forget it;
    // it is remembered only afterwards.
    addSubview(newMenu);
    itemMenu = newMenu;
    menuNode = newMenu;
    if (maxMenuHeight > 0.0)
        itemMenu->setMaxHeight(true, maxMenuHeight);
    itemMenu->addSubMenuViews();
    itemMenu->dismiss();
    itemMenu->setDelegate(this);
    // A menu that replaces another after layout is placed at once.
    if (unscaledFrame().width > 0.0 && unscaledFrame().height > 0.0)
        layoutMenu();
    showSelectedText();
}

void Popup::menuChanged()
{
    closeMenu();
    if (itemMenu == nullptr)
        return;
    itemMenu->dismiss();
    itemMenu->setDelegate(this);
    itemMenu->addSubMenuViews();
    layoutMenu();
    showSelectedText();
}

void Popup::showSelectedText()
{
    if (itemMenu != nullptr)
        setText(itemMenu->selectedItemText().value_or(std::string()));
}

void Popup::forgetMenu()
{
    itemMenu = nullptr;
    menuNode = nullptr;
    if (opened)
        closeMenu();
}

void Popup::removeSubview(BaseView* view)
{
    // Also reached from the menu's own destructor, when only its view node is left: it is recognised
    // by that node and not touched.
    if (view != nullptr && view == menuNode)
        forgetMenu();
    BaseView::removeSubview(view);
}

void Popup::removeAllSubviews()
{
    if (menuNode != nullptr)
        forgetMenu();
    BaseView::removeAllSubviews();
}

double Popup::menuHeight(bool scaled) const
{
    if (itemMenu == nullptr)
        return 0.0;
    double height = itemMenu->listHeightUnits();
    if (maxMenuHeight > 0.0)
        height = std::min(height, maxMenuHeight);
    return scaled ? height * scale() : height;
}

void Popup::layoutMenu()
{
    if (itemMenu == nullptr)
        return;
    const Rect2D own = unscaledFrame();
    itemMenu->setRightAligned(alignment == 1);
    itemMenu->setMinWidth(own.width);
    itemMenu->setMaxWidth(menuWidth);
    itemMenu->setUnscaledFrame({0.0, openDirection == 0 ? own.height : 0.0, menuWidth, menuHeight(false)});
    // The menu ignores a scale while it has no size, so it may not have taken the Popup's yet.
    if (itemMenu->scale() != scale())
        itemMenu->setScale(scale());
}

void Popup::setMaxMenuHeight(double height)
{
    maxMenuHeight = height;
    if (itemMenu != nullptr)
        itemMenu->setMaxHeight(true, height);
}

bool Popup::isMenuOpen() const
{
    return itemMenu != nullptr && !itemMenu->isHidden();
}

bool Popup::isInMenu(const Point2D& point) const
{
    return isMenuOpen() && itemMenu->frame().contains(point);
}

void Popup::openMenu()
{
    layoutMenu();
    const double s = scale();
    const double height = menuHeight(true);
    if (delegate != nullptr)
        delegate->popupMenuHeightChanged(*this, openDirection == 0 ? height : -height);
    if (itemMenu == nullptr)
        return;

    // The label keeps its place on screen: the frame grows above it for a menu that opens upwards,
    // and to its left for a right-aligned one.
    yShift = openDirection == 1 ? height : 0.0;
    xShift = alignment == 1 ? (menuWidth - unscaledFrame().width) * s : 0.0;
    background.setPosition(xShift, yShift);
    setFrame({closedFrame.x - xShift, closedFrame.y - yShift, menuWidth * s, height + closedFrame.height});

    std::int64_t firstItem = 0;
    if (openDirection == 1)
    {
        // The last rows stand next to the label.
        const double rowHeight = itemMenu->getRowHeight();
        const double rows = rowHeight > 0.0 ? std::floor(itemMenu->unscaledFrame().height / rowHeight) : 0.0;
        const auto count = itemMenu->itemCount();
        const auto fitting = (std::isfinite(rows) ? static_cast<std::int64_t>(std::min(rows, double(count))) : 0) -
                             (itemMenu->needsScrolling() ? 2 : 0);
        firstItem = count - std::min(count, fitting);
    }
    itemMenu->open(firstItem);

    opened = true;
    if (const auto mouse = Singleton::get<MouseManager>())
        mouse->addGlobalListener(this, listenerMask);
    setIsGlobalListener(true);
    repaint();
}

void Popup::closeMenu()
{
    if (!opened && !isMenuOpen())
        return;
    opened = false;
    setFrame(closedFrame);
    if (itemMenu != nullptr)
        itemMenu->dismiss();
    yShift = 0.0;
    xShift = 0.0;
    background.setPosition(xShift, yShift);
    if (const auto mouse = Singleton::get<MouseManager>())
        mouse->removeGlobalListener(this);
    setIsGlobalListener(false);
    if (delegate != nullptr)
        delegate->popupMenuHeightChanged(*this, 0.0);
    repaint();
}

// --- Label

void Popup::setText(const std::string& newText)
{
    if (newText == textAttributes.text())
        return;
    textAttributes.setText(newText);
    repaint();
}

void Popup::setTextCentred()
{
    textAttributes.setHorizontalAlignment(1);
    repaint();
}

void Popup::setFontSize(double size)
{
    fontSize = size;
    textAttributes.setFontSize(size * scale());
    repaint();
}

void Popup::setTextColour(const Color& colour)
{
    textColour = colour;
    hasTextColour = true;
    updateTextColour();
    repaint();
}

void Popup::updateTextColour()
{
    const Color base = hasTextColour ? textColour : defaultTextColour;
    textAttributes.setColor(enabled ? base : base.withAlpha(disabledTextAlpha));
}

void Popup::setBackgroundImage(const bv::gui::base::EmbeddedImage& image)
{
    background.setImage(image);
    background.resetFrame();
    background.setScale(scale() * pictureScale);
    repaint();
}

void Popup::setEnabled(bool shouldBeEnabled)
{
    if (shouldBeEnabled == enabled)
        return;
    enabled = shouldBeEnabled;
    // A disabled Popup ignores presses, so an open menu would have no way to close.
    if (!enabled)
        closeMenu();
    background.setOpacity(enabled ? 1.0 : disabledOpacity);
    updateTextColour();
    repaint();
}

Rect2D Popup::textBox() const
{
    const double s = scale();
    return {leftTextMargin * s + xShift, (textTopOffset + 2.0) * s + yShift,
            closedFrame.width - (leftTextMargin + rightTextMargin) * s, closedFrame.height - 4.0 * s};
}

const bv::gui::base::TextAttributes& Popup::shownLabel() const
{
    const Rect2D box = textBox();
    const double size = textAttributes.font.getSize();
    if (textAttributes.text() == shownFor && box == shownBox && size == shownSize)
        return shown;
    shownFor = textAttributes.text();
    shownBox = box;
    shownSize = size;

    shown = textAttributes;
    shown.wrap = false;
    shown.elideToWidth = false;
    shown.setBox(box);
    const double width = shown.measure().width;
    if (width <= box.width || shownFor.empty() || box.width <= 0.0)
        return shown;
    // A little smaller on one line.
    const double oneLine = size * box.width / width * 0.99;
    if (oneLine >= size * smallestOneLineRatio)
    {
        shown.setFontSize(oneLine);
        if (shown.measure().width <= box.width)
            return shown;
        shown.setFontSize(size);
    }
    // Two lines over the label's whole height.
    const auto lines = twoLines(shown);
    if (!lines.first.empty())
    {
        const double s = scale();
        const Rect2D twoLineBox{box.x, yShift, box.width, closedFrame.height};
        auto two = shown;
        two.wrap = true;
        two.lineSpacing = 0.0f;
        two.setText(lines.first + "\n" + lines.second);
        two.setBox(twoLineBox);
        for (double twoSize = size; twoSize >= smallestFontSize * s; twoSize *= fontStep)
        {
            two.setFontSize(twoSize);
            const auto layout = bv::gui::base::GraphicsContext::layoutText(two.fittedText, two, twoLineBox);
            if (layout.lines && layout.lines->size() == 2 && layout.size.width <= twoLineBox.width &&
                layout.size.height <= twoLineBox.height)
            {
                shown = two;
                return shown;
            }
        }
    }
    // Nothing else fits: shortened on one line.
    shown.elideToWidth = true;
    shown.fit();
    return shown;
}

void Popup::draw(bv::gui::base::GraphicsContext& context)
{
    background.draw(context);
    if (textBox() != textAttributes.box())
        textAttributes.setBox(textBox());
    const auto& label = shownLabel();
    label.draw(context);
}

// --- Mouse

void Popup::mouseDown(const ViewMouseEvent& event)
{
    if (!enabled)
        return;
    const Point2D point{event.x, event.y};
    if (isInMenu(point))
        return;
    if (!bounds().contains(point) || isMenuOpen() || opened)
    {
        closeMenu();
        return;
    }
    if (itemMenu != nullptr)
        openMenu();
}

void Popup::rightMouseDown(const ViewMouseEvent&)
{
    closeMenu();
}

// --- Layout

void Popup::applyScale(double factor)
{
    closeMenu();
    BaseView::applyScale(factor);
    closedFrame = frame();
}

void Popup::setUnscaledFrame(const Rect2D& newFrame)
{
    BaseView::setUnscaledFrame(newFrame);
    layoutMenu();
    applyScale(scale());
}

void Popup::setScale(double newScale)
{
    if (newScale == scale())
        return;
    textAttributes.setFontSize(fontSize * newScale);
    background.setScale(newScale * pictureScale);
    if (itemMenu != nullptr)
    {
        closeMenu();
        itemMenu->setScale(newScale);
    }
    yShift = 0.0;
    xShift = 0.0;
    background.setPosition(xShift, yShift);
    BaseView::setScale(newScale);
}

// --- Menu choices

void Popup::itemMenuItemSelected(ItemMenu&, const ItemMenuItem& item)
{
    // The owner may rebuild the menu when it hears of the choice.
    const ItemMenuItem chosen = item;
    closeMenu();
    // A command row (not selectable) moves neither the label nor the check mark.
    if (chosen.selectable)
    {
        setText(chosen.text);
        if (itemMenu != nullptr)
            itemMenu->selectItemWithId(chosen.id);
    }
    if (delegate != nullptr)
        delegate->popupItemSelected(*this, chosen);
}

void Popup::itemMenuSelectionChanged(ItemMenu&, const ItemMenuItem& item)
{
    if (item.selectable)
        setText(item.text);
}

void Popup::itemMenuClickedOutside(ItemMenu&)
{
    closeMenu();
}
} // namespace bv::plugin::gui
