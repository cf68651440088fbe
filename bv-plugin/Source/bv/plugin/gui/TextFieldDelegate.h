#pragma once

#include "bv/gui/base/ViewMouseEvent.h"

namespace bv::plugin::gui
{
class TextField;

// The owner of a TextField hears from it here: commits, edits, focus changes and the mouse events
// that the field hands on (presses, drags and releases that turn the owner's knob, and every wheel
// event). Only the commit must be handled. Message thread only.
class TextFieldDelegate
{
public:
    // Every commit, also of an unchanged text.
    virtual void textFieldChanged(TextField& field) = 0;
    // The editing text changed while the field is editable.
    virtual void textFieldEdited(TextField& field);
    virtual void textFieldFocusChanged(bool focused);
    virtual void textFieldMouseDown(const bv::gui::base::ViewMouseEvent& event);
    virtual void textFieldMouseDragged(const bv::gui::base::ViewMouseEvent& event);
    virtual void textFieldMouseUp(const bv::gui::base::ViewMouseEvent& event);
    virtual void textFieldScrollWheel(const bv::gui::base::ViewMouseEvent& event);
    virtual ~TextFieldDelegate();
};
} // namespace bv::plugin::gui
