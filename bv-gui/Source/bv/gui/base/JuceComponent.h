#pragma once

#include "bv/gui/base/ViewKeyEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bv::gui::base
{
class BaseView;

// The framework component that hosts one root view (its content view) inside a framework window or
// the plug-in editor. It turns the framework's key presses into key events for the KeyboardManager
// and shows the cursor that the MouseManager set on the content view's component. Its owner adds the
// content view's component to it and re-frames the content view when the size changes.
//
// Threads: the framework calls it on the message thread only.
class JuceComponent : public juce::Component
{
public:
    JuceComponent();
    ~JuceComponent() override;

    // Frames the view to fill the component: {0, 0, width, height}.
    void setContentView(BaseView* view);
    BaseView* contentView() const { return content; }

    // The key press as the views see it: letters with their upper-case key code (the framework on
    // Linux reports the code of the character typed), and text character 0 for keys that type a
    // control character (Return, Tab, Escape, Backspace, Delete, Ctrl with a letter).
    static ViewKeyEvent toViewKeyEvent(const juce::KeyPress& key);
    // A change of the modifier keys: key code 0, no text, command = ctrl.
    static ViewKeyEvent toViewKeyEvent(const juce::ModifierKeys& modifiers);

    void mouseEnter(const juce::MouseEvent&) override {}
    void paint(juce::Graphics&) override {}
    juce::MouseCursor getMouseCursor() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;

private:
    BaseView* content = nullptr;
};
} // namespace bv::gui::base
