/*
 * Runs the product's editor on a real processor and message loop and checks what a user or host
 * would notice: sizes and zoom, menus, presets, help, bypass, notices and the answer to a host's
 * control query. The fixture from EditorTestSupport.h makes the processor before each test; the
 * test then opens the editor itself, because some need to prepare the processor first. Much of the
 * work is posted and arrives later, so a test changes something and then runs the message loop
 * until the result shows or a time limit ends the wait. Several tests close the editor with such a
 * message still waiting.
 */
#include "bv/core/io/SettingsStore.h"
#include "bv/gui/base/ViewMouseEvent.h"
#include "bv/plugin/gui/InfoBar.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/Knob.h"
#include "bv/plugin/gui/Popup.h"
#include "bv/plugin/gui/TopBar.h"
#include "bv/plugin/gui/combos/KnobWithTextField.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/wrapper/BvPluginEditor.h"
#include "bv/plugin/wrapper/BvPluginProcessor.h"
#include "bv/plugin/wrapper/ScopedHostOverride.h"
#include "bv/velmora/VelmoraEditor.h"
#include "bv/velmora/VelmoraProcessor.h"
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using bv::plugin::audio::render::getRenderFormatName;
using bv::velmora::VelmoraEditor;
using bv::velmora::VelmoraProcessor;
using namespace std::chrono_literals;

// Looks at the first count items only and leaves separators out, unlike a reader of the menu. A
// menu with fewer items gives a shorter list, which then fails the comparison instead of reading
// past the end.
std::vector<std::string> texts(const bv::plugin::gui::ItemMenu& menu, std::size_t count)
{
    std::vector<std::string> rows;
    for (const auto& item : menu.allItems())
        if (rows.size() < count)
            rows.push_back(item.enabled ? item.text : "[" + item.text + "]");
    return rows;
}

class VelmoraEditorTest : public bv::velmora::testing::EditorTest
{
protected:
    // Goes through the editor, so open() has to come first; core() needs only the processor and
    // works before and after an editor's life.
    bv::plugin::wrapper::BvPluginEditor& view() { return editor->getEditorView(); }
    bv::plugin::wrapper::BvPluginProcessor& core() { return processor->getPluginProcessor(); }
    bool attachedWithin()
    {
        // Attaching happens in the message loop and not in the constructor. Tests that resize or
        // draw wait for it; false means it did not happen within two seconds.
        return bv::test::runMessageLoopUntil([&] { return view().isAttached(); }, 2s);
    }
};

TEST_F(VelmoraEditorTest, OpensAtTheBaseSizeAndPaintsTheBackgroundAndTheInfoBar)
{
    auto& host = open();
    EXPECT_EQ(host.getWidth(), 800);
    EXPECT_EQ(host.getHeight(), 556);
    EXPECT_EQ(host.getContent().getBounds(), juce::Rectangle<int>(0, 0, 800, 556));
    ASSERT_TRUE(attachedWithin());
    EXPECT_EQ(view().zoom(), 1.0);
    // A component with no parameter under it is answered with -1.
    EXPECT_EQ(host.getControlParameterIndex(host), -1);

    const auto image = host.createComponentSnapshot(host.getLocalBounds(), true, 1.0f);
    const auto background = image.getPixelAt(400, 250);
    EXPECT_EQ(std::vector<int>({background.getRed(), background.getGreen(), background.getBlue()}),
              std::vector<int>({37, 37, 43}));
    // Four pixels above the lower edge of the 556, where the info bar is drawn over the
    // background.
    const auto infoBar = image.getPixelAt(400, 552);
    EXPECT_EQ(std::vector<int>({infoBar.getRed(), infoBar.getGreen(), infoBar.getBlue()}),
              std::vector<int>({15, 15, 15}));
    // The checks above go on after a failure, so the picture that explains it can still be written
    // here.
    if (::testing::Test::HasFailure())
        bv::test::saveFailedSnapshot(image);
}

