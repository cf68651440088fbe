/*
 * Declares the one object that answers for the editor's buttons, note strips, popups and XY pads,
 * by implementing their delegate interfaces itself. For the pads, data runs in a loop: a pad
 * callback turns the axis ids into parameter indices and writes values, gestures or assignments
 * through the processor, and updateXYPads later reads them back into the pads. The pads thus hold
 * no settings that must be saved from here. The views share the list of active slots, the current
 * mode and the panel flags, kept as plain unlocked members. Construction is split into build
 * steps, and some need views made by earlier ones.
 */
#pragma once

#include "bv/gui/controls/ButtonDelegate.h"
#include "bv/gui/controls/ImageView.h"
#include "bv/gui/controls/TextLabel.h"
#include "bv/gui/controls/ToggleButton.h"
#include "bv/plugin/gui/ImageButtonDelegate.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/PopupDelegate.h"
#include "bv/plugin/gui/combos/XYPadWithParameterSelectorsDelegate.h"
#include "bv/plugin/gui/selector/DomeLabels.h"
#include "bv/plugin/gui/view/DomeParticleView.h"
#include "bv/plugin/wrapper/BvPluginEditor.h"
#include "bv/velmora/gui/NoteSlotDelegate.h"
#include "bv/velmora/plugin/VelmoraPreset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace bv::plugin::gui
{
// Forward declarations are enough here because this header uses these types through pointers and
// references alone. A source file that calls their methods or destroys them must include the full
// headers.
class ImageButton;
class ImageToggle;
class Popup;
} // namespace bv::plugin::gui

namespace bv::plugin::gui::combos
{
class XYPadWithParameterSelectors;
} // namespace bv::plugin::gui::combos

namespace bv::velmora::plugin
{
class VelmoraPluginProcessor;
} // namespace bv::velmora::plugin

