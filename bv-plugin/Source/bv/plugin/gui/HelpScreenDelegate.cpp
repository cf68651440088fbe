/*
 * Holds the interface's only function with a body, its virtual destructor.
 */
#include "bv/plugin/gui/HelpScreenDelegate.h"

namespace bv::plugin::gui
{
HelpScreenDelegate::~HelpScreenDelegate() = default;
} // namespace bv::plugin::gui