// The expected rows use only the start of each menu: nine zoom items, and as many formats as it
// takes to reach the first one that does not fit into two channels.
TEST_F(VelmoraEditorTest, TheTopBarOffersTheZoomsAndTheFormatsOfAStereoHost)
{
    open();
    auto* bar = view().getTopBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(texts(bar->getZoomMenu(), 9), (std::vector<std::string>{"25 %", "50 %", "75 %", "100 %", "150 %", "200 %",
                                                                      "300 %", "400 %", "Set as default zoom"}));
    ASSERT_NE(view().getFormatMenu(false), nullptr);
    // Mono on a stereo bus would render both channels as stereo: nothing to choose.
    EXPECT_EQ(texts(*view().getFormatMenu(false), 3), (std::vector<std::string>{"[Mono]", "Stereo", "[LCR]"}));
    EXPECT_EQ(
        texts(*view().getFormatMenu(true), 6),
        (std::vector<std::string>{"Stereo", "Stereo (Blumlein)", "Stereo (MS)", "Stereo (XY)", "Binaural", "[LCR]"}));
    // The popups show the effect's current pair.
    EXPECT_EQ(bar->getInputPopup().text(), getRenderFormatName(core().getAudioFx().getInputFormat()));
    EXPECT_EQ(bar->getOutputPopup().text(), getRenderFormatName(core().getAudioFx().getOutputFormat()));
    EXPECT_EQ(bar->getPresetsPopup().frame(), bv::core::ui::Rect2D(306, 5, 188, 20));
}

// The zoom is set while no editor exists, so it can only reach the window through its constructor:
// 800 * 1.5 = 1200 and 556 * 1.5 = 834.
TEST_F(VelmoraEditorTest, AStoredZoomOpensTheWindowAtItsSize)
{
    core().setZoomValue(1.5);
    auto& host = open();
    EXPECT_EQ(host.getWidth(), 1200);
    EXPECT_EQ(host.getHeight(), 834);
    EXPECT_EQ(host.getContent().getWidth(), 1200);
    EXPECT_EQ(host.getContent().getHeight(), 834);
    EXPECT_EQ(view().getTopBar()->getZoomPopup().text(), "150 %");
}

TEST_F(VelmoraEditorTest, AWideHostWindowKeepsTheAspectAfterTheAspectStep)
{
    auto& host = open();
    ASSERT_TRUE(attachedWithin());
    // The height allows a zoom of 556 / 556 = 1 and the width one of 1000 / 800 = 1.25. The
    // smaller one counts, so the content stays at 800 and leaves 200 pixels of the window empty.
    host.setSize(1000, 556);
    EXPECT_EQ(view().zoom(), 1.0);
    EXPECT_EQ(host.getContent().getWidth(), 800);
    EXPECT_EQ(host.getContent().getHeight(), 556);
    // The window itself is narrowed by a later step in the message loop, so its width is waited
    // for, while the content was right at once.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return host.getWidth() == 800; }, 2s));
    EXPECT_EQ(host.getHeight(), 556);
    EXPECT_EQ(core().getZoom(), 1.0);
}

// The request goes from the processor to the editor as a message. The processor keeps the new zoom
// in any case, even when no editor is left to act on it.
TEST_F(VelmoraEditorTest, AZoomRequestResizesTheOpenEditorAndIsDroppedOnceItIsGone)
{
    auto& host = open();
    ASSERT_TRUE(attachedWithin());
    core().setZoom(1.5);
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return host.getWidth() == 1200; }, 2s));
    EXPECT_EQ(host.getHeight(), 834);
    EXPECT_EQ(view().zoom(), 1.5);

    // Posted, then the editor closes before the call runs: nothing happens.
    core().setZoom(2.0);
    editor.reset();
    // Gives the posted call time to run with the editor gone; touching the destroyed editor would
    // show here.
    bv::test::runMessageLoop(100ms);
    EXPECT_EQ(core().getZoom(), 2.0);
}

TEST_F(VelmoraEditorTest, AChangedParameterShowsNoPresetAfterTheGraceTime)
{
    open();
    auto* bar = view().getTopBar();
    bar->showPresetName("Default.bvp");
    // Index 3 is detune. Telling the host is part of the call, so the change takes the path that a
    // turn of the knob or automation takes.
    core().getParameter(3)->setValueAndTellHost(0.9f);
    // The bar does not drop the name at once: it checks for a while, and only after that are the
    // text and the processor's preset name cleared.
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !bar->isCheckingPreset(); }, 3s));
    EXPECT_EQ(bar->getPresetsPopup().text(), "No preset");
    EXPECT_EQ(core().getCurrentPresetName(), "");
}

