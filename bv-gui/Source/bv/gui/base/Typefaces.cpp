#include "bv/gui/base/Typefaces.h"

#include "EmbeddedFonts.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

namespace bv::gui::base
{
namespace
{
struct FontFile
{
    const char* data;
    int size;
};

// In FontType order; Roboto-Regular stands in for the Roboto-bv-mod face of type 6.
const std::array<FontFile, Typefaces::count>& fontFiles()
{
    static const std::array<FontFile, Typefaces::count> files{{
        {EmbeddedFonts::RobotoBlack_ttf, EmbeddedFonts::RobotoBlack_ttfSize},
        {EmbeddedFonts::RobotoBlackItalic_ttf, EmbeddedFonts::RobotoBlackItalic_ttfSize},
        {EmbeddedFonts::RobotoBold_ttf, EmbeddedFonts::RobotoBold_ttfSize},
        {EmbeddedFonts::RobotoBoldItalic_ttf, EmbeddedFonts::RobotoBoldItalic_ttfSize},
        {EmbeddedFonts::RobotoMedium_ttf, EmbeddedFonts::RobotoMedium_ttfSize},
        {EmbeddedFonts::RobotoMediumItalic_ttf, EmbeddedFonts::RobotoMediumItalic_ttfSize},
        {EmbeddedFonts::RobotoRegular_ttf, EmbeddedFonts::RobotoRegular_ttfSize},
        {EmbeddedFonts::RobotoItalic_ttf, EmbeddedFonts::RobotoItalic_ttfSize},
        {EmbeddedFonts::RobotoLight_ttf, EmbeddedFonts::RobotoLight_ttfSize},
        {EmbeddedFonts::RobotoLightItalic_ttf, EmbeddedFonts::RobotoLightItalic_ttfSize},
        {EmbeddedFonts::RobotoThin_ttf, EmbeddedFonts::RobotoThin_ttfSize},
        {EmbeddedFonts::RobotoThinItalic_ttf, EmbeddedFonts::RobotoThinItalic_ttfSize},
        {EmbeddedFonts::Montserrat_300Light_ttf, EmbeddedFonts::Montserrat_300Light_ttfSize},
        {EmbeddedFonts::Montserrat_600SemiBold_ttf, EmbeddedFonts::Montserrat_600SemiBold_ttfSize},
        {EmbeddedFonts::Teko_400Regular_ttf, EmbeddedFonts::Teko_400Regular_ttfSize},
    }};
    return files;
}
} // namespace

const juce::Font& Typefaces::font(int typeface)
{
    // Made on first use rather than by a static initialiser: the framework's font machinery is then
    // up, and a library that never draws text never parses the font files.
    static const std::array<juce::Font, count> fonts = []
    {
        std::array<juce::Font, count> made;
        for (std::size_t index = 0; index < made.size(); ++index)
        {
            const auto& file = fontFiles()[index];
            made[index] =
                juce::Font(juce::Typeface::createSystemTypefaceFor(file.data, static_cast<std::size_t>(file.size)));
        }
        return made;
    }();
    return fonts.at(static_cast<std::size_t>(typeface));
}
} // namespace bv::gui::base
