#pragma once

#include <cstdint>
#include <string>

namespace bv::gui::base
{
// The key codes the controls test for. They are the framework's codes of the running platform (the
// arrows and Delete differ between platforms), so they are read from the framework, not spelled out.
extern const std::int64_t keyCodeBackspace;
extern const std::int64_t keyCodeTab;
extern const std::int64_t keyCodeReturn;
extern const std::int64_t keyCodeEscape;
extern const std::int64_t keyCodeSpace;
extern const std::int64_t keyCodeLeft;
extern const std::int64_t keyCodeUp;
extern const std::int64_t keyCodeRight;
extern const std::int64_t keyCodeDown;
extern const std::int64_t keyCodeDelete;

// The framework's key code for a description such as "return", "backspace", "cursor left" or
// "numpad 0"; 0 when the text names no key.
std::int32_t keyCodeFromDescription(std::string description);

// The framework's name of the key, without modifiers.
std::string keyDescription(std::int64_t keyCode);
} // namespace bv::gui::base
