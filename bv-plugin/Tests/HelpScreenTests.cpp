/*
 * Checks the help strip of the plugin's editor: the support text and the address built from it,
 * and the screen's layout, colours, zoom and clicks. The text functions are tested without a
 * screen, from fixed facts. The screen tests share a fixture that collects the addresses a click
 * would open in the browser, while a delegate counts the clicks meant for the owner. A click is
 * thus judged by which of the two records it changes.
 */
#include "HelpTestSupport.h"

#include "bv/core/system/Browser.h"
#include "bv/core/system/SystemInfo.h"
#include "bv/gui/base/FontType.h"
#include "bv/plugin/gui/HelpScreen.h"
#include "bv/plugin/gui/HelpScreenDelegate.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using bv::core::ui::Color;
using bv::core::ui::Rect2D;
using bv::plugin::gui::HelpScreen;
using bv::plugin::gui::HelpScreenDelegate;
using bv::plugin::gui::HelpScreenInfo;
using bv::plugin::gui::HelpScreenLinks;
using bv::test::expectColour;
using bv::test::expectRect;

// Counts the requests the screen passes to its owner; the tests also use the counts to show that
// link clicks leave the owner alone.
class RecordingDelegate : public HelpScreenDelegate
{
public:
    void closeHelpScreen() override { ++closes; }
    void checkForUpdates() override { ++checks; }
    int closes = 0;
    int checks = 0;
};

// The last field is the optional extra info. Left empty, it adds no line to the support text,
// which then ends with the host.
HelpScreenInfo velmoraInfo()
{
    return {"Velmora", "V E L M O R A", "1.0.0", "VST3", "1 . 0 . 0  V S T 3", "Reaper", std::nullopt};
}

// Fixed facts make the expected text the same on whatever machine runs the tests. 16384 MiB in
// bytes comes out as 16.0 GB.
HelpScreen::SystemFacts sixteenGigabyteMachine()
{
    // 16,777,216 KiB of memory.
    return {"Windows 10", "GenuineIntel Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz", 12,
            bv::core::system::totalMemoryGBFromBytes(16384ull * 1024 * 1024)};
}

// The support address has no trailing slash here, while the address test passes one with a slash.
// Both must lead to the same request path with a single slash.
const HelpScreenLinks exampleLinks{"https://www.example.com/", "https://support.example.com",
                                   "https://forum.example.com/groups/brevant"};

// Decodes with JUCE and not with code from HelpScreen, so an encoding error cannot cancel itself
// out in the round trip.
std::string percentDecode(const std::string& text)
{
    return juce::URL::removeEscapeChars(juce::String(text)).toStdString();
}

// Malformed input yields a marker that no support text equals, so the calling test fails with a
// readable message instead of comparing half-decoded bytes.
std::string base64Decode(const std::string& text)
{
    juce::MemoryOutputStream decoded;
    if (!juce::Base64::convertFromBase64(decoded, juce::String(text)))
        return "<not Base64>";
    return decoded.toString().toStdString();
}

TEST(HelpScreenTests, TheSupportTextListsTheSystemsFacts)
{
    EXPECT_EQ(HelpScreen::supportText(velmoraInfo(), sixteenGigabyteMachine()),
              "OS: Windows 10\n"
              "CPU: GenuineIntel Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz (12 cores)\n"
              "RAM: 16.0 GB\n"
              "Plugin version: Velmora 1.0.0 VST3\n"
              "Host: Reaper");

    auto facts = sixteenGigabyteMachine();
    // A number that stands for no known system still gives a line, with a fallback name.
    facts.operatingSystem = bv::core::system::operatingSystemNameFor(-1);
    // 16283 / 1024 = 15.901, shown with one decimal as 15.9: memory slightly below 16 GB is not
    // rounded up to it.
    facts.memoryGB = bv::core::system::totalMemoryGBFromBytes(16283ull * 1024 * 1024);
    auto info = velmoraInfo();
    info.extraInfo = "sandboxed";
    const auto text = HelpScreen::supportText(info, facts);
    EXPECT_EQ(text.substr(0, text.find('\n')), "OS: Unknown OS");
    // The line breaks on both sides make this match a whole line, not part of one.
    EXPECT_NE(text.find("\nRAM: 15.9 GB\n"), std::string::npos) << text;
    // The last line break must come before the extra info, so this also fails if the text ends
    // with a line break.
    EXPECT_EQ(text.substr(text.rfind('\n')), "\nExtra info: sandboxed");
}

