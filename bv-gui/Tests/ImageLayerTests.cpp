/*
 * Checks the path of a picture from its transform to the pixels it leaves on a canvas. The first
 * tests map single points through transforms and compare them with values worked out by hand, so a
 * wrong order of operations shows up without drawing. The later ones draw a layer, or a picture
 * directly, into a small snapshot and probe which pixels received ink. The pictures are plain
 * white, so covered and untouched pixels are easy to tell apart.
 */
#include "GuiSnapshot.h"

#include "bv/gui/base/AffineTransform.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/ImageLayer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace image_layer_tests
{

using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;
using bv::gui::base::AffineTransform;
using bv::gui::base::GraphicsContext;
using bv::gui::base::Image;
using bv::gui::base::ImageLayer;
using bv::test::Probe;

namespace
{
// A white picture of the given size, decoded from PNG bytes as the stored pictures are.
Image whitePicture(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), juce::Colours::white);
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return Image::decode(stream.getData(), stream.getDataSize(), bv::gui::base::ImageFileType::png);
}

// The point is taken by value because apply changes it in place.
Point2D mapped(const AffineTransform& transform, Point2D point)
{
    transform.apply(point);
    return point;
}

// The transforms take float arguments, and a turn by a rounded pi does not land exactly on whole
// numbers, hence the tolerance.
void expectPoint(const Point2D& actual, double x, double y)
{
    EXPECT_NEAR(actual.x, x, 1.0e-4);
    EXPECT_NEAR(actual.y, y, 1.0e-4);
}
} // namespace

TEST(AffineTransform, OperationsFollowTheTransform)
{
    AffineTransform transform;
    expectPoint(mapped(transform, {3.0, 4.0}), 3.0, 4.0);

    transform.translate(1.0f, 2.0f);
    transform.scale(2.0f);
    // Each operation acts on the result of the ones before: (3 + 1) * 2 = 8 and (4 + 2) * 2 = 12.
    // Scaling first would give 7 and 10.
    expectPoint(mapped(transform, {3.0, 4.0}), 8.0, 12.0);

    AffineTransform rotation;
    rotation.rotate(juce::MathConstants<float>::halfPi);
    // Clockwise on screen, where y grows downwards.
    expectPoint(mapped(rotation, {1.0, 0.0}), 0.0, 1.0);

    AffineTransform aboutPivot;
    aboutPivot.rotate(juce::MathConstants<float>::pi, 5.0f, 5.0f);
    // The point lies 1 to the right of the pivot, so half a turn puts it 1 to the left.
    expectPoint(mapped(aboutPivot, {6.0, 5.0}), 4.0, 5.0);

    AffineTransform pivoted;
    pivoted.translate(10.0f, 0.0f);
    pivoted.scale(2.0f, 3.0f, 1.0f, 1.0f);
    // mat02 = (1 - 2) * 1 + 2 * 10 = 19, mat12 = (1 - 3) * 1 + 3 * 0 = -2.
    expectPoint(mapped(pivoted, {0.0, 0.0}), 19.0, -2.0);

    // The copy must hold its own matrix: moving the source by 100 afterwards may not shift it.
    const AffineTransform copy = pivoted;
    pivoted.translate(100.0f, 0.0f);
    expectPoint(mapped(copy, {0.0, 0.0}), 19.0, -2.0);
}

TEST(ImageLayer, TransformPlacesTheAnchorOnThePosition)
{
    ImageLayer layer;
    layer.setImage(whitePicture(100, 50));
    layer.setAnchor(0.5, 0.5);
    layer.setPosition(10.0, 10.0);
    // The scale is left at its default of 0.5, so the 100 x 50 picture covers 50 x 25 and its
    // middle lies 25, 12.5 from the corner. The corner therefore lands at 10 - 25 = -15 and 10 -
    // 12.5 = -2.5.
    const auto transform = layer.transform();
    expectPoint(mapped(transform, {0.0, 0.0}), -15.0, -2.5);
    expectPoint(mapped(transform, {50.0, 25.0}), 10.0, 10.0);
    EXPECT_EQ(layer.scaledBounds(), Rect2D(0.0, 0.0, 50.0, 25.0));
}

TEST(ImageLayer, RotationAboutTheCentreKeepsTheCentre)
{
    ImageLayer layer;
    layer.setImage(whitePicture(40, 20));
    layer.rotation = 90.0;
    layer.rotateAboutCentre = true;
    // Without this the default scale of 0.5 would halve the distances checked below.
    layer.setScale(1.0);
    const auto transform = layer.transform();
    expectPoint(mapped(transform, {20.0, 10.0}), 20.0, 10.0);
    // From the centre the corner is at (-20, -10). A clockwise quarter turn makes that (10, -20),
    // and adding the centre (20, 10) gives (30, -10).
    expectPoint(mapped(transform, {0.0, 0.0}), 30.0, -10.0);
}

