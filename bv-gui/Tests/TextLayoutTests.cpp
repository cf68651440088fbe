/*
 * Checks the path from a string to drawn text: cutting it into pieces, gathering pieces into
 * lines, measuring them, shortening what does not fit, and drawing the result. Expected widths
 * come from the font itself rather than from fixed numbers, so the tests hold the layout rules and
 * not one font's metrics. TextAttributes carries the settings and refits its text when the text or
 * the box changes. The drawing tests render into a snapshot and look at the ink or at single
 * pixels.
 */
#include "GuiSnapshot.h"

#include "bv/core/io/Utf8String.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/base/TextMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using bv::core::ui::Color;
using bv::core::ui::Font;
using bv::core::ui::Rect2D;
using bv::gui::base::GraphicsContext;
using bv::gui::base::TextAttributes;
using bv::gui::base::TextMeasure;
using Lines = std::vector<std::string>;

namespace
{
// Equals the default font of TextAttributes, which the Defaults test pins. Layouts that name no
// font can therefore be compared with widthOf().
const Font defaultFont(13.0, 6);

// The whole-unit width of a text in the default font, from the framework's own measurement.
int widthOf(const std::string& text)
{
    // Rounding up keeps a box of this width from being narrower than the text it was measured for.
    const auto font = GraphicsContext::makeFont(defaultFont);
    return static_cast<int>(std::ceil(font.getStringWidthFloat(juce::String::fromUTF8(text.c_str()))));
}

// The default attributes have wrap off, yet split() still breaks at the width, so these tests need
// no wrap flag.
Lines linesIn(const std::string& text, double width)
{
    return GraphicsContext::split(text, TextAttributes(), {0.0, 0.0, width, 100.0}, defaultFont);
}

TextAttributes wrapping()
{
    TextAttributes attributes;
    attributes.wrap = true;
    return attributes;
}
} // namespace

// --- Pieces and lines -----------------------------------------------------------------------

TEST(TextLayout, CutsTextIntoPieces)
{
    struct Case
    {
        std::string text;
        Lines pieces;
    };
    // A run of letters is one piece, while each comma and each space is a piece of its own. CR LF
    // and a lone CR both become one "\n". A two-byte character does not end a word, a NUL ends the
    // text, and empty text has no pieces. The literal is split before "b" because b would
    // otherwise be read as part of the hex escape, and the NUL case passes its length because a
    // plain literal would stop at the NUL.
    const Case cases[] = {
        {"a,b", {"a", ",", "b"}},
        {"a  b", {"a", " ", " ", "b"}},
        {"a, b", {"a", ",", " ", "b"}},
        {"Hello world", {"Hello", " ", "world"}},
        {"x\r\ny", {"x", "\n", "y"}},
        {"x\ry\nz", {"x", "\n", "y", "\n", "z"}},
        {"a\xc3\xb1"
         "b",
         {"a\xc3\xb1"
          "b"}},
        {std::string("ab\0cd", 5), {"ab"}},
        {"", {}},
    };
    const auto font = GraphicsContext::makeFont(defaultFont);
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(TextMeasure::pieces(test.text, 1000.0, font), test.pieces);
    }
}

TEST(TextLayout, BreaksAtTheSpaceThatStillFits)
{
    // The space stays at the end of the line it closes, while a line break belongs to neither
    // line. Empty text still gives one empty line, although it has no pieces.
    EXPECT_EQ(linesIn("Hello world", widthOf("Hello ")), (Lines{"Hello ", "world"}));
    EXPECT_EQ(linesIn("a\r\nb", 1000.0), (Lines{"a", "b"}));
    EXPECT_EQ(linesIn("", 1000.0), (Lines{""}));
}

TEST(TextLayout, CutsAWordWiderThanTheBoxIntoFittingPrefixes)
{
    const std::string word = "abcdefghijklmnopqrstuvwxyz";
    const double width = widthOf("abcdefg");
    Lines expected;
    // Builds the expected lines greedily: each takes the longest prefix that fits. Starting from
    // length 1 means every round removes something, so the loop ends even if a single letter is
    // too wide.
    for (std::string rest = word; !rest.empty();)
    {
        std::size_t length = 1;
        while (length < rest.size() && widthOf(rest.substr(0, length + 1)) <= width)
            ++length;
        expected.push_back(rest.substr(0, length));
        rest.erase(0, length);
    }
    // Guards the test itself: with fewer than three lines, repeated cutting would hardly be
    // covered.
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(linesIn(word, width), expected);
}

