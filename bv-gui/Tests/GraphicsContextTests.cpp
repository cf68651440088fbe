/*
 * Checks the drawing layer in two ways: by reading the end points, colours and paths it hands to
 * the framework, and by painting and probing pixels. In the painting tests a lambda draws through
 * a GraphicsContext onto a black canvas, snapshot returns the image, and level, probesHold or
 * inkBounds examine it. White is the usual ink because probesHold wants a level above 250 for ink
 * and below 5 for none. Fill state carries over from one call to the next inside a lambda, so the
 * order of setColor, setGradient and the fills matters. The last test puts a real window on the
 * display instead.
 */
#include "GuiSnapshot.h"

#include "bv/gui/base/Gradient.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/GraphicsPath.h"
#include "bv/gui/base/ThemePalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using bv::core::ui::Color;
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::gui::base::Gradient;
using bv::gui::base::GradientStop;
using bv::gui::base::GraphicsContext;
using bv::test::Probe;

namespace
{
const Color white(1.0, 1.0, 1.0, 1.0);
const Color black(0.0, 0.0, 0.0, 1.0);

// The angle is in degrees; the last argument is the alpha of the whole gradient, here fully
// opaque.
Gradient blackToWhiteAt(double angle)
{
    return Gradient({{black, 0.0f}, {white, 1.0f}}, angle, 1.0);
}

void expectPoint(juce::Point<float> actual, float x, float y)
{
    EXPECT_NEAR(actual.x, x, 1.0e-3f);
    EXPECT_NEAR(actual.y, y, 1.0e-3f);
}
} // namespace

// --- Gradients ------------------------------------------------------------------------------

TEST(Gradient, AngleEndPointsAcrossTheBox)
{
    // The rule worked out at the last row also explains the square ones: at 45 degrees on a 100 by
    // 100 box, m = 100, the direction is (70.7, 70.7) and k = 0.707. Dividing by k stretches the
    // end to (100, 100), the far corner.
    struct Case
    {
        double angle;
        Rect2D box;
        float x1, y1, x2, y2;
    };
    // Angles turn clockwise because y grows downwards: 0 runs right and 90 runs down. When the
    // direction points left or up, the start moves to the opposite edge. So 180 starts at x = 10 +
    // 100 = 110 and ends at 10, and -90 starts at y = 20 + 50 = 70 and ends at 20.
    const Case cases[] = {
        {90.0, {10.0, 20.0, 100.0, 50.0}, 10.0f, 20.0f, 10.0f, 70.0f},
        {0.0, {10.0, 20.0, 100.0, 50.0}, 10.0f, 20.0f, 110.0f, 20.0f},
        {180.0, {10.0, 20.0, 100.0, 50.0}, 110.0f, 20.0f, 10.0f, 20.0f},
        {-90.0, {10.0, 20.0, 100.0, 50.0}, 10.0f, 70.0f, 10.0f, 20.0f},
        {45.0, {0.0, 0.0, 100.0, 100.0}, 0.0f, 0.0f, 100.0f, 100.0f},
        // Off the origin the end keeps its place relative to the box.
        {45.0, {50.0, 20.0, 100.0, 100.0}, 50.0f, 20.0f, 150.0f, 120.0f},
        // m = 200, direction (173.2, 100), k = max(0.866, 1) = 1.
        {30.0, {30.0, 40.0, 200.0, 100.0}, 30.0f, 40.0f, 30.0f + 200.0f * std::sqrt(3.0f) / 2.0f, 140.0f},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE("angle " + std::to_string(test.angle) + " at x " + std::to_string(test.box.x));
        const auto framework = GraphicsContext::frameworkGradient(test.box, blackToWhiteAt(test.angle));
        expectPoint(framework.point1, test.x1, test.y1);
        expectPoint(framework.point2, test.x2, test.y2);
        EXPECT_FALSE(framework.isRadial);
    }
}

TEST(Gradient, AngledGradientMovesWithItsBox)
{
    // The angles reach all four quadrants, so the start is tried at different corners of the box.
    // Shifting the box by (300, 200) must shift both ends by the same amount and leave the slope
    // as it was.
    for (const double angle : {20.0, 45.0, 135.0, 200.0, 300.0})
    {
        SCOPED_TRACE("angle " + std::to_string(angle));
        const auto atOrigin = GraphicsContext::frameworkGradient({0.0, 0.0, 80.0, 30.0}, blackToWhiteAt(angle));
        const auto moved = GraphicsContext::frameworkGradient({300.0, 200.0, 80.0, 30.0}, blackToWhiteAt(angle));
        expectPoint(moved.point1, atOrigin.point1.x + 300.0f, atOrigin.point1.y + 200.0f);
        EXPECT_NEAR(moved.point2.x, atOrigin.point2.x + 300.0f, 1.0e-2f);
        EXPECT_NEAR(moved.point2.y, atOrigin.point2.y + 200.0f, 1.0e-2f);
    }
}

