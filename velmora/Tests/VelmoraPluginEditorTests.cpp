/*
 * Drives the plug-in's editor through the handlers that its buttons, menus and note strips call,
 * then compares frames, parameter values and the effect's state with fixed numbers. The fixture
 * reaches three layers: the editor view, the plug-in processor behind it and the effect inside
 * that. A test calls open() before it touches the view, and may set up the processor or effect
 * before that. Handlers write to the effect at once, while changes made elsewhere reach the views
 * through refresh(). Panel slides and parameter glides run on the message loop, so tests wait for
 * them before checking end positions.
 */
#include "bv/gui/base/ViewMouseEvent.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ImageToggle.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/Popup.h"
#include "bv/plugin/gui/VU.h"
#include "bv/plugin/gui/animations/SlidingAnimation.h"
#include "bv/plugin/gui/combos/KnobWithTextField.h"
#include "bv/plugin/gui/combos/XYPadWithParameterSelectors.h"
#include "bv/plugin/gui/selector/SelectorHandle.h"
#include "bv/plugin/gui/selector/XYPad.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/plugin/wrapper/ScopedHostOverride.h"
#include "bv/velmora/VelmoraEditor.h"
#include "bv/velmora/VelmoraProcessor.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/gui/NoteSlot.h"
#include "bv/velmora/gui/VelmoraPluginEditor.h"
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora_plugin_editor_tests
{

namespace
{
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::velmora::VelmoraEditor;
using bv::velmora::VelmoraProcessor;
using bv::velmora::audio::EnsembleSize;
using bv::velmora::audio::GrainType;
using bv::velmora::audio::PluginMode;
using bv::velmora::audio::VoiceMovement;
using bv::velmora::gui::VelmoraPluginEditor;
using namespace std::chrono_literals;

std::vector<std::string> texts(const bv::plugin::gui::ItemMenu& menu)
{
    // Takes the menu's own rows in order; the rows of sub-menus are not entered.
    std::vector<std::string> rows;
    for (const auto& item : menu.allItems())
        rows.push_back(item.text);
    return rows;
}

// Counts the host's gesture boundaries and value notifications of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++values; }
    // The conditional yields a reference to one of the two counters, so one increment serves both
    // ends of a gesture. A drag wrapped in one gesture leaves begins and ends at 1 however many
    // values it sends.
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    int values = 0;
    int begins = 0;
    int ends = 0;
};

bv::gui::base::ViewMouseEvent at(double x, double y)
{
    // The point is in the coordinates of the view that gets the event: the same helper serves a
    // press inside a handle, a drag over its pad and a move over the whole editor.
    bv::gui::base::ViewMouseEvent event;
    event.x = x;
    event.y = y;
    event.clickCount = 1;
    event.button = 1;
    return event;
}

void collectViews(bv::gui::base::BaseView& view, std::vector<bv::gui::base::BaseView*>& views)
{
    // Depth first, each view ahead of its subviews. Hidden views are collected too, so callers see
    // the pages and menus that are not on screen.
    views.push_back(&view);
    for (auto* subview : view.subviews())
        if (subview != nullptr)
            collectViews(*subview, views);
}

std::string oneALine(const std::vector<std::string>& texts)
{
    std::string all;
    for (const auto& each : texts)
        all += each + "\n";
    return all;
}

class VelmoraPluginEditorTest : public bv::velmora::testing::EditorTest
{
protected:
    // The editor is not opened here, which lets a test put the effect in a mode or swap the
    // processor first. Glides still running would change parameter values under a test that
    // compares them before and after.
    void SetUp() override
    {
        EditorTest::SetUp();
        // The default preset's glides, started when the processor loaded it, end first.
        bv::velmora::testing::waitForGlidesAndFormats();
    }

    // Dereferences the editor, so open() must come first; core() and fx() need just the processor.
    // All three look their object up at each call and so follow a test that replaces the
    // processor.
    VelmoraPluginEditor& view() { return editor->getEditorView(); }
    bv::velmora::plugin::VelmoraPluginProcessor& core() { return processor->getPluginProcessor(); }
    bv::velmora::audio::VelmoraFX& fx() { return core().getVelmoraFX(); }
    // Unscaled frames are in the units of the 800 by 556 layout, so the expected numbers hold at
    // every zoom; frame() gives the zoomed ones.
    Rect2D knobFrame(std::size_t index) { return view().knob(index)->unscaledFrame(); }
    bool knobShown(std::size_t index) { return !view().knob(index)->isHidden(); }
    // Every view of the editor's window once the editor has the zoom's size.
    std::vector<bv::gui::base::BaseView*> allViewsAtZoom(double zoom)
    {
        // The zoom follows from the window's size: 1200 by 834 gives 1.5. The view must report
        // exactly the zoom asked for, or the checks made with these views would be measured
        // against the wrong scale.
        editor->setSize(static_cast<int>(800 * zoom), static_cast<int>(556 * zoom));
        EXPECT_EQ(view().zoom(), zoom);
        bv::gui::base::BaseView* root = &view();
        // Climbs to the topmost view, so that views placed beside or above the editor's own view
        // are collected as well.
        while (root->parent() != nullptr)
            root = root->parent();
        std::vector<bv::gui::base::BaseView*> views;
        collectViews(*root, views);
        return views;
    }
    void switchTo(PluginMode mode)
    {
        // The enum's value is the button's index, for example 1 for Detune. The click goes through
        // the same handler as a user's, and the single refresh has to be enough to lay out the new
        // page.
        view().buttonClicked(&view().getModeButton(static_cast<int>(mode)));
        view().refresh();
    }
    void slideThePanelIn()
    {
        // The assertion below returns from this helper alone, so after a timeout the calling test
        // carries on with its failure already recorded.
        view().imageButtonClicked(view().getShowPanelButton(), {});
        // The show button slides on its own timer: both slides end.
        ASSERT_TRUE(
            bv::test::runMessageLoopUntil([&] { return view().isPanelShown() && !view().isPanelSliding(); }, 2s));
        view().refresh();
    }
    std::vector<Point2D> stripOrigins()
    {
        // Follows the order of the active slots, not the slot numbers: with slots 0 and 2 active,
        // the second origin is slot 2's.
        std::vector<Point2D> origins;
        for (const auto slot : view().getActiveSlots())
        {
            const auto& frame = view().getNoteSlot(slot).unscaledFrame();
            origins.push_back({frame.x, frame.y});
        }
        return origins;
    }
    Point2D addButtonOrigin(bool wide)
    {
        // Wide and narrow strips have an add button each, and the flag picks which one is meant.
        const auto& frame = view().getAddSlotButton(wide).unscaledFrame();
        return {frame.x, frame.y};
    }
    void writeScreenshot(const std::string& name)
    {
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        const juce::File folder(VELMORA_SCREENSHOT_FOLDER);
        ASSERT_TRUE(folder.createDirectory());
        const juce::File file = folder.getChildFile(name);
        // A JUCE file stream opens an existing file at its end, so without this a second run would
        // append its image to the old one.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
    }
};

TEST_F(VelmoraPluginEditorTest, TheModeButtonsSwitchThePageLayoutWithinOneRefresh)
{
    open();
    EXPECT_EQ(knobFrame(3), Rect2D(421, 231, 250, 250));
    EXPECT_EQ(knobFrame(0), Rect2D(684, 415, 82, 82));
    EXPECT_EQ(view().getOutputVU()->barsFrame(), Rect2D(705, 130, 33, 210));
    EXPECT_TRUE(view().getModeButton(0).isOn());
    EXPECT_FALSE(knobShown(5));
    EXPECT_TRUE(view().getDetunePad().isHidden());

    // From here knob 3 moves from the large central place to a small one at the left, and knob 0
    // moves too: the same knob views serve several pages.
    switchTo(PluginMode::Detune);
    EXPECT_EQ(fx().getPluginMode(), PluginMode::Detune);
    EXPECT_EQ(knobFrame(3), Rect2D(37, 128, 82, 82));
    EXPECT_EQ(knobFrame(0), Rect2D(641, 406, 56, 75));
    // Compares addresses, so the knob must use the very style object of the parameter info. On
    // this page knob 3 wears the style of parameter 0 and knob 0 that of parameter 4.
    EXPECT_EQ(&view().knob(3)->knob().style(), core().getParameterInfo(0).knobStyle);
    EXPECT_EQ(&view().knob(0)->knob().style(), core().getParameterInfo(4).knobStyle);
    EXPECT_EQ(view().getOutputVU()->segmentCount(), 73);
    EXPECT_EQ(view().getOutputVU()->barsFrame().y, 130);
    EXPECT_TRUE(view().getBasicSmallBackground().isHidden());
    EXPECT_TRUE(view().getAddBassToggle().isHidden());
    EXPECT_FALSE(view().getDetuneBackground().isHidden());
    EXPECT_FALSE(view().getDetunePad().isHidden());
    EXPECT_FALSE(view().getDetuneDome().isHidden());
    // Knobs 0 and 3 are missing from the list because their frames were checked above. Knob 5
    // matters most here, as the Basic page hid it.
    for (const std::size_t shown : {1, 2, 4, 5, 6, 7, 8, 9})
        EXPECT_TRUE(knobShown(shown)) << shown;
    EXPECT_EQ(knobFrame(1).x, 567);
    EXPECT_TRUE(view().getModeButton(1).isOn());
    EXPECT_FALSE(view().getModeButton(0).isOn());

    // Goes straight from Detune to Multipitch, so the new page has to hide what the Detune page
    // had shown, such as its pad and knob 4.
    switchTo(PluginMode::Multipitch);
    EXPECT_EQ(view().getOutputVU()->segmentCount(), 37);
    EXPECT_EQ(view().getOutputVU()->barsFrame(), Rect2D(693, 120, 33, 112));
    // Given (687, 425, 46, 65): the default layout centres the 46-unit knob over its wider text field.
    EXPECT_EQ(knobFrame(0), Rect2D(682, 425, 56, 65));
    // The text field makes the whole view 56 wide, so the knob has (56 - 46) / 2 = 5 units on each
    // side, and the view starts at 687 - 5 = 682.
    EXPECT_EQ(view().knob(0)->knob().unscaledFrame(), Rect2D(5, 0, 46, 46));
    EXPECT_EQ(Point2D(knobFrame(1).x, knobFrame(1).y), Point2D(627, 421));
    EXPECT_EQ(Point2D(knobFrame(2).x, knobFrame(2).y), Point2D(742, 421));
    EXPECT_FALSE(knobShown(4));
    EXPECT_TRUE(view().getDetunePad().isHidden());
    EXPECT_FALSE(view().getMultipitchBackground().isHidden());

    // Back on the first page the numbers are those found on opening, so nothing of the two other
    // layouts may stay behind.
    switchTo(PluginMode::Basic);
    EXPECT_EQ(knobFrame(3), Rect2D(421, 231, 250, 250));
    EXPECT_EQ(knobFrame(0), Rect2D(684, 415, 82, 82));
    EXPECT_EQ(view().getOutputVU()->barsFrame(), Rect2D(705, 130, 33, 210));
}

TEST_F(VelmoraPluginEditorTest, AnEffectAlreadyInAModeOpensOnItsPage)
{
    // Set before open(), so the page must come from the effect's state, without a click on a mode
    // button.
    fx().setPluginMode(PluginMode::Detune);
    open();
    EXPECT_EQ(view().getCurrentMode(), 1);
    EXPECT_EQ(knobFrame(3), Rect2D(37, 128, 82, 82));
    EXPECT_TRUE(view().getModeButton(1).isOn());
}

TEST_F(VelmoraPluginEditorTest, TheMeterSitsByTheOutputChannelCountAndMode)
{
    open();
    switchTo(PluginMode::Detune);
    // Eight channels widen the bars from 33 to 67 units and move their left edge from 705 to 687;
    // top and height stay as they are for the usual meter of this page.
    view().layoutVU(true, 8);
    EXPECT_EQ(view().getOutputVU()->barsFrame(), Rect2D(687, 130, 67, 210));
}

TEST_F(VelmoraPluginEditorTest, TheDetuneDomeShowsTheRoundedVoiceCount)
{
    auto* voices = core().getParameter(4);
    // The host interface takes values from 0 to 1, so the plain 37.6 is normalised first. It must
    // round to 38; cutting off the fraction would show 37.
    voices->setValueAndTellHost(static_cast<float>(voices->toNormalised(37.6)));
    open();
    switchTo(PluginMode::Detune);
    const auto& particles = view().getDetuneDome().particles();
    ASSERT_EQ(particles.size(), 100u);
    std::size_t visible = 0;
    for (std::size_t i = 0; i < particles.size(); ++i)
        if (particles[i].visible)
        {
            ++visible;
            // The index limit and the count together prove that exactly particles 0 to 37 are
            // visible. The count alone would also accept 38 scattered ones.
            EXPECT_LT(i, 38u);
        }
    EXPECT_EQ(visible, 38u);
}

TEST_F(VelmoraPluginEditorTest, TheMultipitchDomeShowsOnlyTheAudibleSlotsGroups)
{
    // Slots 0 and 3 are both enabled, but the solo on slot 3 silences slot 0, so being enabled is
    // not enough for a slot's particles to show.
    fx().setSlotEnabled(0, true);
    fx().setSlotEnabled(3, true);
    core().getParameter(11)->setValueAndTellHost(static_cast<float>(core().getParameter(11)->toNormalised(25.0)));
    core().setSlotSoloed(3, true);
    open();
    switchTo(PluginMode::Multipitch);
    const auto& particles = view().getMultipitchDome().particles();
    // Each slot has a group of 25 particles, so slot 3's begins at 3 * 25 = 75. The voice count is
    // asked of the processor, since it decides how much of the group is visible.
    const auto slot3Voices = static_cast<std::size_t>(core().getSlotVoiceCount(3));
    for (std::size_t i = 0; i < particles.size(); ++i)
        EXPECT_EQ(particles[i].visible, i >= 75 && i < 75 + slot3Voices) << i;
}

TEST_F(VelmoraPluginEditorTest, RandomiseChangesTheModesParametersOnly)
{
    const auto values = [&]
    {
        std::vector<float> all;
        // A slot's pitch is parameter 10 + 3 * slot, so the eight slots take up 10 to 33 and the
        // 34 values cover them all.
        for (std::size_t i = 0; i < 34; ++i)
            all.push_back(core().getParameter(i)->getValue());
        return all;
    };
    const auto randomise = [&]
    {
        // Compares snapshots taken before the draw and after the glides have ended, so that values
        // still on their way are not read. The differences are exact, as an untouched parameter
        // keeps its very value.
        const auto before = values();
        view().randomizeParameters(view().getAddSlotButton(true), {});
        bv::velmora::testing::waitForGlidesAndFormats();
        const auto after = values();
        std::set<std::size_t> changed;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                changed.insert(i);
        return changed;
    };
    open();
    EXPECT_EQ(randomise(), (std::set<std::size_t>{3}));

    switchTo(PluginMode::Detune);
    // The editor's draws are seeded anew in every editor: rounds go on until both menus have taken two
    // of their three values (six rounds all alike would happen about once in 120 runs; thirty, never).
    std::set<GrainType> grains;
    std::set<VoiceMovement> movements;
    // At least two rounds run, and the loop stops as soon as both sets hold two values; thirty is
    // just the upper limit.
    for (int round = 0; round < 30 && (round < 2 || grains.size() < 2 || movements.size() < 2); ++round)
    {
        // The whole set is compared in every round, so the voice count, parameter 4, must stay as
        // it was while the two menus change.
        EXPECT_EQ(randomise(), (std::set<std::size_t>{3, 5, 6, 7, 8, 9}));
        grains.insert(fx().getGrainType());
        movements.insert(fx().getVoiceMovement());
    }
    EXPECT_GE(grains.size(), 2u);
    EXPECT_GE(movements.size(), 2u);

    switchTo(PluginMode::Multipitch);
    // Slots 0 and 1 are enabled already, so this makes three enabled slots with pitches 10, 13 and
    // 16, and leaves 19 as the first pitch that must not move.
    fx().setSlotEnabled(2, true);
    const auto changed = randomise();
    // The enabled slots 0, 1 and 2 have their pitches drawn; slot 3's stays.
    for (const std::size_t pitch : {10, 13, 16})
        EXPECT_TRUE(changed.count(pitch)) << pitch;
    EXPECT_FALSE(changed.count(19));
}

TEST_F(VelmoraPluginEditorTest, TheSelectorsVersionTagAndButtonsWriteTheEffectAtOnce)
{
    // The override comes before the new processor, which replaces the fixture's, so that the
    // processor is built and opened as a VST3. As a local declared first it stays in force to the
    // end of the test.
    const bv::plugin::ScopedHostOverride vst3(bv::plugin::Host::Reaper, bv::plugin::Architecture::VST3);
    processor = std::make_unique<VelmoraProcessor>();
    open();
    EXPECT_EQ(view().getVersionLabel().text(), "v 1 . 0 . 0  V S T 3");
    EXPECT_EQ(texts(view().getGrainTypeMenu()), (std::vector<std::string>{"Regular", "Reverse", "Both"}));
    EXPECT_EQ(texts(view().getMovementMenu()), (std::vector<std::string>{"Random", "Clockwise", "Counter-Clockwise"}));

    // The popup passed as sender tells the handler which selector is meant. The effect is read
    // with no refresh in between, so the write has to happen inside the handler.
    view().popupItemSelected(view().getGrainTypePopup(), view().getGrainTypeMenu().allItems()[2]);
    EXPECT_EQ(fx().getGrainType(), GrainType::Both);
    view().popupItemSelected(view().getMovementPopup(), view().getMovementMenu().allItems()[1]);
    EXPECT_EQ(fx().getVoiceMovement(), VoiceMovement::Clockwise);
    view().buttonClicked(&view().getEnsembleButton(true));
    EXPECT_EQ(fx().getEnsemble(), EnsembleSize::Large);

    // The views follow the effect when something else changes it.
    fx().setGrainType(GrainType::Reverse);
    fx().setAddBass(true);
    fx().setEnsemble(EnsembleSize::Small);
    view().refresh();
    // Grain type and ensemble now differ from the choices made above, Both and Large, so a view
    // that kept its old state would fail here.
    EXPECT_EQ(view().getGrainTypePopup().text(), "Reverse");
    EXPECT_TRUE(view().getAddBassToggle().state());
    EXPECT_TRUE(view().getEnsembleButton(false).isOn());
    EXPECT_FALSE(view().getEnsembleButton(true).isOn());
}

// Every row of every menu of the editor (the format, zoom, preset and meter menus, their sub-menus,
// the selectors' and the pads' menus) fits whole in its list, at 100 % and at the largest zoom.
TEST_F(VelmoraPluginEditorTest, EveryMenuRowFitsWholeAtEveryZoom)
{
    open();
    switchTo(PluginMode::Detune);
    std::vector<std::string> cut;
    for (const double zoom : {1.0, bv::plugin::wrapper::BvPluginProcessor::maximumZoom})
    {
        const auto views = allViewsAtZoom(zoom);
        // Counted so that the test cannot pass by finding no menus; an empty collection would
        // otherwise leave no cut rows to report.
        std::size_t menus = 0;
        for (auto* each : views)
        {
            auto* menu = dynamic_cast<bv::plugin::gui::ItemMenu*>(each);
            // A menu its owner has not laid out yet draws nothing (its width is 0).
            if (menu == nullptr || menu->naturalWidth() <= 0.0)
                continue;
            ++menus;
            for (std::size_t index = 0; index < menu->allItems().size(); ++index)
            {
                const auto row = menu->rowText(static_cast<std::int64_t>(index));
                // The fitted text is what is left after the row has been made to fit its box, so
                // any difference from the full text means that the row is cut.
                if (row.fittedText != row.text())
                    cut.push_back("zoom " + std::to_string(zoom) + ": \"" + row.text() + "\" shown as \"" +
                                  row.fittedText + "\" in " + std::to_string(row.box().width) + " pixels");
            }
        }
        EXPECT_GE(menus, 6u) << "zoom " << zoom;
    }
    // All cut rows are gathered first and reported together, so one run shows every text that
    // needs more room.
    EXPECT_TRUE(cut.empty()) << cut.size() << " rows cut:\n" << oneALine(cut);
}

namespace
{
// The selectable rows of a menu and of its sub-menus: the texts its Popup can show.
void collectChoices(const bv::plugin::gui::ItemMenu& menu, std::vector<std::string>& choices)
{
    // A row with a sub-menu adds that menu's choices in place of its own text: "Slot Pitch" gives
    // its eight slot rows. A row with neither a sub-menu nor the selectable flag adds nothing.
    for (std::size_t index = 0; index < menu.allItems().size(); ++index)
        if (auto* subMenu = menu.subMenuForItem(static_cast<std::int64_t>(index)))
            collectChoices(*subMenu, choices);
        else if (menu.allItems()[index].selectable)
            choices.push_back(menu.allItems()[index].text);
}

// The drawn lines read back as one text: a break after a hyphen joins directly, one at a blank
// with the blank.
std::string joinedLines(const std::string& drawn)
{
    // "Counter-", a break and "Clockwise" read back as "Counter-Clockwise", while "Slot", a break
    // and "Pitch" read back as "Slot Pitch". Text lost at a break would make the result differ
    // from the choice.
    std::string text;
    for (const char each : drawn)
        if (each != '\n')
            text += each;
        else if (text.empty() || text.back() != '-')
            text += ' ';
    return text;
}
} // namespace

// Every choice of every field of the editor (the format, zoom and preset fields, the selectors and
// the pads' selectors) is drawn whole inside its field, at 100 % and at the largest zoom, in a font
// of at least 7 units.
TEST_F(VelmoraPluginEditorTest, EveryFieldShowsEveryChoiceWholeAtEveryZoom)
{
    open();
    switchTo(PluginMode::Detune);
    std::vector<std::string> cut;
    for (const double zoom : {1.0, bv::plugin::wrapper::BvPluginProcessor::maximumZoom})
    {
        const auto views = allViewsAtZoom(zoom);
        std::size_t fields = 0;
        for (auto* each : views)
        {
            auto* popup = dynamic_cast<bv::plugin::gui::Popup*>(each);
            // A popup without a menu has no choices to try, so it is skipped before it is counted.
            if (popup == nullptr || popup->menu() == nullptr)
                continue;
            ++fields;
            std::vector<std::string> choices;
            collectChoices(*popup->menu(), choices);
            // Each choice is written into the field in turn, so its text is kept here and put back
            // after the loop; otherwise the last choice tried would stay on show.
            const std::string before = popup->text();
            const auto& field = popup->labelFrame();
            for (const auto& choice : choices)
            {
                // The zoom menu's command row only stands in the menu: choosing it shows the zoom.
                if (choice == "Set as default zoom")
                    continue;
                popup->setText(choice);
                const auto& shown = popup->shownLabel();
                const auto box = shown.box();
                double widest = 0.0;
                std::string line;
                // The added line break closes the last line too. "Counter-", a break and
                // "Clockwise" is thus measured as two lines, and the wider of them is kept.
                for (const char c : shown.fittedText + "\n")
                    if (c == '\n')
                    {
                        widest = std::max(widest, shown.measure(line).width);
                        line.clear();
                    }
                    else
                        line += c;
                // The label's shift is the field's top left corner and its frame gives the size.
                // The tiny tolerance absorbs rounding in sums of fractions, which grows likely at
                // odd zooms.
                const bool inField = box.x >= popup->labelShiftX() && box.y >= popup->labelShiftY() &&
                                     box.x + box.width <= popup->labelShiftX() + field.width + 1e-9 &&
                                     box.y + box.height <= popup->labelShiftY() + field.height + 1e-9;
                // A choice fails if a character is lost, a line is wider than the box, the box
                // leaves the field or the font is too small. The limit grows with the zoom: at 1.5
                // it would be 10.5 pixels.
                if (joinedLines(shown.fittedText) != choice || widest > box.width || !inField ||
                    shown.font.getSize() < 7.0 * zoom - 1e-9)
                    cut.push_back("zoom " + std::to_string(zoom) + ": \"" + choice + "\" drawn as \"" +
                                  shown.fittedText + "\" (" + std::to_string(widest) + " of " +
                                  std::to_string(box.width) + " pixels, font " + std::to_string(shown.font.getSize()) +
                                  ")");
            }
            popup->setText(before);
        }
        EXPECT_GE(fields, 7u) << "zoom " << zoom;
    }
    EXPECT_TRUE(cut.empty()) << cut.size() << " choices cut:\n" << oneALine(cut);
}

TEST_F(VelmoraPluginEditorTest, NoteStripsFormARowInTheOrderOfAdding)
{
    open();
    switchTo(PluginMode::Multipitch);
    EXPECT_EQ(view().getActiveSlots(), (std::list<std::size_t>{0, 1}));
    // Wide strips stand 71 units apart: 49, then 120. A third would start at 191, and the add
    // button stands 2 units beyond that, at 193.
    EXPECT_EQ(stripOrigins(), (std::vector<Point2D>{{49, 282}, {120, 282}}));
    EXPECT_EQ(addButtonOrigin(true), Point2D(193, 285));
    // The strip carries its slot's controls.
    EXPECT_EQ(Point2D(knobFrame(10).x, knobFrame(10).y), Point2D(62, 303));
    EXPECT_TRUE(knobShown(13));

    view().imageButtonClicked(view().getAddSlotButton(true), {});
    EXPECT_EQ(view().getActiveSlots(), (std::list<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(fx().isSlotEnabled(2));
    // Takes the slot's number, not its place in the row. Slot 2 then moves up from third to second
    // place, which is why the origins below are the same as at the start.
    view().noteSlotRemoved(1);
    EXPECT_FALSE(fx().isSlotEnabled(1));
    EXPECT_EQ(view().getActiveSlots(), (std::list<std::size_t>{0, 2}));
    EXPECT_EQ(stripOrigins(), (std::vector<Point2D>{{49, 282}, {120, 282}}));
    EXPECT_EQ(addButtonOrigin(true), Point2D(193, 285));
    EXPECT_FALSE(knobShown(13));

    // The lowest free slot joins at the end of the row.
    view().addNoteSlot();
    EXPECT_EQ(view().getActiveSlots(), (std::list<std::size_t>{0, 2, 1}));
    // Fills the row to its limit of eight; the further call after the loop must change nothing.
    while (view().getActiveSlots().size() < 8)
        view().addNoteSlot();
    view().addNoteSlot();
    EXPECT_EQ(view().getActiveSlots().size(), 8u);
    view().refresh();
    EXPECT_TRUE(view().getAddSlotButton(true).isHidden());
    EXPECT_TRUE(view().getAddSlotButton(false).isHidden());
    view().noteSlotRemoved(5);
    view().refresh();
    EXPECT_FALSE(view().getAddSlotButton(true).isHidden());

    // A slot that a preset or the host disables leaves the row at the next refresh.
    fx().setSlotEnabled(0, false);
    view().refresh();
    // The row was 0, 2, 1 and then the higher slots in order, so without slot 0 it is slot 2 that
    // leads, not slot 1.
    EXPECT_EQ(view().getActiveSlots().front(), 2u);
}

TEST_F(VelmoraPluginEditorTest, SoloClearsMuteAndMuteClearsSolo)
{
    open();
    switchTo(PluginMode::Multipitch);
    // Each handler must clear the opposite flag itself. The flags are read from the processor
    // before any refresh, and the toggles after one.
    view().noteSlotMuted(0, true);
    view().noteSlotSoloed(0, true);
    EXPECT_TRUE(core().isSlotSoloed(0));
    EXPECT_FALSE(core().isSlotMuted(0));
    view().noteSlotMuted(0, true);
    EXPECT_TRUE(core().isSlotMuted(0));
    EXPECT_FALSE(core().isSlotSoloed(0));
    view().refresh();
    EXPECT_TRUE(view().getNoteSlot(0).muteToggleWide().state());
    // The wide and the narrow strip have toggles of their own, and both must follow, as either may
    // be on show when the panel opens or closes.
    EXPECT_TRUE(view().getNoteSlot(0).muteToggleNarrow().state());
    EXPECT_FALSE(view().getNoteSlot(0).soloToggleWide().state());
}

TEST_F(VelmoraPluginEditorTest, HoveringAStripGreysTheOtherSlotsUnlessItIsSilent)
{
    open();
    switchTo(PluginMode::Multipitch);
    // Held by reference, so the checks below see each new colour without asking the dome again.
    const auto& particles = view().getMultipitchDome().particles();
    const auto grey = bv::core::ui::Color(0.2, 0.2, 0.2, 1.0);
    const auto& strip = view().getNoteSlot(0).frame();
    view().mouseMoved(at(strip.x + 5, strip.y + 5));
    EXPECT_EQ(view().getHoveredSlot(), &view().getNoteSlot(0));
    // With 25 particles to a slot, particle 30 belongs to slot 1 and particle 0 to slot 0; one of
    // each is enough to tell whose group is grey.
    EXPECT_EQ(particles[30].colour, grey);
    EXPECT_NE(particles[0].colour, grey);

    // Muting the hovered slot drops the highlight.
    view().noteSlotMuted(0, true);
    // Checked with no mouse move or refresh in between, so the mute handler itself has to recolour
    // the dome.
    EXPECT_NE(particles[30].colour, grey);
    view().noteSlotMuted(0, false);

    // With slot 1 soloed, hovering slot 0 greys nothing; hovering slot 1 greys the others.
    view().noteSlotSoloed(1, true);
    // Leaves the strips first, so that the next move enters slot 0 anew with the solo in force.
    view().mouseMoved(at(1, 1));
    EXPECT_EQ(view().getHoveredSlot(), nullptr);
    view().mouseMoved(at(strip.x + 5, strip.y + 5));
    EXPECT_NE(particles[30].colour, grey);
    const auto& second = view().getNoteSlot(1).frame();
    view().mouseMoved(at(second.x + 5, second.y + 5));
    EXPECT_EQ(particles[0].colour, grey);
    EXPECT_NE(particles[30].colour, grey);
}

TEST_F(VelmoraPluginEditorTest, ThePanelSlidesInOnceAndTheStripsNarrow)
{
    open();
    switchTo(PluginMode::Multipitch);
    view().imageButtonClicked(view().getShowPanelButton(), {});
    // The open flag is set by the click itself, while the shown flag is awaited below together
    // with the end of the slide.
    EXPECT_TRUE(view().isPanelOpen());
    // A hide click during the slide is ignored, so the flags and the panel's place agree.
    view().imageButtonClicked(view().getHidePanelButton(), {});
    EXPECT_TRUE(view().isPanelOpen());
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return view().isPanelShown() && !view().isPanelSliding(); }, 2s));
    view().refresh();

    // The panel travels 197 units, from -199 to -2, and the show button leaves by the same
    // distance, from 0 to -197.
    EXPECT_NEAR(view().getPanelBackground().frame().x, -2.0, 1e-9);
    EXPECT_NEAR(view().getMultipitchPad().frame().x, 12.0, 1e-9);
    EXPECT_NEAR(view().getHidePanelButton().frame().x, 113.0, 1e-9);
    EXPECT_NEAR(view().getShowPanelButton().frame().x, -197.0, 1e-9);
    EXPECT_FALSE(view().getMultipitchPanelBackground().isHidden());
    EXPECT_TRUE(view().getMultipitchBackground().isHidden());
    // Narrow strips are 51 wide but stand 50 apart, so neighbours share one unit. A third would
    // start at 314, and the narrow add button stands 3 units beyond, at 317.
    EXPECT_EQ(stripOrigins(), (std::vector<Point2D>{{214, 282}, {264, 282}}));
    EXPECT_EQ(view().getNoteSlot(0).unscaledFrame().width, 51);
    EXPECT_EQ(addButtonOrigin(false), Point2D(317, 285));
    EXPECT_FALSE(view().getAddSlotButton(false).isHidden());
    EXPECT_TRUE(view().getAddSlotButton(true).isHidden());

    // A second show click is ignored; hide goes back to wide strips at once.
    view().imageButtonClicked(view().getShowPanelButton(), {});
    EXPECT_FALSE(view().isPanelSliding());
    view().imageButtonClicked(view().getHidePanelButton(), {});
    EXPECT_FALSE(view().isPanelShown());
    view().refresh();
    // Read while the panel may still be sliding out: the strips widen on the click and do not wait
    // for the slide to end.
    EXPECT_EQ(stripOrigins(), (std::vector<Point2D>{{49, 282}, {120, 282}}));
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !view().isPanelSliding(); }, 2s));
    EXPECT_NEAR(view().getPanelBackground().frame().x, -199.0, 1e-9);
    EXPECT_NEAR(view().getShowPanelButton().frame().x, 0.0, 1e-9);
}

