/*
 * Supplies empty defaults for the optional notifications, so a delegate has to implement only
 * buttonClicked.
 */
#include "bv/gui/controls/ButtonDelegate.h"

namespace bv::gui::controls
{
ButtonDelegate::~ButtonDelegate() = default;

void ButtonDelegate::buttonAltClicked(Button*) {}

void ButtonDelegate::buttonMouseEntered(Button*) {}

void ButtonDelegate::buttonMouseExited(Button*) {}
} // namespace bv::gui::controls
