/*
 * Exercises the top bar by calling its popup, button and save callbacks directly, with one
 * recorder standing in for both the owner and the resizer. Presets are real files in a temporary
 * home, so lists, saves and deletions are checked on disk as well as in the recorded calls. The
 * bar lists the folder when it is built, so a test has to add its files first. Choosing a zoom
 * merely sends a request, and the shown value follows setScale. Choosing a preset starts a
 * repeated check, driven by the message loop, that drops the selection once the owner reports a
 * changed state.
 */
#include "bv/core/files/AppPaths.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ImageToggle.h"
#include "bv/plugin/gui/ResizeDelegate.h"
#include "bv/plugin/gui/TopBar.h"
#include "bv/plugin/gui/TopBarDelegate.h"
#include "bv/test/MessageLoop.h"
#include "bv/test/TemporaryHome.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using bv::core::files::AppPaths;
using bv::core::ui::Rect2D;
using bv::plugin::gui::ImageButton;
using bv::plugin::gui::ItemMenuItem;
using bv::plugin::gui::ModifierKeys;
using bv::plugin::gui::TopBar;
using bv::plugin::gui::TopBarElement;
namespace fs = std::filesystem;

// Besides recording calls it steers the bar: graceSeconds and unchanged are the answers the bar
// gets when it asks.
struct RecordingDelegate : bv::plugin::gui::TopBarDelegate, bv::plugin::gui::ResizeDelegate
{
    // Each report replaces the last, so listed holds the newest list and not a history.
    void presetListChanged(std::vector<std::string> names) override { listed = std::move(names); }
    double presetSelected(const std::string& name) override
    {
        selected.push_back(name);
        // The bar waits this many seconds before a changed state may cost the preset its
        // selection.
        return graceSeconds;
    }
    void savePresetAs(const std::string& path) override
    {
        saved.push_back(path);
        // Writes a real file, so that a new listing of the folder can find the saved preset.
        std::ofstream(path, std::ios::binary) << "preset";
    }
    bool isPresetUnchanged(const std::string&) override { return unchanged; }
    void bypassToggled(bool on) override { bypass.push_back(on); }
    void formatSelected(bool output, std::uint64_t id) override { formats.emplace_back(output, id); }
    void setDefaultZoom() override { ++defaultZooms; }
    void randomizeParameters(ImageButton&, ModifierKeys) override { ++randomizations; }
    void sidechainToggled(bool) override {}
    void resizeToZoom(double zoom) override { zooms.push_back(zoom); }

    std::vector<std::string> listed;
    std::vector<std::string> selected;
    std::vector<std::string> saved;
    std::vector<bool> bypass;
    std::vector<std::pair<bool, std::uint64_t>> formats;
    std::vector<double> zooms;
    int defaultZooms = 0;
    int randomizations = 0;
    double graceSeconds = 0.0;
    bool unchanged = true;
};

// This order is not the order on screen; the places come from setElementPositions.
const std::list<TopBarElement> allElements{
    TopBarElement::InputFormat,    TopBarElement::OutputFormat, TopBarElement::MidiIndicator,
    TopBarElement::NextPreset,     TopBarElement::Bypass,       TopBarElement::Presets,
    TopBarElement::PreviousPreset, TopBarElement::Randomize,    TopBarElement::SavePreset,
    TopBarElement::Sidechain,      TopBarElement::Zoom};

class TopBarTest : public bv::test::WidgetManagersTest
{
protected:
    void SetUp() override
    {
        WidgetManagersTest::SetUp();
        // AppPaths has to be initialised before its instance is asked for the user data folder.
        // The home directory object exists by then, as fixture members are constructed before
        // SetUp runs.
        AppPaths::initialise("velmora", "Brevant", (home.path() / "common").string());
        presets = fs::path(AppPaths::instance().userDataFolder) / "Presets";
        fs::create_directories(presets);
    }

