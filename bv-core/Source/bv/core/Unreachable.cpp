/*
 * Formats a message with its source position and throws it as an exception; a null file name
 * becomes empty text.
 */
#include "bv/core/Unreachable.h"

#include <stdexcept>
#include <string>

namespace bv::core
{
void throwUnreachable(std::string_view message, const char* file, int line)
{
    std::string text = "Unreachable code violation(";
    text += file != nullptr ? file : "";
    text += "@";
    text += std::to_string(line);
    text += "): ";
    text += message;
    throw std::runtime_error(text);
}
} // namespace bv::core
