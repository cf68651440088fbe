/*
 * Gives the two hover callbacks empty bodies, so an owner interested only in clicks need not
 * override them.
 */
#include "bv/plugin/gui/ImageButtonDelegate.h"

namespace bv::plugin::gui
{
void ImageButtonDelegate::imageButtonEntered(ImageButton&) {}

void ImageButtonDelegate::imageButtonExited(ImageButton&) {}

ImageButtonDelegate::~ImageButtonDelegate() = default;
} // namespace bv::plugin::gui
