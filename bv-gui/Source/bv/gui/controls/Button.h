#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Font.h"
#include "bv/core/ui/Point2D.h"
#include "bv/gui/base/EmbeddedImage.h"
#include "bv/gui/base/ImageLayer.h"
#include "bv/gui/base/View.h"
#include "bv/gui/controls/ButtonImageKind.h"
#include "bv/gui/controls/ButtonState.h"
#include "bv/gui/controls/TextLabel.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bv::gui::base
{
class FacadeView;
}

namespace bv::gui::controls
{
class ButtonDelegate;

// The toolkit's push and toggle button: a small rounded, themed body, a one-line caption, one of up
// to four state pictures, hover and press from the mouse and the keyboard (Return and Space press it,
// Tab moves the focus on), and a click reported to the delegate or to a click callback. A facade may
// stand in front of it and draw its look instead. Message thread only.
class Button : public base::View, public time::TimerDelegate
{
public:
    Button();
    ~Button() override;

    // --- Own overridable operations
    // Chooses the picture for the state, places pictures and caption, repaints and tells the
    // appearance listeners.
    virtual void updateAppearance();
    // The delegate's buttonClicked, when there is a delegate.
    virtual void sendClick();

    // --- Caption and pictures
    // An equal title changes nothing.
    void setTitle(const std::string& text);
    const std::string& title() const { return titleText; }
    void setCaptionFont(const core::ui::Font& font);
    // The caption's colour in the normal state, set on the caption at once.
    void setCaptionColor(const core::ui::Color& color);
    void alignCaptionLeft();
    const TextLabel& caption() const { return captionLabel; }
    void setImage(const base::EmbeddedImage& image, ButtonImageKind kind);
    void setNormalImage(const base::EmbeddedImage& image);
    // Drops the four pictures without an appearance update.
    void clearImages();
    void setImageScale(double imageScale);
    const base::ImageLayer& normalImageLayer() const { return normalLayer; }
    const base::ImageLayer& onImageLayer() const { return onLayer; }
    const base::ImageLayer& hoverImageLayer() const { return hoverLayer; }
    const base::ImageLayer& disabledImageLayer() const { return disabledLayer; }

    // --- State
    // Ignored while the mouse button holds the button down, unless it clicks on press; an equal state
    // changes nothing.
    void setState(ButtonState newState);
    ButtonState state() const { return currentState; }
    void setEnabled(bool isEnabled);
    bool isEnabled() const { return enabled; }
    bool isHovered() const { return hovered; }
    bool isPressed() const { return pressed; }

    // --- Behaviour and look, set by the owner
    void setToggles() { toggles = true; }
    void setHasOnImage() { hasOnImage = true; }
    void setFixedCaptionColor() { fixedCaptionColor = true; }
    void setFrameless();
    void setDelegate(ButtonDelegate* newDelegate) { delegate = newDelegate; }
    // Replaces every click notification while set.
    void setClickCallback(std::function<void()> callback) { clickCallback = std::move(callback); }
    void addAppearanceListener(std::function<void()> listener) { appearanceListeners.push_back(std::move(listener)); }
    void setClicksOnPress(bool clicks) { clicksOnPress = clicks; }
    void setNoClickOnRelease(bool noClick) { noClickOnRelease = noClick; }
    void setNoPressOffset(bool noOffset) { noPressOffset = noOffset; }
    void setAltClickEnabled(bool altClicks) { altClickEnabled = altClicks; }
    // Absent: no body and no lip.
    void setBackgroundColor(std::optional<core::ui::Color> color) { backgroundColor = color; }
    void setOnBackgroundColor(std::optional<core::ui::Color> color) { onBackgroundColor = color; }
    void setOnCaptionColor(const core::ui::Color& color) { onCaptionColor = color; }
    void setHighlightColor(const core::ui::Color& color) { highlightColor = color; }
    void setHighlightsBorder(bool highlights) { highlightsBorder = highlights; }
    void setDrawsOutline(bool draws) { drawsOutline = draws; }
    void setUsesThemeBackground(bool uses) { usesThemeBackground = uses; }
    // Square corners on the given sides; the pictures move one unit toward a squared side.
    void setSquareSides(bool left, bool right, bool top, bool bottom);
    void setCaptionOffset(const core::ui::Point2D& offset) { captionOffset = offset; }
    void setImageOffset(const core::ui::Point2D& offset) { imageOffset = offset; }
    // The facade becomes a subview that fills the button and draws it; null detaches the current one.
    void setFacade(std::shared_ptr<base::FacadeView> newFacade);
    const std::shared_ptr<base::FacadeView>& facadeView() const { return facade; }

