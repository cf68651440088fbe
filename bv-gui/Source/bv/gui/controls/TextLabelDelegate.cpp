/*
 * Gives the delegate interface's virtual destructor its single definition, with default behaviour.
 */
#include "bv/gui/controls/TextLabelDelegate.h"

namespace bv::gui::controls
{
TextLabelDelegate::~TextLabelDelegate() = default;
} // namespace bv::gui::controls
