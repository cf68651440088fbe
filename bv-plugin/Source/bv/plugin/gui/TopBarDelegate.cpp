/*
 * Defines the interface's virtual destructor out of line, in one translation unit.
 */
#include "bv/plugin/gui/TopBarDelegate.h"

namespace bv::plugin::gui
{
TopBarDelegate::~TopBarDelegate() = default;
} // namespace bv::plugin::gui
