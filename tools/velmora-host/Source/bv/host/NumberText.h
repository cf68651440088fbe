#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

namespace bv::host
{
// Numbers as the command line writes them, read in the C locale's notation whatever the process's
// locale is (as the plug-in's own text fields read them): an optional sign, digits with an optional
// point and exponent (unless the format asks for fixed notation), or inf.
class NumberText
{
public:
    struct Leading
    {
        double value = 0.0;
        // How many characters of the text the number takes.
        std::size_t length = 0;
    };

    // The number the text starts with; empty when it starts with none.
    static std::optional<Leading> leading(std::string_view text,
                                          std::chars_format format = std::chars_format::general);

    // The number that is the whole text; empty when the text is anything else.
    static std::optional<double> whole(std::string_view text, std::chars_format format = std::chars_format::general);
};
} // namespace bv::host
