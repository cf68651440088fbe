#include "bv/host/EditorWindow.h"

namespace bv::host
{
EditorWindow::EditorWindow(std::unique_ptr<juce::AudioProcessorEditor> pluginEditor) : editor(std::move(pluginEditor))
{
    setOpaque(true);
    fitEditor();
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
        fitEditor();
    }
}

void EditorWindow::fitEditor()
{
    setSize(std::max(1, editor->getWidth()), std::max(1, editor->getHeight()));
    // At (screenX, screenY), or nearer the screen's top-left corner where a zoomed editor would reach
    // past its edge; a window larger than the screen starts at the corner.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto scale = display != nullptr && display->scale > 0.0 ? display->scale : 1.0;
    auto x = juce::roundToInt(screenX / scale);
    auto y = juce::roundToInt(screenY / scale);
    if (display != nullptr)
    {
        const auto screen = display->totalArea;
        x = std::max(screen.getX(), std::min(x, screen.getRight() - getWidth()));
        y = std::max(screen.getY(), std::min(y, screen.getBottom() - getHeight()));
    }
    setTopLeftPosition(x, y);
}
} // namespace bv::host
