/*
 * Checks how a menu measures, draws and places itself by comparing exact coordinates, pixels and
 * window rectangles. The geometry tests set rows on a view without opening a window and read
 * sizes, hit rows and a snapshot of its component. The placement tests open real windows with
 * popUp, read their screen bounds, open cascades through highlightItem and end by closing the
 * menus. The expected values share one set of metrics: rows of 18 units, separators of 12, 16
 * units of height around the rows, and a narrowest width of 81.
 */
#include "MenuViewTestSupport.h"

#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/windows/AuxWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace menu_view_tests
{

namespace
{
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::gui::config::Menu;
using bv::gui::config::MenuItem;
using bv::gui::controls::MenuView;
using bv::test::menuEntry;
using bv::test::menuOf;
using bv::test::menuSeparator;
using bv::test::submenuEntry;

double measuredWidth(const std::string& text)
{
    bv::gui::base::TextAttributes attributes;
    attributes.setFontSize(14.0);
    return std::trunc(attributes.measure(text).width);
}

// Geometry that needs no window: the view is framed by hand.
class MenuGeometry : public bv::test::ManagersTest
{
protected:
    // The test framework builds a new fixture for each test, so highlight, checked row and frame
    // start afresh every time.
    MenuView menu{nullptr};
};

TEST_F(MenuGeometry, TwoShortEntriesAndASeparatorMeasureTheNarrowestMenu)
{
    // Height: 18 + 12 + 18 for the rows plus 16 makes 64. Width: 61 fixed units plus a title
    // column that is never narrower than 20 makes 81, since one letter needs less than that.
    menu.setMenu(menuOf("m", {menuEntry("A"), menuSeparator(), menuEntry("B")}));
    EXPECT_EQ(menu.measureContent(), Rect2D(0.0, 0.0, 81.0, 64.0));
}

TEST_F(MenuGeometry, WideTitlesAndShortcutsWidenTheMenu)
{
    MenuItem save = menuEntry("Save the whole preset under a new name");
    save.shortcut = bv::gui::base::Shortcut('S', 1, true, true);
    MenuItem hidden = menuEntry("Hidden rows count like any other");
    hidden.hidden = true;
    menu.setMenu(menuOf("m", {save, hidden}));
    // The hidden row takes part in the widest title here, and its 18 units are in the expected
    // height: 2 * 18 = 36, plus 16.
    const double titles = std::max(measuredWidth(save.title), measuredWidth(hidden.title));
    const double shortcut = measuredWidth("Ctrl + Shift + S");
    // Below 20 units the title column would stop at its minimum and the sum below would no longer
    // describe the width, so the test ends here in that case.
    ASSERT_GT(titles, 20.0);
    // From left to right: 26 units before the title, the widest title, a gap of 20, the shortcut
    // text, then 35. Without a shortcut the gap and the shortcut drop out, which leaves the 61
    // fixed units of the other tests.
    EXPECT_EQ(menu.measureContent(), Rect2D(0.0, 0.0, titles + 26.0 + 20.0 + shortcut + 35.0, 16.0 + 36.0));
}

TEST_F(MenuGeometry, RowsAreDrawnFromSevenAndHitFromNine)
{
    menu.setMenu(menuOf("m", {menuEntry("A"), menuSeparator(), menuEntry("B")}));
    menu.setFrame({0.0, 0.0, 100.0, 64.0});
    EXPECT_EQ(menu.itemRect(0), Rect2D(0.0, 7.0, 100.0, 18.0));
    EXPECT_EQ(menu.itemRect(1), Rect2D(0.0, 25.0, 100.0, 12.0));
    EXPECT_EQ(menu.itemRect(2), Rect2D(0.0, 37.0, 100.0, 18.0));
    // Rows outside 0..2 give a fixed 10 by 10 rectangle at the origin, not an empty one, so a
    // caller can't recognise a bad row by an empty size.
    EXPECT_EQ(menu.itemRect(-1), Rect2D(0.0, 0.0, 10.0, 10.0));
    EXPECT_EQ(menu.itemRect(3), Rect2D(0.0, 0.0, 10.0, 10.0));

    struct Case
    {
        Point2D point;
        std::int64_t row;
    };
    // Each hit range is the drawn one moved down by two units, with its top included and its
    // bottom excluded: row 0 is drawn at 7..25 and hit from 9 up to, but not including, 27. Across
    // the width both edges count, so x = 0 and x = 100 hit while -0.1 and 100.1 miss.
    const Case cases[] = {
        {{50.0, 8.0}, -1},  {{50.0, 9.0}, 0},   {{50.0, 26.9}, 0},  {{50.0, 27.0}, 1},  {{50.0, 38.9}, 1},
        {{50.0, 39.0}, 2},  {{50.0, 56.9}, 2},  {{50.0, 57.0}, -1}, {{-0.1, 20.0}, -1}, {{100.1, 20.0}, -1},
        {{100.0, 20.0}, 0}, {{50.0, 64.1}, -1}, {{0.0, 9.0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu.itemAt(c.point), c.row) << c.point.x << ", " << c.point.y;
}

TEST_F(MenuGeometry, TheChainWidthAddsTheWidestCascade)
{
    // Titles narrower than 20 units, so that only the long one widens a menu.
    MenuItem empty = menuEntry("e");
    // A row flagged as having a submenu but holding no children must not disturb the sum; the
    // root's width and the widest cascade stay the same.
    empty.hasSubmenu = true;
    const MenuItem deep = submenuEntry("d", 1, {menuEntry("x")});
    const MenuItem wide = submenuEntry("w", 2, {menuEntry("A rather long title for a submenu row"), deep});
    menu.setMenu(menuOf("m", {menuEntry("a"), wide, empty}));

    const double root = menu.measureContent().width;
    EXPECT_EQ(root, 81.0);
    // The long title exceeds the 20-unit minimum, so its menu is the title's width plus the fixed
    // 61.
    const double wideMenu = measuredWidth("A rather long title for a submenu row") + 61.0;
    // w's cascade, itself plus d's 81, is the widest one.
    EXPECT_EQ(menu.chainWidth(), root + wideMenu + 81.0);

    menu.setMenu(menuOf("m", {menuEntry("a")}));
    // With no submenus the chain is the menu alone.
    EXPECT_EQ(menu.chainWidth(), 81.0);
}

TEST_F(MenuGeometry, ScrollStripsFollowTheFrame)
{
    menu.setMenu(bv::test::longMenu(10));
    Rect2D placed;
    // Ten rows need 10 * 18 + 16 = 196 units, which fit, so both strips stay hidden. The call
    // below then lays the strips out for a frame of only 100 units without changing the rows.
    menu.computeFrame(placed, {100.0, 100.0}, {}, 0.0);
    EXPECT_FALSE(menu.isUpArrowShown());
    EXPECT_FALSE(menu.isDownArrowShown()) << "a menu that fits shows no strips";

    menu.layoutScrollArrows({0.0, 0.0, 90.0, 100.0});
    EXPECT_EQ(menu.getUpArrowRect(), Rect2D(0.0, 0.0, 90.0, 18.0));
    EXPECT_EQ(menu.getDownArrowRect(), Rect2D(0.0, 82.0, 90.0, 18.0));
    // The arrow layer is 20 by 12 at scale 0.5, so it shows as 10 by 6. Centred in a strip of 90
    // by 18 that gives x = (90 - 10) / 2 = 40 and y = (18 - 6) / 2 = 6; the lower strip starts at
    // 82, hence 88.
    EXPECT_EQ(menu.getUpArrowLayer().position, Point2D(40.0, 6.0));
    EXPECT_EQ(menu.getDownArrowLayer().position, Point2D(40.0, 88.0));
    // The menu is scrolled to its top, so there is nothing above to scroll to and only the lower
    // strip appears.
    EXPECT_FALSE(menu.isUpArrowShown());
    EXPECT_TRUE(menu.isDownArrowShown()) << "196 units of rows do not fit into 100";
    EXPECT_EQ(menu.getUpArrowLayer().scale, 0.5);
    EXPECT_EQ(menu.getUpArrowLayer().width(), 20.0);
    EXPECT_EQ(menu.getUpArrowLayer().height(), 12.0);
}

TEST_F(MenuGeometry, ASetMenuClearsTheHighlightButKeepsTheCheckedRow)
{
    menu.setMenu(menuOf("m", {menuEntry("A", 5), menuEntry("B", 6)}));
    // Marking a row as checked also highlights it, which is why the highlight and its command are
    // read without a call to highlightItem.
    menu.markChecked(1);
    EXPECT_EQ(menu.getHighlightedIndex(), 1);
    EXPECT_EQ(menu.highlightedCommand(), 6u);
    EXPECT_TRUE(menu.getMenu().items[1].checked);
    EXPECT_FALSE(menu.getMenu().items[0].checked);

    menu.setMenu(menuOf("n", {menuEntry("C", 7)}));
    EXPECT_EQ(menu.getHighlightedIndex(), -1);
    EXPECT_EQ(menu.highlightedCommand(), 0u);
    // The checked index survives as a bare number: it is still 1 although the new menu has only
    // row 0. Code that uses it as an index has to compare it with the row count first.
    EXPECT_EQ(menu.getCheckedIndex(), 1);
    EXPECT_EQ(menu.getMenu().title, "n");
    menu.markChecked(5);
    EXPECT_EQ(menu.getCheckedIndex(), 1) << "an invalid row changes nothing";
}

// --- Drawing, on the view's own component

int channel(const juce::Image& image, int x, int y)
{
    // Red alone stands for brightness, which holds for the grey and white shapes; the blue
    // highlight needs the whole colour from pixel().
    return image.getPixelAt(x, y).getRed();
}

juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

TEST_F(MenuGeometry, RowsPaintTheirHighlightSeparatorAndSubmenuTriangle)
{
    MenuItem locked = submenuEntry("Locked", 2, {menuEntry("x")});
    locked.enabled = false;
    const MenuItem open = submenuEntry("Open", 3, {menuEntry("y")});
    menu.setMenu(menuOf("m", {menuEntry(""), menuSeparator(), locked, open}));
    // The frame is as high as the content: 18 + 12 + 18 + 18 = 66, plus 16, is 82. The rows then
    // start at 7, 25, 37 and 55, which the sample points below depend on.
    menu.setFrame({0.0, 0.0, 120.0, 82.0});
    menu.markChecked(0);
    menu.setItemPainter(
        [](bv::gui::base::GraphicsContext& context, const Rect2D& row, const MenuItem& item, bool highlighted)
        {
            // No text: the rows' own shapes only.
            MenuItem untitled = item;
            // The row is copied because the painter receives it as const. Title and check mark go,
            // since their ink could cover the sampled pixels; markChecked(0) was needed only for
            // the highlight.
            untitled.title.clear();
            untitled.checked = false;
            MenuView::paintItem(context, row, untitled, highlighted);
        });
    // At scale 1 one pixel is one unit, so the layout's coordinates can be used directly as pixel
    // positions.
    const auto image = menu.pimpl()->createComponentSnapshot({0, 0, 120, 82}, true, 1.0f);

    // Background (30, 30, 30) and the grey outline (0.4 of full).
    EXPECT_EQ(pixel(image, 60, 3), juce::Colour(30, 30, 30));
    // 0.4 of 255 is 102; the tolerance of 1 allows for rounding. Columns 0 and 119 are the
    // outermost ones of the 120-unit frame.
    EXPECT_NEAR(channel(image, 0, 40), 102, 1);
    EXPECT_NEAR(channel(image, 119, 40), 102, 1);
    // Row 0 is highlighted from x = 2 to width - 2: blue (0.2, 0.2, 1.0).
    EXPECT_EQ(pixel(image, 1, 15), juce::Colour(30, 30, 30)) << "two-unit margin on the left";
    EXPECT_EQ(pixel(image, 2, 15), juce::Colour(51, 51, 255));
    EXPECT_EQ(pixel(image, 117, 15), juce::Colour(51, 51, 255));
    EXPECT_EQ(pixel(image, 118, 15), juce::Colour(30, 30, 30)) << "two-unit margin on the right";
    // The separator row (25..37) has a line of white at 0.2 through its middle, one unit in.
    EXPECT_NEAR(channel(image, 60, 31), 30 + 0.2 * 225, 2);
    EXPECT_EQ(pixel(image, 60, 30), juce::Colour(30, 30, 30));
    // Row 2 (37..55), disabled: its triangle at x 100..108, y 41..51 in white at 0.4.
    EXPECT_NEAR(channel(image, 102, 46), 30 + 0.4 * 225, 3);
    // Row 3 (55..73), enabled: the triangle in full white.
    EXPECT_GE(channel(image, 102, 64), 250);
    // Two units past the triangle's right edge at 108 the background shows again, so the shape
    // does not run on to the edge of the row.
    EXPECT_EQ(pixel(image, 110, 64), juce::Colour(30, 30, 30));
}

TEST_F(MenuGeometry, TheTextOfARowStartsAtTwentySixOrAfterItsIcon)
{
    MenuItem iconOnly = menuEntry("I");
    // Bytes that decode to nothing: no icon is drawn, but the text still moves four units on.
    static const unsigned char garbage[] = {1, 2, 3, 4};
    // Only this row has an icon and both titles are the same letter, so any difference in where
    // the ink starts comes from the icon alone.
    iconOnly.icon = bv::gui::base::EmbeddedImage{garbage, sizeof(garbage)};
    menu.setMenu(menuOf("m", {menuEntry("I"), iconOnly}));
    menu.setFrame({0.0, 0.0, 100.0, 52.0});
    const auto image = menu.pimpl()->createComponentSnapshot({0, 0, 100, 52}, true, 1.0f);

    // Goes column by column from the left and returns the first x with a pixel brighter than 120,
    // or -1 if the band holds none. The threshold lies above the background (30) and the outline
    // (102), and the scan leaves out the outline's columns 0 and 99.
    const auto firstInk = [&image](int top, int bottom)
    {
        for (int x = 1; x < 99; ++x)
            for (int y = top; y < bottom; ++y)
                if (channel(image, x, y) > 120)
                    return x;
        return -1;
    };
    const int plain = firstInk(7, 25);
    const int shifted = firstInk(25, 43);
    // The text origin is 26; up to three units more allow for the blank space a font leaves before
    // the letter's stroke. A result of -1 fails here too.
    EXPECT_GE(plain, 26);
    EXPECT_LE(plain, 29);
    EXPECT_EQ(shifted, plain + 4);
}

// --- Placement on the 1920 x 1080 screen

class MenuPlacement : public bv::test::MenuScreenTest
{
protected:
    Rect2D windowOf(MenuView& view) { return view.getWindow().screenBounds(); }
};

TEST_F(MenuPlacement, ARootMenuStaysInsideTheUserArea)
{
    MenuView menu(nullptr);
    menu.setMenu(menuOf("m", {menuEntry("A"), menuEntry("B")}));
    const double width = menu.measureContent().width;
    struct Case
    {
        Point2D anchor;
        Rect2D expected;
        bool opensRight;
    };
    // One menu object is opened and closed for every case, so a wrong result can also mean that
    // state was left over from the case before. Only the push away from the right edge clears
    // opensRight; corrections at the left, top and bottom leave it set.
    const Case cases[] = {
        {{100.0, 100.0}, {100.0, 100.0, width, 52.0}, true},
        // 30 units from the right edge: moved left until its right edge touches the area's.
        {{area.right() - 30.0, 200.0}, {area.right() - width, 200.0, width, 52.0}, false},
        {{area.x - 50.0, 300.0}, {area.x, 300.0, width, 52.0}, true},
        {{400.0, area.bottom() - 10.0}, {400.0, area.bottom() - 52.0, width, 52.0}, true},
        {{500.0, area.y - 40.0}, {500.0, area.y, width, 52.0}, true},
    };
    for (const auto& c : cases)
    {
        menu.popUp(c.anchor, nullptr, 0.0);
        EXPECT_EQ(windowOf(menu), c.expected) << c.anchor.x << ", " << c.anchor.y;
        EXPECT_EQ(menu.opensRight(), c.opensRight) << c.anchor.x << ", " << c.anchor.y;
        EXPECT_EQ(menu.frame(), Rect2D(0.0, 0.0, c.expected.width, c.expected.height));
        menu.close();
    }

    // The last argument of popUp is a lower bound for the width: 0 leaves the measured width, 250
    // replaces the narrower measured one.
    menu.popUp({100.0, 100.0}, nullptr, 250.0);
    EXPECT_EQ(windowOf(menu).width, 250.0) << "the minimum width";
    menu.close();
}

TEST_F(MenuPlacement, AnAnchorViewMovesTheAnchorToItsScreenPosition)
{
    MenuView anchorMenu(nullptr);
    anchorMenu.setMenu(menuOf("anchor", {menuEntry("A")}));
    anchorMenu.popUp({300.0, 400.0}, nullptr, 0.0);
    MenuView menu(nullptr);
    menu.setMenu(menuOf("m", {menuEntry("B")}));
    menu.popUp({10.0, 20.0}, &anchorMenu, 0.0);
    // The point is taken relative to the anchor view's top left corner on the screen: 300 + 10 and
    // 400 + 20.
    EXPECT_EQ(windowOf(menu).origin(), Point2D(310.0, 420.0));
    menu.close();
    anchorMenu.close();
}

TEST_F(MenuPlacement, AMenuTallerThanTheAreaGetsItsHeightAndTheDownStrip)
{
    MenuView menu(nullptr);
    menu.setMenu(bv::test::longMenu(70));
    menu.popUp({400.0, 300.0}, nullptr, 0.0);
    const Rect2D placed = windowOf(menu);
    // The 70 rows need 1276 units, more than the screen's 1080. The window therefore starts at the
    // top of the area instead of at the requested 300, while the content size keeps the full
    // height for scrolling.
    EXPECT_EQ(placed.y, area.y);
    EXPECT_EQ(placed.height, area.height);
    EXPECT_EQ(menu.getContentSize().height, 70.0 * 18.0 + 16.0);
    EXPECT_TRUE(menu.isDownArrowShown());
    EXPECT_FALSE(menu.isUpArrowShown());
    EXPECT_EQ(menu.getDownArrowRect(), Rect2D(0.0, area.height - 18.0, placed.width, 18.0));
    EXPECT_EQ(menu.getScrollOffset(), 0.0);
    menu.close();
}

TEST_F(MenuPlacement, ASubmenuThatDoesNotFitOpensLeftAndItsCascadeFollows)
{
    const MenuItem third = submenuEntry("Third", 3, {menuEntry("z")});
    const MenuItem second = submenuEntry("Second", 2, {third});
    const MenuItem first = submenuEntry("First", 1, {second});
    MenuView root(nullptr);
    root.setMenu(menuOf("m", {menuEntry("a"), first}));

    // Room for the root, not for its chain of four menus of 81.
    root.popUp({area.right() - 200.0, 100.0}, nullptr, 0.0);
    // The root is judged by its own width only, so it opens right even though its cascade will not
    // fit.
    ASSERT_TRUE(root.opensRight());
    // Highlighting with true opens the submenu at once; no message loop has to run before
    // getSubmenu. The pointer is used only up to root.close(), because closing hands the submenus
    // over for deletion.
    root.highlightItem(1, true);
    MenuView* sub = root.getSubmenu();
    ASSERT_NE(sub, nullptr);
    const Rect2D rootBounds = windowOf(root);
    // At most 200 - 81 = 119 units remain right of the root. The submenu alone could fit there,
    // but it and its two descendants need at least 3 * 81 = 243, so the whole chain decides the
    // side.
    EXPECT_FALSE(sub->opensRight());
    EXPECT_EQ(windowOf(*sub).right(), rootBounds.x - 1.0) << "one unit left of the parent's left edge";
    // Row 1 lies at 25, so the submenu's window starts 18 below the root's; its own first row, 7
    // units down, then meets the parent's row.
    EXPECT_EQ(windowOf(*sub).y, rootBounds.y + root.itemRect(1).y - 7.0) << "level with the row";

    sub->highlightItem(0, true);
    MenuView* subSub = sub->getSubmenu();
    ASSERT_NE(subSub, nullptr);
    EXPECT_FALSE(subSub->opensRight()) << "a cascade that turned left goes on to the left";
    EXPECT_EQ(windowOf(*subSub).right(), windowOf(*sub).x - 1.0);
    root.close();
}

TEST_F(MenuPlacement, ASubmenuOpensRightWhenItsChainFits)
{
    const MenuItem first = submenuEntry("First", 1, {menuEntry("x"), menuEntry("y")});
    MenuView root(nullptr);
    root.setMenu(menuOf("m", {first}));
    root.popUp({100.0, 100.0}, nullptr, 0.0);
    root.highlightItem(0, true);
    MenuView* sub = root.getSubmenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->opensRight());
    // Overlapping the parent by one unit, its first row level with the parent's row.
    EXPECT_EQ(windowOf(*sub).origin(), Point2D(100.0 + windowOf(root).width - 1.0, 100.0));
    EXPECT_EQ(sub->getMenu().title, "m") << "submenus carry the title of their root";
    root.close();
}

TEST_F(MenuPlacement, ACascadeTurnedLeftNearTheLeftEdgeStaysOnScreen)
{
    const MenuItem second = submenuEntry("Second", 2, {menuEntry("z")});
    const MenuItem first = submenuEntry("First", 1, {second});
    MenuView root(nullptr);
    root.setMenu(menuOf("m", {first}));
    // Pushed left at the right edge, the root no longer opens right, so its submenu turns left; a
    // root as wide as the screen leaves it no room there.
    root.popUp({area.right() - 10.0, 100.0}, nullptr, area.width);
    ASSERT_FALSE(root.opensRight());
    root.highlightItem(0, true);
    MenuView* sub = root.getSubmenu();
    ASSERT_NE(sub, nullptr);
    // Neither side has room, so only staying within the area is required; the submenu may cover
    // its parent.
    EXPECT_GE(windowOf(*sub).x, area.x);
    EXPECT_LE(windowOf(*sub).right(), area.right());
    root.close();
}

// --- Placement without display data

TEST_F(MenuPlacement, WithoutDisplaysAMenuKeepsToItsOwnersDisplayThenToTheOwnerWindow)
{
    bv::gui::windows::AuxWindow owner;
    bv::gui::base::View content;
    owner.setContentView(&content);
    owner.showAt({200.0, 150.0, 300.0, 200.0});
    const Rect2D ownerBounds = owner.screenBounds();
    ASSERT_EQ(ownerBounds, Rect2D(200.0, 150.0, 300.0, 200.0));

    // Larger than the owner window and unlike it on every side, so the result shows which of the
    // two rectangles the menu was kept in.
    const Rect2D ownerDisplay{100.0, 100.0, 900.0, 700.0};
    struct Case
    {
        const char* name;
        MenuView::DisplayLookup lookup;
        Rect2D keptIn;
    };
    // The cases walk down the fallbacks: the display at the menu's own point, then the one at the
    // owner's centre, here (350, 250), then the owner's window. The anchor ends up at (220, 180),
    // so the second lookup finds nothing for it. A display without height counts as none.
    const Case cases[] = {
        {"no displays at all", [](const Point2D&) { return Rect2D{}; }, ownerBounds},
        {"only the owner's centre is on a display",
         [&](const Point2D& point) { return point == ownerBounds.centre() ? ownerDisplay : Rect2D{}; }, ownerDisplay},
        {"a display with no height", [](const Point2D&) { return Rect2D(0.0, 0.0, 1920.0, 0.0); }, ownerBounds},
    };
    for (const auto& c : cases)
    {
        // Three rows need 70 units and fit into either rectangle; sixty need 1096 and exceed both,
        // which forces the height to be cut and the lower strip to show.
        for (const int rows : {3, 60})
        {
            MenuView menu(nullptr);
            // The lookup has to be in place before popUp, which asks it for the display while
            // placing the window.
            menu.setDisplayLookup(c.lookup);
            menu.setMenu(bv::test::longMenu(rows));
            const double contentHeight = menu.measureContent().height;
            menu.popUp({20.0, 30.0}, &content, 0.0);
            const Rect2D placed = windowOf(menu);
            const std::string what = std::string(c.name) + ", " + std::to_string(rows) + " rows";
            EXPECT_TRUE(menu.isOpen()) << what;
            EXPECT_EQ(placed.height, std::min(contentHeight, c.keptIn.height)) << what;
            EXPECT_GE(placed.x, c.keptIn.x) << what;
            EXPECT_GE(placed.y, c.keptIn.y) << what;
            EXPECT_LE(placed.right(), c.keptIn.right()) << what;
            EXPECT_LE(placed.bottom(), c.keptIn.bottom()) << what;
            EXPECT_EQ(menu.isDownArrowShown(), contentHeight > c.keptIn.height) << what;
            menu.close();
        }
    }
    owner.close();
}

TEST_F(MenuPlacement, WithoutDisplaysOrOwnerAMenuIsShownWholeWhereAsked)
{
    MenuView menu(nullptr);
    menu.setDisplayLookup([](const Point2D&) { return Rect2D{}; });
    menu.setMenu(bv::test::longMenu(5));
    const Rect2D content = menu.measureContent();
    menu.popUp({300.0, 250.0}, nullptr, 0.0);
    // With no rectangle to keep to, neither position nor height is corrected: five rows give 5 *
    // 18 + 16 = 106 units at exactly the requested point.
    EXPECT_EQ(windowOf(menu), Rect2D(300.0, 250.0, content.width, content.height));
    EXPECT_FALSE(menu.isDownArrowShown());

    // Its submenus too.
    menu.setMenu(menuOf("m", {submenuEntry("S", 1, {menuEntry("a"), menuEntry("b")})}));
    // The menu is still open from the first popUp, so this also covers placing an open menu again
    // after its rows were replaced.
    menu.popUp({300.0, 250.0}, nullptr, 0.0);
    menu.highlightItem(0, true);
    ASSERT_NE(menu.getSubmenu(), nullptr);
    const Rect2D sub = windowOf(*menu.getSubmenu());
    // Two rows keep their full 52 units, so a missing display must not reach the submenu as an
    // available height of zero.
    EXPECT_EQ(sub.height, menu.getSubmenu()->measureContent().height);
    EXPECT_GT(sub.x, 300.0);
    menu.close();
}
} // namespace
} // namespace menu_view_tests
