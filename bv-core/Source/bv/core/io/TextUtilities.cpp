/*
 * Maps ASCII case on a copy of the text, searches bytes, fills fixed-size name buffers and leaves
 * Base64 to JUCE; the functions share no state.
 */
#include "bv/core/io/TextUtilities.h"

#include <juce_core/juce_core.h>

namespace bv::core::io
{
namespace
{
char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

std::string toUpperCase(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = asciiUpper(c);
    return result;
}

std::string toLowerCase(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = asciiLower(c);
    return result;
}

bool containsText(std::string_view text, std::string_view part)
{
    // An empty part is found at position 0, so the answer is then true even for an empty text.
    return text.find(part) != std::string_view::npos;
}

void copyName(char* destination, const char* name, std::size_t size)
{
    if (destination == nullptr || size == 0)
        return;
    std::size_t i = 0;
    // Stopping at i + 1 < size keeps the last byte for the terminator: "Bass" with size 4 copies
    // "Bas" and puts the NUL at index 3.
    if (name != nullptr)
        for (; i + 1 < size && name[i] != '\0'; ++i)
            destination[i] = name[i];
    for (; i < size; ++i)
        destination[i] = '\0';
}

std::string base64Encode(std::string_view bytes)
{
    return juce::Base64::toBase64(bytes.data(), bytes.size()).toStdString();
}
} // namespace bv::core::io
