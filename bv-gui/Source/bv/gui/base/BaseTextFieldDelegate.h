#pragma once

#include "bv/gui/base/ViewKeyEvent.h"

namespace bv::gui::base
{
class BaseTextField;

// The owner of a BaseTextField hears from it here; the field is passed first, and the owner reads the
// new state from it. Message thread only.
class BaseTextFieldDelegate
{
public:
    virtual ~BaseTextFieldDelegate();

    // The edit ended with the text committed.
    virtual void textFieldEditingEnded(BaseTextField& field);
    // A key or an edit command was handled.
    virtual void textFieldKeyHandled(BaseTextField& field, const ViewKeyEvent& event);
    // The editing text changed by an insertion or a deletion.
    virtual void textFieldEdited(BaseTextField& field);
};
} // namespace bv::gui::base
