#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/EmbeddedImage.h"
#include "bv/gui/base/ImageLayer.h"
#include "bv/gui/base/MouseListenerMask.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/ItemMenuDelegate.h"

#include <string>

namespace bv::plugin::gui
{
class ItemMenu;
class PopupDelegate;

// The editor's drop-down control: a label with the current choice over a background picture. A press
// on the label opens an ItemMenu directly below or above it; a choice, or a press anywhere else, closes
// it. The menu is a subview, not a window: while it is open the Popup's own frame grows to cover label
// and menu, and the Popup listens to the mouse manager for presses outside itself. The owner hears of
// choices through a PopupDelegate.
//
// The Popup neither owns nor deletes its menu. A menu that goes first takes itself out of the Popup,
// which then forgets it.
//
// Message thread only.
class Popup : public bv::gui::base::View, public ItemMenuDelegate
{
public:
    // Left presses and presses of the other buttons anywhere.
    static constexpr bv::gui::base::MouseListenerMask listenerMask =
        bv::gui::base::mouseListener::leftDown | bv::gui::base::mouseListener::rightDown;

    Popup();
    ~Popup() override;

    // Adds the menu as a closed subview, makes the Popup its delegate and shows its selected row.
    void setMenu(ItemMenu* newMenu);
    ItemMenu* menu() const { return itemMenu; }
    // The owner changed the menu's rows: close, lay out again and show the selected row.
    void menuChanged();
    void setText(const std::string& text);
    std::string text() const { return textAttributes.text(); }
    void closeMenu();

    // Units.
    void setMenuWidth(double width) { menuWidth = width; }
    // Units; the menu scrolls beyond it.
    void setMaxMenuHeight(double height);
    void setOpensUpwards() { openDirection = 1; }
    // The menu's right edge at the label's right edge.
    void setMenuRightAligned() { alignment = 1; }
    void setLeftTextMargin(double margin) { leftTextMargin = margin; }
    void setRightTextMargin(double margin) { rightTextMargin = margin; }
    void setTextTopOffset(double offset) { textTopOffset = offset; }
    void setTextCentred();
    void setFontSize(double size);
    // Until it is first called the label is white.
    void setTextColour(const core::ui::Color& colour);
    void setBackgroundImage(const bv::gui::base::EmbeddedImage& image);
    void setEnabled(bool shouldBeEnabled);
    bool isEnabled() const { return enabled; }
    void setDelegate(PopupDelegate* newDelegate) { delegate = newDelegate; }

    bool isMenuOpen() const;
    // The menu is open and the point (Popup coordinates) lies in its frame, edges included.
    bool isInMenu(const core::ui::Point2D& point) const;

    // The frame the Popup has while closed (pixels), and the label's place inside the open frame.
    const core::ui::Rect2D& labelFrame() const { return closedFrame; }
    double labelShiftX() const { return xShift; }
    double labelShiftY() const { return yShift; }
    const bv::gui::base::ImageLayer& backgroundLayer() const { return background; }
    const bv::gui::base::TextAttributes& labelText() const { return textAttributes; }
    // The label's text box for the current frame and shifts (pixels).
    core::ui::Rect2D textBox() const;
    // The label as it is drawn: on one line in the text box, in a font made at most a little smaller
    // when that makes it fit; else on two lines (broken at a blank or after a hyphen) over the label's
    // whole height, in a font fitted to it down to a readable minimum; only a text that fits neither
    // way is shortened with an ellipsis. Its fittedText is what is drawn (a line break between lines).
    const bv::gui::base::TextAttributes& shownLabel() const;

    // --- BaseView
    void removeSubview(bv::gui::base::BaseView* view) override;
    void removeAllSubviews() override;
    void draw(bv::gui::base::GraphicsContext& context) override;
    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void rightMouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void applyScale(double factor) override;
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    // --- ItemMenuDelegate
    void itemMenuItemSelected(ItemMenu& menu, const ItemMenuItem& item) override;
    void itemMenuSelectionChanged(ItemMenu& menu, const ItemMenuItem& item) override;
    void itemMenuClickedOutside(ItemMenu& menu) override;

private:
    // The menu's list height in units (times the scale when scaled), within maxMenuHeight.
    double menuHeight(bool scaled) const;
    void layoutMenu();
    void openMenu();
    void placeLabel();
    void updateTextColour();
    void showSelectedText();
    void forgetMenu();

    bool enabled = true;
    bv::gui::base::ImageLayer background;
    double fontSize = 12.0;
    core::ui::Color textColour;
    bool hasTextColour = false;
    core::ui::Rect2D closedFrame;
    double menuWidth = 0.0;
    double maxMenuHeight = 0.0;
    double leftTextMargin = 5.0;
    double rightTextMargin = 16.0;
    double xShift = 0.0;
    double yShift = 0.0;
    double textTopOffset = 0.0;
    ItemMenu* itemMenu = nullptr;
    // The menu's view node, taken while the menu is whole: a menu being destroyed is recognised by it
    // without touching the menu.
    bv::gui::base::BaseView* menuNode = nullptr;
    int openDirection = 0;
    int alignment = 0;
    bv::gui::base::TextAttributes textAttributes;
    // shownLabel's last answer, and what it was fitted for: text, box and font size.
    mutable bv::gui::base::TextAttributes shown;
    mutable std::string shownFor;
    mutable core::ui::Rect2D shownBox;
    mutable double shownSize = -1.0;
    PopupDelegate* delegate = nullptr;
    // The frame is enlarged and the Popup listens for outside presses. Kept apart from the menu's
    // hidden flag, which the menu's owner can change under the Popup (by clearing the menu).
    bool opened = false;
};
} // namespace bv::plugin::gui