TEST(HelpScreenTests, TheSupportAddressDecodesBackToTheFacts)
{
    const auto info = velmoraInfo();
    const auto facts = sixteenGigabyteMachine();
    const auto address = HelpScreen::supportRequestAddress(info, facts, "https://support.example.com/");

    const std::string prefix = "https://support.example.com/support/request?info=";
    const std::string suffix = "&subject=";
    // These two assertions guard the length computed below: without the prefix and the suffix in
    // place, the unsigned subtraction could wrap around.
    ASSERT_EQ(address.substr(0, prefix.size()), prefix) << address;
    ASSERT_EQ(address.substr(address.size() - suffix.size()), suffix) << address;
    const auto info64 = address.substr(prefix.size(), address.size() - prefix.size() - suffix.size());
    // Base64's "+" would read as a blank in a query, "/" and "=" as separators.
    EXPECT_EQ(info64.find_first_of("+/= &"), std::string::npos) << info64;
    // The order undoes the encoding from the outside in: percent signs first, which brings back
    // any "+", "/" and "=", then Base64.
    EXPECT_EQ(base64Decode(percentDecode(info64)), HelpScreen::supportText(info, facts));
    EXPECT_TRUE(bv::core::system::isWebAddress(address)) << address;

    EXPECT_EQ(HelpScreen::supportRequestAddress(info, facts, ""), "");
}

TEST(HelpScreenTests, PercentEncodingKeepsOnlyTheUnreservedCharacters)
{
    EXPECT_EQ(HelpScreen::percentEncode("aZ09-._~"), "aZ09-._~");
    // A blank becomes %20 and not "+", which stands for a blank only in form data.
    EXPECT_EQ(HelpScreen::percentEncode("a+b/c=d e&f"), "a%2Bb%2Fc%3Dd%20e%26f");
    // Encoding works on bytes: the two UTF-8 bytes of one letter give two escapes. A line break
    // needs its leading zero, and bytes above 0x7F must not be taken as negative numbers.
    EXPECT_EQ(HelpScreen::percentEncode("\n\xc3\xa9"), "%0A%C3%A9");
}

TEST(HelpScreenTests, TheSystemsOwnFactsAreFilledIn)
{
    // These values depend on the machine, so only their plausibility can be checked.
    const auto facts = HelpScreen::SystemFacts::current();
    EXPECT_FALSE(facts.operatingSystem.empty());
#if defined(__linux__)
    EXPECT_EQ(facts.operatingSystem.substr(0, 6), "Linux ");
#endif
    EXPECT_GT(facts.logicalCpus, 0);
    EXPECT_GT(facts.memoryGB, 0.0);
}

class HelpScreenTest : public bv::test::BrowserRecordingTest
{
protected:
    void SetUp() override
    {
        BrowserRecordingTest::SetUp();
        // The screen's own place is 531 down in the editor; the frames tested below count from the
        // screen's corner, as the close button at y = 10 shows.
        screen.setUnscaledFrame({0.0, 531.0, 800.0, 94.0});
    }

    // Press and release both fall on (5, 5), inside the 20 by 20 close button as well as the 120
    // by 20 links.
    static void click(bv::gui::controls::Button& button)
    {
        button.mouseDown(bv::test::mouseAt(5.0, 5.0));
        button.mouseUp(bv::test::mouseAt(5.0, 5.0));
    }

    // Declared before the screen, which holds its address: members are destroyed in reverse order,
    // so the delegate outlives the screen.
    RecordingDelegate delegate;
    HelpScreen screen{&delegate, velmoraInfo(), exampleLinks};
};

