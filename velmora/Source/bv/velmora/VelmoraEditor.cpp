/*
 * Attaches the view tree to a JUCE component inside the host's editor, sizes both from the tree's
 * zoom and passes later sizes on to the tree.
 */
#include "bv/velmora/VelmoraEditor.h"

#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/velmora/VelmoraProcessor.h"
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

namespace bv::velmora
{
VelmoraEditor::VelmoraEditor(VelmoraProcessor& hostProcessor)
    : juce::AudioProcessorEditor(hostProcessor), processor(&hostProcessor), editor(hostProcessor.getPluginProcessor())
{
    content.setVisible(true);
    addAndMakeVisible(content);
    auto* root = editor.pimpl();
    root->setVisible(true);
    content.addAndMakeVisible(root);
    content.setContentView(&editor);

    // The tree is attached by now because setBounds calls resized when the size changes, and that
    // reaches the tree. Fractions are dropped: a zoom of 1.5 gives 1200 by 834.
    const double zoom = editor.zoom();
    const int width = static_cast<int>(baseWidth * zoom);
    const int height = static_cast<int>(baseHeight * zoom);
    setBounds(getX(), getY(), width, height);
    content.setBounds(content.getX(), content.getY(), width, height);
}

VelmoraEditor::~VelmoraEditor()
{
    content.setContentView(nullptr);
    removeChildComponent(&content);
}

void VelmoraEditor::resized()
{
    editor.resized(getWidth(), getHeight());
}

int VelmoraEditor::getControlParameterIndex(juce::Component&)
{
    return editor.controlParameterIndex();
}
} // namespace bv::velmora