TEST_F(VelmoraPluginEditorTest, AZoomChangeKeepsAShownPanelInView)
{
    open();
    switchTo(PluginMode::Multipitch);
    slideThePanelIn();
    editor->setSize(1200, 834);
    EXPECT_EQ(view().zoom(), 1.5);
    // The place at 100 % times the zoom: -2 * 1.5 = -3. A panel left at its old pixels would stay
    // at -2.
    EXPECT_NEAR(view().getPanelBackground().frame().x, -3.0, 1e-6);
    EXPECT_NEAR(view().getShowPanelButton().frame().x, -197.0 * 1.5, 1e-6);
    view().addNoteSlot();
    // The slot was added after the zoom change, so its layout must be scaled too. The third strip
    // starts at 314, a fourth would at 364, and 364 + 3 = 367 units.
    EXPECT_EQ(view().getAddSlotButton(false).frame(), Rect2D(367, 285, 45, 227) * 1.5);

    // What a mode change moves keeps the zoom.
    switchTo(PluginMode::Detune);
    EXPECT_EQ(view().knob(3)->frame(), Rect2D(37, 128, 82, 82) * 1.5);
    EXPECT_EQ(view().knob(1)->frame().origin(), Point2D(567, 425) * 1.5);
    // The meter gives its bars in unscaled units, so these numbers are the same as at 100 %,
    // unlike the knobs' frames just above.
    EXPECT_EQ(view().getOutputVU()->barsFrame(), Rect2D(705, 130, 33, 210));
}