TEST_F(HelpScreenTest, TheLinksCarryTheirCaptionsAndHelpTexts)
{
    struct Case
    {
        int link;
        const char* caption;
        const char* help;
        Rect2D frame;
    };
    // The links form a grid of three columns 120 apart and two rows 18 apart. Being 20 high, the
    // rows overlap by 2. In a help text, two commas part the heading from the sentence.
    const Case cases[] = {
        {HelpScreen::WebSite, "Visit our Website >", "Visit Website,,Visit Brevant website", {200, 28, 120, 20}},
        {HelpScreen::Tutorials,
         "Watch Tutorials >",
         "Watch Tutorials,,Watch tutorials on ideas to use Velmora",
         {200, 46, 120, 20}},
        {HelpScreen::Manual, "Read Manual >", "Read Manual,,Read Velmora manual", {320, 28, 120, 20}},
        {HelpScreen::SupportRequest,
         "Request Support >",
         "Request Support,,Get support by creating a support ticket",
         {320, 46, 120, 20}},
        {HelpScreen::Forum, "Forum >", "Visit Forum,,Visit Brevant forum", {440, 28, 120, 20}},
        {HelpScreen::CheckForUpdates,
         "Check for Updates >",
         "Check for Updates,,Check if there is a newer version to download",
         {440, 46, 120, 20}},
    };
    for (const auto& c : cases)
    {
        auto& button = screen.linkButton(c.link);
        EXPECT_EQ(button.title(), c.caption);
        EXPECT_EQ(button.tooltip(), c.help);
        EXPECT_EQ(button.caption().font().getSize(), 12.0) << c.caption;
        EXPECT_EQ(button.caption().font().getType(), bv::gui::base::MontserratSemiBold) << c.caption;
        expectColour(button.caption().color(), {0.675, 0.675, 0.7, 1.0}, c.caption);
        expectRect(button.frame(), c.frame, c.caption);
    }
    expectRect(screen.closeButtonView().frame(), {770.0, 10.0, 20.0, 20.0}, "close button");
    expectRect(screen.logoView().frame(), {30.0, 30.0, 127.5, 34.0}, "logo");
    expectRect(screen.captionLine1().frame(), {618.0, 30.0, 150.0, 20.0}, "caption 1");
    expectRect(screen.captionLine2().frame(), {618.0, 44.0, 150.0, 20.0}, "caption 2");
    EXPECT_EQ(screen.captionLine1().text(), "V E L M O R A");
    EXPECT_EQ(screen.captionLine2().text(), "1 . 0 . 0  V S T 3");
    EXPECT_DOUBLE_EQ(screen.captionLine1().font().getSize(), 9.6);
    EXPECT_DOUBLE_EQ(screen.captionLine2().font().getSize(), 9.0);
    // The two captions share the links' grey and differ from them, and from each other, in alpha
    // alone.
    expectColour(screen.captionLine1().color(), {0.675, 0.675, 0.7, 0.5}, "caption 1");
    expectColour(screen.captionLine2().color(), {0.675, 0.675, 0.7, 0.4}, "caption 2");
}

TEST_F(HelpScreenTest, EachLinkOpensItsPageOverHttps)
{
    // Both links are set after construction, so a click has to use the address held at that
    // moment, not one fixed when the buttons were made.
    screen.setManualLink("https://www.example.com/assets/files/support/velmora_manual-1.0.0.pdf");
    // The editor names the tutorials page over plain http; it is opened over https.
    screen.setTutorialsLink("http://www.example.com/products/velmora/tutorials");
    const std::pair<int, std::string> cases[] = {
        {HelpScreen::WebSite, "https://www.example.com/"},
        {HelpScreen::Tutorials, "https://www.example.com/products/velmora/tutorials"},
        {HelpScreen::Manual, "https://www.example.com/assets/files/support/velmora_manual-1.0.0.pdf"},
        {HelpScreen::Forum, "https://forum.example.com/groups/brevant"},
    };
    for (const auto& [link, address] : cases)
    {
        // Emptied before each click, so that comparing the whole list also proves that one click
        // opens exactly one page.
        opened.clear();
        click(screen.linkButton(link));
        EXPECT_EQ(opened, std::vector<std::string>{address}) << link;
    }

    opened.clear();
    click(screen.linkButton(HelpScreen::SupportRequest));
    // Must stop the test on failure, because the lines below index the first entry.
    ASSERT_EQ(opened.size(), 1u);
    const std::string prefix = "https://support.example.com/support/request?info=";
    EXPECT_EQ(opened[0].substr(0, prefix.size()), prefix);
    const auto end = opened[0].find("&subject=");
    ASSERT_NE(end, std::string::npos);
    const auto text = base64Decode(percentDecode(opened[0].substr(prefix.size(), end - prefix.size())));
    // The screen gathers the facts of the running machine, so they are gathered again here instead
    // of using the fixed ones.
    EXPECT_EQ(text, HelpScreen::supportText(velmoraInfo(), HelpScreen::SystemFacts::current()));
    EXPECT_EQ(delegate.checks, 0);
    EXPECT_EQ(delegate.closes, 0);
}

