/*
 * Drags a resize corner with made-up mouse events and checks which zoom it asks its delegate for.
 * The corner adds the movement in screen pixels to the editor's size at the current zoom, divides
 * each side by its unscaled size, takes the smaller ratio and holds it within the zoom range. The
 * delegate only records the request, so the corner's own zoom stays put between drags. The last
 * test sends the same gesture through the mouse manager instead of calling the corner directly.
 */
#include "WidgetTestSupport.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/ResizeCorner.h"
#include "bv/plugin/gui/ResizeDelegate.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using bv::gui::base::ViewMouseEvent;
using bv::plugin::gui::ResizeCorner;
using bv::plugin::gui::ResizeDelegate;

struct RecordingResize : ResizeDelegate
{
    void resizeToZoom(double zoom) override { zooms.push_back(zoom); }
    std::vector<double> zooms;
};

ViewMouseEvent onScreen(double x, double y)
{
    ViewMouseEvent event;
    event.screenX = x;
    event.screenY = y;
    event.inside = true;
    return event;
}

// The product's corner: Velmora's 800 x 556 editor, the corner at (770, 526, 30, 30).
struct ProductCorner
{
    explicit ProductCorner(double zoom)
    {
        corner.setUnscaledFrame({770, 526, 30, 30});
        corner.setScale(zoom);
        corner.setDelegate(&delegate);
    }

    // Press at the corner's screen position, then drag by (dx, dy) pixels; the zoom asked for.
    double drag(double dx, double dy)
    {
        corner.mouseDown(onScreen(1000, 700));
        corner.mouseDragged(onScreen(1000 + dx, 700 + dy));
        // A drag that asked for nothing gives -1, which no expected zoom equals, so it can't pass
        // by accident.
        return delegate.zooms.empty() ? -1.0 : delegate.zooms.back();
    }

    ResizeCorner corner{"Velmora", 800.0, 556.0};
    RecordingResize delegate;
};

TEST(ResizeCornerTests, ADragAsksForTheZoomOfTheDirectionThatGrowsLess)
{
    struct Case
    {
        const char* name;
        double zoom;
        double dx;
        double dy;
        double expected;
    };
    // At zoom 2 the editor is 1600 x 1112, so (+800, +556) gives 2400 / 800 and 1668 / 556, both
    // 3. Far out the ratios are about 12 and 17, far in both are negative, so there the range
    // decides.
    const Case cases[] = {
        // rx = 880 / 800 = 1.1, ry = 566 / 556: the smaller wins.
        {"(+80, +10) at zoom 1", 1.0, 80, 10, 1.0179856115107915},
        {"(+800, +556) at zoom 2", 2.0, 800, 556, 3.0},
        {"far up and to the left stops at the minimum", 1.0, -5000, -5000, 0.25},
        {"far out stops at the maximum", 1.0, 9000, 9000, 4.0},
        {"no movement keeps the zoom", 1.5, 0, 0, 1.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProductCorner product(c.zoom);
        EXPECT_DOUBLE_EQ(product.drag(c.dx, c.dy), c.expected);
    }
}

TEST(ResizeCornerTests, TheZoomRangeTakesTheMaximumFirst)
{
    ProductCorner product(1.0);
    product.corner.setZoomRange(2.0, 0.6); // Pro Tools' minimum
    EXPECT_EQ(product.corner.maximumZoom(), 2.0);
    EXPECT_EQ(product.corner.minimumZoom(), 0.6);
    EXPECT_DOUBLE_EQ(product.drag(-5000, -5000), 0.6);
    EXPECT_DOUBLE_EQ(product.drag(9000, 9000), 2.0);
}

TEST(ResizeCornerTests, TheDragIsMeasuredFromTheLastPress)
{
    ProductCorner product(1.0);
    product.corner.mouseDown(onScreen(100, 100));
    product.corner.mouseDragged(onScreen(180, 200));
    product.corner.mouseDown(onScreen(500, 500));
    product.corner.mouseDragged(onScreen(580, 610));
    ASSERT_EQ(product.delegate.zooms.size(), 2u);
    // From the last press the drag is (+80, +110): 880 / 800 = 1.1 against 666 / 556, about 1.2.
    // Measured from the first press it would be (+480, +510) and ask for 1.6.
    EXPECT_DOUBLE_EQ(product.delegate.zooms[1], 1.1);
}

TEST(ResizeCornerTests, WithoutADelegateADragAsksNobody)
{
    ResizeCorner corner("Velmora", 800.0, 556.0);
    corner.setUnscaledFrame({770, 526, 30, 30});
    corner.mouseDown(onScreen(10, 10));
    corner.mouseDragged(onScreen(90, 20));
    SUCCEED();
}

TEST(ResizeCornerTests, ThePictureFillsTheCornerAndCarriesTheHelpTextAndCursor)
{
    ProductCorner product(2.0);
    EXPECT_EQ(product.corner.frame().x, 1540.0);
    EXPECT_EQ(product.corner.frame().width, 60.0);
    // A reference, so the help text set further down shows up here without asking for the icon
    // again.
    const auto& icon = product.corner.icon();
    EXPECT_EQ(icon.frame().x, 0.0);
    EXPECT_EQ(icon.frame().y, 0.0);
    EXPECT_EQ(icon.frame().width, 60.0);
    EXPECT_EQ(icon.frame().height, 60.0);
    EXPECT_EQ(icon.tooltip(), "Resize,,Click and drag to resize Velmora's GUI");
    EXPECT_EQ(const_cast<bv::gui::controls::ImageView&>(icon).cursor(), bv::gui::base::CursorKind::ResizeCorner);
    EXPECT_EQ(icon.imageLayer().width(), 52.0);
    EXPECT_FALSE(product.corner.drawsBackground());

    product.corner.setHelpText("Resize,,Drag");
    EXPECT_EQ(icon.tooltip(), "Resize,,Drag");
}

// Through the mouse manager: a press on the picture reaches the corner, and so does the drag.
class ResizeCornerRoutingTests : public bv::test::WidgetManagersTest
{
};

TEST_F(ResizeCornerRoutingTests, PressesOnThePictureReachTheCorner)
{
    bv::gui::base::View editor;
    editor.setFrame({0, 0, 800, 556});
    ResizeCorner corner("Velmora", 800.0, 556.0);
    editor.addSubview(&corner);
    corner.setUnscaledFrame({770, 526, 30, 30});
    RecordingResize delegate;
    corner.setDelegate(&delegate);
    mouse->addWindow(&editor);
    mouse->focusChanged(editor.pimpl());

    mouse->handleMouseDown(screenEvent(790, 550));
    // The pointer leaves the 800 x 556 editor here, yet the drag still goes to the corner that
    // took the press: (+80, +10) gives 566 / 556.
    mouse->handleMouseDrag(screenEvent(870, 560));
    mouse->handleMouseUp(screenEvent(870, 560));
    ASSERT_EQ(delegate.zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate.zooms[0], 1.0179856115107915);
    // The manager belongs to the fixture and outlives the editor, so the window is taken out
    // before the editor goes.
    mouse->removeWindow(&editor);
}
} // namespace
