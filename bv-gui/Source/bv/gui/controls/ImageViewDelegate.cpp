/*
 * Emits the delegate interface's virtual destructor in this one source file.
 */
#include "bv/gui/controls/ImageViewDelegate.h"

namespace bv::gui::controls
{
ImageViewDelegate::~ImageViewDelegate() = default;
} // namespace bv::gui::controls