TEST(Gradient, EmptyBoxGivesFiniteEndPoints)
{
    // Fitting the direction to the box involves its sides, so a zero width or height could turn
    // into a division by zero. The end only has to be finite; no particular place is required.
    for (const Rect2D box : {Rect2D(5.0, 5.0, 0.0, 0.0), Rect2D(5.0, 5.0, 40.0, 0.0), Rect2D(5.0, 5.0, 0.0, 40.0)})
    {
        const auto framework = GraphicsContext::frameworkGradient(box, blackToWhiteAt(45.0));
        EXPECT_TRUE(std::isfinite(framework.point2.x) && std::isfinite(framework.point2.y));
    }
}

TEST(Gradient, TwoPointGradientIgnoresTheBox)
{
    // Building a gradient from two points makes it radial and leaves the angle unset.
    const Gradient gradient({{black, 0.0f}, {white, 1.0f}}, Point2D(5.0, 6.0), Point2D(50.0, 60.0), 1.0);
    EXPECT_TRUE(gradient.radial);
    EXPECT_FALSE(gradient.angle);
    // The boxes do not overlap, so an end point derived from either of them would show up as a
    // difference.
    for (const Rect2D box : {Rect2D(0.0, 0.0, 10.0, 10.0), Rect2D(100.0, 200.0, 30.0, 40.0)})
    {
        const auto framework = GraphicsContext::frameworkGradient(box, gradient);
        expectPoint(framework.point1, 5.0f, 6.0f);
        expectPoint(framework.point2, 50.0f, 60.0f);
        EXPECT_TRUE(framework.isRadial);
    }
}

TEST(Gradient, StopsArePackedWithTheGradientAlpha)
{
    // Alpha 0.5 times 0.5 is 0.25: 63.75 rounds to 64.
    const Gradient gradient({{Color(1.0, 0.5, 0.0, 0.5), 0.0f}, {white, 1.0f}}, 0.0, 0.5);
    const auto framework = GraphicsContext::frameworkGradient({0.0, 0.0, 10.0, 10.0}, gradient);
    ASSERT_EQ(framework.getNumColours(), 2);
    // Read as alpha, red, green, blue: 0x40 is the 64 from above, red 1.0 is 0xff, and green 0.5
    // gives 127.5, which rounds to 128 or 0x80. The second stop has alpha 1.0 times 0.5, again
    // 127.5 and so 128.
    EXPECT_EQ(framework.getColour(0).getARGB(), 0x40ff8000u);
    EXPECT_EQ(framework.getColour(1).getAlpha(), 128);
}

TEST(Gradient, KeepsAtMostSevenStops)
{
    std::vector<GradientStop> stops;
    // Eight stops, one more than fit, at offsets 0, 1/7 and so on up to 1. The constructor cuts
    // the list to seven, and addStop on a full gradient is ignored without an error.
    for (int index = 0; index < 8; ++index)
        stops.push_back({Color::grey(index / 7.0, 1.0), static_cast<float>(index) / 7.0f});
    Gradient gradient(stops, 0.0, 1.0);
    EXPECT_EQ(gradient.stopCount, 7);
    gradient.addStop({white, 1.0f});
    EXPECT_EQ(gradient.stopCount, 7);
    EXPECT_EQ(GraphicsContext::frameworkGradient({0.0, 0.0, 10.0, 10.0}, gradient).getNumColours(), 7);
}

TEST(Gradient, SetPointsNeedsAStart)
{
    Gradient gradient;
    // An end without a start sets nothing: points() stays empty instead of holding half a pair.
    gradient.setPoints(std::nullopt, Point2D(3.0, 4.0));
    EXPECT_FALSE(gradient.points());
    gradient.setPoints(Point2D(1.0, 2.0), Point2D(3.0, 4.0));
    ASSERT_TRUE(gradient.points());
    EXPECT_EQ(gradient.points()->first, Point2D(1.0, 2.0));
    EXPECT_EQ(gradient.points()->second, Point2D(3.0, 4.0));
}