TEST_F(VelmoraEditorTest, RandomizingAnEditorWithoutAGainParameterIndexDoesNothing)
{
    open();
    const double before = core().getParameter(0)->getNormalisedValue();
    // The table has the indices 0 to 33, so these two lie just outside at either end. Neither may
    // fall back to the first parameter.
    view().randomizeParameter(-1);
    view().randomizeParameter(34);
    bv::test::runMessageLoop(50ms);
    EXPECT_EQ(core().getParameter(0)->getNormalisedValue(), before);
}

TEST_F(VelmoraEditorTest, TheHelpTextsSpellTheProductAndVersion)
{
    open();
    // Each letter is followed by a blank, the last one too, while the spaced version below ends
    // without one. The manual's version keeps only the first two numbers.
    EXPECT_EQ(view().spacedUpperCase(), "V E L M O R A ");
    EXPECT_EQ(view().manualVersion(), "1.0");
    EXPECT_EQ(view().spacedVersion(), "v 1 . 0 . 0");
}

// Being shown and being visible are two states. The first flips with the click, the second follows
// the slide: the layer appears at the start of the opening and disappears at the end of the
// closing.
TEST_F(VelmoraEditorTest, TheHelpButtonOpensOnceWhileItSlidesAndClosingHidesTheLayerAtTheEnd)
{
    open();
    view().helpButtonClicked();
    // Arrives while the layer is still sliding in and is ignored. If it counted as a click to
    // close, the help would be gone after the 400 ms below.
    view().helpButtonClicked();
    EXPECT_TRUE(view().isHelpShown());
    EXPECT_FALSE(view().getHelpLayer().isHidden());
    bv::test::runMessageLoop(400ms);
    EXPECT_TRUE(view().isHelpShown());

    view().helpButtonClicked();
    EXPECT_FALSE(view().isHelpShown());
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return view().getHelpLayer().isHidden(); }, 2s));
}

// The toggle and the parameter run in opposite directions: the toggle switched off means bypassed,
// so the parameter goes to 1.
TEST_F(VelmoraEditorTest, TheBypassToggleDrivesTheSmoothBypassParameter)
{
    open();
    const juce::AudioProcessorParameter& bypass = *core().getSmoothBypass();
    view().bypassToggled(false);
    EXPECT_EQ(bypass.getValue(), 1.0f);
    view().bypassToggled(true);
    EXPECT_EQ(bypass.getValue(), 0.0f);
}

TEST_F(VelmoraEditorTest, AZoomBeyondTheScreenIsLimitedToTheDisplaysUserArea)
{
    auto& host = open();
    ASSERT_TRUE(attachedWithin());
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    view().resizeToZoom(4.0);
    // The tighter side decides, and the margin is taken from the height alone. With an area of
    // 1920 x 1080 and a margin of 80, the height allows 1000 / 556, about 1.80, and the width 2.4,
    // so the zoom is 1.80. The test needs a display on which this limit is below the requested 4.
    const double limit = std::min((display->userArea.getHeight() - view().getScreenMargin()) / 556.0,
                                  display->userArea.getWidth() / 800.0);
    // Whole pixels are compared with a fraction, hence the tolerance of one.
    EXPECT_NEAR(host.getWidth(), 800.0 * limit, 1.0);
    EXPECT_NEAR(host.getHeight(), 556.0 * limit, 1.0);
    EXPECT_NEAR(view().zoom(), limit, 0.01);
    EXPECT_EQ(view().getTopBar()->getZoomLabel(), std::to_string(int(std::round(view().zoom() * 100))) + " %");
}

TEST_F(VelmoraEditorTest, AnUpdateResultReachesTheInfoBarOnlyWhileTheEditorLives)
{
    open();
    // The result comes from a thread other than the message thread, as a network answer would. The
    // join makes sure it was handed over before the loop starts to look for it.
    std::thread([&] { view().updateCheckResult(1, std::string("https://example.com/velmora.zip")); }).join();
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return view().getInfoBar()->isUpdateShown(); }, 2s));
    EXPECT_EQ(view().getInfoBar()->downloadAddress(), "https://example.com/velmora.zip");

    // Handed over while the editor lives, delivered when it is gone: the second result has to
    // vanish without touching the destroyed view.
    view().updateCheckResult(1, std::string("https://example.com/other.zip"));
    editor.reset();
    bv::test::runMessageLoop(50ms);
}

