#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace bv::host
{
// The host's window around a plug-in's editor: borderless, its top-left corner at a fixed place on
// the screen (nearer the screen's corner when a zoomed editor would reach past the screen's edge),
// above other windows, exactly as large as the editor (which fills it from its top-left corner) and
// following the editor's size. Without a window manager, as under Xvfb, nothing moves
// it, so the editor's pixels are always in the same place. (Its stacking is the X display's
// business: see XDisplay::raise.)
//
// Message thread only.
class EditorWindow : public juce::Component
{
public:
    // Where the window's top-left corner goes, in screen pixels, when the editor fits there.
    static constexpr int screenX = 64;
    static constexpr int screenY = 64;

    explicit EditorWindow(std::unique_ptr<juce::AudioProcessorEditor> pluginEditor);
    // Closes the editor before the window goes.
    ~EditorWindow() override;

    // The window's X window id, 0 while it has none.
    unsigned long nativeWindow() const;

    // Makes it the window with the keyboard focus, as a window manager makes a new window, which the
    // embedding passes on to the plug-in's window. (Without a window manager nothing else would.)
    void activate();

private:
    void childBoundsChanged(juce::Component* child) override;
    // The window to the editor's size and onto the screen.
    void fitEditor();

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace bv::host
