#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bv::core::io
{
// UTF-8 to UTF-16 and back. Invalid input (malformed sequences, surrogates encoded in UTF-8, lone
// surrogates) is an error; the result is then empty, as it is for empty input and for input of
// 2^31 or more bytes (or UTF-16 units).
std::u16string utf8ToWide(std::string_view utf8);
std::string wideToUtf8(std::u16string_view utf16);

// Byte-wise case mapping of A-Z / a-z only, whatever the process locale; other bytes stay.
std::string toUpperCase(std::string_view text);
std::string toLowerCase(std::string_view text);

// Whether part occurs in text as a byte sequence.
bool containsText(std::string_view text, std::string_view part);

// Copies at most size - 1 bytes of the NUL-terminated name, fills the rest with NULs and terminates
// the destination at index size - 1. A size of 0 writes nothing; a null name gives the empty text.
void copyName(char* destination, const char* name, std::size_t size);

// Standard Base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", "=" padding), no line breaks.
std::string base64Encode(std::string_view bytes);
} // namespace bv::core::io