TEST(TextLayout, CharacterWiderThanTheBoxStandsAlone)
{
    // The second check needs a box that holds "i" but not "W".
    ASSERT_GT(widthOf("W"), widthOf("i"));
    // The first piece does not fit, so the text starts with an empty line.
    EXPECT_EQ(linesIn("W", widthOf("W") - 1), (Lines{"", "W"}));
    // Here "W" follows a filled line, so no empty line appears before it, and the last "i" starts
    // a new one.
    EXPECT_EQ(linesIn("iWi", widthOf("i")), (Lines{"i", "W", "i"}));
}

TEST(TextLayout, MeasuresWithoutLinesUnlessWrapping)
{
    const double oneLine = GraphicsContext::makeFont(defaultFont).getHeight();
    struct Case
    {
        const char* text;
        bool wrap;
        double boxWidth;
    };
    // Three ways to end up without a line list: wrapping in a box of no width, no wrapping in a
    // narrow box, and wrapping where one line is enough. The size is that of the whole text each
    // time, so a box 10 units wide does not limit the measured width.
    const Case cases[] = {{"abc", true, 0.0}, {"abc", false, 10.0}, {"abc", true, 1000.0}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(std::string(test.text) + " in a box " + std::to_string(test.boxWidth) + " wide");
        TextAttributes attributes;
        attributes.wrap = test.wrap;
        const auto layout = GraphicsContext::layoutText(test.text, attributes, {0.0, 0.0, test.boxWidth, 50.0});
        EXPECT_EQ(layout.size, Rect2D(0.0, 0.0, widthOf(test.text), oneLine));
        EXPECT_FALSE(layout.lines);
    }
}

TEST(TextLayout, WrappedLinesMeasureTheirLinesAndSpacing)
{
    // The box is wide enough that only the line breaks split the text, and the widest line sets
    // the width.
    const auto layout = GraphicsContext::layoutText("ab\ncdef\ng", wrapping(), {0.0, 0.0, 1000.0, 100.0});
    ASSERT_TRUE(layout.lines);
    EXPECT_EQ(*layout.lines, (Lines{"ab", "cdef", "g"}));
    EXPECT_EQ(layout.size.width, widthOf("cdef"));
    // 3 x 13 + 2 x 1.2, the product in single precision.
    EXPECT_DOUBLE_EQ(layout.size.height, 39.0 + static_cast<double>(2.0f * 1.2f));
    // The single precision product lies slightly above 2.4, so the exact check before this one
    // would fail with a double product. This one ties the height to the plain sum 39 + 2.4.
    EXPECT_NEAR(layout.size.height, 41.4, 1.0e-6);
}

TEST(TextLayout, EmptyTextMeasuresOneLine)
{
    // Empty text has no width but keeps the height of a line.
    EXPECT_EQ(TextAttributes().measure(""), Rect2D(0.0, 0.0, 0.0, 13.0));
}

TEST(TextLayout, LastVisibleIndex)
{
    const auto font = GraphicsContext::makeFont(defaultFont);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions("Hello", glyphs, offsets);
    // Five glyphs give six offsets, the last being the end of the text. The cases below read
    // offsets[3], so the size is checked first.
    ASSERT_EQ(offsets.size(), 6);

    struct Case
    {
        std::string text;
        double boxWidth;
        int expected;
    };
    // An index of -1 means that no character is visible. In a box 3 wide the limit is 3 - 4 = -1,
    // before the first glyph. With 3.9 added instead of 4, the limit falls 0.1 short of glyph 3,
    // so 2 is the last. The final row has four bytes but two characters, and its last index is 1.
    const Case cases[] = {
        {"", 100.0, -1},
        {"Hello", 1000.0, 4},
        {"Hello", 3.0, -1},
        // The limit lies 4 units inside the box: glyph 3 starts at it, glyph 4 after it.
        {"Hello", offsets[3] + 4.0, 3},
        {"Hello", offsets[3] + 3.9, 2},
        {"\xc3\xb1\xc3\xb1", 1000.0, 1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.text + " in " + std::to_string(test.boxWidth));
        EXPECT_EQ(GraphicsContext::lastVisibleIndex(test.text, defaultFont, {0.0, 0.0, test.boxWidth, 20.0}),
                  test.expected);
    }
}

