/*
 * Defines the preview receiver's virtual destructor out of line.
 */
#include "bv/gui/base/BasePreviewDelegate.h"

namespace bv::gui::base
{
BasePreviewDelegate::~BasePreviewDelegate() = default;
} // namespace bv::gui::base