TEST_F(VelmoraPluginEditorTest, TheDetunePadDrivesItsTwoParametersInsideOneGesturePair)
{
    open();
    switchTo(PluginMode::Multipitch);
    // Both pads have parameter 3 on their x axis by default; on the y axis Multipitch has 11 and
    // Detune has 4.
    EXPECT_EQ(view().getMultipitchPad().xParameter(), std::optional<std::uint64_t>(3));
    EXPECT_EQ(view().getMultipitchPad().yParameter(), std::optional<std::uint64_t>(11));
    switchTo(PluginMode::Detune);
    auto& pads = view().getDetunePad();
    EXPECT_EQ(pads.xParameter(), std::optional<std::uint64_t>(3));
    EXPECT_EQ(pads.yParameter(), std::optional<std::uint64_t>(4));

    GestureCounter detune;
    GestureCounter voices;
    core().getParameter(3)->addListener(&detune);
    core().getParameter(4)->addListener(&voices);
    const float detuneBefore = core().getParameter(3)->getValue();
    const float voicesBefore = core().getParameter(4)->getValue();

    auto& pad = pads.pad();
    auto& handle = pad.handle();
    // Half the handle's width, so the press lands in its middle and the drags below keep that
    // point under the mouse.
    const double grab = handle.frame().width / 2.0;
    handle.mouseDown(at(grab, grab));
    // The target is worked out from the handle's new frame at each step, so the four drags move it
    // 10 units each, 40 in all, to the right and up. Upwards raises the y parameter.
    for (int step = 1; step <= 4; ++step)
        pad.mouseDragged(at(handle.frame().x + grab + 10.0, handle.frame().y + grab - 10.0));
    handle.mouseUp(at(grab, grab));

    // One begin and one end for each axis, although every drag sends a value: the host then takes
    // the whole drag as a single edit.
    EXPECT_EQ(detune.begins, 1);
    EXPECT_EQ(detune.ends, 1);
    EXPECT_EQ(voices.begins, 1);
    EXPECT_EQ(voices.ends, 1);
    EXPECT_GE(detune.values, 4);
    EXPECT_GE(voices.values, 4);
    EXPECT_GT(core().getParameter(3)->getValue(), detuneBefore);
    EXPECT_GT(core().getParameter(4)->getValue(), voicesBefore);
    EXPECT_NEAR(core().getParameter(3)->getValue(), pad.x(), 1e-6);
    // The counters are locals and the parameters hold plain pointers to them, so they must be
    // removed before the test ends.
    core().getParameter(3)->removeListener(&detune);
    core().getParameter(4)->removeListener(&voices);

    // The handle follows a parameter moved elsewhere.
    core().getParameter(3)->setValueAndTellHost(0.25f);
    view().refresh();
    EXPECT_NEAR(pad.x(), 0.25, 1e-6);
}

