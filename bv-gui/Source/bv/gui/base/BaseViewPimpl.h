#pragma once

#include "bv/gui/base/BaseView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bv::gui::base
{
class TextInputClient;

// The framework component of one view. It shows the view on screen and paints it, and passes the
// framework's focus, modifier-key, file-drag and text-input calls to the view and the managers. It
// ignores mouse clicks: the MouseManager routes the mouse. Without a view every call does nothing.
//
// Threads: the framework calls it on the message thread only.
class BaseView::Pimpl : public juce::Component,
                        public juce::FileDragAndDropTarget,
                        public juce::DragAndDropContainer,
                        public juce::TextInputTarget
{
public:
    Pimpl();
    ~Pimpl() override;

    void setView(BaseView* owner) { view = owner; }
    BaseView* getView() const { return view; }

    // The framework's names of files as the views see them.
    static FileList toFileList(const juce::StringArray& files);

    // --- juce::Component
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}
    void resized() override {}
    bool keyPressed(const juce::KeyPress&) override { return false; }
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void handleCommandMessage(int commandId) override;

    // --- juce::FileDragAndDropTarget
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // --- juce::DragAndDropContainer
    bool shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails& details,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    // --- juce::TextInputTarget. The editable text field counts its text from the end here, so a
    // selection [s, e) of a text of n code points is the region [n - e, max(n - e, n - s)).
    bool isTextInputActive() const override;
    juce::Range<int> getHighlightedRegion() const override;
    void setHighlightedRegion(const juce::Range<int>& newRange) override;
    void setTemporaryUnderlining(const juce::Array<juce::Range<int>>&) override {}
    juce::String getTextInRange(const juce::Range<int>&) const override { return {}; }
    void insertTextAtCaret(const juce::String& textToInsert) override;
    int getCaretPosition() const override;
    juce::Rectangle<int> getCaretRectangleForCharIndex(int) const override { return {}; }
    int getTotalNumChars() const override;
    int getCharIndexForPoint(juce::Point<int>) const override;
    juce::RectangleList<int> getTextBounds(juce::Range<int>) const override { return {}; }

private:
    // The first responder when it edits text; null otherwise.
    static TextInputClient* textInputClient();

    BaseView* view = nullptr;
};
} // namespace bv::gui::base