TEST_F(VelmoraEditorTest, WhatTheProcessorCouldNotReadIsShownOnceInTheInfoBar)
{
    // As a load of the default preset on a host's thread leaves it.
    std::thread([&] { core().addNotice("The preset /p/Default.bvp is not a regular file: the defaults are used."); })
        .join();
    open();
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !view().getInfoBar()->notice().empty(); }, 2s));
    EXPECT_EQ(view().getInfoBar()->notice(), "The preset /p/Default.bvp is not a regular file: the defaults are used.");
    // This notice fits on one page, so the bar's line shows all of it.
    EXPECT_EQ(view().getInfoBar()->description().text(), view().getInfoBar()->notice());
    // Showing a notice takes it out of the processor, which is why the second editor below finds
    // none.
    EXPECT_TRUE(core().takeNotices().empty());

    // A second editor of the instance does not repeat it.
    editor.reset();
    open();
    bv::test::runMessageLoop(200ms);
    EXPECT_EQ(view().getInfoBar()->notice(), "");
}

// Whether the bar's pages, one after the other, show all of its notice: each page is the next piece
// of it, the blanks between pages left out (a word too long for one page goes on on the next).
bool pagesShowTheWholeNotice(const bv::plugin::gui::InfoBar& bar)
{
    const std::string& notice = bar.notice();
    std::size_t at = 0;
    for (const auto& page : bar.noticePages())
    {
        // Walks through the notice with one position. For the notice ab cd and the pages ab and
        // cd, it goes to 2, skips the blank to 3 and ends at 5, the full length.
        while (at < notice.size() && notice[at] == ' ')
            ++at;
        // An empty page would not move the position, so it counts as a mistake of its own; so does
        // a piece that repeats or skips text.
        if (page.empty() || notice.compare(at, page.size(), page) != 0)
            return false;
        at += page.size();
    }
    // Stopping short means the last words were cut off.
    return at == notice.size();
}

TEST_F(VelmoraEditorTest, ASettingsFileProblemReachesTheEditorTheUserOpensWhole)
{
    // Clears whatever was collected while the fixture was set up, so the notice seen later is the
    // one about the damage.
    core().takeNotices();
    const std::string settingsFile = core().getSettings().getFilePath();
    {
        // The inner block closes the stream, so the bytes are in the file before the next
        // processor reads it.
        std::ofstream damaged(settingsFile, std::ios::binary | std::ios::trunc);
        // A length of 0: shorter than it says.
        damaged << "BVProperties" << std::string(65, '\0');
    }
    // The instance a host builds to describe the plug-in finds the damage and is gone before the
    // user opens an editor on another instance.
    {
        // Built and destroyed at once. The problem it found is shown by an editor on the fixture's
        // processor, so such notices are not tied to the instance that met them.
        VelmoraProcessor described;
    }
    // The damaged settings are kept under a second name, and that name must appear in the notice.
    ASSERT_TRUE(std::filesystem::is_regular_file(settingsFile + ".damaged"));
    open();
    ASSERT_TRUE(bv::test::runMessageLoopUntil([&] { return !view().getInfoBar()->notice().empty(); }, 2s));
    const auto& bar = *view().getInfoBar();
    EXPECT_NE(bar.notice().find(settingsFile + ".damaged"), std::string::npos) << bar.notice();
    // Longer than the bar has room for: every word of it is shown, a page at a time.
    EXPECT_GT(bar.noticePages().size(), 1u);
    EXPECT_TRUE(pagesShowTheWholeNotice(bar)) << ::testing::PrintToString(bar.noticePages());
    EXPECT_EQ(bar.description().text(), bar.noticePages()[0]);

    // A save of the default zoom that fails is said at once (here the lock file is a link).
    const std::string lockFile = settingsFile + ".lock";
    // The old lock file has to go first, because creating a link fails where a file already
    // exists.
    std::filesystem::remove(lockFile);
    std::filesystem::create_symlink(settingsFile + ".elsewhere", lockFile);
    core().setZoomValue(1.25);
    view().setDefaultZoom();
    // No message loop runs between the call and this check, so the notice must be set within
    // setDefaultZoom itself.
    EXPECT_NE(bar.notice().find("the settings are not saved"), std::string::npos) << bar.notice();
    EXPECT_TRUE(pagesShowTheWholeNotice(bar)) << ::testing::PrintToString(bar.noticePages());
    std::filesystem::remove(lockFile);
}

