#include "bv/core/io/TextUtilities.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

// The conversions between UTF-8 and UTF-16 through the C library's converter.
namespace bv::core::io
{
namespace
{
constexpr std::size_t conversionLimit = std::size_t(1) << 31;

// The bytes converted by the C library's converter, or nothing when the input is invalid. iconv
// refuses malformed UTF-8, surrogates encoded in UTF-8 and lone UTF-16 surrogates.
bool convert(const char* toCode, const char* fromCode, const char* input, std::size_t inputBytes,
             std::size_t maxOutputBytes, std::vector<char>& output)
{
    const iconv_t converter = iconv_open(toCode, fromCode);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    output.assign(maxOutputBytes, '\0');
    auto* in = const_cast<char*>(input);
    std::size_t inLeft = inputBytes;
    char* out = output.data();
    std::size_t outLeft = output.size();
    const auto converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    const bool ok = converted != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return ok;
}

} // namespace

std::u16string utf8ToWide(std::string_view utf8)
{
    std::vector<char> output;
    if (utf8.empty() || utf8.size() >= conversionLimit)
        return {};
    // Every UTF-8 byte gives at most one UTF-16 unit.
    if (!convert("UTF-16LE", "UTF-8", utf8.data(), utf8.size(), utf8.size() * 2, output))
        return {};
    std::u16string result(output.size() / 2, u'\0');
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(output[2 * i]) |
                                          static_cast<unsigned char>(output[2 * i + 1]) << 8);
    return result;
}

std::string wideToUtf8(std::u16string_view utf16)
{
    if (utf16.empty() || utf16.size() >= conversionLimit)
        return {};
    std::vector<char> input(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i)
    {
        input[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        input[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    std::vector<char> output;
    // Every UTF-16 unit gives at most three UTF-8 bytes (a surrogate pair gives four for two).
    if (!convert("UTF-8", "UTF-16LE", input.data(), input.size(), utf16.size() * 3, output))
        return {};
    return std::string(output.begin(), output.end());
}

} // namespace bv::core::io