// --- Drawing --------------------------------------------------------------------------------

TEST(TextDrawing, AlignmentPlacesTheInk)
{
    struct Case
    {
        int horizontal, vertical;
        int left, right, top, bottom; // bounds the ink must lie within
    };
    // The codes 0, 1 and 2 mean left, centre and right, or top, middle and bottom. In the 200 x 60
    // box, centred ink must lie around 100 across and 30 down, which gives the bounds 70 to 130
    // and 15 to 45.
    const Case cases[] = {
        {0, 0, 0, 60, 0, 30},
        {2, 2, 140, 200, 30, 60},
        {1, 1, 70, 130, 15, 45},
        {2, 1, 140, 200, 15, 45},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE("alignment " + std::to_string(test.horizontal) + ", " + std::to_string(test.vertical));
        TextAttributes attributes;
        attributes.font = Font(24.0, 6);
        attributes.setHorizontalAlignment(test.horizontal);
        attributes.setVerticalAlignment(test.vertical);
        const auto image = bv::test::snapshot(200, 60,
                                              [&](GraphicsContext& g) {
                                                  g.drawText("Hi", attributes, {0.0, 0.0, 200.0, 60.0});
                                              });
        const auto ink = bv::test::inkBounds(image);
        ASSERT_FALSE(ink.isEmpty());
        const bool inside = ink.getX() >= test.left && ink.getRight() <= test.right && ink.getY() >= test.top &&
                            ink.getBottom() <= test.bottom;
        // The image is kept only for a failing case, where the bounds alone would not show what
        // was drawn.
        if (!inside)
            bv::test::saveFailedSnapshot(image);
        EXPECT_TRUE(inside) << "ink at " << ink.toString();
    }
}

TEST(TextDrawing, WrappedBlockSitsAtTheBottomOfItsBox)
{
    auto attributes = wrapping();
    attributes.setVerticalAlignment(2);
    const auto image = bv::test::snapshot(200, 200,
                                          [&](GraphicsContext& g) {
                                              g.drawText("top\nbottom", attributes, {0.0, 100.0, 200.0, 50.0});
                                          });
    // Two lines of 13 with 1.2 between them: the block starts at 100 + 50 - 27.2 = 122.8.
    const auto ink = bv::test::inkBounds(image);
    // The letters do not fill their line height, so the ink may begin a few units below 122.8. It
    // must end close to the box's bottom edge at 150.
    EXPECT_GE(ink.getY(), 122);
    EXPECT_LE(ink.getY(), 128);
    EXPECT_LE(ink.getBottom(), 151);
    EXPECT_GE(ink.getBottom(), 145);
}

TEST(TextDrawing, TextColourStaysInForce)
{
    TextAttributes attributes;
    attributes.setColor(Color(1.0, 1.0, 1.0, 1.0));
    const auto image = bv::test::snapshot(40, 20,
                                          [&](GraphicsContext& g)
                                          {
                                              // Black is set first, so the filled half can only
                                              // come out lit if drawText() leaves its white in
                                              // force, even for an empty text. Code that draws
                                              // after text must set its own colour.
                                              g.setColor(Color(0.0, 0.0, 0.0, 1.0));
                                              g.drawText("", attributes, {0.0, 0.0, 40.0, 20.0});
                                              g.fillRect({20.0, 0.0, 20.0, 20.0});
                                          });
    EXPECT_TRUE(bv::test::probesHold(image, {{30, 10, true}, {10, 10, false}}));
}

TEST(TextDrawing, UnsupportedFontTypeIsSkipped)
{
    TextAttributes attributes;
    attributes.font = Font(13.0, 99);
    const auto image = bv::test::snapshot(40, 20,
                                          [&](GraphicsContext& g)
                                          {
                                              // This call must neither fail nor stop the drawing:
                                              // the square filled after it still has to appear.
                                              g.drawText("text", attributes, {0.0, 0.0, 40.0, 20.0});
                                              g.setColor(Color(1.0, 1.0, 1.0, 1.0));
                                              g.fillRect({0.0, 0.0, 5.0, 5.0});
                                          });
    EXPECT_TRUE(bv::test::probesHold(image, {{2, 2, true}}));
}

// --- Fitting --------------------------------------------------------------------------------