// Some hosts ask which parameter is under the mouse when the user clicks with Ctrl. The editor
// names one only between such a press and its release, and answers -1 at other times.
TEST_F(VelmoraEditorTest, ACtrlClickOnAKnobAnswersTheHostsControlQueryUntilTheRelease)
{
    open();
    // The knobs are made and one is given a frame by hand, so its centre on the screen is known
    // and the press is sure to hit it.
    view().createKnobs();
    auto& control = *view().getKnobs()[3];
    control.setUnscaledFrame(bv::core::ui::Rect2D(100, 100, 80, 100));
    const auto centre = control.knob().screenFrame().centre();
    bv::gui::base::ViewMouseEvent press;
    press.screenX = centre.x;
    press.screenY = centre.y;
    press.clickCount = 1;

    view().mouseDown(press);
    EXPECT_EQ(editor->getControlParameterIndex(*editor), -1);
    // Both flags are set because JUCE treats Ctrl as the command key on platforms other than
    // macOS.
    press.ctrl = press.command = true;
    view().mouseDown(press);
    // The answer is the index the host knows the parameter by, which is asked of the parameter
    // itself instead of assuming 3.
    EXPECT_EQ(editor->getControlParameterIndex(*editor), core().getParameter(3)->getParameterIndex());
    view().mouseUp(press);
    EXPECT_EQ(editor->getControlParameterIndex(*editor), -1);
}

TEST_F(VelmoraEditorTest, AFormatChosenInTheMenuIsTheEffectsAtOnce)
{
    open();
    auto* menu = view().getFormatMenu(true);
    // MS is the third row of this menu but has the id 4, so the id identifies the format and not
    // the row.
    ASSERT_TRUE(menu->selectItemWithId(4));
    view().formatSelected(true, 4);
    EXPECT_EQ(core().getAudioFx().getOutputFormat(), bv::plugin::audio::render::RenderFormat::MS);
    // The refresh cycle keeps the choice rather than snapping back.
    bv::test::runMessageLoop(120ms);
    EXPECT_EQ(menu->selectedItemId(), std::optional<std::uint64_t>(4));
    // The meter order menu follows the chosen format; its last row names the speakers as plain
    // Stereo, without the decoding.
    EXPECT_EQ(view().getVUOrderMenu(true).allItems().back().text, "Stereo");
}

// The rows of a format menu a click can choose, after its first row when that one only tells.
std::vector<std::string> offered(const bv::plugin::gui::ItemMenu& menu)
{
    // The test for an empty list limits the exception to the first row: a disabled row that cannot
    // be selected is kept there and dropped anywhere later. A disabled but selectable row such as
    // Mono on a stereo bus is left out.
    std::vector<std::string> rows;
    for (const auto& item : menu.allItems())
        if (item.enabled || (rows.empty() && !item.selectable))
            rows.push_back(item.text);
    return rows;
}

// A bus that names its speakers is rendered in its own format whatever the menus ask, so they offer
// only choices that change what is heard: the bus's format, ticked, under a row saying the host's bus
// sets it, and the formats of its width no bus can name, which it carries. A bus of the same width
// with other speakers changes the rows at the next refresh.
TEST_F(VelmoraEditorTest, TheFormatMenusOfferOnlyWhatTheHostsBusLetsAChoiceChange)
{
    using Set = juce::AudioChannelSet;
    const std::string bus = "Set by the host's bus";
    struct Case
    {
        Set layout;
        std::string ticked;
        std::vector<std::string> input;
        std::vector<std::string> output;
    };
    // The first two layouts both have ten channels and follow one another, so the second passes
    // only if the menus react to the speakers and not just to the width. Stereo comes without the
    // row about the bus, since its decodings are a real choice.
    const std::vector<Case> cases{
        {Set::create7point1point2(), "7.1.2", {bus, "9.1", "7.1.2"}, {bus, "9.1", "7.1.2"}},
        {Set::create5point1point4(), "5.1.4", {bus, "9.1", "5.1.4"}, {bus, "9.1", "5.1.4"}},
        {Set::create7point1point4(),
         "7.1.4",
         {bus, "7.1.4", "Auro 11.1", "IMAX 12.0"},
         {bus, "7.1.4", "Auro 11.1", "IMAX 12.0"}},
        {Set::create5point1(), "5.1", {bus, "5.1"}, {bus, "5.1"}},
        {Set::quadraphonic(), "Quad", {bus, "Quad", "4.0"}, {bus, "Quad", "4.0"}},
        {Set::stereo(),
         "Stereo",
         {"Stereo"},
         {"Stereo", "Stereo (Blumlein)", "Stereo (MS)", "Stereo (XY)", "Binaural"}},
    };
    open();
    ASSERT_TRUE(attachedWithin());
    for (const auto& c : cases)
    {
        const auto name = c.layout.getDescription().toStdString();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.layout);
        layout.outputBuses.add(c.layout);
        // The layout is changed while the editor is open and before the processor is prepared
        // again, the order in which a host does it.
        ASSERT_TRUE(processor->setBusesLayout(layout)) << name;
        processor->prepareToPlay(48000.0, 512);
        const auto shows = [&](bool output)
        {
            const auto* menu = view().getFormatMenu(output);
            // Tick and rows are compared together: during a refresh one of them could already be
            // right while the other still belongs to the last layout.
            return menu != nullptr && menu->selectedItemText() == std::optional<std::string>(c.ticked) &&
                   offered(*menu) == (output ? c.output : c.input);
        };
        EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return shows(false) && shows(true); }, 2s)) << name;
        // These repeat the comparison so that a failure prints the rows that differ, which the
        // wait above cannot do.
        EXPECT_EQ(offered(*view().getFormatMenu(false)), c.input) << name;
        EXPECT_EQ(offered(*view().getFormatMenu(true)), c.output) << name;
        EXPECT_EQ(view().getFormatMenu(true)->selectedItemText(), std::optional<std::string>(c.ticked)) << name;
    }
}

