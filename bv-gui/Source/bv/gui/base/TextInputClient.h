#pragma once

#include <cstdint>
#include <string>

namespace bv::gui::base
{
// What the framework's text input (input methods, on-screen keyboards) may see and change of the
// first responder when that responder edits text: the editable text field implements it. Positions
// are code-point indices into the text. Message thread only.
class TextInputClient
{
public:
    virtual ~TextInputClient();

    // The number of code points of the text being edited.
    virtual std::int64_t textInputLength() const = 0;
    virtual std::int64_t textInputSelectionStart() const = 0;
    virtual std::int64_t textInputSelectionEnd() const = 0;
    // Sets both ends of the selection and repaints.
    virtual void setTextInputSelection(std::int64_t start, std::int64_t end) = 0;
    // Replaces the selection by the UTF-8 text, as typing would.
    virtual void insertTextInput(const std::string& text) = 0;
};
} // namespace bv::gui::base
