/*
 * Decodes the pictures built into the toolkit and holds their sizes and a few telling pixels
 * against fixed expectations. The tests pass an embedded picture through decoded(), which turns
 * its PNG bytes into a juce::Image, and then measure or probe the result. Sizes are checked
 * against two sources: those recorded in pictures::allPictures, and the hand-kept table in
 * editorPictureSizes(), which states what the views rely on. The pixel tests cover pictures whose
 * clear and opaque areas matter to what is drawn under or through them.
 */
#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using bv::gui::base::EmbeddedImage;
using bv::gui::base::Image;
using bv::gui::base::ImageDecoder;
namespace pictures = bv::gui::base::pictures;

namespace
{
// An invalid juce::Image reports a width and height of 0, so a test that goes on without asking
// isValid() still shows a bad picture as a wrong size.
juce::Image decoded(const EmbeddedImage& picture)
{
    return ImageDecoder::decodePng(picture.data, picture.size);
}

// One pixel size and the pictures that must have exactly that size. The members are pointers, so a
// group copies no image data and owns nothing.
struct SizeGroup
{
    int width;
    int height;
    std::vector<const EmbeddedImage*> members;
};

// The editor's pictures at the pixel sizes its views are built for: twice the units they are drawn
// at, or the stored size where the view names one.
const std::vector<SizeGroup>& editorPictureSizes()
{
    using namespace pictures;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. Sizes belong to pictures, not to controls: the wide mute button is 52 x 36 in its down
    // pictures but 104 x 72 in its up pictures, and the narrow solo button has one hover picture
    // at twice the size of its siblings.
    static const std::vector<SizeGroup> groups{
        {1600,
         1000,
         {&basicSmallBackground, &basicLargeBackground, &detuneBackground, &multipitchPanelBackground,
          &multipitchBackground}},
        {331, 25, {&logo}},
        {1600, 120, {&basicHeader, &detuneHeader, &multipitchHeader}},
        {1600, 424, {&basicSmallOverlay, &basicLargeOverlay}},
        {79, 17, {&basicMark}},
        {280, 64, {&addBassToggleDown, &addBassToggleUp, &addBassToggleDownPressed, &addBassToggleUpPressed}},
        {122, 34, {&selectorPopupBackground}},
        {138, 466, {&noteSlotWide}},
        {102, 466, {&noteSlotNarrow}},
        {24, 22, {&removeButtonDown, &removeButtonUp}},
        {52, 36, {&muteButtonWideDown, &muteButtonWideDownHover, &muteButtonWideDownPressed}},
        {104, 72, {&muteButtonWideUp, &muteButtonWideUpHover, &muteButtonWideUpPressed}},
        {34,
         36,
         {&muteButtonNarrowDown, &muteButtonNarrowDownHover, &muteButtonNarrowDownPressed, &muteButtonNarrowUp,
          &muteButtonNarrowUpHover, &muteButtonNarrowUpPressed}},
        {50,
         36,
         {&soloButtonWideDown, &soloButtonWideDownHover, &soloButtonWideDownPressed, &soloButtonWideUp,
          &soloButtonWideUpHover, &soloButtonWideUpPressed}},
        {32,
         36,
         {&soloButtonNarrowDown, &soloButtonNarrowDownHover, &soloButtonNarrowDownPressed, &soloButtonNarrowUp,
          &soloButtonNarrowUpPressed}},
        {64, 72, {&soloButtonNarrowUpHover}},
        {126, 454, {&addSlotButtonWide, &addSlotButtonWideHover, &addSlotButtonWidePressed}},
        {90, 454, {&addSlotButtonNarrow, &addSlotButtonNarrowHover, &addSlotButtonNarrowPressed}},
        {390, 570, {&panelBackground}},
        {118, 28, {&hidePanelButton, &hidePanelButtonHover}},
        {264, 68, {&showPanelButton, &showPanelButtonHover, &showPanelButtonPressed}},
        {160, 160, {&knobGlowMask}},
        {480, 480, {&largeKnob, &largeKnobPressed, &largeKnobThird}},
        {168, 168, {&mixKnob, &mixKnobPressed, &mixKnobThird, &voiceKnob, &voiceKnobPressed, &voiceKnobThird}},
        {374, 374, {&xyPadBackground}},
        {24, 12, {&xLabelCompact}},
        {32, 12, {&xLabelLarge}},
        {12, 26, {&yLabelCompact}},
        {12, 34, {&yLabelLarge}},
        {138, 34, {&xyPopupBackgroundCompact}},
        {240, 34, {&xyPopupBackgroundLarge}},
        {16, 16, {&itemMenuCheckMark}},
        {474, 474, {&domeBackground}},
        {22, 22, {&infoBarIcon}},
        {92, 44, {&helpButtonDown, &helpButtonUp, &helpButtonUpHover}},
        {118, 44, {&updateButtonDown, &updateButtonUp, &updateButtonUpHover}},
        {52, 52, {&resizeCorner}},
        {172, 46, {&helpScreenLogo}},
        {36, 36, {&closeButtonNormal, &closeButtonOn, &closeButtonPressed, &midiIndicator}},
        {24, 20, {&inputIcon}},
        {44, 20, {&outputIcon}},
        {126, 40, {&inputPopupBackground, &outputPopupBackground}},
        {110, 40, {&zoomPopupBackground}},
        {376, 40, {&presetsPopupBackground}},
        {46, 40, {&previousPresetButtonDown, &previousPresetButtonUp, &nextPresetButtonDown, &nextPresetButtonUp}},
        {90, 44, {&saveButtonDown, &saveButtonUp, &saveButtonUpHover}},
        {64, 44, {&randomizeButtonDown, &randomizeButtonUp, &randomizeButtonUpHover}},
        {44,
         44,
         {&bypassToggleDown, &bypassToggleDownHover, &bypassToggleDownPressed, &bypassToggleUp, &bypassToggleUpHover,
          &bypassToggleUpPressed}},
        {206,
         44,
         {&sidechainToggleDown, &sidechainToggleDownHover, &sidechainToggleDownPressed, &sidechainToggleUp,
          &sidechainToggleUpHover, &sidechainToggleUpPressed}},
    };
    return groups;
}

// The alpha of the glow mask's pixel at a distance and an angle (degrees clockwise from the top)
// from its centre.
int maskAlphaAt(const juce::Image& mask, double radius, double angleDegrees)
{
    const double angle = angleDegrees * juce::MathConstants<double>::pi / 180.0;
    // The mask is 160 x 160 with its centre at (80, 80). Image rows grow downward, so the cosine
    // is subtracted to make angle 0 point up: radius 65 at angle 0 gives (80, 15). Rounding down
    // picks the pixel that holds the point.
    const int x = int(std::floor(80.0 + radius * std::sin(angle)));
    const int y = int(std::floor(80.0 - radius * std::cos(angle)));
    // JUCE gives transparent black for a point outside the image, so a probe that missed the mask
    // would read 0, just like clear ground.
    return mask.getPixelAt(x, y).getAlpha();
}
} // namespace

