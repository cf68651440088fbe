#pragma once

#include <string>
#include <vector>

namespace juce
{
class Font;
}

namespace bv::gui::base
{
// Measuring and breaking UTF-8 text in a framework font, for the text operations of
// GraphicsContext. Widths are whole numbers: the framework's width rounded up, so that a text fits
// a box of width W when width(text) <= W.
//
// Message thread.
class TextMeasure
{
public:
    static int width(const std::string& text, const juce::Font& font);

    // Cuts the text (up to its first NUL byte) into the pieces that lines are built from: runs of
    // letters and other characters that fit boxWidth, each punctuation character, each space and
    // each line break ("\n" for a line feed, a carriage return, or both). A run wider than the box
    // is cut where it stops fitting; a single character wider than the box is a piece of its own.
    static std::vector<std::string> pieces(const std::string& text, double boxWidth, const juce::Font& font);

    // The pieces joined into lines no wider than boxWidth where the pieces allow; always at least one
    // line. Spaces stay where they fall; line breaks belong to no line.
    static std::vector<std::string> breakLines(const std::string& text, double boxWidth, const juce::Font& font);
};
} // namespace bv::gui::base
