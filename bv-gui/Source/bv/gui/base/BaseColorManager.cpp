/*
 * Gives the colour theme base class its out-of-line destructor.
 */
#include "bv/gui/base/BaseColorManager.h"

namespace bv::gui::base
{
BaseColorManager::~BaseColorManager() = default;
} // namespace bv::gui::base
