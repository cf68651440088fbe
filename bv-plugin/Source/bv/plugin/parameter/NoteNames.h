#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bv::plugin::parameter
{
// Musical note names of the equal-tempered scale, A4 = 440 Hz, middle C (C4) = 261.63 Hz.

// Accepts a letter, an optional "#" and an optional octave of one or two digits ("A", "C#4",
// "g10"); the octave defaults to 4. No value for anything else, "E#" and "B#" included.
std::optional<double> parseNoteName(std::string_view text);

// The nearest note of a frequency in Hz, with its octave: "C4", "A#3", "B-1".
std::string formatNoteName(double frequency);

// One of "abcdefgABCDEFG".
bool isNoteLetter(char character);
} // namespace bv::plugin::parameter