TEST_F(VelmoraEditorTest, OpensInADesktopWindowDrawsAndClosesCleanly)
{
    auto& host = open();
    // Gives the editor a native window, unlike the other tests, which draw it without one.
    host.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    host.setVisible(true);
    ASSERT_TRUE(attachedWithin());
    bv::test::runMessageLoop(100ms);
    ASSERT_NE(host.getPeer(), nullptr);

    const auto image = host.createComponentSnapshot(host.getLocalBounds(), true, 1.0f);
    const auto background = image.getPixelAt(400, 250);
    EXPECT_EQ(std::vector<int>({background.getRed(), background.getGreen(), background.getBlue()}),
              std::vector<int>({37, 37, 43}));
    // A picture of the whole editor for the eye, in the build's screenshot folder.
    const juce::File folder(VELMORA_SCREENSHOT_FOLDER);
    ASSERT_TRUE(folder.createDirectory());
    const juce::File picture = folder.getChildFile("velmora-editor.png");
    // JUCE opens an existing file for appending, so an old picture has to go before the new one is
    // written. It also makes the check below speak for this run.
    picture.deleteFile();
    if (auto stream = picture.createOutputStream())
        juce::PNGImageFormat().writeImageToStream(image, *stream);
    EXPECT_TRUE(picture.existsAsFile());

    // The window is taken down before the editor, and the loop then runs once more for messages
    // that were posted on the way.
    host.removeFromDesktop();
    editor.reset();
    bv::test::runMessageLoop(50ms);
}

TEST_F(VelmoraEditorTest, ProToolsKeepsTheEditorAtSixtyPercentOrMoreAndVst3NamesItsFormat)
{
    // The fixture's processor was made before the host was overridden, so it is replaced by one
    // that is built under the override, as is the editor after it.
    editor.reset();
    processor.reset();
    const bv::plugin::ScopedHostOverride proTools(bv::plugin::Host::ProTools, bv::plugin::Architecture::VST3);
    processor = std::make_unique<VelmoraProcessor>();
    auto& host = open();
    ASSERT_TRUE(attachedWithin());
    EXPECT_EQ(view().getScreenMargin(), 125.0);
    EXPECT_EQ(view().architectureName(false), "VST3");
    EXPECT_EQ(view().architectureName(true), "V S T 3");

    const auto* constrainer = host.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    // 60 percent of the base size: 480 of 800, and 333.6 of 556 cut to 333. The upper limits are
    // four times the base size.
    EXPECT_EQ(constrainer->getMinimumWidth(), 480);
    EXPECT_EQ(constrainer->getMinimumHeight(), 333);
    EXPECT_EQ(constrainer->getMaximumWidth(), 3200);
    EXPECT_EQ(constrainer->getMaximumHeight(), 2224);

    const auto& zooms = view().getTopBar()->getZoomMenu().allItems();
    // 25 and 50 percent lie below the limit of 60 and are disabled; 75 percent is the first one
    // that can be chosen.
    EXPECT_FALSE(zooms[0].enabled);
    EXPECT_FALSE(zooms[1].enabled);
    EXPECT_TRUE(zooms[2].enabled);
}
} // namespace
