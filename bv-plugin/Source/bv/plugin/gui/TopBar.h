#pragma once

#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/View.h"
#include "bv/gui/controls/ImageView.h"
#include "bv/gui/controls/SavePanel.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"
#include "bv/plugin/gui/ImageButtonDelegate.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/Popup.h"
#include "bv/plugin/gui/PopupDelegate.h"
#include "bv/plugin/gui/PresetList.h"
#include "bv/plugin/gui/TopBarElement.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace bv::plugin::gui
{
class ImageButton;
class ImageToggle;
class ResizeDelegate;
class TopBarDelegate;

// The 30-unit strip across the top of the editor: format menus, preset navigation, the preset menu and
// saving, smooth bypass, randomize, sidechain, MIDI indicator and zoom. The owner chooses which of them
// exist and where they stand (a fraction of the bar's width each). The bar owns the preset list, the
// save dialog and the zoom menu, reports user actions to its TopBarDelegate and zoom choices to a
// ResizeDelegate, and shows "No preset" once the state no longer matches the preset last chosen.
//
// Message thread only, the preset check's timer included.
class TopBar : public bv::gui::base::View,
               public PopupDelegate,
               public ImageButtonDelegate,
               public bv::gui::time::TimerDelegate
{
public:
    static constexpr double height = 30.0;
    static constexpr double menuRowHeight = 18.0;
    static constexpr std::uint64_t setDefaultZoomId = 99;
    static constexpr std::uint64_t initialZoomId = 3;
    // The zoom of each zoom-menu item, indexed by its id; the item texts are only for the eye.
    static constexpr std::array<double, 8> zoomSteps{0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};
    static constexpr double presetCheckSeconds = 0.2;
    static constexpr const char* noPresetText = "No preset";
    static constexpr const char* presetExtension = ".bvp";

    TopBar(const std::string& productName, const std::list<TopBarElement>& elements, TopBarDelegate* delegate,
           double minZoom, double maxZoom);
    ~TopBar() override;

    void setElementPositions(const std::unordered_map<TopBarElement, double>& positions);
    // Units.
    void setMaxMenuHeight(double units) { maxMenuHeight = units; }
    void setResizeDelegate(ResizeDelegate* newDelegate) { resizeDelegate = newDelegate; }
    // Not owned. A Popup that already shows this menu is told that its rows changed.
    void setFormatMenu(bool output, ItemMenu* menu);
    void showPresetName(const std::string& name);
    // No delegate call.
    void setBypassState(bool on);

    // --- BaseView
    void draw(bv::gui::base::GraphicsContext& context) override;
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;

    // --- PopupDelegate
    void popupItemSelected(Popup& popup, const ItemMenuItem& item) override;
    void popupMenuHeightChanged(Popup& popup, double menuHeight) override;

    // --- ImageButtonDelegate
    void imageButtonClicked(ImageButton& button, const ModifierKeys& modifiers) override;

    // --- TimerDelegate: the preset check.
    void timerCallback(bv::gui::time::Timer* timer) override;

    // --- Views and state, for the owner and for tests
    bool hasElement(TopBarElement element) const;
    Popup& getInputPopup() { return inputPopup; }
    Popup& getOutputPopup() { return outputPopup; }
    Popup& getZoomPopup() { return zoomPopup; }
    Popup& getPresetsPopup() { return presetsPopup; }
    ItemMenu& getZoomMenu() { return zoomMenu; }
    ItemMenu* getPresetMenu() { return presetMenu.get(); }
    PresetList& getPresetList() { return presetList; }
    bv::gui::controls::ImageView& getInputIcon() { return inputIcon; }
    bv::gui::controls::ImageView& getOutputIcon() { return outputIcon; }
    bv::gui::controls::ImageView& getMidiIndicator() { return midiIndicator; }
    ImageButton* getNextPresetButton() { return nextPresetButton.get(); }
    ImageButton* getPreviousPresetButton() { return previousPresetButton.get(); }
    ImageButton* getSaveButton() { return saveButton.get(); }
    ImageButton* getRandomizeButton() { return randomizeButton.get(); }
    ImageToggle* getBypassToggle() { return bypassToggle.get(); }
    ImageToggle* getSidechainToggle() { return sidechainToggle.get(); }
    bv::gui::controls::SavePanel& getSavePanel() { return savePanel; }
    const std::string& getZoomLabel() const { return zoomLabel; }
    const core::ui::Rect2D& getNormalFrame() const { return normalFrame; }
    bool isCheckingPreset() const { return presetCheckTimer.isRunning(); }
    // Milliseconds of the system clock.
    std::int64_t getPresetCheckStart() const { return presetCheckStart; }

    // The save dialog's answer: one chosen path, and only then, is saved as a preset.
    void presetSaveChosen(const std::vector<std::string>& chosenPaths);

private:
    void buildZoomMenu(double minZoom, double maxZoom);
    void buildPresetMenu();
    void zoomItemSelected(const ItemMenuItem& item);
    void presetItemSelected(const ItemMenuItem& item);
    void savePreset();
    void selectNeighbourPreset(bool next);
    // The preset menu shows the list's selected entry and the check runs.
    void startPresetCheck();
    void showNoPreset();
    void layoutElement(TopBarElement element, double x, double barWidth);
    void scaleElement(TopBarElement element, double newScale);
    static std::int64_t nowMs();

    std::list<TopBarElement> elements;
    std::unordered_map<TopBarElement, double> elementPositions;
    double maxMenuHeight = 0.0;
    TopBarDelegate* delegate;
    ResizeDelegate* resizeDelegate = nullptr;
    bv::gui::controls::ImageView inputIcon;
    Popup inputPopup;
    bv::gui::controls::ImageView outputIcon;
    Popup outputPopup;
    Popup zoomPopup;
    ItemMenu zoomMenu;
    std::string zoomLabel = "100 %";
    bv::gui::controls::SavePanel savePanel;
    PresetList presetList;
    bv::gui::time::Timer presetCheckTimer;
    std::int64_t presetCheckStart = 0;
    Popup presetsPopup;
    std::unique_ptr<ItemMenu> presetMenu;
    std::unique_ptr<ImageButton> nextPresetButton;
    std::unique_ptr<ImageButton> previousPresetButton;
    std::unique_ptr<ImageButton> saveButton;
    std::unique_ptr<ImageButton> randomizeButton;
    std::unique_ptr<ImageToggle> bypassToggle;
    std::unique_ptr<ImageToggle> sidechainToggle;
    bv::gui::controls::ImageView midiIndicator;
    core::ui::Rect2D normalFrame;
};
} // namespace bv::plugin::gui
