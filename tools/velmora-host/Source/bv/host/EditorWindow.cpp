#include "bv/host/EditorWindow.h"

namespace bv::host
{
EditorWindow::EditorWindow(std::unique_ptr<juce::AudioProcessorEditor> pluginEditor) : editor(std::move(pluginEditor))
{
    setOpaque(true);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto scale = display != nullptr && display->scale > 0.0 ? display->scale : 1.0;
    setTopLeftPosition(juce::roundToInt(screenX / scale), juce::roundToInt(screenY / scale));
    setSize(std::max(1, editor->getWidth()), std::max(1, editor->getHeight()));
    // On the desktop before the editor comes in, as a document window would be: the editor hands
    // its embedding window to the plug-in once it sits in a window.
    addToDesktop(0);
    setAlwaysOnTop(true);
    addAndMakeVisible(*editor);
    editor->setTopLeftPosition(0, 0);
    setVisible(true);
}

EditorWindow::~EditorWindow()
{
    editor = nullptr;
    removeFromDesktop();
}

unsigned long EditorWindow::nativeWindow() const
{
    auto* peer = getPeer();
    return peer != nullptr ? static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle())) : 0;
}

void EditorWindow::activate()
{
    toFront(true);
}

void EditorWindow::childBoundsChanged(juce::Component* child)
{
    if (child == editor.get())
    {
        editor->setTopLeftPosition(0, 0);
        setSize(std::max(1, editor->getWidth()), std::max(1, editor->getHeight()));
    }
}
} // namespace bv::host
