/*
 * Splits UTF-8 text into code points and answers every index, cut and search from that list
 * instead of the raw bytes. The constructor and assign both store the text and then call split,
 * which rebuilds the list and the byte offsets together, so the three members always describe the
 * same text. Searching splits the needle in the same way and compares whole code points.
 */
#include "bv/core/io/Utf8String.h"

#include <algorithm>
#include <utility>

namespace bv::core::io
{
namespace
{
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    // Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up start no sequence, so each stands
    // alone.
    return 1;
}

// The length of the code point at position in bytes: the announced length when that many bytes
// remain and all but the first are continuation bytes, else 1.
std::size_t codePointLengthAt(const std::string& bytes, std::size_t position)
{
    const auto announced = sequenceLength(static_cast<unsigned char>(bytes[position]));
    // position is below the size, so the subtraction cannot wrap; a three-byte lead with only two
    // bytes left counts as 1.
    if (announced == 1 || announced > bytes.size() - position)
        return 1;
    for (std::size_t i = 1; i < announced; ++i)
        if ((static_cast<unsigned char>(bytes[position + i]) & 0xC0) != 0x80)
            return 1;
    return announced;
}
} // namespace

Utf8String::Utf8String(std::string text) : bytes(std::move(text))
{
    split();
}

void Utf8String::assign(std::string text)
{
    bytes = std::move(text);
    split();
}

void Utf8String::split()
{
    codePointList.clear();
    offsets.clear();
    std::size_t position = 0;
    while (position < bytes.size())
    {
        const auto length = codePointLengthAt(bytes, position);
        codePointList.push_back(bytes.substr(position, length));
        offsets.push_back(static_cast<std::int64_t>(position));
        position += length;
    }
}

std::string Utf8String::at(std::int64_t index) const
{
    if (index < 0 || index >= length())
        return {};
    return codePointList[static_cast<std::size_t>(index)];
}

std::string Utf8String::substring(std::int64_t start, std::int64_t count) const
{
    std::string result;
    if (start < 0 || start >= length() || (count != -1 && count < 1))
        return result;
    // Limiting count to what remains before adding keeps start + count from overflowing for a huge
    // count.
    const auto end = count == -1 ? length() : start + std::min(count, length() - start);
    for (auto i = start; i < end; ++i)
        result += codePointList[static_cast<std::size_t>(i)];
    return result;
}

std::int64_t Utf8String::lastIndexOf(std::string_view needle) const
{
    if (isEmpty())
        return -1;
    const Utf8String needleText{std::string(needle)};
    const auto needleLength = needleText.length();
    if (needleLength > length())
        return -1;
    for (auto i = length() - needleLength; i >= 0; --i)
    {
        // An empty needle matches at once, with i equal to the length, hence the separate result.
        if (std::equal(needleText.codePointList.begin(), needleText.codePointList.end(), codePointList.begin() + i))
            return needleLength == 0 ? length() - 1 : i;
    }
    return -1;
}

std::string Utf8String::elideMiddle(std::int64_t k) const
{
    if (isEmpty())
        return {};
    const auto n = length();
    k = std::clamp<std::int64_t>(k, 0, n);
    if (n - k <= 1)
        return codePointList.front();
    const auto kept = (n - k) / 2;
    // With n = 8 and k = 3, kept is 2: code points 0 and 1, the ellipsis, then 6 and 7, five in
    // all. The extra 1 in the second cut makes room for the ellipsis, so even k = 0 replaces one
    // code point.
    std::string result = substring(0, kept);
    result += ellipsis;
    result += substring(kept + k + 1);
    return result;
}
} // namespace bv::core::io
