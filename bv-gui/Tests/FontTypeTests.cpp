/*
 * Checks how GraphicsContext::makeFont turns a font type number and a height into a framework
 * font. The types 0 to 15 are compared with a table of faces, numbers just outside that range must
 * throw, and extreme heights must be clamped. Typeface pointers are compared as well, because
 * fonts of one face are expected to share a typeface whatever their size or underlining.
 */
#include "MessageLoop.h"

#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsContext.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using bv::core::ui::Font;
using bv::gui::base::GraphicsContext;

namespace
{
// The face's PostScript-style name, family and style joined as the font files name themselves.
std::string faceName(const juce::Font& font)
{
    // Removing spaces from the style makes "Bold Italic" match the file spelling, giving
    // Roboto-BoldItalic.
    return (font.getTypefaceName() + "-" + font.getTypefaceStyle().removeCharacters(" ")).toStdString();
}

struct Face
{
    const char* fileName; // family and style, as the font file is named
    const char* fullName; // the full name the font's name table gives
};
} // namespace

TEST(FontType, EachTypeResolvesToItsFace)
{
    // Type 6 is the modified Roboto face, carried here as the regular Roboto; 15 is type 6 underlined.
    const Face faces[] = {
        {"Roboto-Black", "Roboto Black"},
        {"Roboto-BlackItalic", "Roboto Black Italic"},
        {"Roboto-Bold", "Roboto Bold"},
        {"Roboto-BoldItalic", "Roboto Bold Italic"},
        {"Roboto-Medium", "Roboto Medium"},
        {"Roboto-MediumItalic", "Roboto Medium Italic"},
        {"Roboto-Regular", "Roboto"},
        {"Roboto-Italic", "Roboto Italic"},
        {"Roboto-Light", "Roboto Light"},
        {"Roboto-LightItalic", "Roboto Light Italic"},
        {"Roboto-Thin", "Roboto Thin"},
        {"Roboto-ThinItalic", "Roboto Thin Italic"},
        {"Montserrat-Light", "Montserrat Light"},
        {"Montserrat-SemiBold", "Montserrat SemiBold"},
        {"Teko-Regular", "Teko Regular"},
        {"Roboto-Regular", "Roboto"},
    };
    // The type number is also the row in the table, so the rows have to stay in type order and a
    // new type needs a row of its own.
    for (int type = 0; type <= 15; ++type)
    {
        SCOPED_TRACE("font type " + std::to_string(type));
        // 17.5 has an exact float value and lies within the height limits, so it should come back
        // unchanged.
        const auto font = GraphicsContext::makeFont(Font(17.5, type));
#if defined(_WIN32)
        // The framework's Windows typeface made from font data takes the face's full name and no style.
        const std::string expected = std::string(faces[type].fullName) + "-";
#else
        const std::string expected = faces[type].fileName;
#endif
        EXPECT_EQ(faceName(font), expected);
        EXPECT_EQ(font.isUnderlined(), type == bv::gui::base::RobotoBvModUnderlined);
        EXPECT_FLOAT_EQ(font.getHeight(), 17.5f);
    }
}

TEST(FontType, FontsShareTheirTypeface)
{
    const auto first = GraphicsContext::makeFont(Font(10.0, 6));
    const auto second = GraphicsContext::makeFont(Font(30.0, 6));
    const auto underlined = GraphicsContext::makeFont(Font(12.0, 15));
    // Equal pointers mean one shared typeface: neither the height nor the underline of type 15
    // leads to a second one. Type 7 is a different face and must differ.
    EXPECT_EQ(first.getTypefacePtr().get(), second.getTypefacePtr().get());
    EXPECT_EQ(first.getTypefacePtr().get(), underlined.getTypefacePtr().get());
    EXPECT_NE(first.getTypefacePtr().get(), GraphicsContext::makeFont(Font(10.0, 7)).getTypefacePtr().get());
}

TEST(FontType, TypesOutsideTheTableAreRefused)
{
    // The first number past the end of the table and the first one before its start.
    for (const int type : {16, -1})
    {
        SCOPED_TRACE("font type " + std::to_string(type));
        try
        {
            GraphicsContext::makeFont(Font(13.0, type));
            // Reached only when makeFont returns normally. The try block, unlike EXPECT_THROW,
            // also lets the message be examined.
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& failure)
        {
            EXPECT_NE(std::string(failure.what()).find("Unsupported font type"), std::string::npos) << failure.what();
        }
    }
}

TEST(FontType, HeightIsHeldToTheFrameworkLimits)
{
    EXPECT_FLOAT_EQ(GraphicsContext::makeFont(Font(0.0, 6)).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ(GraphicsContext::makeFont(Font(1.0e6, 6)).getHeight(), 10000.0f);
    // NaN fails ordinary comparisons and could slip through a plain clamp; it has to end at the
    // lower limit, just as a height of 0 does.
    EXPECT_FLOAT_EQ(GraphicsContext::makeFont(Font(std::nan(""), 6)).getHeight(), 0.1f);
}
