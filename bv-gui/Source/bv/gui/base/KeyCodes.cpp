/*
 * Copies the framework's key codes into the program's own constants and uses juce::KeyPress to
 * translate between a code and its text in both directions.
 */
#include "bv/gui/base/KeyCodes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>

namespace bv::gui::base
{
// The framework defines its codes with constant initialisers, so they are set before these are.
const std::int64_t keyCodeBackspace = juce::KeyPress::backspaceKey;
const std::int64_t keyCodeTab = juce::KeyPress::tabKey;
const std::int64_t keyCodeReturn = juce::KeyPress::returnKey;
const std::int64_t keyCodeEscape = juce::KeyPress::escapeKey;
const std::int64_t keyCodeSpace = juce::KeyPress::spaceKey;
const std::int64_t keyCodeLeft = juce::KeyPress::leftKey;
const std::int64_t keyCodeUp = juce::KeyPress::upKey;
const std::int64_t keyCodeRight = juce::KeyPress::rightKey;
const std::int64_t keyCodeDown = juce::KeyPress::downKey;
const std::int64_t keyCodeDelete = juce::KeyPress::deleteKey;

std::int32_t keyCodeFromDescription(std::string description)
{
    return juce::KeyPress::createFromDescription(juce::String::fromUTF8(description.c_str())).getKeyCode();
}

std::string keyDescription(std::int64_t keyCode)
{
    // KeyPress takes an int, so a code outside that range gives an empty string. Narrowed instead,
    // 4294967361 (2^32 + 65) would turn into 65 and be named as the A key.
    if (keyCode < std::numeric_limits<int>::min() || keyCode > std::numeric_limits<int>::max())
        return {};
    return juce::KeyPress(static_cast<int>(keyCode)).getTextDescription().toStdString();
}
} // namespace bv::gui::base
