/*
 * Defines the delegate's virtual destructor out of line, as the default.
 */
#include "bv/plugin/gui/VUDelegate.h"

namespace bv::plugin::gui
{
VUDelegate::~VUDelegate() = default;
} // namespace bv::plugin::gui
