/*
 * Checks where a dome view puts its dots, how large and opaque they are, and when a position is
 * taken or skipped. Each test builds a fresh 240 x 240 view, sets a dot's position and then either
 * reads its rect back from particles() or compares pixels of snapshots. Dots start hidden, so the
 * drawing tests can take a background snapshot before making one visible.
 */
#include "WidgetTestSupport.h"

#include "bv/plugin/gui/view/DomeParticleView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dome_particle_view_tests
{
namespace
{
using bv::core::ui::Color;
using bv::core::ui::Rect2D;
using bv::plugin::gui::view::DomeParticle;
using bv::plugin::gui::view::DomeParticleView;

constexpr double pi = 3.14159265358979323846;

// The tolerance absorbs rounding in the trigonometry: cos(pi / 2) in doubles is about 6e-17 rather
// than 0.
void expectRect(const Rect2D& actual, const Rect2D& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// The Detune dome of the product editor: 100 voices, radius 112, dots of 6, in a 240 x 240 view.
struct DetuneDome
{
    DetuneDome(double zoom = 1.0)
    {
        // The frame is given before zoom, so its centre is (120, 120) at every zoom while the
        // rects read back are multiplied by the zoom.
        dome.setUnscaledFrame({0, 0, 240, 240});
        dome.setScale(zoom);
    }
    DomeParticleView dome{100, 112.0, 6.0};
};

TEST(DomeParticleViewTests, VoicesArePlacedFromAboveWithAzimuthZeroUp)
{
    struct Case
    {
        const char* name;
        double zoom;
        // Distance as a fraction of the radius, then azimuth and elevation in radians.
        DomeParticle::Position position;
        Rect2D expected;
    };
    // The expected centre is x = 120 + 112 d cos(el) sin(az), y = 120 - 112 d cos(el) cos(az), and
    // the side is 6 + d sin(el), all times the zoom. Half way behind gives y = 120 + 56 = 176,
    // less half a dot: 173.
    const Case cases[] = {
        {"straight ahead at the rim", 1.0, {1.0, 0.0, 0.0}, {117, 5, 6, 6}},
        {"at the rim, zoom 2", 2.0, {1.0, 0.0, 0.0}, {234, 10, 12, 12}},
        {"to the right", 1.0, {1.0, pi / 2, 0.0}, {229, 117, 6, 6}},
        {"behind, half way", 1.0, {0.5, pi, 0.0}, {117, 173, 6, 6}},
        // Overhead: in the centre, the dot grown by d x 1.
        {"overhead", 1.0, {1.0, 0.0, pi / 2}, {116.5, 116.5, 7, 7}},
        {"overhead, zoom 2", 2.0, {1.0, 0.0, pi / 2}, {233, 233, 14, 14}},
        // Past the zenith the elevation folds back: 120 degrees grows the dot as 60 degrees does.
        {"past the zenith",
         1.0,
         {1.0, 0.0, 2 * pi / 3},
         {120 - (6 + std::sin(pi / 3)) / 2, 120 + 56 - (6 + std::sin(pi / 3)) / 2, 6 + std::sin(pi / 3),
          6 + std::sin(pi / 3)}},
        // Below the horizon the dot shrinks.
        {"below", 1.0, {1.0, 0.0, -pi / 6}, {120 - 2.75, 120 - 112 * std::cos(pi / 6) - 2.75, 5.5, 5.5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DetuneDome view(c.zoom);
        view.dome.setParticle(0, c.position);
        expectRect(view.dome.particles()[0].rect, c.expected);
    }
}

TEST(DomeParticleViewTests, AZoomChangeScalesThePlacedDotsAndTheSamePositionDoesNotMoveThemAgain)
{
    DetuneDome view;
    view.dome.setParticle(3, {1.0, 0.0, 0.0});
    // Here the zoom follows the placement, so the stored rect itself has to be rescaled, from
    // {117, 5, 6, 6} to twice that.
    view.dome.setScale(2.0);
    expectRect(view.dome.particles()[3].rect, {234, 10, 12, 12});

    // A new layout of another size: the dot keeps its rect until its position changes.
    view.dome.setUnscaledFrame({0, 0, 300, 300});
    view.dome.setParticle(3, {1.0, 0.0, 0.0});
    expectRect(view.dome.particles()[3].rect, {234, 10, 12, 12});
    // The tiniest change of elevation counts as a new position. Its cosine is still 1, so only the
    // new frame moves the dot: x becomes (150 - 3) x 2 = 294.
    view.dome.setParticle(3, {1.0, 0.0, 1e-300});
    EXPECT_NE(view.dome.particles()[3].rect.x, 234.0);
}

TEST(DomeParticleViewTests, TheFirstPlacementHappensWhateverThePosition)
{
    DetuneDome view;
    // An all-zero position must not be mistaken for an unchanged one, or the dot would never get a
    // rect.
    view.dome.setParticle(0, {0.0, 0.0, 0.0});
    expectRect(view.dome.particles()[0].rect, {117, 117, 6, 6});
}

TEST(DomeParticleViewTests, IndicesBeyondTheCountAndPositionsThatAreNotNumbersAreIgnored)
{
    DetuneDome view;
    // With 100 voices the last valid index is 99, so 100 is the first one out of range.
    view.dome.setParticle(100, {1.0, 0.0, 0.0});
    view.dome.setParticleVisible(100, true);
    view.dome.setParticleColour(100, Color(1, 0, 0, 1));
    ASSERT_EQ(view.dome.particles().size(), 100u);

    view.dome.setParticle(0, {1.0, 0.0, 0.0});
    // The dot keeps its last valid rect, at the rim.
    view.dome.setParticle(0, {std::nan(""), 0.0, 0.0});
    expectRect(view.dome.particles()[0].rect, {117, 5, 6, 6});
}

// The red level at a dot's centre over the dome picture, once without and once with the dot.
struct RedAtDot
{
    int without;
    int with;
};

RedAtDot drawnRed(const DomeParticle::Position& position, const Color& colour)
{
    DetuneDome view;
    view.dome.setParticle(0, position);
    view.dome.setParticleColour(0, colour);
    const auto& rect = view.dome.particles()[0].rect;
    // The snapshot is read at zoom 1, where view coordinates serve as pixel coordinates; the
    // centre lies well inside the dot, away from its blended edge.
    const int x = int(rect.x + rect.width / 2);
    const int y = int(rect.y + rect.height / 2);
    const auto before = bv::test::snapshotOf(view.dome);
    view.dome.setParticleVisible(0, true);
    const auto after = bv::test::snapshotOf(view.dome);
    return {before.getPixelAt(x, y).getRed(), after.getPixelAt(x, y).getRed()};
}

TEST(DomeParticleViewTests, AVoiceBelowTheHorizonIsDrawnAtThreeQuarterOpacityWhateverItsColour)
{
    struct Case
    {
        double elevation;
        double drawnAlpha;
    };
    // Elevation 0 still counts as above the horizon and keeps the colour's own alpha.
    for (const auto& c : {Case{0.3, 0.1}, Case{0.0, 0.1}, Case{-0.3, 0.75}})
    {
        SCOPED_TRACE(c.elevation);
        const auto red = drawnRed({0.5, 1.0, c.elevation}, Color(1.0, 0.0, 0.0, 0.1));
        // Blending pure red over the background: a level of 55 would become 75 at alpha 0.1 and
        // 205 at 0.75.
        const double expected = red.without + (255 - red.without) * c.drawnAlpha;
        EXPECT_NEAR(red.with, expected, 3.0);
    }
}

TEST(DomeParticleViewTests, HiddenVoicesAreNotDrawn)
{
    DetuneDome view;
    view.dome.setParticle(0, {0.5, 1.0, 0.0});
    view.dome.setParticleColour(0, Color(1.0, 0.0, 0.0, 1.0));
    const auto hidden = bv::test::snapshotOf(view.dome);
    const auto& rect = view.dome.particles()[0].rect;
    const int x = int(rect.x + rect.width / 2);
    const int y = int(rect.y + rect.height / 2);
    // The background must not be strongly red already, or the check after showing the dot would
    // prove nothing.
    EXPECT_LT(hidden.getPixelAt(x, y).getRed(), 200);
    view.dome.setParticleVisible(0, true);
    const auto shown = bv::test::snapshotOf(view.dome);
    EXPECT_GT(shown.getPixelAt(x, y).getRed(), 250);
}
} // namespace
} // namespace dome_particle_view_tests