    // Only the names matter to these tests, so the content is a dummy. Files added after makeBar
    // are not in the list the bar reports when it is built.
    void addPresets(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            std::ofstream(presets / name, std::ios::binary) << "preset";
    }

    std::unique_ptr<TopBar> makeBar(double minZoom = 0.25, double maxZoom = 4.0,
                                    const std::list<TopBarElement>& elements = allElements)
    {
        auto bar = std::make_unique<TopBar>("Velmora", elements, &delegate, minZoom, maxZoom);
        // The resize delegate is not a constructor argument; zoom requests go nowhere until it is
        // set.
        bar->setResizeDelegate(&delegate);
        return bar;
    }

    // The text defaults to a dummy because the choices in these tests are recognised by id.
    static ItemMenuItem item(std::uint64_t id, const std::string& text = "?")
    {
        ItemMenuItem chosen;
        chosen.id = id;
        chosen.text = text;
        return chosen;
    }

    bv::test::TemporaryHome home{"top-bar"};
    fs::path presets;
    RecordingDelegate delegate;
};

TEST_F(TopBarTest, ZoomMenuListsTheEightZoomsThenTheDefaultEntryDisablingThoseOutsideTheRange)
{
    struct Case
    {
        double minZoom;
        std::vector<bool> enabled;
    };
    // With a minimum of 0.6, the rows for 25 % and 50 % are disabled but stay in the list, so the
    // ids keep their meaning. The default entry is no zoom and stays enabled.
    for (const Case& c : {Case{0.25, {true, true, true, true, true, true, true, true, true}},
                          Case{0.6, {false, false, true, true, true, true, true, true, true}}})
    {
        auto bar = makeBar(c.minZoom, 4.0);
        const auto& items = bar->getZoomMenu().allItems();
        std::vector<std::string> texts;
        std::vector<bool> enabled;
        for (const auto& row : items)
        {
            texts.push_back(row.text);
            enabled.push_back(row.enabled);
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"25 %", "50 %", "75 %", "100 %", "150 %", "200 %", "300 %", "400 %",
                                                   "Set as default zoom"}));
        EXPECT_EQ(enabled, c.enabled) << "minimum zoom " << c.minZoom;
        EXPECT_EQ(items.back().id, 99u);
        // Ids count from 0 in the order of the rows, so 100 % is 3 and 400 % is 7.
        EXPECT_EQ(bar->getZoomMenu().selectedItemId(), std::optional<std::uint64_t>(3));
        EXPECT_EQ(bar->getZoomLabel(), "100 %");
        EXPECT_EQ(bar->getZoomPopup().text(), "100 %");
    }
}

TEST_F(TopBarTest, ZoomChoicesGoByItemIdAndTheDefaultEntryKeepsTheCurrentZoomShown)
{
    auto bar = makeBar();
    bar->setUnscaledFrame(Rect2D(0, 0, 800, 30));
    // A scale that is not in the menu still has to be shown as it is.
    bar->setScale(1.3);
    EXPECT_EQ(bar->getZoomPopup().text(), "130 %");

    // The texts are never read: an id alone picks the zoom.
    bar->popupItemSelected(bar->getZoomPopup(), item(4, "not a number"));
    bar->popupItemSelected(bar->getZoomPopup(), item(0));
    bar->popupItemSelected(bar->getZoomPopup(), item(7));
    // Ids 4, 0 and 7 stand for 150 %, 25 % and 400 %. The recorder does not resize anything, so
    // the popup must still show the 130 % that is in effect.
    EXPECT_EQ(delegate.zooms, (std::vector<double>{1.5, 0.25, 4.0}));
    EXPECT_EQ(bar->getZoomPopup().text(), "130 %");

    bar->popupItemSelected(bar->getZoomPopup(), item(99, "Set as default zoom"));
    EXPECT_EQ(delegate.defaultZooms, 1);
    EXPECT_EQ(bar->getZoomPopup().text(), "130 %");

    bar->setResizeDelegate(nullptr);
    bar->popupItemSelected(bar->getZoomPopup(), item(5));
    // Without a resize delegate the choice is dropped and the count stays at three.
    EXPECT_EQ(delegate.zooms.size(), 3u);
}

