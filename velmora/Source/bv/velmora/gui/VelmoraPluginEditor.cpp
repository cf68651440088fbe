/*
 * Builds the views of the three modes once, over one another, and then keeps them in step with the
 * processor. Clicks and menu choices are written to the audio effect, and refresh reads them back,
 * so the mode buttons, menus and toggles follow presets and user input by the same path. When the
 * mode differs from currentMode, refresh stores it first and then lays out the knobs and the
 * meter, which both read it; visibility and the domes follow on each refresh. The side panel has
 * two flags of its own: panelOpen changes with the click, panelShown only when the panel has
 * arrived.
 */
#include "bv/velmora/gui/VelmoraPluginEditor.h"

#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/BuiltInPictures.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ImageToggle.h"
#include "bv/plugin/gui/Popup.h"
#include "bv/plugin/gui/TextField.h"
#include "bv/plugin/gui/TopBarElement.h"
#include "bv/plugin/gui/VU.h"
#include "bv/plugin/gui/animations/SlidingAnimation.h"
#include "bv/plugin/gui/combos/KnobWithTextField.h"
#include "bv/plugin/gui/combos/XYPadWithParameterSelectors.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/update/UpdateAddress.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/gui/NoteSlot.h"
#include "bv/velmora/gui/SlotColours.h"
#include "bv/velmora/plugin/ParameterId.h"
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace bv::velmora::gui
{
namespace
{
using ::bv::core::ui::Color;
using ::bv::core::ui::Font;
using ::bv::core::ui::Point2D;
using ::bv::core::ui::Rect2D;
using ::bv::gui::base::BaseView;
using ::bv::plugin::gui::ImageButtonImages;
using ::bv::plugin::gui::TopBarElement;
using plugin::ParameterId;
using plugin::toIndex;
namespace pictures = ::bv::gui::base::pictures;

const char* const velmoraName = "Velmora";
const char* const productVersion = "1.0.0";
constexpr double minimumZoom = 0.25;
constexpr double maximumZoom = 4.0;

// The maker's site over https (both help links, the tutorials page too); empty when the build names
// no site, so that no link is made.
std::string secureWebSite()
{
    // A site that already names a scheme keeps only the part from the colon on, with https put
    // before it; one without a scheme gets the whole prefix.
    std::string site(::bv::plugin::getConfiguredWebSite());
    if (site.empty())
        return site;
    const auto colon = site.find("://");
    return "https" + (colon == std::string::npos ? "://" + site : site.substr(colon));
}

// Hides or shows a view only when that changes something.
void showView(BaseView& view, bool visible)
{
    // The two flags are opposites, so equal values mean the view is in the wrong state: hidden is
    // true and visible is true, for example, leads to setHidden(false). Since refresh runs through
    // many views, those already right are left untouched.
    if (view.isHidden() == visible)
        view.setHidden(!visible);
}

// Gives the down and up states the same pictures, so that a plain button looks alike in either
// state and only hover and press change it.
ImageButtonImages threeStateImages(const ::bv::gui::base::EmbeddedImage& normal,
                                   const ::bv::gui::base::EmbeddedImage& hover,
                                   const ::bv::gui::base::EmbeddedImage& pressed)
{
    ImageButtonImages images;
    images.down = normal;
    images.up = normal;
    images.downHover = hover;
    images.upHover = hover;
    images.downPressed = pressed;
    images.upPressed = pressed;
    return images;
}

// Takes away the button's images, frame and background so that the page picture beneath stays
// visible, leaving an area that reacts to the mouse. The caller still has to add it as a subview.
void makeInvisibleHitArea(::bv::gui::controls::ToggleButton& button, const Rect2D& frame, const char* help,
                          ::bv::gui::controls::ButtonDelegate* delegate)
{
    button.clearImages();
    button.setFrameless();
    button.setBackgroundColor(std::nullopt);
    button.setUnscaledFrame(frame);
    button.setTooltip(help);
    button.setDelegate(delegate);
}

} // namespace

// The particle counts 100 and 200 are the bounds of the loops in buildDomes and refreshDomes,
// where 200 is 8 slots of 25 voices. Changing one means changing the others.
VelmoraPluginEditor::VelmoraPluginEditor(plugin::VelmoraPluginProcessor& core)
    : BvPluginEditor(&core, baseWidth, baseHeight, minimumZoom, maximumZoom, velmoraName, productVersion),
      processor(&core), movementMenu(18.0), grainTypeMenu(18.0), detuneDome(100, 112.0, 6.0),
      detuneDomeLabels(core.getAudioFx().getOutputFormat(), 117.0, {true, false, false}),
      multipitchDome(200, 70.0, 5.0),
      multipitchDomeLabels(core.getAudioFx().getOutputFormat(), 73.0, {true, false, false})
{
    presets.max_load_factor(1.0f);
    // The order of the steps below matters: later subviews lie above earlier ones, so the page
    // pictures go in first, and several steps use views made by the steps before them.
    buildPages();
    for (std::size_t k = 0; k < slotCount; ++k)
    {
        noteSlots[k] = std::make_unique<NoteSlot>(this, SlotColours()[k]);
        // The frame has the wide strip's width of 69, matching the state a NoteSlot starts in. The
        // strips stay hidden until controls are attached to them.
        noteSlots[k]->setUnscaledFrame(Rect2D(49.0, 282.0, 69.0, 233.0));
        noteSlots[k]->setHidden(true);
        addSubview(noteSlots[k].get());
    }
    // The knobs must exist before layoutKnobs runs: knob() gives null for one that does not, and
    // its placement would be skipped without a sign.
    createKnobs();
    layoutKnobs();
    createOutputVU();
    // The meter is used without a null check here, so createOutputVU has to come first.
    getOutputVU()->setClipGap(3.0);
    buildButtons();
    buildDomes();
    buildPanel();
    buildSelectors();
    configureVersionLabel();

    createHelpScreen(secureWebSite() + "/assets/files/support/velmora_manual-",
                     secureWebSite() + "/products/velmora/tutorials");
    createTopBar({{TopBarElement::Bypass, 0.00875},
                  {TopBarElement::Zoom, 0.045},
                  {TopBarElement::Randomize, 0.3025},
                  {TopBarElement::PreviousPreset, 0.35375},
                  {TopBarElement::Presets, 0.3825},
                  {TopBarElement::NextPreset, 0.6175},
                  {TopBarElement::SavePreset, 0.65875},
                  {TopBarElement::InputFormat, 0.77125},
                  {TopBarElement::OutputFormat, 0.88}});
    // This comes after the building because it dereferences the toggle, buttons, popups and pads
    // that those steps create.
    refresh();
    checkForUpdates();
}

// The animations and pads go before the views they move; the framework editor's destructor then
// detaches the root from the processor and the mouse manager.
VelmoraPluginEditor::~VelmoraPluginEditor() = default;

// --- Building

void VelmoraPluginEditor::buildPages()
{
    // The five backgrounds share one frame, from y 30 to 530, and updateVisibility shows one of
    // them at a time.
    const Rect2D page(0.0, 30.0, 800.0, 500.0);
    const std::pair<::bv::gui::controls::ImageView*, const ::bv::gui::base::EmbeddedImage*> backgrounds[] = {
        {&basicSmallBackground, &pictures::basicSmallBackground},
        {&basicLargeBackground, &pictures::basicLargeBackground},
        {&detuneBackground, &pictures::detuneBackground},
        {&multipitchPanelBackground, &pictures::multipitchPanelBackground},
        {&multipitchBackground, &pictures::multipitchBackground},
    };
    for (const auto& [view, picture] : backgrounds)
    {
        view->setImage(*picture);
        view->setUnscaledFrame(page);
        addSubview(view);
    }

    // The view is passed by reference and its address is handed to addSubview, so it has to live
    // as long as the editor does; the callers pass members.
    const auto addDecoration = [this](::bv::gui::controls::ImageView& view,
                                      const ::bv::gui::base::EmbeddedImage& picture, const Rect2D& frame,
                                      bool passesMouse)
    {
        view.setDrawsBackground(false);
        view.setImage(picture);
        view.setUnscaledFrame(frame);
        // The overlays and the mark lie over the controls of the Basic page, such as the large
        // detune knob, and must not keep the mouse to themselves. The headers and the logo are
        // left at the view's own setting.
        if (passesMouse)
            view.setPassesMouseToParent(true);
        addSubview(&view);
    };
    const Rect2D header(0.0, 30.0, 800.0, 60.0);
    addDecoration(basicHeader, pictures::basicHeader, header, false);
    addDecoration(detuneHeader, pictures::detuneHeader, header, false);
    addDecoration(multipitchHeader, pictures::multipitchHeader, header, false);
    addDecoration(logo, pictures::logo, Rect2D(42.0, 54.0, 165.5, 12.5), false);
    // The overlay covers the lower part of the page and ends with it: 318 + 212 = 530.
    const Rect2D overlay(0.0, 318.0, 800.0, 212.0);
    addDecoration(basicSmallOverlay, pictures::basicSmallOverlay, overlay, true);
    addDecoration(basicLargeOverlay, pictures::basicLargeOverlay, overlay, true);
    addDecoration(basicMark, pictures::basicMark, Rect2D(526.0, 306.0, 39.0, 8.25), true);
}

void VelmoraPluginEditor::buildButtons()
{
    // The three mode areas are 90 wide and 97.5 apart, and end at y 90 like the header picture
    // they lie on.
    makeInvisibleHitArea(basicModeButton, Rect2D(257.5, 45.0, 90.0, 45.0),
                         "Basic Mode,,Create an ensemble with an optinal bass layer", this);
    makeInvisibleHitArea(detuneModeButton, Rect2D(355.0, 45.0, 90.0, 45.0),
                         "Detune Mode,,Up to 100 voices with a variety of parameters", this);
    makeInvisibleHitArea(multipitchModeButton, Rect2D(452.5, 45.0, 90.0, 45.0),
                         "Multipitch Mode,,Up to 8 note slots to create harmony in sound", this);
    // The two ensemble areas meet at x 220: the large one runs from 55 to 220, the small one from
    // 220 to 385.
    makeInvisibleHitArea(smallEnsembleButton, Rect2D(220.0, 390.0, 165.0, 120.0),
                         "Small Ensemble,,An ensemble with 4 voices", this);
    makeInvisibleHitArea(largeEnsembleButton, Rect2D(55.0, 390.0, 165.0, 120.0),
                         "Large Ensemble,,An ensemble with 16 voices", this);
    for (auto* button :
         {&basicModeButton, &detuneModeButton, &multipitchModeButton, &smallEnsembleButton, &largeEnsembleButton})
        addSubview(button);

    // The toggle has pressed pictures but is given none for hover, so those members keep their
    // defaults.
    ImageButtonImages bass;
    bass.down = pictures::addBassToggleDown;
    bass.up = pictures::addBassToggleUp;
    bass.downPressed = pictures::addBassToggleDownPressed;
    bass.upPressed = pictures::addBassToggleUpPressed;
    addBassToggle = std::make_unique<::bv::plugin::gui::ImageToggle>(bass);
    addBassToggle->setUnscaledFrame(Rect2D(475.0, 478.0, 140.0, 32.0));
    // Only a starting value; refresh takes the real state from the effect.
    addBassToggle->setState(false);
    addBassToggle->setDelegate(this);
    addBassToggle->setTooltip("Add Bass,,Add voices one octave down");
    addSubview(addBassToggle.get());

    // There is one add button for each strip width, as with the strips' own toggles.
    // updateVisibility shows at most one of them, and both lead to the same addNoteSlot call.
    addSlotButtonWide = std::make_unique<::bv::plugin::gui::ImageButton>(threeStateImages(
        pictures::addSlotButtonWide, pictures::addSlotButtonWideHover, pictures::addSlotButtonWidePressed));
    addSlotButtonWide->setUnscaledFrame(Rect2D(51.0, 285.0, 63.0, 227.0));
    addSlotButtonNarrow = std::make_unique<::bv::plugin::gui::ImageButton>(threeStateImages(
        pictures::addSlotButtonNarrow, pictures::addSlotButtonNarrowHover, pictures::addSlotButtonNarrowPressed));
    addSlotButtonNarrow->setUnscaledFrame(Rect2D(215.0, 285.0, 45.0, 227.0));
    for (auto* button : {addSlotButtonWide.get(), addSlotButtonNarrow.get()})
    {
        button->setTooltip("Add Note Slot,,Add a new note slot");
        button->setDelegate(this);
        addSubview(button);
    }

    showPanelButton = std::make_unique<::bv::plugin::gui::ImageButton>(
        threeStateImages(pictures::showPanelButton, pictures::showPanelButtonHover, pictures::showPanelButtonPressed));
    showPanelButton->setUnscaledFrame(Rect2D(0.0, 234.0, 132.0, 34.0));
    showPanelButton->setTooltip("Show XY Pad,,Shows the XY Pad");
    showPanelButton->setDelegate(this);
    addSubview(showPanelButton.get());

    // The normal picture also serves as the pressed one, so a press takes away the hover look.
    hidePanelButton = std::make_unique<::bv::plugin::gui::ImageButton>(
        threeStateImages(pictures::hidePanelButton, pictures::hidePanelButtonHover, pictures::hidePanelButton));
    // The button starts wholly to the left of the page, from x -84 to -25. Unlike the buttons
    // above, it is not added as a subview here.
    hidePanelButton->setUnscaledFrame(Rect2D(-84.0, 278.0, 59.0, 14.0));
    hidePanelButton->setTooltip("Hide XY Pad,,Hides the XY Pad");
    hidePanelButton->setDelegate(this);
}

void VelmoraPluginEditor::buildDomes()
{
    const char* const help = "Pan View,,The current position of all sound sources";
    detuneDome.setUnscaledFrame(Rect2D(282.0, 272.0, 237.0, 237.0));
    detuneDome.setPassesMouseToParent(false);
    detuneDome.setTooltip(help);
    addSubview(&detuneDome);
    // The labels share the dome's centre and reach 8 units further on each side: 274 + 253 / 2 and
    // 282 + 237 / 2 are both 400.5. Moving one means moving the other. The Multipitch pair below
    // follows the same rule.
    detuneDomeLabels.setUnscaledFrame(Rect2D(274.0, 264.0, 253.0, 253.0));
    detuneDomeLabels.setDotSize(3.0);
    addSubview(&detuneDomeLabels);

    multipitchDome.setUnscaledFrame(Rect2D(634.0, 265.0, 151.0, 151.0));
    multipitchDome.setPassesMouseToParent(false);
    multipitchDome.setTooltip(help);
    // Particles 0 to 24 take the first slot's colour and 175 to 199 the eighth's. refreshDomes
    // puts each slot's voices into the same block of 25, so the colours can be set once and for
    // good.
    for (std::size_t i = 0; i < 200; ++i)
        multipitchDome.setParticleColour(i, SlotColours()[i / 25]);
    addSubview(&multipitchDome);
    multipitchDomeLabels.setUnscaledFrame(Rect2D(626.0, 257.0, 167.0, 167.0));
    multipitchDomeLabels.setDotSize(2.0);
    addSubview(&multipitchDomeLabels);
}

void VelmoraPluginEditor::buildSelectors()
{
    // The item ids are the numeric values of the effect's settings: they are cast from the enums
    // here and in refresh, and back to them in popupItemSelected. A new item needs the id of its
    // enum value, and the limit of 2 there has to grow with it.
    grainTypeMenu.addItem("Regular", 0);
    grainTypeMenu.addItem("Reverse", 1);
    grainTypeMenu.addItem("Both", 2);
    movementMenu.addItem("Random", 0);
    movementMenu.addItem("Clockwise", 1);
    movementMenu.addItem("Counter-Clockwise", 2);
    const auto& fx = processor->getVelmoraFX();
    // The first selection is made before the popups exist, so it cannot come back through
    // popupItemSelected as a user's choice.
    grainTypeMenu.selectItemWithId(static_cast<std::uint64_t>(fx.getGrainType()));
    movementMenu.selectItemWithId(static_cast<std::uint64_t>(fx.getVoiceMovement()));

    const auto makePopup =
        [this](::bv::plugin::gui::ItemMenu& menu, const char* help, double maxHeight, const Rect2D& frame)
    {
        styleMenu(menu, Color(0.05, 0.4, 0.55, 1.0));
        auto popup = std::make_unique<::bv::plugin::gui::Popup>();
        popup->setTextColour(Color::fromBytes(204, 204, 212, 1.0));
        popup->setBackgroundImage(pictures::selectorPopupBackground);
        popup->setFontSize(9.0);
        popup->setTooltip(help);
        // The popup gets the address of the menu, so the menu has to outlive it; both menus are
        // members of the editor.
        popup->setMenu(&menu);
        popup->setMaxMenuHeight(maxHeight);
        popup->setMenuWidth(150.0);
        popup->setDelegate(this);
        popup->setUnscaledFrame(frame);
        // The editor's view tree gets the raw pointer while ownership goes to the caller.
        // Returning the unique_ptr does not move the popup itself, so the pointer stays valid.
        addSubview(popup.get());
        return popup;
    };
    grainTypePopup = makePopup(grainTypeMenu, "Grain Type,,Sets the grain type used to form voices", 80.0,
                               Rect2D(573.0, 198.0, 61.0, 17.0));
    movementPopup = makePopup(movementMenu, "Voice Movement,,Sets the movement patterns for all voices", 120.0,
                              Rect2D(573.0, 149.0, 61.0, 17.0));
}

// Menus share the background, text and accent colours; only the highlight is left to the caller.
void VelmoraPluginEditor::styleMenu(::bv::plugin::gui::ItemMenu& menu, const Color& highlight)
{
    menu.setBackgroundColour(Color::fromBytes(47, 47, 54, 1.0));
    menu.setHighlightColour(highlight);
    menu.setTextColour(Color::fromBytes(179, 179, 183, 1.0));
    menu.setAccentColour(Color::fromBytes(76, 76, 87, 1.0));
}

void VelmoraPluginEditor::configureVersionLabel()
{
    versionLabel.setColor(Color(0.575, 0.575, 0.6, 0.5));
    versionLabel.setFont(Font(11.0, ::bv::gui::base::MontserratSemiBold));
    versionLabel.setText(spacedVersion() + "  " + architectureName(true));
    versionLabel.setTooltip("Version tag,,The version and architecture of Velmora");
    versionLabel.setUnscaledFrame(Rect2D(695.0, 51.0, 105.0, 20.0));
    addSubview(&versionLabel);
}

::bv::plugin::gui::combos::KnobWithTextField* VelmoraPluginEditor::knob(std::size_t parameterIndex) const
{
    // Gives null for an index past the end as well as for an empty entry, so callers test the
    // result. The knob stays owned by the framework editor's list.
    const auto& knobs = getKnobs();
    return parameterIndex < knobs.size() ? knobs[parameterIndex].get() : nullptr;
}

::bv::gui::controls::ToggleButton& VelmoraPluginEditor::getModeButton(int mode)
{
    // A mode other than 1 or 2 gives the Basic button, so the result is valid even for a number
    // that is no mode.
    return mode == 1 ? detuneModeButton : mode == 2 ? multipitchModeButton : basicModeButton;
}

// --- Knob and mode layouts

void VelmoraPluginEditor::layoutKnobs()
{
    // The knobs were added after the overlays and would lie above them. The small overlay is the
    // lower of the two, so going behind it puts the knob under both.
    if (auto* detune = knob(toIndex(ParameterId::detune)))
        detune->moveBehind(&basicSmallOverlay);

    struct Placement
    {
        ParameterId id;
        // The first rectangle is the knob, the second its text, both relative to the control's
        // frame. An empty value leaves the layout the control came with.
        std::optional<std::pair<Rect2D, Rect2D>> layout;
        Rect2D frame;
    };
    // The knob is centred over its text: (51 - 29) / 2 = 11. The text ends at 32 + 16 = 48, the
    // height of the frames that use this layout.
    const std::pair<Rect2D, Rect2D> small{Rect2D(11.0, 0.0, 29.0, 29.0), Rect2D(0.0, 32.0, 51.0, 16.0)};
    // These are the places for the Basic mode, or for a knob whose place does not depend on the
    // mode. The values for gain and detune appear again in applyModeLayout, which restores them on
    // a return to Basic, so the two have to agree.
    const Placement placements[] = {
        {ParameterId::gain, std::pair{Rect2D(0.0, 0.0, 82.0, 82.0), Rect2D(22.0, 30.0, 38.0, 24.0)},
         Rect2D(684.0, 415.0, 82.0, 82.0)},
        {ParameterId::detune, std::pair{Rect2D(0.0, 0.0, 250.0, 250.0), Rect2D(75.0, 80.0, 100.0, 90.0)},
         Rect2D(421.0, 231.0, 250.0, 250.0)},
        {ParameterId::delay, std::nullopt, Rect2D(154.0, 128.0, 46.0, 65.0)},
        {ParameterId::grain_size, std::nullopt, Rect2D(230.0, 128.0, 46.0, 65.0)},
        {ParameterId::dynamic_range, std::nullopt, Rect2D(306.0, 128.0, 46.0, 65.0)},
        {ParameterId::voices_divergence, std::nullopt, Rect2D(411.0, 128.0, 46.0, 65.0)},
        {ParameterId::voice_speed, std::pair{Rect2D(10.0, 0.0, 46.0, 46.0), Rect2D(0.0, 49.0, 66.0, 16.0)},
         Rect2D(477.0, 128.0, 66.0, 65.0)},
        {ParameterId::voice_count, std::nullopt, Rect2D(575.0, 240.0, 56.0, 75.0)},
        {ParameterId::input_gain, small, Rect2D(567.0, 425.0, 51.0, 48.0)},
        {ParameterId::voices_gain, small, Rect2D(719.0, 425.0, 51.0, 48.0)},
    };
    for (const auto& placement : placements)
        if (auto* control = knob(toIndex(placement.id)))
        {
            // The knobs without a custom layout, such as delay and voice count, skip this and only
            // get a frame.
            if (placement.layout)
                control->setCustomLayout(placement.layout->first, placement.layout->second);
            control->setUnscaledFrame(placement.frame);
        }

    // What lasts of this placement is the size, 43 by 46, which NoteSlot uses to centre and stack
    // the controls; it sets their origin itself once they are attached. They start hidden because
    // no strip holds them yet.
    for (std::int64_t k = 0; k < plugin::slotCount; ++k)
    {
        const double xs[] = {75.0, 135.0, 19.0}; // pitch, voice count, gain
        const ParameterId ids[] = {plugin::slotPitch(k), plugin::slotVoiceCount(k), plugin::slotVolume(k)};
        for (std::size_t j = 0; j < 3; ++j)
            if (auto* control = knob(toIndex(ids[j])))
            {
                // Again centred, (43 - 29) / 2 = 7, with the text ending at 46, the bottom of the
                // frame.
                control->setCustomLayout(Rect2D(7.0, 0.0, 29.0, 29.0), Rect2D(0.0, 30.0, 43.0, 16.0));
                control->setUnscaledFrame(Rect2D(xs[j], 80.0, 43.0, 46.0));
                control->setHidden(true);
            }
        if (auto* gain = knob(toIndex(plugin::slotVolume(k))))
            gain->textField().setValueFont(Font(10.0, ::bv::gui::base::MontserratSemiBold));
    }
}

// Rearranges the knobs whose look or place depends on the mode. It reads currentMode, so refresh
// stores the new mode before the call. Visibility is left to updateVisibility.
void VelmoraPluginEditor::applyModeLayout()
{
    auto* detune = knob(toIndex(ParameterId::detune));
    auto* output = knob(toIndex(ParameterId::gain));
    const auto styleOf = [this](ParameterId id) { return processor->getParameterInfo(toIndex(id)).knobStyle; };
    const Rect2D largeKnob(0.0, 0.0, 250.0, 250.0);
    const Rect2D largeText(75.0, 80.0, 100.0, 90.0);
    const Rect2D outputKnob(0.0, 0.0, 82.0, 82.0);
    const Rect2D outputText(22.0, 30.0, 38.0, 24.0);
    const auto mode = static_cast<audio::PluginMode>(currentMode);

    // Without both knobs, or without a style for detune, their restyling is skipped as a whole;
    // the two gain knobs further down are still placed.
    if (detune != nullptr && output != nullptr && styleOf(ParameterId::detune) != nullptr)
    {
        if (mode == audio::PluginMode::Basic)
        {
            // This undoes what the other branch did to both knobs, since their style, layout and
            // frame stay as the last mode left them.
            detune->setKnobStyle(styleOf(ParameterId::detune));
            detune->setCustomLayout(largeKnob, largeText);
            detune->setUnscaledFrame(Rect2D(421.0, 231.0, 250.0, 250.0));
            output->setKnobStyle(styleOf(ParameterId::gain));
            output->setCustomLayout(outputKnob, outputText);
            output->setUnscaledFrame(Rect2D(684.0, 415.0, 82.0, 82.0));
        }
        else
        {
            // Outside Basic, detune is one knob among many, so it takes the style, inner layout
            // and 82 unit size that the output gain has in Basic.
            detune->setKnobStyle(styleOf(ParameterId::gain));
            detune->setCustomLayout(outputKnob, outputText);
            detune->setUnscaledFrame(Rect2D(37.0, 128.0, 82.0, 82.0));
            const bool multipitch = mode == audio::PluginMode::Multipitch;
            // The output gain borrows the look of a neighbour: grain size in Multipitch, voice
            // count in Detune. Its frame gets that knob's size as well, 46 by 65 or 56 by 75.
            output->setKnobStyle(styleOf(multipitch ? ParameterId::grain_size : ParameterId::voice_count));
            // The borrowed styles belong to knobs without a custom layout, so the 82 unit
            // rectangles from Basic must go, or the knob and its text would not fit the new frame.
            output->clearCustomLayout();
            output->setUnscaledFrame(multipitch ? Rect2D(687.0, 425.0, 46.0, 65.0) : Rect2D(641.0, 406.0, 56.0, 75.0));
        }
    }
    // The input and voices gains are hidden in Basic, so their place does not matter there.
    if (mode == audio::PluginMode::Basic)
        return;
    const bool multipitch = mode == audio::PluginMode::Multipitch;
    // Only the origin moves; the size stays at the 51 by 48 set in layoutKnobs.
    if (auto* input = knob(toIndex(ParameterId::input_gain)))
        input->setUnscaledOrigin(multipitch ? Point2D(627.0, 421.0) : Point2D(567.0, 425.0));
    if (auto* voices = knob(toIndex(ParameterId::voices_gain)))
        voices->setUnscaledOrigin(multipitch ? Point2D(742.0, 421.0) : Point2D(719.0, 425.0));
}

// Decides what is visible from the mode, the ensemble, the number of active slots and panelShown.
// It works out each view's state afresh instead of tracking changes, so it can be called at any
// time once the views exist.
void VelmoraPluginEditor::updateVisibility()
{
    const auto mode = static_cast<audio::PluginMode>(currentMode);
    const bool basic = mode == audio::PluginMode::Basic;
    const bool detune = mode == audio::PluginMode::Detune;
    const bool multipitch = mode == audio::PluginMode::Multipitch;
    const bool small = processor->getVelmoraFX().getEnsemble() == audio::EnsembleSize::Small;
    // With every slot in use there is nothing to add, and both add buttons disappear.
    const bool room = activeSlots.size() < slotCount;

    showView(basicHeader, basic);
    showView(detuneHeader, detune);
    showView(multipitchHeader, multipitch);
    showView(basicSmallBackground, basic && small);
    showView(basicSmallOverlay, basic && small);
    showView(basicLargeBackground, basic && !small);
    showView(basicLargeOverlay, basic && !small);
    showView(detuneBackground, detune);
    // This follows panelShown and not panelOpen, so the page keeps its wide arrangement while the
    // panel slides in and changes when the panel has arrived.
    showView(multipitchPanelBackground, multipitch && panelShown);
    showView(multipitchBackground, multipitch && !panelShown);
    for (const auto id :
         {ParameterId::input_gain, ParameterId::voices_gain, ParameterId::delay, ParameterId::grain_size,
          ParameterId::dynamic_range, ParameterId::voices_divergence, ParameterId::voice_speed})
        if (auto* control = knob(toIndex(id)))
            showView(*control, !basic);
    // In Multipitch each slot has a voice count of its own, so the common one belongs to Detune
    // alone.
    if (auto* voiceCount = knob(toIndex(ParameterId::voice_count)))
        showView(*voiceCount, detune);
    for (BaseView* view :
         std::initializer_list<BaseView*>{&basicMark, &smallEnsembleButton, &largeEnsembleButton, addBassToggle.get()})
        showView(*view, basic);
    showView(*addSlotButtonWide, multipitch && room && !panelShown);
    showView(*addSlotButtonNarrow, multipitch && room && panelShown);
    showView(*movementPopup, !basic);
    showView(*grainTypePopup, !basic);
    for (BaseView* view : std::initializer_list<BaseView*>{detunePad.get(), &detuneDome, &detuneDomeLabels})
        showView(*view, detune);
    // These are shown in Multipitch whether the panel is open or closed; a closed panel is moved
    // away by its slide and not hidden.
    for (BaseView* view :
         std::initializer_list<BaseView*>{showPanelButton.get(), hidePanelButton.get(), &panelBackground,
                                          multipitchPad.get(), &multipitchDome, &multipitchDomeLabels})
        showView(*view, multipitch);

    // The buttons are set from the mode and not from the click, so one of the three is lit even
    // when a preset changed the mode.
    basicModeButton.setOn(basic);
    detuneModeButton.setOn(detune);
    multipitchModeButton.setOn(multipitch);
}

// --- Refresh

void VelmoraPluginEditor::refresh()
{
    BvPluginEditor::refresh();
    auto& fx = processor->getVelmoraFX();
    const auto mode = static_cast<int>(fx.getPluginMode());
    // Styles, frames and the meter are redone only when the mode changes; the rest of the method
    // runs on each refresh.
    if (mode != currentMode)
    {
        // Stored before the two layout calls because applyModeLayout and layoutVU both read it.
        currentMode = mode;
        applyModeLayout();
        if (auto* meter = getOutputVU())
        {
            // The Multipitch meter is 112 units high instead of 210, so it gets about half the
            // segments.
            meter->setSegmentCount(fx.getPluginMode() == audio::PluginMode::Multipitch ? 37 : 73);
            layoutVU(true, ::bv::plugin::audio::render::getRenderFormatChannelCount(fx.getOutputFormat(), false));
        }
    }
    updateVisibility();
    updateNoteSlots();
    updateXYPads();
    refreshDomes();

    // The comparison leaves the menu alone while its selection already matches, so that a refresh
    // without news does not select again.
    const auto movement = static_cast<std::uint64_t>(fx.getVoiceMovement());
    if (movementMenu.selectedItemId() != movement)
        movementMenu.selectItemWithId(movement);
    const auto grain = static_cast<std::uint64_t>(fx.getGrainType());
    if (grainTypeMenu.selectedItemId() != grain)
        grainTypeMenu.selectItemWithId(grain);

    // The two buttons take opposite values from one setting, so exactly one of them is lit.
    const bool small = fx.getEnsemble() == audio::EnsembleSize::Small;
    smallEnsembleButton.setOn(small);
    largeEnsembleButton.setOn(!small);
    if (addBassToggle->state() != fx.getAddBass())
        addBassToggle->setState(fx.getAddBass());
}

// Copies the voices' latest positions into the visible dome. Basic has no dome, and without a copy
// of the positions the dome keeps its last picture.
void VelmoraPluginEditor::refreshDomes()
{
    const auto mode = static_cast<audio::PluginMode>(currentMode);
    if (mode == audio::PluginMode::Basic)
        return;
    auto& fx = processor->getVelmoraFX();
    const auto* positions = fx.copyVoicePositions();
    if (positions == nullptr)
        return;
    // Particle i shows voice i.
    const auto place = [&](::bv::plugin::gui::view::DomeParticleView& dome, std::size_t i, bool visible)
    {
        // A hidden particle keeps its old position, as only visible ones are given a new one. The
        // positions lie in one flat array, three values to a voice: voice 30 reads entries 90, 91
        // and 92.
        dome.setParticleVisible(i, visible);
        if (visible)
            dome.setParticle(i, {(*positions)[3 * i], (*positions)[3 * i + 1], (*positions)[3 * i + 2]});
    };

    if (mode == audio::PluginMode::Multipitch)
    {
        const auto audible = audibleSlots();
        for (std::size_t group = 0; group < slotCount; ++group)
        {
            // A slot that is not audible keeps a count of 0, which hides its whole block.
            std::int64_t count = 0;
            if (std::find(audible.begin(), audible.end(), group) != audible.end())
                count = processor->getSlotVoiceCount(static_cast<int>(group));
            // The loop covers all 25 places and not just the voices in use, so that particles
            // disappear when the count falls. Slot 2 with 3 voices shows particles 50 to 52 and
            // hides 53 to 74.
            for (std::size_t m = 0; m < 25; ++m)
                place(multipitchDome, 25 * group + m, static_cast<std::int64_t>(m) < count);
        }
        multipitchDome.repaint();
        multipitchDomeLabels.setFormat(fx.getOutputFormat());
        return;
    }
    // Detune has one group of voices, so particle and voice numbers run on from 0 without blocks.
    const std::int64_t count = processor->getVoiceCount();
    for (std::size_t i = 0; i < 100; ++i)
        place(detuneDome, i, static_cast<std::int64_t>(i) < count);
    detuneDome.repaint();
    detuneDomeLabels.setFormat(fx.getOutputFormat());
}

// Places the meter by mode and channel count, measured from the right edge. The mode comes from
// currentMode and the flag is ignored.
void VelmoraPluginEditor::layoutVU(bool, std::int64_t n)
{
    auto* meter = getOutputVU();
    if (meter == nullptr)
        return;
    const bool multipitch = static_cast<audio::PluginMode>(currentMode) == audio::PluginMode::Multipitch;
    const double margin = multipitch ? 58.0 : 46.0;
    const double y = multipitch ? 120.0 : 130.0;
    const double height = multipitch ? 112.0 : 210.0;
    const double count = static_cast<double>(n);
    // Up to 4 channels get 16 units each with 1 between them: 2 channels make 33, 4 make 67.
    // Larger formats share those same 67 units.
    const double width = n <= 4 ? 16.0 * count + (count - 1.0) : 67.0;
    // A narrow meter is moved left by 8 units for each channel short of 4, which keeps it near the
    // middle of the full width. With 2 channels it moves 16, leaving 16 units free on the right
    // and 18 on the left.
    const double x = n <= 4 ? baseWidth - margin - width - 8.0 * (4.0 - count) : baseWidth - margin - 67.0;
    // The menu area runs from the meter's left edge to the right edge of the editor.
    meter->setMenuAreaWidth(baseWidth - x);
    meter->setMenuAreaHeight(height);
    meter->setUnscaledFrame(Rect2D(x, y, width, height));
}

// --- User input

void VelmoraPluginEditor::buttonClicked(::bv::gui::controls::Button* button)
{
    // Only the effect is changed here. The page, the knobs and the lit buttons follow when refresh
    // reads the new value.
    auto& fx = processor->getVelmoraFX();
    if (button == &basicModeButton)
        fx.setPluginMode(audio::PluginMode::Basic);
    else if (button == &detuneModeButton)
        fx.setPluginMode(audio::PluginMode::Detune);
    else if (button == &multipitchModeButton)
        fx.setPluginMode(audio::PluginMode::Multipitch);
    else if (button == &smallEnsembleButton)
        fx.setEnsemble(audio::EnsembleSize::Small);
    else if (button == &largeEnsembleButton)
        fx.setEnsemble(audio::EnsembleSize::Large);
}

void VelmoraPluginEditor::imageButtonClicked(::bv::plugin::gui::ImageButton& button,
                                             const ::bv::plugin::gui::ModifierKeys&)
{
    // The toggle has already switched when this is called, so its state is the new value and must
    // not be inverted.
    if (&button == addBassToggle.get())
        processor->getVelmoraFX().setAddBass(addBassToggle->state());
    else if (&button == addSlotButtonWide.get() || &button == addSlotButtonNarrow.get())
    {
        addNoteSlot();
        // The row moved the button away from under the pointer.
        button.mouseExited(::bv::gui::base::ViewMouseEvent{});
    }
    else if (&button == showPanelButton.get() || &button == hidePanelButton.get())
    {
        // A click while a slide runs would leave the panel's flags and its place apart.
        if (isPanelSliding())
            return;
        if (&button == showPanelButton.get())
        {
            if (panelOpen)
                return;
            // The panel comes in while the button that opened it leaves. panelOpen is set at once
            // to refuse a second opening; panelShown waits for animationFinished.
            panelSlideIn->start();
            showButtonSlideOut->start();
            panelOpen = true;
        }
        else
        {
            if (!panelOpen)
                return;
            panelSlideOut->start();
            showButtonSlideIn->start();
            panelOpen = false;
            // Closing clears both flags at the start, so the next updateVisibility brings back the
            // wide arrangement without waiting for the slide to end.
            panelShown = false;
        }
    }
}

void VelmoraPluginEditor::popupItemSelected(::bv::plugin::gui::Popup& popup,
                                            const ::bv::plugin::gui::ItemMenuItem& item)
{
    // The limit keeps the cast within the values 0 to 2 that buildSelectors added; a higher id is
    // ignored.
    if (&popup == movementPopup.get() && item.id <= 2)
        processor->getVelmoraFX().setVoiceMovement(static_cast<audio::VoiceMovement>(item.id));
    else if (&popup == grainTypePopup.get() && item.id <= 2)
        processor->getVelmoraFX().setGrainType(static_cast<audio::GrainType>(item.id));
}

// --- Presets and randomise

void VelmoraPluginEditor::presetListChanged(std::vector<std::string> names)
{
    // The files are read here, once, and later calls work from this cache. Clearing first drops
    // names that left the list; a file changed afterwards is not noticed until the list is
    // announced again.
    presets.clear();
    for (const auto& name : names)
    {
        // The reader refuses what is no preset file (a named pipe, a file larger than any preset).
        presets[name] = plugin::VelmoraPreset::loadFromFile(name);
    }
}

bool VelmoraPluginEditor::applyListedPreset(const std::string& name)
{
    // A name can be listed and still hold no preset, when its file could not be loaded. Both cases
    // return false and leave the processor as it was.
    const auto found = presets.find(name);
    if (found == presets.end() || !found->second)
        return false;
    processor->applyPreset(*found->second, bv::plugin::wrapper::BvPluginProcessor::PresetTransition::glide);
    return true;
}

bool VelmoraPluginEditor::isPresetUnchanged(const std::string& name)
{
    // Indexing adds an empty entry for an unknown name. That entry counts as not loaded, here and
    // in applyListedPreset, so the answer is false.
    const auto& preset = presets[name];
    return preset && processor->matchesPreset(*preset);
}

void VelmoraPluginEditor::randomizeParameters(::bv::plugin::gui::ImageButton&, ::bv::plugin::gui::ModifierKeys)
{
    // Detune is randomised in every mode, and in Basic it is the only one. Gains and voice counts
    // are left alone in all modes, so a random sound keeps its levels.
    randomizeParameter(toIndex(ParameterId::detune));
    const auto mode = static_cast<audio::PluginMode>(currentMode);
    if (mode == audio::PluginMode::Basic)
        return;
    // In Multipitch the enabled slots get new pitches first; disabled ones keep theirs for when
    // they are enabled again.
    auto& fx = processor->getVelmoraFX();
    if (mode == audio::PluginMode::Multipitch)
        for (int k = 0; k < static_cast<int>(slotCount); ++k)
            if (fx.isSlotEnabled(k))
                randomizeParameter(toIndex(plugin::slotPitch(k)));
    for (const auto id : {ParameterId::delay, ParameterId::grain_size, ParameterId::dynamic_range,
                          ParameterId::voice_speed, ParameterId::voices_divergence})
        randomizeParameter(toIndex(id));
    const double grain = nextRandom();
    const double movement = nextRandom();
    // The factor just below 3 spreads a draw from 0 to 1 over the values 0, 1 and 2: 0.5 gives 1,
    // and even a draw of exactly 1 gives 2, where a factor of 3 would give 3 and leave the enum.
    fx.setGrainType(static_cast<audio::GrainType>(static_cast<int>(std::floor(grain * 2.99999))));
    fx.setVoiceMovement(static_cast<audio::VoiceMovement>(static_cast<int>(std::floor(movement * 2.99999))));
}

// --- Animations and zoom

bool VelmoraPluginEditor::isPanelSliding() const
{
    // The slides are used without a null check, so this may only be called after the panel has
    // been built.
    for (const auto* slide :
         {panelSlideIn.get(), panelSlideOut.get(), showButtonSlideIn.get(), showButtonSlideOut.get()})
        if (slide->isRunning())
            return true;
    return false;
}

void VelmoraPluginEditor::animationFinished(::bv::plugin::gui::animations::Animation& animation)
{
    // Only the end of the slide-in completes an opening. The other animations, the panel's
    // remaining slides included, go on to the framework editor.
    if (&animation == panelSlideIn.get())
        panelShown = true;
    else
        BvPluginEditor::animationFinished(animation);
}

void VelmoraPluginEditor::setFrame(const Rect2D& newFrame)
{
    // The framework editor takes the new frame first, as the slides below are scaled with the zoom
    // that results from it.
    BvPluginEditor::setFrame(newFrame);
    // The frame can be set before the slides exist. One pointer is tested for all four, so they
    // have to be created together.
    if (panelSlideIn == nullptr)
        return;
    // The two slides that run on opening are told whether the panel is open; the two that run on
    // closing always get false. A change of zoom thus has to reach all four, whichever ran last.
    panelSlideIn->setScale(zoom(), panelOpen);
    panelSlideOut->setScale(zoom(), false);
    showButtonSlideOut->setScale(zoom(), panelOpen);
    showButtonSlideIn->setScale(zoom(), false);
}
} // namespace bv::velmora::gui