namespace bv::velmora::gui
{
class NoteSlot;

// The product's editor view: the framework editor's furniture plus the three mode pages (Basic,
// Detune, Multipitch) with their backgrounds, mode and ensemble buttons, add-bass switch, grain-type
// and movement selectors, the two voice domes, the Multipitch note strips, the two XY pads and the
// sliding XY panel. The page shown always follows the effect's mode: user choices are written to the
// effect or the processor at once, and the 50 ms refresh brings the views into line.
//
// Threads: message thread only (construction, refresh, user input, destruction). What it reads from
// the processor and the effect is atomic or written on the message thread.
class VelmoraPluginEditor : public ::bv::plugin::wrapper::BvPluginEditor,
                            public ::bv::gui::controls::ButtonDelegate,
                            public ::bv::plugin::gui::ImageButtonDelegate,
                            public NoteSlotDelegate,
                            public ::bv::plugin::gui::PopupDelegate,
                            public ::bv::plugin::gui::combos::XYPadWithParameterSelectorsDelegate
{
public:
    // Size in unscaled units, the same units the pad and panel frames are written in. The sliding
    // panel, for instance, starts at y 256.5 and is 285 high, so it ends at 541.5, inside the 556.
    static constexpr double baseWidth = 800.0;
    static constexpr double baseHeight = 556.0;
    // Fixes the length of noteSlots, so valid slot indices run from 0 to 7. The pad menus loop
    // over plugin::slotCount instead, so the two constants have to agree.
    static constexpr std::size_t slotCount = 8;
    static constexpr std::uint64_t noneId = 99999999;

    // The processor is kept as a plain pointer and is not owned. The pad handlers use it without a
    // null check, so it must outlive the editor.
    explicit VelmoraPluginEditor(plugin::VelmoraPluginProcessor& processor);
    // Has to be defined in a source file that sees the complete types: several unique_ptr members
    // hold classes that are merely declared here, and destroying those needs their full
    // definitions. Defaulting it in the header would break the build for files that include
    // nothing more.
    ~VelmoraPluginEditor() override;

    // --- BvPluginEditor
    void refresh() override;
    void layoutVU(bool output, std::int64_t channelCount) override;

    // --- Steps of construction and refresh
    void layoutKnobs();
    void applyModeLayout();
    void updateVisibility();
    ::bv::plugin::gui::combos::KnobWithTextField* knob(std::size_t parameterIndex) const;

    // --- Note strips
    void updateNoteSlots();
    void attachNoteSlot(std::size_t slot);
    void removeNoteSlot(std::size_t slot);
    void addNoteSlot();
    void setNoteSlotsHidden(bool hidden);
    // Returns its own list by value, so a caller may change activeSlots while walking the result.
    std::list<std::size_t> audibleSlots() const;
    void restoreSlotColours(std::size_t slot);
    void highlightSlot(std::size_t slot);

    // --- XY pads
    void updateXYPads();
    void buildSlotParameterMenu(::bv::plugin::gui::ItemMenu& target);

    // --- BaseView
    void setFrame(const core::ui::Rect2D& newFrame) override;
    void mouseMoved(const ::bv::gui::base::ViewMouseEvent& event) override;

    // --- TopBarDelegate
    void presetListChanged(std::vector<std::string> names) override;
    bool isPresetUnchanged(const std::string& name) override;
    void randomizeParameters(::bv::plugin::gui::ImageButton& button,
                             ::bv::plugin::gui::ModifierKeys modifiers) override;

    // --- AnimationDelegate
    void animationFinished(::bv::plugin::gui::animations::Animation& animation) override;

    // --- ButtonDelegate
    void buttonClicked(::bv::gui::controls::Button* button) override;

    // --- ImageButtonDelegate
    void imageButtonClicked(::bv::plugin::gui::ImageButton& button,
                            const ::bv::plugin::gui::ModifierKeys& modifiers) override;

    // --- NoteSlotDelegate
    void noteSlotRemoved(std::size_t slot) override;
    void noteSlotMuted(std::size_t slot, bool on) override;
    void noteSlotSoloed(std::size_t slot, bool on) override;

    // --- PopupDelegate
    void popupItemSelected(::bv::plugin::gui::Popup& popup, const ::bv::plugin::gui::ItemMenuItem& item) override;

    // --- XYPadWithParameterSelectorsDelegate
    void xyPadValuesChanged(::bv::plugin::gui::combos::XYPadWithParameterSelectors& pad, double x, double y) override;
    // Opens a host gesture on the parameters of both axes, which xyPadDragEnded closes. Each call
    // asks the pad for its ids at that moment, so the two balance as long as the assignment stays
    // the same throughout the drag.
    void xyPadDragStarted(::bv::plugin::gui::combos::XYPadWithParameterSelectors& pad) override;
    void xyPadDragEnded(::bv::plugin::gui::combos::XYPadWithParameterSelectors& pad) override;
    // An empty id means the axis controls nothing, and it is handed on to the processor as such.
    // The assignment is stored there per mode, so the Detune and Multipitch pads can drive
    // different parameters.
    void xParameterSelected(::bv::plugin::gui::combos::XYPadWithParameterSelectors& pad,
                            std::optional<std::uint64_t> id) override;
    void yParameterSelected(::bv::plugin::gui::combos::XYPadWithParameterSelectors& pad,
                            std::optional<std::uint64_t> id) override;

    // --- State, for the host editor and for tests
    plugin::VelmoraPluginProcessor& getVelmoraProcessor() const { return *processor; }
    int getCurrentMode() const { return currentMode; }
    bool isPanelOpen() const { return panelOpen; }
    bool isPanelShown() const { return panelShown; }
    // One of the four slides of the panel and the show button is running.
    bool isPanelSliding() const;
    const std::list<std::size_t>& getActiveSlots() const { return activeSlots; }
    // Dereferences without any check: the index must be below slotCount and the strip must already
    // have been created.
    NoteSlot& getNoteSlot(std::size_t slot) const { return *noteSlots[slot]; }
    // Can be null, which is how the pointer starts, so test it before use.
    const NoteSlot* getHoveredSlot() const { return hoveredSlot; }
    ::bv::gui::controls::ImageView& getBasicSmallBackground() { return basicSmallBackground; }
    ::bv::gui::controls::ImageView& getDetuneBackground() { return detuneBackground; }
    ::bv::gui::controls::ImageView& getMultipitchBackground() { return multipitchBackground; }
    ::bv::gui::controls::ImageView& getMultipitchPanelBackground() { return multipitchPanelBackground; }
    ::bv::gui::controls::ImageView& getPanelBackground() { return panelBackground; }
    ::bv::gui::controls::TextLabel& getVersionLabel() { return versionLabel; }
    ::bv::gui::controls::ToggleButton& getModeButton(int mode);
    ::bv::gui::controls::ToggleButton& getEnsembleButton(bool large)
    {
        return large ? largeEnsembleButton : smallEnsembleButton;
    }
    ::bv::plugin::gui::ImageToggle& getAddBassToggle() const { return *addBassToggle; }
    ::bv::plugin::gui::ImageButton& getAddSlotButton(bool wide) const
    {
        return wide ? *addSlotButtonWide : *addSlotButtonNarrow;
    }
    ::bv::plugin::gui::ImageButton& getShowPanelButton() const { return *showPanelButton; }
    ::bv::plugin::gui::ImageButton& getHidePanelButton() const { return *hidePanelButton; }
    ::bv::plugin::gui::Popup& getMovementPopup() const { return *movementPopup; }
    ::bv::plugin::gui::Popup& getGrainTypePopup() const { return *grainTypePopup; }
    ::bv::plugin::gui::ItemMenu& getMovementMenu() { return movementMenu; }
    ::bv::plugin::gui::ItemMenu& getGrainTypeMenu() { return grainTypeMenu; }
    ::bv::plugin::gui::combos::XYPadWithParameterSelectors& getDetunePad() const { return *detunePad; }
    ::bv::plugin::gui::combos::XYPadWithParameterSelectors& getMultipitchPad() const { return *multipitchPad; }
    ::bv::plugin::gui::view::DomeParticleView& getDetuneDome() { return detuneDome; }
    ::bv::plugin::gui::view::DomeParticleView& getMultipitchDome() { return multipitchDome; }
    ::bv::plugin::gui::selector::DomeLabels& getDetuneDomeLabels() { return detuneDomeLabels; }
    const std::unordered_map<std::string, std::optional<plugin::VelmoraPreset>>& getPresetMap() const
    {
        return presets;
    }

protected:
    bool applyListedPreset(const std::string& name) override;

private:
    void buildPages();
    void buildButtons();
    void buildDomes();
    // Must run after the show and hide panel buttons exist, because it adds the hide button as a
    // subview and gives both raw pointers to the slides. A button created or replaced afterwards
    // would not move with the panel.
    void buildPanel();
    void buildSelectors();
    void configureVersionLabel();
    // The colours the selector and pad menus share; only the highlight differs.
    static void styleMenu(::bv::plugin::gui::ItemMenu& menu, const core::ui::Color& highlight);
    void refreshDomes();
    void moveAddButtons(std::size_t count, bool wide);
    core::ui::Point2D rowOrigin(std::size_t position, bool wide) const;
    // Decides by the pad's address and not by currentMode, so a callback is always booked to the
    // mode its pad belongs to, whatever page is showing.
    audio::PluginMode padMode(const ::bv::plugin::gui::combos::XYPadWithParameterSelectors& pad) const;
    // Drops the write without notice when the axis has no parameter or the id is not a valid
    // parameter index, so callers can pass a pad's selection straight in.
    void setPadParameter(std::optional<std::uint64_t> id, double value);
    // Serves both ends of a drag, so that beginning and ending apply the same selection rules and
    // cannot drift apart when one is edited.
    void gesture(const ::bv::plugin::gui::combos::XYPadWithParameterSelectors& pad, bool begin);

    plugin::VelmoraPluginProcessor* processor;
    ::bv::gui::controls::ImageView basicSmallBackground;
    ::bv::gui::controls::ImageView basicLargeBackground;
    ::bv::gui::controls::ImageView detuneBackground;
    ::bv::gui::controls::ImageView multipitchPanelBackground;
    ::bv::gui::controls::ImageView multipitchBackground;
    ::bv::gui::controls::ImageView logo;
    ::bv::gui::controls::TextLabel versionLabel;
    bool panelShown = false;
    ::bv::gui::controls::ImageView basicHeader;
    ::bv::gui::controls::ImageView detuneHeader;
    ::bv::gui::controls::ImageView multipitchHeader;
    ::bv::gui::controls::ToggleButton basicModeButton;
    ::bv::gui::controls::ToggleButton detuneModeButton;
    ::bv::gui::controls::ToggleButton multipitchModeButton;
    ::bv::gui::controls::ImageView basicSmallOverlay;
    ::bv::gui::controls::ImageView basicLargeOverlay;
    ::bv::gui::controls::ToggleButton smallEnsembleButton;
    ::bv::gui::controls::ToggleButton largeEnsembleButton;
    std::unique_ptr<::bv::plugin::gui::ImageToggle> addBassToggle;
    ::bv::gui::controls::ImageView basicMark;
    std::unique_ptr<::bv::plugin::gui::ImageButton> addSlotButtonWide;
    std::unique_ptr<::bv::plugin::gui::ImageButton> addSlotButtonNarrow;
    // Indexed by slot number, not by place on the page. The strips are owned here, and references
    // from getNoteSlot are valid only while their entry is kept.
    std::array<std::unique_ptr<NoteSlot>, slotCount> noteSlots;
    // Holds slot numbers, so an entry's position and its value are different things: with 2 and 5
    // in the list, slot 5 is at position 1 but its strip is noteSlots[5]. Mixing the two up would
    // address the wrong strip.
    std::list<std::size_t> activeSlots;
    // Non-owning, so it has to be cleared or moved on before the strip it points to is destroyed.
    NoteSlot* hoveredSlot = nullptr;
    bool stripsWide = true;
    std::unique_ptr<::bv::plugin::gui::Popup> movementPopup;
    ::bv::plugin::gui::ItemMenu movementMenu;
    std::unique_ptr<::bv::plugin::gui::Popup> grainTypePopup;
    ::bv::plugin::gui::ItemMenu grainTypeMenu;
    std::unique_ptr<::bv::plugin::gui::ImageButton> showPanelButton;
    std::unique_ptr<::bv::plugin::gui::ImageButton> hidePanelButton;
    // The panel and its show button are moved by separate pairs, one slide for each direction. All
    // four are created in buildPanel and hold raw pointers to the views they move, so those views
    // must not be replaced while a slide can still run.
    std::unique_ptr<::bv::plugin::gui::animations::SlidingAnimation> panelSlideIn;
    std::unique_ptr<::bv::plugin::gui::animations::SlidingAnimation> panelSlideOut;
    std::unique_ptr<::bv::plugin::gui::animations::SlidingAnimation> showButtonSlideOut;
    std::unique_ptr<::bv::plugin::gui::animations::SlidingAnimation> showButtonSlideIn;
    bool panelOpen = false;
    ::bv::gui::controls::ImageView panelBackground;
    // The pads' parameter menus and the Multipitch menus' slot sub-menus, which the pads' own copies
    // refer to; they live as long as the pads.
    std::vector<std::unique_ptr<::bv::plugin::gui::ItemMenu>> padMenus;
    // Declared after padMenus on purpose of lifetime: members are destroyed in reverse order, so
    // both pads go before the menus they refer to. Moving padMenus below the pads would turn that
    // round.
    std::unique_ptr<::bv::plugin::gui::combos::XYPadWithParameterSelectors> multipitchPad;
    std::unique_ptr<::bv::plugin::gui::combos::XYPadWithParameterSelectors> detunePad;
    ::bv::plugin::gui::view::DomeParticleView detuneDome;
    ::bv::plugin::gui::selector::DomeLabels detuneDomeLabels;
    ::bv::plugin::gui::view::DomeParticleView multipitchDome;
    ::bv::plugin::gui::selector::DomeLabels multipitchDomeLabels;
    // A lookup can miss in two ways: the name may be absent, or present with an empty optional.
    // Check both before using the preset.
    std::unordered_map<std::string, std::optional<plugin::VelmoraPreset>> presets;
    int currentMode = 0;
};
} // namespace bv::velmora::gui
