/*
 * Gives the delegate's optional callbacks empty bodies, so an owner overrides just those it needs
 * and the field can call the others without effect. The virtual destructor is defined here too.
 */
#include "bv/plugin/gui/TextFieldDelegate.h"

namespace bv::plugin::gui
{
void TextFieldDelegate::textFieldEdited(TextField&) {}

void TextFieldDelegate::textFieldFocusChanged(bool) {}

void TextFieldDelegate::textFieldMouseDown(const bv::gui::base::ViewMouseEvent&) {}

void TextFieldDelegate::textFieldMouseDragged(const bv::gui::base::ViewMouseEvent&) {}

void TextFieldDelegate::textFieldMouseUp(const bv::gui::base::ViewMouseEvent&) {}

void TextFieldDelegate::textFieldScrollWheel(const bv::gui::base::ViewMouseEvent&) {}

TextFieldDelegate::~TextFieldDelegate() = default;
} // namespace bv::plugin::gui