TEST(BuiltInPictures, EveryPictureDecodesAtItsSize)
{
    std::set<std::string> names;
    for (std::size_t index = 0; index < pictures::pictureCount; ++index)
    {
        const auto& picture = pictures::allPictures[index];
        SCOPED_TRACE(picture.name);
        // insert() reports false in second when the name is already in the set, which is how a
        // duplicate is found.
        EXPECT_TRUE(names.insert(picture.name).second) << "the name is taken twice";
        const auto image = decoded(picture.image);
        // Ends the whole test at the first picture that does not decode, while the size checks
        // below let the loop go on to the next one.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), picture.width);
        EXPECT_EQ(image.getHeight(), picture.height);
        EXPECT_TRUE(image.hasAlphaChannel());
        // The same bytes taken through the toolkit's own Image class must report the same size as
        // the direct decode.
        const auto cached = Image::fromEmbedded(picture.image);
        EXPECT_EQ(cached.width(), picture.width);
        EXPECT_EQ(cached.height(), picture.height);
    }
}

TEST(BuiltInPictures, TheEditorsPicturesHaveTheSizesTheirViewsExpect)
{
    // Counts table entries, not distinct pictures, so the total below relies on each picture being
    // listed once. A new editor picture has to be entered in editorPictureSizes() too, or the
    // totals differ.
    std::size_t count = 0;
    for (const auto& group : editorPictureSizes())
        for (const auto* picture : group.members)
        {
            ++count;
            const auto image = decoded(*picture);
            SCOPED_TRACE(std::to_string(group.width) + " x " + std::to_string(group.height));
            EXPECT_EQ(image.getWidth(), group.width);
            EXPECT_EQ(image.getHeight(), group.height);
        }
    // The toolkit's cursors and control pictures come first; every other picture is the editor's.
    EXPECT_EQ(count, pictures::pictureCount - 32);
}

