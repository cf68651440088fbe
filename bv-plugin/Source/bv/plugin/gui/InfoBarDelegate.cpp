/*
 * Defines the virtual destructor of the info bar's owner interface.
 */
#include "bv/plugin/gui/InfoBarDelegate.h"

namespace bv::plugin::gui
{
InfoBarDelegate::~InfoBarDelegate() = default;
} // namespace bv::plugin::gui
