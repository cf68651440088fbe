/*
 * Drives an info bar 800 units wide through its help texts, notices, update button and zoom, and
 * checks the texts, frames and timers that result. Time passes by firing the bar's timers by hand,
 * so a single test needs a running message loop. A text set on the bar starts a one-shot timer,
 * and firing it moves the text into title and description. Clicks end either in the delegate's
 * counter or in the inherited list of opened addresses, which is how the tests tell the two
 * buttons apart.
 */
#include "HelpTestSupport.h"

#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/TextMeasure.h"
#include "bv/plugin/gui/InfoBar.h"
#include "bv/plugin/gui/InfoBarDelegate.h"
#include "bv/plugin/update/UpdateAddress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace info_bar_tests
{

namespace
{
using bv::core::ui::Rect2D;
using bv::plugin::gui::InfoBar;
using bv::plugin::gui::InfoBarDelegate;
using bv::test::expectRect;

// Two commas part the title from the description; the title is shown with three spaces and a bar
// behind it, as "Add Bass   |".
const char* const addBassHelp = "Add Bass,,Add voices one octave down";
const char* const site = "https://www.example.com";

// Counts the help clicks handed to the bar's owner, so that a test can tell them from pages opened
// in the browser.
class RecordingDelegate : public InfoBarDelegate
{
public:
    void helpButtonClicked() override { ++helpClicks; }
    int helpClicks = 0;
};

// Measures with the font the labels are expected to use. The description starts where the title
// text ends, so its expected frame has to be computed from this width.
double textWidth(const std::string& text, double size)
{
    return bv::gui::base::TextMeasure::width(
        text, bv::gui::base::GraphicsContext::makeFont({size, bv::gui::base::MontserratSemiBold}));
}

class InfoBarTest : public bv::test::BrowserRecordingTest
{
protected:
    // The base class is set up first. The frame is given in unscaled units; the parts inside are
    // placed relative to the bar, so their y values stay small although the bar sits at 530.
    void SetUp() override
    {
        BrowserRecordingTest::SetUp();
        bar.setUnscaledFrame({0.0, 530.0, 800.0, 26.0});
    }

    // The pointer has rested for the delay.
    void letTheDelayPass()
    {
        // Without a running timer the call would show nothing new and hide a missing start. A
        // failed assertion leaves this helper but not the calling test.
        ASSERT_TRUE(bar.helpTextTimer().isRunning());
        bar.helpTextTimer().fire();
    }

    // Press and release fall on the same point, and (5, 5) lies within the size of either button,
    // 46 x 22 and 59 x 22.
    void click(bv::plugin::gui::ImageButton& button)
    {
        button.mouseDown(bv::test::mouseAt(5.0, 5.0));
        button.mouseUp(bv::test::mouseAt(5.0, 5.0));
    }

    // Declared before the bar, which is given its address: members are built in this order and
    // destroyed in reverse, so the delegate outlives the bar.
    RecordingDelegate delegate;
    InfoBar bar{&delegate, site};
};

TEST_F(InfoBarTest, ThePartsSitAlongTheBar)
{
    expectRect(bar.frame(), {0.0, 530.0, 800.0, 26.0}, "bar");
    // The buttons are placed from the right edge: help ends at 719 + 46 = 765, 35 short of 800,
    // and update ends at 655 + 59 = 714, 5 before help. The title ends at 31 + 610 = 641, so it
    // stops 14 before the update button even while that is hidden.
    expectRect(bar.helpImageButton().frame(), {719.0, 2.0, 46.0, 22.0}, "help button");
    expectRect(bar.updateImageButton().frame(), {655.0, 2.0, 59.0, 22.0}, "update button");
    expectRect(bar.iconView().frame(), {10.0, 7.5, 11.0, 11.0}, "icon");
    expectRect(bar.title().frame(), {31.0, 5.0, 610.0, 16.0}, "title");
    EXPECT_TRUE(bar.iconView().isHidden());
    EXPECT_TRUE(bar.updateImageButton().isHidden());
    // The tooltips have the same two-comma form as the help texts.
    EXPECT_EQ(bar.helpImageButton().tooltip(),
              "Help,,Access the manual, create support tickets, watch tutorials and check other support materials");
    EXPECT_EQ(bar.updateImageButton().tooltip(), "Update available,,Download and install the latest version");
}

TEST_F(InfoBarTest, AHelpTextShowsAfterTheDelayAsTitleAndDescription)
{
    bar.setText(addBassHelp);
    // Setting a text changes nothing visible yet; title and icon wait for the timer.
    EXPECT_EQ(bar.title().text(), "");
    EXPECT_TRUE(bar.iconView().isHidden());
    EXPECT_FALSE(bar.helpTextTimer().isRepeating());
    EXPECT_EQ(bar.helpTextTimer().getIntervalMs(), 100);

    letTheDelayPass();
    EXPECT_EQ(bar.title().text(), "Add Bass   |");
    EXPECT_EQ(bar.description().text(), "Add voices one octave down");
    EXPECT_FALSE(bar.iconView().isHidden());
    // The description starts 10 units after the title text and ends 150 units before the right edge.
    const double left = 31.0 + textWidth("Add Bass   |", 13.0) + 10.0;
    // With a title text 70 units wide, left would be 31 + 70 + 10 = 111 and the width 800 - 111 -
    // 150 = 539, so the right edge stays at 650 whatever the title.
    expectRect(bar.description().frame(), {left, 5.0, 800.0 - left - 150.0, 16.0}, "description");
}

TEST_F(InfoBarTest, TheTextShowsOnTheMessageLoopAfterTheDelay)
{
    // Taken before the text is set, so the measured time covers the whole delay. This test leaves
    // the timer to the message loop instead of firing it.
    const auto start = std::chrono::steady_clock::now();
    bar.setText(addBassHelp);
    ASSERT_TRUE(bv::test::runMessageLoopUntil([this] { return !bar.title().text().empty(); }));
    // The bound is 80 ms for a 100 ms timer, so a tick up to 20 ms early still passes.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
}

TEST_F(InfoBarTest, SweepingOverThreeViewsShowsOnlyTheLast)
{
    bar.setText("Mix,,The balance of the dry and the wet signal");
    bar.setText("Voices,,The number of voices");
    bar.setText(addBassHelp);
    EXPECT_EQ(bar.title().text(), "");
    // One firing is enough: each new text replaced the waiting one, and no queue of three has
    // built up.
    letTheDelayPass();
    EXPECT_EQ(bar.title().text(), "Add Bass   |");
    EXPECT_EQ(bar.description().text(), "Add voices one octave down");
    EXPECT_FALSE(bar.helpTextTimer().isRunning());

    // The same text again is no change: nothing waits.
    bar.setText(addBassHelp);
    EXPECT_FALSE(bar.helpTextTimer().isRunning());
}

TEST_F(InfoBarTest, AViewWithoutHelpTextClearsTheBar)
{
    bar.setText(addBassHelp);
    letTheDelayPass();
    // An empty text goes through the same delay as any other; the helper asserts that the timer
    // runs.
    bar.setText("");
    letTheDelayPass();
    EXPECT_EQ(bar.title().text(), "");
    EXPECT_EQ(bar.description().text(), "");
    EXPECT_TRUE(bar.iconView().isHidden());

    // A text without the separator leaves the lines as they were.
    bar.setText(addBassHelp);
    letTheDelayPass();
    bar.setText("No separator here");
    // The text differs from the last one, so the timer does start; on firing there is nothing to
    // split and the labels keep their contents.
    letTheDelayPass();
    EXPECT_EQ(bar.title().text(), "Add Bass   |");
    EXPECT_FALSE(bar.iconView().isHidden());
}

TEST_F(InfoBarTest, ANoticeStandsInTheBarWheneverNoHelpTextIsShown)
{
    const std::string sentence = "The settings file /home/u/Velmora.settings was damaged: it is kept beside.";
    bar.addNotice(sentence);
    // A notice needs no delay: it is in the bar as soon as it is added, under the title "Note".
    EXPECT_EQ(bar.title().text(), "Note   |");
    EXPECT_EQ(bar.description().text(), sentence);
    EXPECT_FALSE(bar.iconView().isHidden());

    // The help text of a view under the pointer takes its place, and gives it back.
    bar.setText(addBassHelp);
    letTheDelayPass();
    EXPECT_EQ(bar.title().text(), "Add Bass   |");
    bar.setText("");
    letTheDelayPass();
    EXPECT_EQ(bar.title().text(), "Note   |");
    EXPECT_EQ(bar.description().text(), sentence);

    // A second one follows the first; while a help text is shown it waits.
    bar.setText(addBassHelp);
    letTheDelayPass();
    bar.addNotice("And another.");
    EXPECT_EQ(bar.title().text(), "Add Bass   |");
    // Notices are joined with one space. An empty one adds nothing, not even that space.
    EXPECT_EQ(bar.notice(), sentence + " And another.");
    bar.addNotice("");
    EXPECT_EQ(bar.notice(), sentence + " And another.");
}

TEST_F(InfoBarTest, ANoticeLongerThanTheBarIsShownWholeAPageAtATime)
{
    const std::string sentence = "The settings file /home/someone/.config/Brevant/Velmora/Velmora.settings is not a "
                                 "regular file: it is left as it is, the defaults are used, and the settings are not "
                                 "saved.";
    bar.addNotice(sentence);
    // One bar goes through all three zooms. The inner loop fires the page timer once per page,
    // which brings the notice back to its first page, where the next zoom's checks begin.
    for (const double zoom : {1.0, 2.0, 0.5})
    {
        SCOPED_TRACE(zoom);
        bar.setScale(zoom);
        const auto pages = bar.noticePages();
        ASSERT_GT(pages.size(), 1u);
        std::string joined;
        for (std::size_t page = 0; page < pages.size(); ++page)
        {
            SCOPED_TRACE(page);
            // The first of three pages would be titled "Note 1/3   |".
            EXPECT_EQ(bar.title().text(),
                      "Note " + std::to_string(page + 1) + "/" + std::to_string(pages.size()) + "   |");
            EXPECT_EQ(bar.description().text(), pages[page]);
            EXPECT_LE(textWidth(pages[page], 13.0 * zoom), bar.description().frame().width);
            // The space at which two pages part belongs to neither, so joining the pages with
            // single spaces must give the sentence back with no word lost or cut.
            joined += (joined.empty() ? "" : " ") + pages[page];
            ASSERT_TRUE(bar.noticePageTimer().isRunning());
            bar.noticePageTimer().fire();
        }
        EXPECT_EQ(joined, sentence);
        // Round again from the first.
        EXPECT_EQ(bar.description().text(), pages[0]);
    }

    // A help text pauses it; the notice comes back where it was.
    bar.setText(addBassHelp);
    letTheDelayPass();
    bar.noticePageTimer().fire();
    EXPECT_EQ(bar.title().text(), "Add Bass   |");
    bar.setText("");
    letTheDelayPass();
    // The zoom loop left the notice on its first page. After one firing of the page timer under
    // the help text, the second page, index 1, is expected.
    EXPECT_EQ(bar.description().text(), bar.noticePages()[1]);
}

TEST_F(InfoBarTest, TheUpdateNoticeBlinksEverySecond)
{
    bar.showUpdateAvailable();
    auto& blink = bar.updateBlinkTimer();
    ASSERT_TRUE(blink.isRunning());
    EXPECT_TRUE(blink.isRepeating());
    EXPECT_EQ(blink.getIntervalMs(), 1000);
    // Starting the notice does not show it; the button stays hidden until the first tick.
    EXPECT_TRUE(bar.updateImageButton().isHidden());

    // Ticks at 1 s, 2 s and 3 s.
    const double opacities[] = {0.2, 1.0, 0.2};
    for (const double opacity : opacities)
    {
        blink.fire();
        EXPECT_FALSE(bar.updateImageButton().isHidden());
        // The tolerance is half a step of a scale from 0 to 255, about 0.002, so an opacity kept
        // in eight bits passes.
        EXPECT_NEAR(bar.updateImageButton().alpha(), opacity, 0.5 / 255.0);
    }

    // Hovering holds it at full opacity; leaving restarts the rhythm.
    bar.imageButtonEntered(bar.updateImageButton());
    EXPECT_FALSE(blink.isRunning());
    EXPECT_DOUBLE_EQ(bar.updateImageButton().alpha(), 1.0);
    bar.imageButtonExited(bar.updateImageButton());
    EXPECT_TRUE(blink.isRunning());
    EXPECT_EQ(blink.getIntervalMs(), 1000);

    // A second notice changes nothing.
    blink.stop();
    bar.showUpdateAvailable();
    EXPECT_FALSE(blink.isRunning());
}

TEST_F(InfoBarTest, HoveringTheHiddenNoticeDoesNothing)
{
    // No update has been announced yet, so leaving the button must not start the blinking that it
    // restarts for a visible one.
    bar.imageButtonEntered(bar.updateImageButton());
    bar.imageButtonExited(bar.updateImageButton());
    EXPECT_FALSE(bar.updateBlinkTimer().isRunning());
}

TEST_F(InfoBarTest, TheNoticeOpensOnlyAnHttpsPageOfTheWebSite)
{
    struct Case
    {
        const char* address;
        bool opens;
    };
    // An address opens if its scheme is https and its whole host equals the site's, upper or lower
    // case alike. A longer host that begins with the site's name, the name in the path, a user
    // part before the host, a space, a line feed and the control character 0x7f each lead to
    // refusal. An accepted address is opened exactly as given, capitals included.
    const Case cases[] = {
        {"https://www.example.com/download/velmora-1.0.1.zip", true},
        {"https://WWW.EXAMPLE.COM/download", true},
        {"", false},
        {"http://www.example.com/download", false},
        {"https://www.example.com.attacker.net/download", false},
        {"https://attacker.net/www.example.com", false},
        {"https://user@www.example.com/download", false},
        {"https://www.example.com/a b", false},
        {"https://www.example.com/a\nb", false},
        {"https://www.example.com/a\x7f", false},
        {"file:///etc/passwd", false},
        {"--help", false},
    };
    bar.showUpdateAvailable();
    // The first tick brings the button into view before it is clicked.
    bar.updateBlinkTimer().fire();
    for (const auto& c : cases)
    {
        // The recorded addresses would otherwise pile up from case to case.
        opened.clear();
        bar.setDownloadUrl(c.address);
        click(bar.updateImageButton());
        if (c.opens)
            EXPECT_EQ(opened, std::vector<std::string>{c.address});
        else
            EXPECT_TRUE(opened.empty()) << c.address;
    }
    EXPECT_EQ(delegate.helpClicks, 0);
}

TEST_F(InfoBarTest, WithoutAConfiguredWebSiteTheNoticeOpensNothing)
{
    if (!bv::plugin::getConfiguredWebSite().empty())
        GTEST_SKIP() << "this build names a web site";
    // Built without a site of its own, unlike the fixture's bar, which opens addresses of this
    // kind.
    InfoBar configured(&delegate);
    configured.setDownloadUrl("https://www.example.com/download");
    click(configured.updateImageButton());
    EXPECT_TRUE(opened.empty());
}

TEST_F(InfoBarTest, TheHelpButtonAsksTheOwner)
{
    click(bar.helpImageButton());
    EXPECT_EQ(delegate.helpClicks, 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(InfoBarTest, ZoomScalesTheLabelsFontsAndFrames)
{
    bar.setText(addBassHelp);
    letTheDelayPass();
    // Set after the text is on show, so the zoom has to lay out labels that are already filled.
    bar.setScale(2.0);
    EXPECT_EQ(bar.title().font().getSize(), 26.0);
    EXPECT_EQ(bar.description().font().getSize(), 26.0);
    EXPECT_EQ(bar.title().font().getType(), bv::gui::base::MontserratSemiBold);
    expectRect(bar.frame(), {0.0, 1060.0, 1600.0, 52.0}, "bar");
    expectRect(bar.title().frame(), {62.0, 10.0, 1220.0, 32.0}, "title");
    expectRect(bar.helpImageButton().frame(), {1438.0, 4.0, 92.0, 44.0}, "help button");
    // The text is measured anew at size 26 rather than doubled, since glyph widths need not scale
    // exactly. The fixed distances do double: 10 to 20 and 150 to 300.
    const double left = 62.0 + textWidth("Add Bass   |", 26.0) + 20.0;
    expectRect(bar.description().frame(), {left, 10.0, 1600.0 - left - 300.0, 32.0}, "description");

    // The same zoom again leaves the fonts where they are.
    bar.setScale(2.0);
    // The size comes from the base size 13 times the zoom; multiplying the current size instead
    // would give 52 here.
    EXPECT_EQ(bar.title().font().getSize(), 26.0);
}
} // namespace
} // namespace info_bar_tests
