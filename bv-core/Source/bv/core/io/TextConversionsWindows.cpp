/*
 * Converts text between UTF-8 and UTF-16 by calling the system twice for each text, first with no
 * output buffer to learn the exact length, then to fill a string of that length; a failure in
 * either call gives an empty result.
 */
#include "bv/core/io/TextUtilities.h"

#include <windows.h>

#include <cstddef>

// The conversions between UTF-8 and UTF-16 through the system's code-page conversions, invalid
// input treated as an error (malformed UTF-8, surrogates encoded in UTF-8, lone UTF-16 surrogates).
namespace bv::core::io
{
namespace
{
// Lengths below 2^31 fit in an int, so the casts in both functions cannot turn negative; a length
// of -1 would tell the system to look for a terminating NUL.
constexpr std::size_t conversionLimit = std::size_t(1) << 31;
} // namespace

std::u16string utf8ToWide(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() >= conversionLimit)
        return {};
    const int inputLength = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inputLength, nullptr, 0);
    if (length <= 0)
        return {};
    // The input length is passed explicitly, so the counted length includes no terminator.
    std::u16string result(static_cast<std::size_t>(length), u'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inputLength,
                            reinterpret_cast<wchar_t*>(result.data()), length) != length)
        return {};
    return result;
}

std::string wideToUtf8(std::u16string_view utf16)
{
    if (utf16.empty() || utf16.size() >= conversionLimit)
        return {};
    const auto* input = reinterpret_cast<const wchar_t*>(utf16.data());
    const int inputLength = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, input, inputLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, input, inputLength, result.data(), length, nullptr,
                            nullptr) != length)
        return {};
    return result;
}
} // namespace bv::core::io
