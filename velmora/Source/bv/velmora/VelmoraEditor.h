#pragma once

#include "bv/gui/base/JuceComponent.h"
#include "bv/velmora/gui/VelmoraPluginEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace bv::velmora
{
class VelmoraProcessor;

// The editor the host sees: a framework editor that hosts the editor's view tree in a component of its
// own, gives the host window its first size from the stored zoom, hands every host resize to the view
// tree and answers the host's query for the parameter of the control under the mouse. The host's
// display scale reaches it through the framework's own scale-factor call; nothing here sets the
// framework's global scale.
//
// Threads: message thread only.
class VelmoraEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr double baseWidth = 800.0;
    static constexpr double baseHeight = 556.0;

    explicit VelmoraEditor(VelmoraProcessor& processor);
    // The hosting component goes first, then the view tree, then the framework editor.
    ~VelmoraEditor() override;

    void resized() override;
    int getControlParameterIndex(juce::Component& component) override;

    gui::VelmoraPluginEditor& getEditorView() { return editor; }
    bv::gui::base::JuceComponent& getContent() { return content; }

private:
    VelmoraProcessor* processor;
    gui::VelmoraPluginEditor editor;
    bv::gui::base::JuceComponent content;
};
} // namespace bv::velmora