TEST_F(VelmoraPluginEditorTest, PadChoicesGoToTheProcessorAndForeignOnesMeanNone)
{
    open();
    switchTo(PluginMode::Detune);
    // The choice is stored per mode. The pad's ids are unsigned and the processor's signed, and an
    // empty optional means that the axis drives nothing.
    view().xParameterSelected(view().getDetunePad(), std::uint64_t{5});
    EXPECT_EQ(core().getPadXParameter(PluginMode::Detune), std::optional<std::int64_t>(5));
    view().yParameterSelected(view().getDetunePad(), std::nullopt);
    EXPECT_EQ(core().getPadYParameter(PluginMode::Detune), std::nullopt);

    // Slot pitches are not on the Detune pad's menu.
    core().setPadXParameter(std::int64_t{10}, PluginMode::Detune);
    // The pad shows no parameter, since 10 is not on its menu. The same id is accepted on the
    // Multipitch pad below, where in turn the voice count, 4, is refused.
    view().refresh();
    EXPECT_EQ(view().getDetunePad().xParameter(), std::nullopt);
    switchTo(PluginMode::Multipitch);
    core().setPadXParameter(std::int64_t{10}, PluginMode::Multipitch);
    view().refresh();
    EXPECT_EQ(view().getMultipitchPad().xParameter(), std::optional<std::uint64_t>(10));
    core().setPadXParameter(std::int64_t{4}, PluginMode::Multipitch);
    view().refresh();
    EXPECT_EQ(view().getMultipitchPad().xParameter(), std::nullopt);
}

