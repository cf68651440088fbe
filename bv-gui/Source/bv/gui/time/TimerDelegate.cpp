/*
 * Gives the timer delegate interface's virtual destructor its single definition.
 */
#include "bv/gui/time/TimerDelegate.h"

namespace bv::gui::time
{
TimerDelegate::~TimerDelegate() = default;
} // namespace bv::gui::time
