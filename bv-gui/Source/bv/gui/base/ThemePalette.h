#pragma once

#include "bv/core/ui/Color.h"

namespace bv::gui::base
{
// The toolkit's palette, derived from one process-wide theme brightness that nothing changes.
// The colours are opaque.
float themeBrightness();
// (31 v, 31 v, 35 v) / 255 for the brightness v.
core::ui::Color themeBackgroundColor();
// (25 v, 25 v, 27 v) / 255.
core::ui::Color themeFillColor();
// One minus each component of the fill colour.
core::ui::Color themeInverseFillColor();
} // namespace bv::gui::base