TEST_F(TopBarTest, ElementsStandAtTheirFractionOfTheWidthInTheirFramesAndScaleWithTheBar)
{
    auto bar = makeBar();
    bar->setMaxMenuHeight(526);
    bar->setElementPositions({{TopBarElement::InputFormat, 0.0125},
                              {TopBarElement::OutputFormat, 0.125},
                              {TopBarElement::Zoom, 0.9},
                              {TopBarElement::Presets, 0.5},
                              {TopBarElement::MidiIndicator, 0.3},
                              {TopBarElement::PreviousPreset, 0.45},
                              {TopBarElement::NextPreset, 0.75},
                              {TopBarElement::SavePreset, 0.8},
                              {TopBarElement::Randomize, 0.35},
                              {TopBarElement::Bypass, 0.25},
                              {TopBarElement::Sidechain, 0.6}});
    bar->setUnscaledFrame(Rect2D(0, 0, 800, 30));

    // x is the fraction times the width of 800, for example 0.9 * 800 = 720 for the zoom popup.
    // Each item is centred in the height of 30, so a height of 20 gives y = 5 and one of 22 gives
    // y = 4. For the two formats the fraction places the icon, 0.0125 * 800 = 10, and the popup
    // follows to its right, at 26.
    const std::vector<std::pair<bv::gui::base::BaseView*, Rect2D>> expected{
        {&bar->getInputPopup(), {26, 5, 63, 20}},       {&bar->getInputIcon(), {10, 10, 12, 10}},
        {&bar->getOutputPopup(), {126, 5, 63, 20}},     {&bar->getOutputIcon(), {100, 10, 22, 10}},
        {&bar->getZoomPopup(), {720, 5, 55, 20}},       {&bar->getPresetsPopup(), {400, 5, 188, 20}},
        {&bar->getMidiIndicator(), {240, 6, 18, 18}},   {bar->getPreviousPresetButton(), {360, 5, 23, 20}},
        {bar->getNextPresetButton(), {600, 5, 23, 20}}, {bar->getSaveButton(), {640, 4, 45, 22}},
        {bar->getRandomizeButton(), {280, 4, 32, 22}},  {bar->getBypassToggle(), {200, 4, 22, 22}},
        {bar->getSidechainToggle(), {480, 4, 103, 22}}};
    for (const auto& [view, frame] : expected)
        EXPECT_EQ(view->frame(), frame);
    EXPECT_EQ(bar->getNormalFrame(), Rect2D(0, 0, 800, 30));

    bar->setScale(2.0);
    EXPECT_EQ(bar->frame(), Rect2D(0, 0, 1600, 60));
    EXPECT_EQ(bar->getNormalFrame(), Rect2D(0, 0, 1600, 60));
    EXPECT_EQ(bar->getZoomLabel(), "200 %");
    for (const auto& [view, frame] : expected)
        EXPECT_EQ(view->frame(), frame * 2.0);

    // An open menu of 100 pixels enlarges the bar so that it receives the mouse; closing restores it.
    bar->popupMenuHeightChanged(bar->getPresetsPopup(), 100.0);
    // The popup's lower edge is at (5 + 20) * 2 = 50, and the menu's 100 pixels below it give 150.
    EXPECT_EQ(bar->frame(), Rect2D(0, 0, 1600, 150));
    bar->popupMenuHeightChanged(bar->getPresetsPopup(), 0.0);
    EXPECT_EQ(bar->frame(), Rect2D(0, 0, 1600, 60));
}

