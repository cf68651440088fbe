/*
 * Connects framework input to the views: key presses and modifier changes become ViewKeyEvents for
 * the KeyboardManager singleton, and the cursor is read back from the content view's component.
 * The content view is not owned and may be null; the framework's own cursor answer is used then.
 */
#include "bv/gui/base/JuceComponent.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseView.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/KeyboardManager.h"

#include <cstdint>

namespace bv::gui::base
{
using core::concurrency::Singleton;

namespace
{
bool isControlCharacter(std::uint32_t character)
{
    // Return (0x0d) and Delete (0x7f) count as control characters, space (0x20) does not.
    return character < 0x20 || (character >= 0x7f && character <= 0x9f);
}
} // namespace

JuceComponent::JuceComponent() = default;

JuceComponent::~JuceComponent() = default;

void JuceComponent::setContentView(BaseView* view)
{
    content = view;
    if (view != nullptr)
        view->setFrame({0.0, 0.0, double(getWidth()), double(getHeight())});
}

ViewKeyEvent JuceComponent::toViewKeyEvent(const juce::KeyPress& key)
{
    ViewKeyEvent event;
    std::int64_t code = key.getKeyCode();
    // 'a' (97) becomes 'A' (65); codes outside a to z pass unchanged.
    if (code >= 'a' && code <= 'z')
        code -= 'a' - 'A';
    event.keyCode = code;
    const auto character = static_cast<std::uint32_t>(key.getTextCharacter());
    event.textCharacter = isControlCharacter(character) ? 0 : std::int64_t(character);
    const auto modifiers = key.getModifiers();
    event.shift = modifiers.isShiftDown();
    event.alt = modifiers.isAltDown();
    event.ctrl = modifiers.isCtrlDown();
    // A key press reports Ctrl through ctrl alone; the modifier overload below also copies it into
    // command.
    event.command = false;
    return event;
}

ViewKeyEvent JuceComponent::toViewKeyEvent(const juce::ModifierKeys& modifiers)
{
    ViewKeyEvent event;
    event.shift = modifiers.isShiftDown();
    event.alt = modifiers.isAltDown();
    event.ctrl = modifiers.isCtrlDown();
    event.command = event.ctrl;
    return event;
}

juce::MouseCursor JuceComponent::getMouseCursor()
{
    if (content != nullptr && content->pimpl() != nullptr)
        return content->pimpl()->getMouseCursor();
    return juce::Component::getMouseCursor();
}

bool JuceComponent::keyPressed(const juce::KeyPress& key)
{
    const auto keyboard = Singleton::get<KeyboardManager>();
    // False, also returned when there is no KeyboardManager, lets the framework offer the key to
    // the parent component.
    return keyboard != nullptr && keyboard->handleKeyEvent(toViewKeyEvent(key));
}

void JuceComponent::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    if (const auto keyboard = Singleton::get<KeyboardManager>())
        keyboard->handleKeyEvent(toViewKeyEvent(modifiers));
}
} // namespace bv::gui::base
