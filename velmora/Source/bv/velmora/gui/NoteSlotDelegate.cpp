/*
 * Defines the delegate's virtual destructor, keeping it out of the header.
 */
#include "bv/velmora/gui/NoteSlotDelegate.h"

namespace bv::velmora::gui
{
NoteSlotDelegate::~NoteSlotDelegate() = default;
} // namespace bv::velmora::gui