TEST_F(TopBarTest, OnlyTheChosenElementsAreBuiltAndTheHelpTextsNameTheProduct)
{
    auto bar = makeBar(0.25, 4.0, {TopBarElement::Bypass, TopBarElement::Zoom});
    // Elements that were not asked for have null getters, so callers have to check before using
    // them.
    EXPECT_EQ(bar->getSaveButton(), nullptr);
    EXPECT_EQ(bar->getPresetMenu(), nullptr);
    ASSERT_NE(bar->getBypassToggle(), nullptr);
    // Two commas part the title from the explanation, and the product name is the one passed to
    // the constructor.
    EXPECT_EQ(bar->getBypassToggle()->tooltip(), "Smooth bypass,,Bypasses Velmora (without clicks)");
    EXPECT_EQ(bar->getZoomPopup().tooltip(), "Zoom,,Resize Velmora's GUI");
    EXPECT_EQ(bar->subviews().size(), 2u);

    // Setting the state from outside updates the toggle but must not come back as a user's choice,
    // or the owner would be told of its own change.
    bar->setBypassState(true);
    EXPECT_TRUE(bar->getBypassToggle()->state());
    EXPECT_TRUE(delegate.bypass.empty());
}

TEST_F(TopBarTest, PresetArrowsWrapAroundTheList)
{
    addPresets({"a.bvp", "b.bvp", "c.bvp"});
    auto bar = makeBar();
    EXPECT_EQ(delegate.listed, (std::vector<std::string>{"a.bvp", "b.bvp", "c.bvp"}));
    // None of these files is the default preset, so the bar starts without a selection.
    EXPECT_EQ(bar->getPresetsPopup().text(), "No preset");

    const ModifierKeys none;
    auto* next = bar->getNextPresetButton();
    auto* previous = bar->getPreviousPresetButton();
    bar->imageButtonClicked(*next, none);     // nothing selected: the first
    bar->imageButtonClicked(*next, none);     // b
    bar->imageButtonClicked(*next, none);     // c
    bar->imageButtonClicked(*next, none);     // wraps to a
    bar->imageButtonClicked(*previous, none); // wraps to c
    EXPECT_EQ(delegate.selected, (std::vector<std::string>{"a.bvp", "b.bvp", "c.bvp", "a.bvp", "c.bvp"}));
    // The popup leaves out the extension, while the delegate gets the full file name.
    EXPECT_EQ(bar->getPresetsPopup().text(), "c");
    EXPECT_TRUE(bar->isCheckingPreset());

    bar->getPresetList().clearSelection();
    bar->imageButtonClicked(*previous, none);
    // Going back with nothing selected takes the last preset, just as going forward takes the
    // first.
    EXPECT_EQ(delegate.selected.back(), "c.bvp");
}

TEST_F(TopBarTest, AChangedStateShowsNoPresetAfterTheGraceTime)
{
    addPresets({"a.bvp", "b.bvp"});
    auto bar = makeBar();
    // Has to be set before the choice, because the bar receives it as the result of
    // presetSelected.
    delegate.graceSeconds = 0.3;
    // Taken before the preset is chosen, so the measured time cannot come out shorter than the
    // grace time.
    const auto before = std::chrono::steady_clock::now();
    const auto& rows = bar->getPresetMenu()->allItems();
    // Finds the row by its text, without the extension, and so assumes nothing about how preset
    // ids are given out.
    const auto b = std::find_if(rows.begin(), rows.end(), [](const ItemMenuItem& row) { return row.text == "b"; });
    ASSERT_NE(b, rows.end());
    bar->popupItemSelected(bar->getPresetsPopup(), *b);
    ASSERT_EQ(delegate.selected, (std::vector<std::string>{"b.bvp"}));

    delegate.unchanged = false;
    // The check advances only while the message loop runs, so sleeping here would not end it.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !bar->isCheckingPreset(); }));
    // Only a lower bound is tested; a slow machine may take longer without failing.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    EXPECT_EQ(bar->getPresetsPopup().text(), "No preset");
    // The empty name tells the owner that no preset is selected any more.
    EXPECT_EQ(delegate.selected, (std::vector<std::string>{"b.bvp", ""}));
    EXPECT_EQ(bar->getPresetList().selectedId(), -1);
}

