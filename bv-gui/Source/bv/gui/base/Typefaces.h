#pragma once

namespace juce
{
class Font;
}

namespace bv::gui::base
{
// The fifteen embedded typefaces, each turned into one framework font the first time any of them
// is asked for (not while the library loads), and shared by every font made from it afterwards.
//
// Message thread.
class Typefaces
{
public:
    static constexpr int count = 15;

    // The shared font of typeface 0 to 14 (a FontType below RobotoBvModUnderlined).
    static const juce::Font& font(int typeface);
};
} // namespace bv::gui::base