TEST(Gradient, AngledFillFollowsEachShape)
{
    const auto image = bv::test::snapshot(220, 20,
                                          [](GraphicsContext& g)
                                          {
                                              g.setGradient(blackToWhiteAt(0.0));
                                              g.fillRect({100.0, 0.0, 100.0, 10.0});
                                          });
    // The gradient runs from x = 100 to 200, so x = 102 is about 2 percent along and nearly black,
    // and x = 197 about 97 percent and nearly white. Spread over the 220 wide canvas instead, x =
    // 102 would be close to mid grey and fail.
    EXPECT_LT(bv::test::level(image, 102, 5), 30);
    EXPECT_GT(bv::test::level(image, 197, 5), 225);
    EXPECT_TRUE(bv::test::probesHold(image, {{50, 5, false}, {210, 5, false}}));
}

TEST(Gradient, TwoPointFillStaysOnTheCanvas)
{
    Gradient gradient({{black, 0.0f}, {white, 1.0f}});
    // Set by hand because this constructor call passes the stops alone, without an alpha.
    gradient.alpha = 1.0;
    gradient.setPoints(Point2D(0.0, 0.0), Point2D(100.0, 0.0));
    const auto image = bv::test::snapshot(100, 10,
                                          [&](GraphicsContext& g)
                                          {
                                              g.setGradient(gradient);
                                              g.fillRect({0.0, 0.0, 50.0, 10.0});
                                              g.fillRect({50.0, 0.0, 50.0, 10.0});
                                          });
    // Three quarters along the canvas, not halfway along the second rectangle.
    EXPECT_NEAR(bv::test::level(image, 75, 5), 191, 12);
    // A quarter along the canvas is 0.25 * 255, about 64. Halfway along the first rectangle would
    // be about 128, far outside the tolerance of 12.
    EXPECT_NEAR(bv::test::level(image, 25, 5), 64, 12);
}

TEST(Gradient, SetColorDropsTheGradient)
{
    const auto image = bv::test::snapshot(40, 10,
                                          [](GraphicsContext& g)
                                          {
                                              g.setGradient(blackToWhiteAt(0.0));
                                              g.setColor(white);
                                              g.fillRect({0.0, 0.0, 40.0, 10.0});
                                          });
    // Under the gradient x = 1 would be nearly black, so full ink there shows that setColor
    // replaced it.
    EXPECT_TRUE(bv::test::probesHold(image, {{1, 5, true}, {38, 5, true}}));
}

TEST(Gradient, EmptyGradientPaintsNothing)
{
    const auto image = bv::test::snapshot(20, 20,
                                          [](GraphicsContext& g)
                                          {
                                              Gradient empty;
                                              // With the angle set, the lack of stops is the only
                                              // thing missing from this gradient.
                                              empty.angle = 0.0;
                                              g.setGradient(empty);
                                              g.fillRect({0.0, 0.0, 20.0, 20.0});
                                          });
    EXPECT_TRUE(bv::test::probesHold(image, {{10, 10, false}}));
}

// --- Shapes ---------------------------------------------------------------------------------

TEST(GraphicsContext, AlignedLinesFillTheirPixelRectangles)
{
    struct Case
    {
        float x1, y1, x2, y2, thickness;
        juce::Rectangle<int> filled;
    };
    // A vertical line includes both end pixels: from y = 5 to 1 it covers rows 1 to 5, a height of
    // 5. A horizontal one leaves out the pixel at its larger x: from 1 to 4 it covers columns 1 to
    // 3. Thickness 3 is centred, so y = 8 fills rows 7 to 9, while thickness 2 at x = 10 fills
    // columns 10 and 11. The order of the end points makes no difference.
    const Case cases[] = {
        {10.0f, 5.0f, 10.0f, 1.0f, 1.0f, {10, 1, 1, 5}},
        {10.0f, 5.0f, 10.0f, 1.0f, 2.0f, {10, 1, 2, 5}},
        {1.0f, 5.0f, 4.0f, 5.0f, 1.0f, {1, 5, 3, 1}},
        {4.0f, 8.0f, 1.0f, 8.0f, 3.0f, {1, 7, 3, 3}},
    };
    for (const auto& line : cases)
    {
        SCOPED_TRACE("line from " + std::to_string(line.x1) + ", " + std::to_string(line.y1) + " thickness " +
                     std::to_string(line.thickness));
        const auto image = bv::test::snapshot(16, 16,
                                              [&](GraphicsContext& g)
                                              {
                                                  g.setColor(white);
                                                  g.drawAlignedLine(line.x1, line.y1, line.x2, line.y2, line.thickness);
                                              });
        std::vector<Probe> probes;
        // All 256 pixels are probed, so ink outside the expected rectangle fails the test as well
        // as a gap inside it.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                probes.push_back({x, y, line.filled.contains(x, y)});
        EXPECT_TRUE(bv::test::probesHold(image, probes));
    }
}

