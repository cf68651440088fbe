/*
 * Both readers rest on one std::from_chars call: a prefix is parsed and its characters counted,
 * and a whole-text match is that count equalling the text's size.
 */
#include "bv/host/NumberText.h"

#include <charconv>

namespace bv::host
{
std::optional<NumberText::Leading> NumberText::leading(std::string_view text, std::chars_format format)
{
    // from_chars takes a minus sign but no plus sign.
    const std::size_t sign = !text.empty() && text.front() == '+' ? 1 : 0;
    if (sign == 1 && text.size() > 1 && text[1] == '-')
        return std::nullopt;
    double value = 0.0;
    const auto* begin = text.data() + sign;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, format);
    // The length is measured from the start of the text, so a skipped plus sign counts: "+1.5dB"
    // gives 1.5 with length 4.
    if (error != std::errc() || end == begin)
        return std::nullopt;
    return Leading{value, static_cast<std::size_t>(end - text.data())};
}

std::optional<double> NumberText::whole(std::string_view text, std::chars_format format)
{
    const auto number = leading(text, format);
    if (!number || number->length != text.size())
        return std::nullopt;
    return number->value;
}
} // namespace bv::host
