/*
 * Converts between note names and frequencies. Parsing looks up the note in octave 0 and doubles
 * it once per octave; formatting counts semitones from middle C and splits them into name and
 * octave. Both tables are indexed by semitones above C.
 */
#include "bv/plugin/parameter/NoteNames.h"

#include <array>
#include <cmath>

namespace bv::plugin::parameter
{
namespace
{
constexpr std::array<const char*, 12> noteNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Octave 0, cut to four decimals (C0 = 16.3515 Hz, A0 = 27.5 Hz).
constexpr std::array<double, 12> octaveZeroFrequencies = {16.3515, 17.3239, 18.3540, 19.4454, 20.6017, 21.8267,
                                                          23.1246, 24.4997, 25.9565, 27.5000, 29.1352, 30.8677};

constexpr double middleCFrequency = 261.63;

bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

// The letter must have passed isNoteLetter, because everything not listed falls through to B.
int semitoneOfLetter(char letter)
{
    switch (letter | 0x20) // lower case
    {
    case 'c':
        return 0;
    case 'd':
        return 2;
    case 'e':
        return 4;
    case 'f':
        return 5;
    case 'g':
        return 7;
    case 'a':
        return 9;
    default:
        return 11; // 'b'
    }
}
} // namespace

bool isNoteLetter(char character)
{
    return (character >= 'a' && character <= 'g') || (character >= 'A' && character <= 'G');
}

std::optional<double> parseNoteName(std::string_view text)
{
    if (text.empty() || text.size() > 4 || !isNoteLetter(text[0]))
        return std::nullopt;

    const bool sharp = text.size() > 1 && text[1] == '#';
    // B plus a sharp would be semitone 12, one past the end of the table.
    if (sharp && ((text[0] | 0x20) == 'b' || (text[0] | 0x20) == 'e'))
        return std::nullopt;

    const std::string_view digits = text.substr(sharp ? 2 : 1);
    if (digits.size() > 2)
        return std::nullopt;
    int octave = 4;
    if (!digits.empty())
    {
        octave = 0;
        for (const char digit : digits)
        {
            if (!isDigit(digit))
                return std::nullopt;
            octave = octave * 10 + (digit - '0');
        }
    }

    const int semitone = semitoneOfLetter(text[0]) + (sharp ? 1 : 0);
    // "C#4" takes index 1 and gives 17.3239 * 16 = 277.1824 Hz; "A" takes octave 4 and gives 27.5
    // * 16 = 440 Hz.
    return std::ldexp(octaveZeroFrequencies[static_cast<std::size_t>(semitone)], octave);
}

std::string formatNoteName(double frequency)
{
    // std::round takes halves away from zero, as every rounding of a parameter value does.
    const double steps = std::round(12.0 * std::log2(frequency / middleCFrequency));
    // A frequency of 0 gives minus infinity and a negative one NaN; neither can be cast to int, so
    // the text is empty.
    if (!std::isfinite(steps) || std::abs(steps) > 1.0e6)
        return {};
    const int n = static_cast<int>(steps);
    // The remainder of a negative n is negative in C++, so 12 is added. For 246.94 Hz n is -1,
    // which gives name 11 and, through floor, octave 3: "B3".
    const int name = ((n % 12) + 12) % 12;
    const int octave = static_cast<int>(std::floor(n / 12.0)) + 4;
    return std::string(noteNames[static_cast<std::size_t>(name)]) + std::to_string(octave);
}
} // namespace bv::plugin::parameter
