/*
 * Pins the five knob styles, their body pictures and the blue palette to literal expected values,
 * so a changed number in a style record fails here by name. The tests share no state: each walks a
 * local table whose rows pair an accessor's result with expectations. The first compares the
 * records field by field, the second decodes the embedded PNG bytes to measure them, and the third
 * looks up palette colours by role.
 */
#include "bv/plugin/gui/KnobStyles.h"

#include "bv/gui/base/BuiltInPictures.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <string>

using namespace bv::plugin::gui;

TEST(KnobStyles, TheFiveStyles)
{
    struct Case
    {
        // Streamed into the failure messages, since one test body covers five styles and the
        // assertion text alone would not tell them apart.
        std::string name;
        const KnobStyle& style;
        int textStyle;
        double sweep, imageInset, pointerSize, pointerTop;
        double trackOuter, trackInner, valueOuter, valueInner;
        bool glowRing;
        double glowWidth;
    };
    // The numbers stand in member order, so a new member in the middle of Case shifts the rows.
    // Rows without a glow ring carry a width of 0.0, which is compared as well.
    const Case cases[] = {
        {"output", outputKnobStyle(), 1, 0.72, -2.0, 4.0, 13.5, 5, 4, 4, 3, false, 0.0},
        {"mix", mixKnobStyle(), 0, 0.72, -6.5, 4.0, 5.5, 4, 3, 3, 2, false, 0.0},
        {"detune", detuneKnobStyle(), 2, 0.6, -22.0, 7.0, 42.0, 8, 7, 7, 6, true, 28.0},
        {"voice count", voiceCountKnobStyle(), 0, 0.72, -2.0, 4.0, 15.0, 4, 3, 3, 2, false, 0.0},
        {"voice", voiceKnobStyle(), 0, 0.72, -2.0, 4.0, 13.0, 3, 2, 2, 1, false, 0.0},
    };
    for (const auto& c : cases)
    {
        const KnobStyle& style = c.style;
        EXPECT_EQ(style.kind, KnobStyle::clamped) << c.name;
        EXPECT_EQ(style.textStyle, c.textStyle) << c.name;
        // Exact comparison of doubles holds because both sides are plain stored numbers; a value
        // that is calculated in the record would need a tolerance.
        EXPECT_EQ(style.sweep, c.sweep) << c.name;
        EXPECT_EQ(style.imageInset, c.imageInset) << c.name;
        EXPECT_TRUE(style.drawsPointer) << c.name;
        EXPECT_EQ(style.pointerSize, c.pointerSize) << c.name;
        EXPECT_EQ(style.pointerTop, c.pointerTop) << c.name;
        EXPECT_TRUE(style.drawsArcs) << c.name;
        EXPECT_EQ(style.valueArcMode, 0) << c.name;
        EXPECT_EQ(style.trackOuterWidth, c.trackOuter) << c.name;
        EXPECT_EQ(style.trackInnerWidth, c.trackInner) << c.name;
        EXPECT_EQ(style.valueOuterWidth, c.valueOuter) << c.name;
        EXPECT_EQ(style.valueInnerWidth, c.valueInner) << c.name;
        EXPECT_EQ(style.hasGlowRing, c.glowRing) << c.name;
        EXPECT_EQ(style.glowRingWidth, c.glowWidth) << c.name;
        EXPECT_TRUE(style.showsValueWhenDisabled) << c.name;
        // This must be an ASSERT, because the next line reads element 0 and an empty vector has
        // none. A failure here also leaves the remaining styles unchecked.
        ASSERT_EQ(style.colorSchemes.size(), 1u) << c.name;
        EXPECT_EQ(style.colorSchemes[0].colors, blueKnobColorScheme().colors) << c.name;
    }
    // One record per style, for ever: the parameter rows point to them.
    EXPECT_EQ(&outputKnobStyle(), &outputKnobStyle());
}

