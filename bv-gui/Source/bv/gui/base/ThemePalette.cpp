#include "bv/gui/base/ThemePalette.h"

namespace bv::gui::base
{
namespace
{
// Held at single precision; the products below are formed in double precision from it.
constexpr float brightness = 1.4f;
constexpr double v = brightness;
} // namespace

float themeBrightness()
{
    return brightness;
}

core::ui::Color themeBackgroundColor()
{
    return {31.0 * v / 255.0, 31.0 * v / 255.0, 35.0 * v / 255.0, 1.0};
}

core::ui::Color themeFillColor()
{
    return {25.0 * v / 255.0, 25.0 * v / 255.0, 27.0 * v / 255.0, 1.0};
}

core::ui::Color themeInverseFillColor()
{
    return {1.0 - 25.0 * v / 255.0, 1.0 - 25.0 * v / 255.0, 1.0 - 27.0 * v / 255.0, 1.0};
}
} // namespace bv::gui::base