TEST(GraphicsContext, AlignedLineIgnoresNonFiniteInput)
{
    const auto image =
        bv::test::snapshot(16, 16,
                           [](GraphicsContext& g)
                           {
                               g.setColor(white);
                               // One line has an infinite end and the other a NaN thickness;
                               // either alone must make the call draw nothing.
                               g.drawAlignedLine(2.0f, 2.0f, 2.0f, std::numeric_limits<float>::infinity(), 1.0f);
                               g.drawAlignedLine(2.0f, 2.0f, 8.0f, 2.0f, std::nanf(""));
                           });
    EXPECT_TRUE(bv::test::inkBounds(image).isEmpty());
}

TEST(GraphicsContext, DrawRectOutlinesInsideTheRectangle)
{
    const auto image = bv::test::snapshot(16, 16,
                                          [](GraphicsContext& g)
                                          {
                                              g.setColor(white);
                                              // The outline is one pixel wide and lies inside the
                                              // bounds: columns and rows 0 and 9 are inked, while
                                              // (1, 1) and (10, 5) are not. The second rectangle
                                              // has an infinite width and must be skipped, which
                                              // the probe at (13, 13) checks.
                                              g.drawRect({0.0, 0.0, 10.0, 10.0});
                                              g.drawRect({12.0, 12.0, std::numeric_limits<double>::infinity(), 2.0});
                                          });
    EXPECT_TRUE(bv::test::probesHold(image, {{0, 0, true},
                                             {9, 0, true},
                                             {0, 9, true},
                                             {9, 9, true},
                                             {5, 0, true},
                                             {1, 1, false},
                                             {5, 5, false},
                                             {10, 5, false},
                                             {13, 13, false}}));
}

TEST(GraphicsContext, PolygonWithNonFinitePointDrawsNothing)
{
    const std::vector<Point2D> triangle{{0.0, 0.0}, {20.0, 0.0}, {0.0, 20.0}};
    std::vector<Point2D> broken = triangle;
    // The valid triangle is still in the list, so an empty image means that one bad point drops
    // the whole polygon and not just itself.
    broken.push_back({std::nan(""), 5.0});
    const auto drawn = bv::test::snapshot(20, 20,
                                          [&](GraphicsContext& g)
                                          {
                                              g.setColor(white);
                                              g.fillPolygon(triangle.data(), triangle.size());
                                          });
    const auto skipped = bv::test::snapshot(20, 20,
                                            [&](GraphicsContext& g)
                                            {
                                                g.setColor(white);
                                                g.fillPolygon(broken.data(), broken.size());
                                            });
    // The long side runs along x + y = 20: (3, 3) adds up to 6 and is inside, (17, 17) to 34 and
    // is outside.
    EXPECT_TRUE(bv::test::probesHold(drawn, {{3, 3, true}, {17, 17, false}}));
    EXPECT_TRUE(bv::test::inkBounds(skipped).isEmpty());
}

TEST(GraphicsContext, RoundedRectCornerMaskRoundsOnlyTheChosenCorners)
{
    const auto image = bv::test::snapshot(40, 40,
                                          [](GraphicsContext& g)
                                          {
                                              g.setColor(white);
                                              // The mask has one bit for a corner. Bits 1 and 8
                                              // round the top left and bottom right, whose corner
                                              // pixels stay black, while the other two corners
                                              // stay square and filled.
                                              g.fillRoundedRect({0.0, 0.0, 40.0, 40.0}, 10.0, 1u | 8u);
                                          });
    EXPECT_TRUE(
        bv::test::probesHold(image, {{0, 0, false}, {39, 0, true}, {0, 39, true}, {39, 39, false}, {20, 20, true}}));
}