TEST_F(VelmoraPluginEditorTest, TheMultipitchMenusOfferSlotGroupsAndNoVoiceCount)
{
    open();
    auto& menu = view().getMultipitchPad().xMenu();
    const auto& items = menu.allItems();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Slot Pitch");
    EXPECT_TRUE(items[0].hasSubMenu);
    EXPECT_FALSE(items[0].selectable);
    // Asserted rather than expected, because the pointer is dereferenced next.
    ASSERT_NE(menu.subMenuForItem(0), nullptr);
    EXPECT_EQ(menu.subMenuForItem(0)->allItems().size(), 8u);
    // Group 2 holds the third parameter of each slot, so its second row is slot 1's: 10 + 3 * 1 +
    // 2 = 15.
    EXPECT_EQ(menu.subMenuForItem(2)->allItems()[1].id, 15u);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& item) { return item.id == 4; }), 0);
    EXPECT_EQ(items.back().text, "None");
    const auto& detuneItems = view().getDetunePad().xMenu().allItems();
    EXPECT_EQ(detuneItems.front().id, 8u);
    EXPECT_EQ(std::count_if(detuneItems.begin(), detuneItems.end(), [](const auto& item) { return item.id == 4; }), 1);
}

TEST_F(VelmoraPluginEditorTest, ThePresetMapSkipsUnreadableFilesAndAppliesTheRest)
{
    const auto folder = std::filesystem::path(bv::plugin::wrapper::getUserPresetsFolder());
    std::filesystem::create_directories(folder);
    auto preset = core().captureState();
    // The saved state differs from the current one in the ensemble alone, which makes it plain
    // later whether the preset was applied.
    preset.ensemble = EnsembleSize::Large;
    ASSERT_TRUE(preset.saveToFile((folder / "Large.bvp").string()));
    // Throws if the target exists, so the folder must not hold a Damaged.bvp already. Starting
    // from a good copy keeps the size right and leaves the changed byte as the sole difference.
    std::filesystem::copy_file(folder / "Large.bvp", folder / "Damaged.bvp");
    {
        // Opened for reading and writing, as opening for writing alone would empty the file. The
        // third byte from the end is replaced, and the block closes the stream before the file is
        // read.
        std::fstream damaged(folder / "Damaged.bvp", std::ios::in | std::ios::out | std::ios::binary);
        damaged.seekp(-3, std::ios::end);
        damaged.put('\x5a');
    }
    {
        // Far larger than any preset: not read at all.
        std::ofstream huge(folder / "Huge.bvp", std::ios::binary);
        // Seeking past the end and writing one byte gives a file of 2,097,153 bytes without
        // filling it by hand.
        huge.seekp(2 * 1024 * 1024);
        huge.put('\0');
    }
    open();
    view().presetListChanged({"Large.bvp", "Damaged.bvp", "Huge.bvp", "Missing.bvp"});
    const auto& map = view().getPresetMap();
    EXPECT_TRUE(map.at("Large.bvp").has_value());
    // at() throws for an absent key, so an unreadable file must still have its entry in the map,
    // holding an empty optional.
    EXPECT_FALSE(map.at("Damaged.bvp").has_value());
    EXPECT_FALSE(map.at("Huge.bvp").has_value());
    // The unreadable preset gives 0.0 and counts as changed; the readable one gives 0.8 and
    // reaches the effect at once.
    EXPECT_EQ(view().presetSelected("Damaged.bvp"), 0.0);
    EXPECT_FALSE(view().isPresetUnchanged("Damaged.bvp"));
    EXPECT_EQ(view().presetSelected("Large.bvp"), 0.8);
    EXPECT_EQ(fx().getEnsemble(), EnsembleSize::Large);
    EXPECT_TRUE(view().isPresetUnchanged("Large.bvp"));
}

