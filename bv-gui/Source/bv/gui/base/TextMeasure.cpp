#include "bv/gui/base/TextMeasure.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace bv::gui::base
{
namespace
{
// The C library's punctuation class in the C locale: printable ASCII that is neither a letter, a
// digit nor a space. Spelled out so that no locale can change where lines break.
bool isAsciiPunctuation(unsigned char byte)
{
    const bool digit = byte >= '0' && byte <= '9';
    const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    return byte > ' ' && byte < 127 && !digit && !letter;
}

// The byte length of the code point at position: from its lead byte, ended early by the first byte
// that is not a continuation byte, never past end.
std::size_t codePointLength(const std::string& text, std::size_t position, std::size_t end)
{
    const auto lead = static_cast<unsigned char>(text[position]);
    std::size_t wanted = 1;
    if ((lead & 0xe0) == 0xc0)
        wanted = 2;
    else if ((lead & 0xf0) == 0xe0)
        wanted = 3;
    else if ((lead & 0xf8) == 0xf0)
        wanted = 4;
    std::size_t length = 1;
    while (length < wanted && position + length < end &&
           (static_cast<unsigned char>(text[position + length]) & 0xc0) == 0x80)
        ++length;
    return length;
}
} // namespace

int TextMeasure::width(const std::string& text, const juce::Font& font)
{
    const auto framework = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    return static_cast<int>(std::ceil(font.getStringWidthFloat(framework)));
}

std::vector<std::string> TextMeasure::pieces(const std::string& text, double boxWidth, const juce::Font& font)
{
    std::vector<std::string> result;
    const auto end = std::min(text.find('\0'), text.size());
    std::size_t pieceStart = 0;
    std::size_t position = 0;
    const auto emitPending = [&]
    {
        if (position > pieceStart)
            result.push_back(text.substr(pieceStart, position - pieceStart));
    };

    while (position < end)
    {
        const auto byte = static_cast<unsigned char>(text[position]);
        if (byte == ' ' || isAsciiPunctuation(byte))
        {
            emitPending();
            result.emplace_back(1, static_cast<char>(byte));
            ++position;
            for (; position < end && text[position] == ' '; ++position)
                result.emplace_back(" ");
            pieceStart = position;
        }
        else if (byte == '\n' || byte == '\r')
        {
            emitPending();
            result.emplace_back("\n");
            ++position;
            if (byte == '\r' && position < end && text[position] == '\n')
                ++position;
            pieceStart = position;
        }
        else
        {
            const auto length = codePointLength(text, position, end);
            if (width(text.substr(pieceStart, position + length - pieceStart), font) <= boxWidth)
            {
                position += length;
            }
            else if (position == pieceStart)
            {
                // Wider than the box on its own: a piece all the same, or nothing would advance.
                position += length;
                emitPending();
                pieceStart = position;
            }
            else
            {
                // The character starts the next piece and is measured again there.
                emitPending();
                pieceStart = position;
            }
        }
    }
    emitPending();
    return result;
}

std::vector<std::string> TextMeasure::breakLines(const std::string& text, double boxWidth, const juce::Font& font)
{
    std::vector<std::string> lines;
    std::string line;
    for (const auto& piece : pieces(text, boxWidth, font))
    {
        if (piece == "\n")
        {
            lines.push_back(std::move(line));
            line.clear();
        }
        else if (width(line + piece, font) > boxWidth)
        {
            lines.push_back(std::move(line));
            line = piece;
        }
        else
        {
            line += piece;
        }
    }
    lines.push_back(std::move(line));
    return lines;
}
} // namespace bv::gui::base
