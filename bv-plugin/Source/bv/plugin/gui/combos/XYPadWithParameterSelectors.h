#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/View.h"
#include "bv/gui/controls/ImageView.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/Popup.h"
#include "bv/plugin/gui/PopupDelegate.h"
#include "bv/plugin/gui/selector/XYPad.h"
#include "bv/plugin/gui/selector/XYPadDelegate.h"

#include <gsl/pointers>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bv::plugin::gui::combos
{
class XYPadWithParameterSelectorsDelegate;

// An XY pad with a menu under it for each axis that chooses the parameter the axis moves, and an
// arrow picture beside each menu. A parameter chosen for one axis is disabled in the other axis's
// menu; "None" chooses no parameter. The owner supplies the two menus (copied here, then extended by a
// separator and "None"), hears of choices, values and drags through the delegate, and moves the pad
// and the choices when the parameters change elsewhere (setXParameter, setXValue and the Y ones),
// which never calls the delegate.
//
// The menus open upwards over the pad. While one is open the view's frame reaches up to the menu's
// top (and right by the menu's extra width), and its subviews are moved down inside it by as much,
// so that nothing moves on screen; closing the menu restores both.
//
// Layout kind 1 is the compact layout, any other value the large one. Geometry arguments are units.
//
// Message thread only.
class XYPadWithParameterSelectors : public ::bv::gui::base::View, public selector::XYPadDelegate, public PopupDelegate
{
public:
    // The menu entry that chooses no parameter.
    static constexpr std::uint64_t noneId = 99999999;
    static constexpr std::int32_t compactLayout = 1;

    XYPadWithParameterSelectors(std::int32_t layoutKind, gsl::not_null<XYPadWithParameterSelectorsDelegate*> delegate,
                                const ItemMenu& xMenu, const ItemMenu& yMenu);
    ~XYPadWithParameterSelectors() override;

    // An empty id, and an id that the axis's menu does not offer as a choice, select "None". No
    // delegate call.
    void setXParameter(std::optional<std::uint64_t> parameterId);
    void setYParameter(std::optional<std::uint64_t> parameterId);
    // Empty while "None" is selected.
    std::optional<std::uint64_t> xParameter() const;
    std::optional<std::uint64_t> yParameter() const;
    // Moves the pad's dot; no delegate call.
    void setXValue(double value);
    void setYValue(double value);
    void setPadTooltip(const std::string& text);
    // Units, added to the menus' width and maximum height; they take effect at the next layout.
    void setMenuExtraWidth(double width) { menuExtraWidth = width; }
    void setMenuExtraHeight(double height) { menuExtraHeight = height; }

    std::int32_t layoutKind() const { return kind; }
    selector::XYPad& pad() { return xyPad; }
    const selector::XYPad& pad() const { return xyPad; }
    Popup& xPopup() { return xAxisPopup; }
    Popup& yPopup() { return yAxisPopup; }
    ItemMenu& xMenu() { return *xAxisMenu; }
    ItemMenu& yMenu() { return *yAxisMenu; }
    const ::bv::gui::controls::ImageView& xLabel() const { return xAxisLabel; }
    const ::bv::gui::controls::ImageView& yLabel() const { return yAxisLabel; }
    // The frame as last laid out (pixels).
    const ::bv::core::ui::Rect2D& savedFrame() const { return closedFrame; }

    // --- BaseView
    void applyScale(double factor) override;
    // (x, y, W, h): the pad is W wide and high, the selectors below it make the view W + 29 + h
    // (compact) or W + 54 + h (large) high.
    void setUnscaledFrame(const ::bv::core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    // --- XYPadDelegate
    void xyValuesChanged(selector::XYPad& pad, double x, double y) override;
    void doubleClicked(selector::XYPad& pad) override;
    void altClicked(selector::XYPad& pad) override;
    void dragStarted(selector::XYPad& pad) override;
    void dragEnded(selector::XYPad& pad) override;

    // --- PopupDelegate
    void popupItemSelected(Popup& popup, const ItemMenuItem& item) override;
    void popupMenuHeightChanged(Popup& popup, double height) override;

private:
    void preparePopup(Popup& popup, ItemMenu& menu);
    // Selects the id in the axis's menu and disables it in the other's; an id the menu does not offer
    // selects "None".
    void selectParameter(ItemMenu& menu, ItemMenu& otherMenu, std::optional<std::uint64_t> parameterId);
    void moveSubviewsForMenu();
    void restoreSubviews();

    XYPadWithParameterSelectorsDelegate* delegate;
    ::bv::core::ui::Rect2D closedFrame;
    // Units: how far the subviews moved down while a menu is open.
    double menuShift = 0.0;
    std::int32_t kind;
    selector::XYPad xyPad;
    Popup xAxisPopup;
    Popup yAxisPopup;
    // Declared after their Popups, so each goes first and takes itself out of its Popup.
    std::unique_ptr<ItemMenu> xAxisMenu;
    std::unique_ptr<ItemMenu> yAxisMenu;
    double menuExtraHeight = 0.0;
    double menuExtraWidth = 0.0;
    ::bv::gui::controls::ImageView xAxisLabel;
    ::bv::gui::controls::ImageView yAxisLabel;
    // While a menu has made room for itself: the frame and the subviews' unscaled origins (in subview
    // order) to go back to.
    bool roomMade = false;
    ::bv::core::ui::Rect2D frameBeforeMenu;
    std::array<::bv::core::ui::Point2D, 5> subviewOrigins{};
};
} // namespace bv::plugin::gui::combos