    // --- Drawing pieces
    // highlightColor while the border is highlighted and the button enabled, else opaque black.
    core::ui::Color borderColor() const;
    // The body fill of the normal state; absent without a background colour.
    std::optional<core::ui::Color> backgroundFill() const;
    // The body fill of a toggling button that is on.
    std::optional<core::ui::Color> onBackgroundFill() const;
    // The 1-unit focus outline.
    void drawFocusRing(base::GraphicsContext& context);

    // --- BaseView operations
    void setFrame(const core::ui::Rect2D& newFrame) override;
    bool keyDown(const base::ViewKeyEvent& event) override;
    // Asks the facade to update first.
    void repaint() override;
    void draw(base::GraphicsContext& context) override;
    void mouseDown(const base::ViewMouseEvent& event) override;
    void mouseUp(const base::ViewMouseEvent& event) override;
    // A drag changes nothing and is not passed on.
    void mouseDragged(const base::ViewMouseEvent& event) override;
    void mouseEntered(const base::ViewMouseEvent& event) override;
    void mouseExited(const base::ViewMouseEvent& event) override;
    bool canBecomeKeyView() override;
    void applyScale(double factor) override;
    void setScale(double newScale) override;

    // Releases a key press.
    void timerCallback(time::Timer* timer) override;

    // The key press is released this long after Return or Space.
    static constexpr float keyReleaseSeconds = 0.1f;

private:
    std::optional<core::ui::Color> fillForState() const;
    unsigned cornerMask() const;
    void showOnly(base::ImageLayer& shown);
    void detachFacade();

    core::ui::Color defaultCaptionColor{1.0, 1.0, 1.0, 1.0};
    std::optional<core::ui::Color> backgroundColor = core::ui::Color(0.0, 0.0, 0.0, 1.0);
    core::ui::Color onCaptionColor{0.0, 0.0, 0.0, 1.0};
    std::optional<core::ui::Color> onBackgroundColor;
    core::ui::Color highlightColor{0.4, 0.0, 1.0, 0.6};
    bool drawsOutline = false;
    bool usesThemeBackground = true;
    base::ImageLayer normalLayer;
    base::ImageLayer onLayer;
    base::ImageLayer hoverLayer;
    base::ImageLayer disabledLayer;
    ButtonState currentState = ButtonState::Normal;
    bool enabled = true;
    bool toggles = false;
    bool squareLeft = false;
    bool squareRight = false;
    bool squareTop = false;
    bool squareBottom = false;
    bool clicksOnPress = false;
    bool hasOnImage = false;
    bool fixedCaptionColor = false;
    bool frameless = false;
    bool noPressOffset = false;
    bool highlightsBorder = false;
    bool noClickOnRelease = false;
    TextLabel captionLabel;
    core::ui::Color captionColor;
    std::string titleText;
    ButtonDelegate* delegate = nullptr;
    time::Timer keyTimer;
    core::ui::Point2D captionOffset;
    core::ui::Point2D imageOffset;
    std::function<void()> clickCallback;
    std::vector<std::function<void()>> appearanceListeners;
    bool hovered = false;
    bool pressed = false;
    std::shared_ptr<base::FacadeView> facade;
    bool altClickEnabled = false;
};
} // namespace bv::gui::controls