TEST(ImageLayer, DrawsWhereItsTransformPutsIt)
{
    struct Case
    {
        const char* name;
        double x, y, anchorX, anchorY, rotation;
        juce::Rectangle<int> covered;
    };
    // A 20 x 20 picture at scale 0.5 covers 10 x 10 units.
    const Case cases[] = {
        {"top-left anchor", 30.0, 40.0, 0.0, 0.0, 0.0, {30, 40, 10, 10}},
        {"centred anchor", 30.0, 40.0, 0.5, 0.5, 0.0, {25, 35, 10, 10}},
        // Turned clockwise about its anchor, the picture hangs to the left of it.
        {"quarter turn", 30.0, 40.0, 0.0, 0.0, 90.0, {20, 40, 10, 10}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        ImageLayer layer;
        layer.setImage(whitePicture(20, 20));
        layer.setPosition(test.x, test.y);
        layer.setAnchor(test.anchorX, test.anchorY);
        layer.rotation = test.rotation;
        const auto image = bv::test::snapshot(64, 64, [&](GraphicsContext& g) { layer.draw(g); });
        std::vector<Probe> probes;
        // Probes the whole canvas except a band one pixel wide on either side of the covered edge,
        // where smoothing may leave partial ink. For the first case, row 45 expects ink in columns
        // 31 to 38 and none up to 28 or from 41 on.
        for (int y = 0; y < 64; y += 1)
            for (int x = 0; x < 64; x += 1)
                if (test.covered.reduced(1).contains(x, y) || !test.covered.expanded(1).contains(x, y))
                    probes.push_back({x, y, test.covered.contains(x, y)});
        EXPECT_TRUE(bv::test::probesHold(image, probes));
    }
}

TEST(ImageLayer, OpacityFadesTheLayerAndIsResetAfterwards)
{
    ImageLayer layer;
    layer.setImage(whitePicture(20, 20));
    layer.setOpacity(0.5);
    // The rectangle is drawn after the layer in full white. If the layer's opacity stayed in the
    // context, the right half would come out faded too.
    const auto image = bv::test::snapshot(40, 20,
                                          [&](GraphicsContext& g)
                                          {
                                              layer.draw(g);
                                              g.setColor(bv::core::ui::Color(1.0, 1.0, 1.0, 1.0));
                                              g.fillRect({20.0, 0.0, 20.0, 20.0});
                                          });
    EXPECT_NEAR(bv::test::level(image, 5, 5), 128, 3);
    // The pixel at 15, 15 is empty because the 20 x 20 picture is drawn at its default scale and
    // covers 10 x 10.
    EXPECT_TRUE(bv::test::probesHold(image, {{30, 10, true}, {15, 15, false}}));
}

TEST(ImageLayer, HiddenClearedOrTransparentLayersDrawNothing)
{
    // Variant 0 hides the layer, 1 takes its picture away and 2 makes it fully transparent.
    for (int variant = 0; variant < 3; ++variant)
    {
        SCOPED_TRACE(variant);
        ImageLayer layer;
        layer.setImage(whitePicture(20, 20));
        if (variant == 0)
            layer.setHidden(true);
        else if (variant == 1)
            layer.clear();
        else
            layer.setOpacity(0.0);
        const auto image = bv::test::snapshot(20, 20, [&](GraphicsContext& g) { layer.draw(g); });
        EXPECT_TRUE(bv::test::inkBounds(image, 0).isEmpty());
    }
    ImageLayer cleared;
    cleared.setImage(whitePicture(20, 20));
    cleared.clear();
    EXPECT_FALSE(cleared.hasImage());
    // Clearing resets the frame as well, so no old size is left behind.
    EXPECT_EQ(cleared.frame, Rect2D());
}

TEST(GraphicsContext, DrawImageScalesTheSourcePartIntoTheDestination)
{
    const auto picture = whitePicture(20, 20);
    const auto image =
        bv::test::snapshot(64, 64,
                           [&](GraphicsContext& g)
                           {
                               // The 10 x 5 source part is enlarged four times. A start of 10.7
                               // has to become 10 and not 11, which the probe at 10, 10 settles.
                               g.drawImage(picture, Rect2D(10.7, 10.2, 40.0, 20.0), Rect2D(0.0, 0.0, 10.0, 5.0));
                               // A source of zero width gives no usable scale factor, so nothing
                               // may reach the pixel at 5, 55 inside this destination.
                               g.drawImage(picture, Rect2D(0.0, 50.0, 10.0, 10.0), Rect2D(0.0, 0.0, 0.0, 5.0));
                           });
    // Truncated to (10, 10, 40, 20); the empty source draws nothing.
    EXPECT_TRUE(bv::test::probesHold(
        image, {{10, 10, true}, {49, 29, true}, {9, 15, false}, {50, 15, false}, {20, 30, false}, {5, 55, false}}));
}
} // namespace image_layer_tests
