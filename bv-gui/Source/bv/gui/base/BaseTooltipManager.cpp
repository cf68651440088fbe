/*
 * Defines the abstract service's destructor out of line, with nothing to release.
 */
#include "bv/gui/base/BaseTooltipManager.h"

namespace bv::gui::base
{
BaseTooltipManager::~BaseTooltipManager() = default;
} // namespace bv::gui::base
