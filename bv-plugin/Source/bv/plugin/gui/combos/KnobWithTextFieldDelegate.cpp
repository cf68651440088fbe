/*
 * Defines the delegate interface's defaulted virtual destructor out of line.
 */
#include "bv/plugin/gui/combos/KnobWithTextFieldDelegate.h"

namespace bv::plugin::gui::combos
{
KnobWithTextFieldDelegate::~KnobWithTextFieldDelegate() = default;
} // namespace bv::plugin::gui::combos
