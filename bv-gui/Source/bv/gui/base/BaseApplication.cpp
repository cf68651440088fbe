/*
 * Gives the abstract application interface its out-of-line virtual destructor.
 */
#include "bv/gui/base/BaseApplication.h"

namespace bv::gui::base
{
BaseApplication::~BaseApplication() = default;
} // namespace bv::gui::base
