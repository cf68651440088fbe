/*
 * Gives every notification an empty body, so an owner overrides just the ones it wants to hear.
 */
#include "bv/gui/base/BaseTextFieldDelegate.h"

namespace bv::gui::base
{
BaseTextFieldDelegate::~BaseTextFieldDelegate() = default;

void BaseTextFieldDelegate::textFieldEditingEnded(BaseTextField&) {}

void BaseTextFieldDelegate::textFieldKeyHandled(BaseTextField&, const ViewKeyEvent&) {}

void BaseTextFieldDelegate::textFieldEdited(BaseTextField&) {}
} // namespace bv::gui::base