TEST_F(HelpScreenTest, TheManualAndTutorialsStartAtTheWebSite)
{
    // Until the editor sets them, both links fall back to the web site's address, so their buttons
    // already lead somewhere.
    EXPECT_EQ(screen.manualLink(), "https://www.example.com/");
    EXPECT_EQ(screen.tutorialsLink(), "https://www.example.com/");
}

TEST_F(HelpScreenTest, CheckForUpdatesAsksTheOwnerAndOpensNothing)
{
    click(screen.linkButton(HelpScreen::CheckForUpdates));
    EXPECT_EQ(delegate.checks, 1);
    EXPECT_TRUE(opened.empty());
    // Closing takes the same route as the update check: the owner is told and the browser is left
    // alone.
    click(screen.closeButtonView());
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(HelpScreenTest, LinksThatAreNoHttpsPagesOpenNothing)
{
    // A second screen with default links, since the fixture's screen already has its addresses.
    HelpScreen unset(&delegate, velmoraInfo(), HelpScreenLinks{});
    unset.setUnscaledFrame({0.0, 531.0, 800.0, 94.0});
    for (const int link : {HelpScreen::WebSite, HelpScreen::Tutorials, HelpScreen::Manual, HelpScreen::SupportRequest,
                           HelpScreen::Forum})
        click(unset.linkButton(link));
    // Other schemes are dropped, unlike plain http, which is raised to https.
    unset.setManualLink("file:///etc/passwd");
    unset.setTutorialsLink("javascript:alert(1)");
    click(unset.linkButton(HelpScreen::Manual));
    click(unset.linkButton(HelpScreen::Tutorials));
    // The list is never emptied in this test, so one check covers all seven clicks.
    EXPECT_TRUE(opened.empty());
}

TEST_F(HelpScreenTest, HoveringALinkLightsItsCaption)
{
    auto& link = screen.linkButton(HelpScreen::Forum);
    link.mouseEntered(bv::test::mouseAt(5.0, 5.0));
    expectColour(link.caption().color(), {0.875, 0.875, 0.9, 1.0}, "hovered");
    link.mouseExited(bv::test::mouseAt(-5.0, 5.0, false));
    expectColour(link.caption().color(), {0.675, 0.675, 0.7, 1.0}, "left");

    auto& close = screen.closeButtonView();
    // Taken before the hover, because the button must keep whatever colour it has; only the links
    // light up.
    const auto closeColour = close.caption().color();
    close.mouseEntered(bv::test::mouseAt(5.0, 5.0));
    expectColour(close.caption().color(), closeColour, "close button hovered");
}

TEST_F(HelpScreenTest, ZoomScalesTheLinkCaptions)
{
    screen.setScale(2.0);
    // Twice 12 is 24 for the six links alike. Positions scale along with sizes: the forum link
    // moves from (440, 28) to (880, 56).
    for (int link = 0; link < HelpScreen::linkCount; ++link)
        EXPECT_EQ(screen.linkButton(link).caption().font().getSize(), 24.0) << link;
    expectRect(screen.linkButton(HelpScreen::Forum).frame(), {880.0, 56.0, 240.0, 40.0}, "forum link");
    expectRect(screen.closeButtonView().frame(), {1540.0, 20.0, 40.0, 40.0}, "close button");
    EXPECT_DOUBLE_EQ(screen.captionLine1().font().getSize(), 19.2);
}

TEST_F(HelpScreenTest, TheScreenIsDarkWithADividerBeforeTheCaptions)
{
    const auto image = bv::test::snapshotOf(screen);
    // A free spot: below the logo, which ends at y = 64, and left of the first links at x = 200.
    const auto background = image.getPixelAt(100, 80);
    EXPECT_EQ(background.getRed(), 15);
    EXPECT_EQ(background.getGreen(), 15);
    EXPECT_EQ(background.getBlue(), 15);
    // The divider at x = 588 from y = 20 to 74.
    EXPECT_GT(bv::test::levelAt(image, 588, 50), 40);
    // Above and below the divider the background's level of 15 must show, so the line may not run
    // the full height of 94. At x = 588 it stands between the last links, ending at 560, and the
    // captions, starting at 618.
    EXPECT_EQ(bv::test::levelAt(image, 588, 10), 15);
    EXPECT_EQ(bv::test::levelAt(image, 588, 85), 15);
}
} // namespace
