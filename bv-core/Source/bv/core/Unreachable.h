#pragma once

#include <string_view>

namespace bv::core
{
// Ends a path that valid input cannot reach. Throws std::runtime_error with the text
// "Unreachable code violation(<file>@<line>): <message>".
[[noreturn]] void throwUnreachable(std::string_view message, const char* file, int line);
} // namespace bv::core

#define BV_UNREACHABLE(message) ::bv::core::throwUnreachable((message), __FILE__, __LINE__)