TEST(BuiltInPictures, TheGlowMaskIsARingOpenFrom12To30Degrees)
{
    const auto mask = decoded(pictures::knobGlowMask);
    ASSERT_EQ(mask.getWidth(), 160);
    // The probes bracket each edge. At radius 65 the ring is opaque at 8 degrees, clear from 14 to
    // 28 and opaque again at 34. Across the ring, 49 is clear, 53 and 78.5 are opaque and 83 is
    // clear. Radius 110 still lands inside the square because it points at a corner, at pixel (2,
    // 2).
    const struct
    {
        double radius;
        double angleDegrees;
        bool opaque;
    } probes[] = {
        {65.0, 0.0, true},    {65.0, 8.0, true},   {65.0, 14.0, false},  {65.0, 21.0, false},
        {65.0, 28.0, false},  {65.0, 34.0, true},  {65.0, 90.0, true},   {65.0, 180.0, true},
        {65.0, 270.0, true},  {53.0, 200.0, true}, {78.5, 45.0, true},   {49.0, 90.0, false},
        {20.0, 300.0, false}, {0.0, 0.0, false},   {83.0, 135.0, false}, {110.0, 315.0, false},
    };
    for (const auto& probe : probes)
    {
        SCOPED_TRACE("radius " + std::to_string(probe.radius) + ", angle " + std::to_string(probe.angleDegrees));
        // Only the two extreme alphas pass, so a probe must not be moved onto a partly transparent
        // edge pixel.
        EXPECT_EQ(maskAlphaAt(mask, probe.radius, probe.angleDegrees), probe.opaque ? 255 : 0);
    }
}

TEST(BuiltInPictures, TheMenuCheckMarkIsALightTickOnClearGround)
{
    const auto tick = decoded(pictures::itemMenuCheckMark);
    ASSERT_EQ(tick.getWidth(), 16);
    ASSERT_EQ(tick.getHeight(), 16);
    // The first point is written with its type so that the list's element type can be deduced; the
    // others can then be plain braces.
    for (const auto& corner : {juce::Point<int>(0, 0), {15, 0}, {0, 15}, {15, 15}})
        EXPECT_EQ(tick.getPixelAt(corner.x, corner.y).getAlpha(), 0);
    int inked = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const auto pixel = tick.getPixelAt(x, y);
            // Only fully opaque pixels are judged, so softened edges of the tick neither count nor
            // have to be bright.
            if (pixel.getAlpha() == 255)
            {
                ++inked;
                EXPECT_GT(pixel.getBrightness(), 0.6f);
            }
        }
    // Without a minimum, an entirely clear picture would pass the brightness check, as no pixel
    // would reach it.
    EXPECT_GT(inked, 8);
}

TEST(BuiltInPictures, TheBasicOverlaysLeaveTheDetuneKnobVisible)
{
    // The overlays lie over the Detune knob from y 318; the knob's centre (546, 356) and its value
    // field must show through, while the ensemble pictures at (55, 390) and (220, 390) are drawn.
    for (const auto* overlay : {&pictures::basicSmallOverlay, &pictures::basicLargeOverlay})
    {
        const auto image = decoded(*overlay);
        ASSERT_EQ(image.getHeight(), 424);
        // Points are in view units; the overlay has two pixels to a unit and starts at y 318. The
        // knob's centre (546, 356) is therefore pixel (1092, 76). The 424 rows cover 212 units,
        // down to y 530.
        for (const auto& unit : {juce::Point<int>(546, 356), {546, 330}, {470, 400}, {620, 420}})
            EXPECT_EQ(image.getPixelAt(unit.x * 2, (unit.y - 318) * 2).getAlpha(), 0);
        // Both points lie 82 units right of and 60 below the corner of their ensemble picture, so
        // the same spot is checked in each.
        for (const auto& unit : {juce::Point<int>(137, 450), {302, 450}})
            EXPECT_EQ(image.getPixelAt(unit.x * 2, (unit.y - 318) * 2).getAlpha(), 255);
    }
}