TEST(KnobStyles, BodyPictures)
{
    namespace pictures = bv::gui::base::pictures;
    struct Case
    {
        std::string name;
        const KnobStyle& style;
        const bv::gui::base::EmbeddedImage& normal;
        // One number serves for width and height, as the pictures are square.
        int pixels;
    };
    // Two pairs share a picture: output with detune, and voice count with voice. Replacing one of
    // these pictures therefore changes two styles.
    const Case cases[] = {
        {"output", outputKnobStyle(), pictures::largeKnob, 480},
        {"detune", detuneKnobStyle(), pictures::largeKnob, 480},
        {"mix", mixKnobStyle(), pictures::mixKnob, 168},
        {"voice count", voiceCountKnobStyle(), pictures::voiceKnob, 168},
        {"voice", voiceKnobStyle(), pictures::voiceKnob, 168},
    };
    for (const auto& c : cases)
    {
        // Compares addresses, not bytes: the style must refer to the embedded picture itself.
        EXPECT_EQ(c.style.images[0].data, c.normal.data) << c.name;
        for (const auto& image : c.style.images)
        {
            ASSERT_NE(image.data, nullptr) << c.name;
            // The false keeps the stream from copying the bytes; it reads the embedded data in
            // place.
            juce::MemoryInputStream stream(image.data, image.size, false);
            const juce::Image decoded = juce::PNGImageFormat().decodeImage(stream);
            // A failed decode gives a null image with width and height 0, so broken PNG data shows
            // up here as 0 against 480 or 168.
            EXPECT_EQ(decoded.getWidth(), c.pixels) << c.name;
            EXPECT_EQ(decoded.getHeight(), c.pixels) << c.name;
        }
        EXPECT_NE(c.style.images[0].data, c.style.images[1].data) << c.name;
        EXPECT_NE(c.style.images[1].data, c.style.images[2].data) << c.name;
    }
}

TEST(KnobStyles, BluePalette)
{
    // The channels are written as 0 to 255 and divided by 255 below, while alpha is already a
    // fraction from 0 to 1.
    struct Case
    {
        int role;
        int red, green, blue;
        double alpha;
    };
    const Case cases[] = {
        {KnobColorScheme::pointerOuter, 100, 177, 254, 1.0}, {KnobColorScheme::pointerOuterDisabled, 50, 50, 50, 1.0},
        {KnobColorScheme::pointerInner, 70, 147, 224, 1.0},  {KnobColorScheme::pointerInnerDisabled, 15, 15, 17, 1.0},
        {KnobColorScheme::trackOuter, 60, 60, 60, 1.0},      {KnobColorScheme::trackOuterDisabled, 35, 35, 35, 0.5},
        {KnobColorScheme::trackInner, 15, 15, 17, 1.0},      {KnobColorScheme::trackInnerDisabled, 15, 15, 17, 0.5},
        {KnobColorScheme::valueOuter, 100, 177, 254, 1.0},   {KnobColorScheme::valueOuterDisabled, 100, 177, 254, 0.1},
        {KnobColorScheme::valueInner, 70, 147, 224, 1.0},    {KnobColorScheme::valueInnerDisabled, 70, 147, 224, 0.1},
        {KnobColorScheme::highlight, 154, 248, 91, 1.0},
    };
    const auto& colors = blueKnobColorScheme().colors;
    for (const auto& c : cases)
    {
        // The role is the index into the colour array, so reordering the roles without the colours
        // fails here.
        const auto& color = colors[static_cast<std::size_t>(c.role)];
        // The channels get a small tolerance for rounding in the division, such as 100 / 255 =
        // 0.392...; alpha needs none.
        EXPECT_NEAR(color.r, c.red / 255.0, 1e-12) << c.role;
        EXPECT_NEAR(color.g, c.green / 255.0, 1e-12) << c.role;
        EXPECT_NEAR(color.b, c.blue / 255.0, 1e-12) << c.role;
        EXPECT_EQ(color.a, c.alpha) << c.role;
    }
}