TEST(GraphicsContext, FillAllKeepsTheFill)
{
    const auto image = bv::test::snapshot(20, 20,
                                          [](GraphicsContext& g)
                                          {
                                              g.setColor(white);
                                              // The first colour has alpha 0 and so leaves no blue
                                              // behind; the second paints the canvas black. The
                                              // rectangle after them must still come out white,
                                              // which shows that fillAll does not replace the
                                              // colour set before it.
                                              g.fillAll(Color(0.0, 0.0, 1.0, 0.0));
                                              g.fillAll(Color(0.0, 0.0, 0.0, 1.0));
                                              g.fillRect({0.0, 0.0, 10.0, 20.0});
                                          });
    EXPECT_TRUE(bv::test::probesHold(image, {{5, 10, true}, {15, 10, false}}));
}

TEST(GraphicsContext, ArcsNeedPositiveRadii)
{
    bv::gui::base::GraphicsPath path;
    // A single zero or negative radius is enough for the arc to be left out, so the path stays
    // empty until both are positive.
    path.addCentredArc(10.0f, 10.0f, 0.0f, 5.0f, 0.0f, 0.0f, 3.0f);
    path.addCentredArc(10.0f, 10.0f, 5.0f, -1.0f, 0.0f, 0.0f, 3.0f);
    EXPECT_TRUE(path.native().isEmpty());
    path.addCentredArc(10.0f, 10.0f, 5.0f, 5.0f, 0.0f, 0.0f, 3.0f);
    EXPECT_FALSE(path.native().isEmpty());
    path.clear();
    EXPECT_TRUE(path.native().isEmpty());
}

TEST(GraphicsContext, ExceptionsNeverLeaveAPaint)
{
    // The snapshot returns at all only when the exception stays inside the paint call.
    const auto image = bv::test::snapshot(10, 10,
                                          [](GraphicsContext& g)
                                          {
                                              g.setColor(white);
                                              g.fillRect({0.0, 0.0, 5.0, 10.0});
                                              // What was painted before the throw stays in the
                                              // image: the left half is white and the right half
                                              // keeps the black background.
                                              throw std::runtime_error("drawing failed");
                                          });
    EXPECT_TRUE(bv::test::probesHold(image, {{2, 5, true}, {7, 5, false}}));
}

TEST(ThemePalette, ColoursComeFromTheSinglePrecisionBrightness)
{
    // The float 1.4 widened to double is about 1.39999998, not the double 1.4. The expected
    // colours need the same widened value, or they would differ from the palette in their last
    // digits.
    const double v = 1.4f;
    EXPECT_EQ(bv::gui::base::themeBrightness(), 1.4f);
    EXPECT_EQ(bv::gui::base::themeBackgroundColor(), Color(31.0 * v / 255.0, 31.0 * v / 255.0, 35.0 * v / 255.0, 1.0));
    EXPECT_EQ(bv::gui::base::themeFillColor(), Color(25.0 * v / 255.0, 25.0 * v / 255.0, 27.0 * v / 255.0, 1.0));
    // The inverse takes each colour channel of the fill from 1 and leaves alpha at 1: red is 1 -
    // 25 * 1.4 / 255, about 0.863.
    EXPECT_EQ(bv::gui::base::themeInverseFillColor(),
              Color(1.0 - 25.0 * v / 255.0, 1.0 - 25.0 * v / 255.0, 1.0 - 27.0 * v / 255.0, 1.0));
}

TEST(GuiHarness, WindowOnTheDisplayPaintsThroughTheContext)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display; scripts/test runs this under Xvfb";
    bv::test::DrawingComponent window(
        [](GraphicsContext& g)
        {
            g.setColor(white);
            g.fillRect({0.0, 0.0, 20.0, 40.0});
        });
    // Has to come before addToDesktop, which creates the native window: without a handler, an X
    // error raised from then on would end the test process.
    bv::test::installQuietXErrorHandler();
    window.setBounds(100, 100, 40, 40);
    window.addToDesktop(0);
    window.setVisible(true);
    // A window appears only as the display's events are handled, so the message loop has to run
    // until the component reports that it is showing.
    EXPECT_TRUE(bv::test::runMessageLoopUntil([&] { return window.isOnDesktop() && window.isShowing(); }));
    // Renders the component into an image of its own rather than reading the screen, so the probes
    // still work after the window has left the desktop.
    const auto image = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    window.removeFromDesktop();
    EXPECT_TRUE(bv::test::probesHold(image, {{10, 20, true}, {30, 20, false}}));
}