// The pages as a user sees them, written to the build's screenshot folder.
TEST_F(VelmoraPluginEditorTest, WritesScreenshotsOfEveryPage)
{
    open();
    bv::test::runMessageLoop(100ms);
    const auto background = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f).getPixelAt(600, 2);
    // Comparing the three channels as one vector makes a failure print the whole colour, not just
    // the first channel that is off.
    EXPECT_EQ(std::vector<int>({background.getRed(), background.getGreen(), background.getBlue()}),
              std::vector<int>({37, 37, 43}));
    writeScreenshot("basic-small.png");
    fx().setEnsemble(EnsembleSize::Large);
    view().refresh();
    writeScreenshot("basic-large.png");
    switchTo(PluginMode::Detune);
    writeScreenshot("detune.png");
    switchTo(PluginMode::Multipitch);
    writeScreenshot("multipitch.png");
    slideThePanelIn();
    writeScreenshot("multipitch-panel.png");
    // The snapshot covers the editor's bounds at scale 1, so this last image is 1200 by 834
    // pixels, with the panel still in view.
    editor->setSize(1200, 834);
    view().refresh();
    writeScreenshot("multipitch-panel-150.png");
    EXPECT_TRUE(juce::File(VELMORA_SCREENSHOT_FOLDER).getChildFile("detune.png").existsAsFile());
}
} // namespace
} // namespace velmora_plugin_editor_tests