TEST(TextFitting, WidthElisionReplacesMoreAndMoreOfTheMiddle)
{
    // Ten letters have an even middle, so the first elision puts one ellipsis in place of two
    // letters, "e" and "f", and keeps four on each side.
    const std::string text = "abcdefghij";
    const bv::core::io::Utf8String codePoints(text);
    EXPECT_EQ(codePoints.elideMiddle(1), "abcd\xe2\x80\xa6ghij");
    TextAttributes attributes;
    attributes.elideToWidth = true;
    for (int k = 1; k <= 6; ++k)
    {
        const auto candidate = codePoints.elideMiddle(k);
        const double width = attributes.measure(candidate).width;
        SCOPED_TRACE(candidate);
        // Each candidate must be narrower than the one before. Only then does a box of exactly its
        // width rule out all the longer ones and make it the first that fits.
        ASSERT_GT(attributes.measure(k == 1 ? text : codePoints.elideMiddle(k - 1)).width, width);
        // The same attributes serve every round, so the fitting must start again from the full
        // text and not from the last shortened one.
        attributes.setText(text);
        attributes.setBox({0.0, 0.0, width, 20.0});
        EXPECT_EQ(attributes.fittedText, candidate);
    }
}

TEST(TextFitting, FittingTextIsLeftWhole)
{
    TextAttributes attributes;
    attributes.elideToWidth = true;
    attributes.setText("abc");
    attributes.setBox({0.0, 0.0, 200.0, 20.0});
    EXPECT_EQ(attributes.fittedText, "abc");
}

TEST(TextFitting, MultiByteTextInATinyBoxEndsWithItsFirstCodePoint)
{
    // The literal is split because the "a" of "and" would be read as a further hex digit.
    const std::string text = "\xc3\xb1"
                             "and\xc3\xba";
    for (const bool wrap : {false, true})
    {
        SCOPED_TRACE(wrap ? "box fitting" : "width fitting");
        TextAttributes attributes;
        attributes.wrap = wrap;
        attributes.elideToWidth = !wrap;
        attributes.elideToBox = wrap;
        // The box is set before the text here and after it in other tests, and either order must
        // lead to a fitted text. Nothing fits in 1 x 1, so the result falls back to the first
        // character with both its bytes and no ellipsis.
        attributes.setBox({0.0, 0.0, 1.0, 1.0});
        attributes.setText(text);
        EXPECT_EQ(attributes.fittedText, "\xc3\xb1");
    }
}

TEST(TextFitting, BoxFittingKeepsTheLinesInsideTheHeight)
{
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    auto attributes = wrapping();
    attributes.elideToBox = true;
    // Two lines take 13 + 1.2 + 13 = 27.2 units and fit into 30, while three would take 41.4. The
    // text needs more than two lines at this width, so it has to be shortened.
    const Rect2D box{0.0, 0.0, 60.0, 30.0};
    attributes.setText(text);
    attributes.setBox(box);
    EXPECT_NE(attributes.fittedText, text);
    EXPECT_NE(attributes.fittedText.find("\xe2\x80\xa6"), std::string::npos);
    // Lays the shortened text out again in the same box, which checks the real height and not just
    // that something was removed.
    EXPECT_LE(GraphicsContext::layoutText(attributes.fittedText, attributes, box).size.height, box.height);
}

TEST(TextFitting, NothingIsFittedWithoutABox)
{
    TextAttributes attributes;
    attributes.setText("abc");
    // Until a box is set, fittedText stays empty while text() already returns the full string.
    // Setting the box fills it in, even with no eliding switched on.
    EXPECT_EQ(attributes.fittedText, "");
    EXPECT_EQ(attributes.text(), "abc");
    attributes.setBox({0.0, 0.0, 100.0, 20.0});
    EXPECT_EQ(attributes.fittedText, "abc");
}

TEST(TextFitting, Defaults)
{
    const TextAttributes attributes;
    EXPECT_EQ(attributes.font.getSize(), 13.0);
    EXPECT_EQ(attributes.font.getType(), 6);
    EXPECT_EQ(attributes.color, Color(1.0, 1.0, 1.0, 1.0));
    EXPECT_FALSE(attributes.wrap);
    EXPECT_EQ(attributes.horizontalAlignment, 0);
    EXPECT_EQ(attributes.verticalAlignment, 1);
    EXPECT_EQ(attributes.lineSpacing, 1.2f);
    EXPECT_EQ(attributes.box(), Rect2D());
}
