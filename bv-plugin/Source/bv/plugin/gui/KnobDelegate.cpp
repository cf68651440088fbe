/*
 * Gives the delegate interface's virtual destructor its single out-of-line definition.
 */
#include "bv/plugin/gui/KnobDelegate.h"

namespace bv::plugin::gui
{
KnobDelegate::~KnobDelegate() = default;
} // namespace bv::plugin::gui