TEST_F(TopBarTest, TheDefaultPresetIsSelectedAtStartAndAMatchingStateKeepsIt)
{
    addPresets({"a.bvp", "Default.bvp"});
    auto bar = makeBar();
    EXPECT_EQ(bar->getPresetsPopup().text(), "Default");
    EXPECT_TRUE(bar->isCheckingPreset());
    // The owner answers "unchanged" throughout these 450 ms, so the check has to go on and leave
    // the selection alone.
    bv::test::runMessageLoop(std::chrono::milliseconds(450));
    EXPECT_TRUE(bar->isCheckingPreset());
    EXPECT_EQ(bar->getPresetsPopup().text(), "Default");
    // The preset chosen at the start is displayed and checked but not reported, so the owner is
    // not asked to load it.
    EXPECT_TRUE(delegate.selected.empty());
}

TEST_F(TopBarTest, ASavedPresetGetsTheExtensionAndIsSelectedByItsNameInTheFolder)
{
    addPresets({"a.bvp"});
    auto bar = makeBar();
    // Created after the bar was built: the listing made on saving has to find the new folder too.
    fs::create_directories(presets / "Live");
    bar->presetSaveChosen({(presets / "Live" / "Mine").string()});
    ASSERT_EQ(delegate.saved, (std::vector<std::string>{(presets / "Live" / "Mine.bvp").string()}));
    // Presets in subfolders are named by their path relative to the preset folder, which keeps
    // equal file names apart.
    EXPECT_EQ(delegate.listed, (std::vector<std::string>{"a.bvp", "Live/Mine.bvp"}));
    EXPECT_EQ(bar->getPresetList().selectedName(), std::optional<std::string>("Live/Mine.bvp"));
    EXPECT_TRUE(bar->isCheckingPreset());

    // Two paths, or none, save nothing.
    bar->presetSaveChosen({(presets / "x.bvp").string(), (presets / "y.bvp").string()});
    bar->presetSaveChosen({});
    EXPECT_EQ(delegate.saved.size(), 1u);
}

TEST_F(TopBarTest, DeletingThePresetRemovesItsFileAndShowsNoPreset)
{
    addPresets({"a.bvp", "b.bvp"});
    auto bar = makeBar();
    // Selects a.bvp, the first in the list, since the delete entry acts on the current selection.
    bar->imageButtonClicked(*bar->getNextPresetButton(), ModifierKeys{});
    bar->popupItemSelected(bar->getPresetsPopup(), item(999997, "Delete preset"));
    EXPECT_FALSE(fs::exists(presets / "a.bvp"));
    EXPECT_EQ(delegate.listed, (std::vector<std::string>{"b.bvp"}));
    EXPECT_EQ(delegate.selected.back(), "");
    EXPECT_EQ(bar->getPresetsPopup().text(), "No preset");
    // With no preset left to compare against, the check has to stop as well.
    EXPECT_FALSE(bar->isCheckingPreset());
}

TEST_F(TopBarTest, FormatAndButtonChoicesReachTheDelegate)
{
    auto bar = makeBar();
    bar->popupItemSelected(bar->getInputPopup(), item(2));
    bar->popupItemSelected(bar->getOutputPopup(), item(8));
    // The popup that sent the choice decides the flag, false for input and true for output; the id
    // is passed on as it is.
    EXPECT_EQ(delegate.formats, (std::vector<std::pair<bool, std::uint64_t>>{{false, 2}, {true, 8}}));
    bar->imageButtonClicked(*bar->getRandomizeButton(), ModifierKeys{});
    EXPECT_EQ(delegate.randomizations, 1);
}
} // namespace
