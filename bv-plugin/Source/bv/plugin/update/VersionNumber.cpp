/*
 * Parses dotted version texts into three integers and compares them as numbers, so "1.9.0" is
 * older than "1.10.0". A text with fewer than three pieces becomes {-1, -1, -1} and so orders
 * before a version of non-negative numbers: "1.2" is older than "0.0.1".
 */
#include "bv/plugin/update/VersionNumber.h"

#include <array>
#include <limits>

namespace bv::plugin
{
namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// As the C library reads a decimal integer: leading blanks, an optional sign, then digits. Never
// overflows: a number beyond the 64-bit range stays at its end of the range.
int64_t leadingInteger(std::string_view piece)
{
    size_t position = 0;
    while (position < piece.size() && isBlank(piece[position]))
        ++position;
    bool negative = false;
    if (position < piece.size() && (piece[position] == '+' || piece[position] == '-'))
        negative = piece[position++] == '-';

    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    int64_t magnitude = 0;
    for (; position < piece.size() && piece[position] >= '0' && piece[position] <= '9'; ++position)
    {
        const int digit = piece[position] - '0';
        // The test comes before the multiplication, which could otherwise overflow. Once magnitude
        // is at the largest value it stays there for the remaining digits.
        magnitude = magnitude > (largest - digit) / 10 ? largest : magnitude * 10 + digit;
    }
    // The magnitude is at most the largest int64_t, so negating it cannot overflow.
    return negative ? -magnitude : magnitude;
}
} // namespace

VersionNumber parseVersion(std::string_view text)
{
    std::array<std::string_view, 3> pieces;
    size_t pieceCount = 0;
    size_t begin = 0;
    for (;;)
    {
        const size_t dot = text.find('.', begin);
        if (pieceCount < pieces.size())
            pieces[pieceCount] =
                text.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
        ++pieceCount;
        if (dot == std::string_view::npos)
            break;
        begin = dot + 1;
    }
    if (pieceCount < 3)
        return {};
    return {leadingInteger(pieces[0]), leadingInteger(pieces[1]), leadingInteger(pieces[2])};
}

bool isVersionOlder(std::string_view a, std::string_view b)
{
    return parseVersion(a) < parseVersion(b);
}
} // namespace bv::plugin
