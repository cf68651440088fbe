#pragma once

#include <cstdint>

namespace bv::gui::base
{
// The type field of core::ui::Font: one of the fifteen typefaces the program carries, or the
// default face underlined. GraphicsContext::makeFont refuses any other value.
enum FontType : std::int32_t
{
    RobotoBlack = 0,
    RobotoBlackItalic = 1,
    RobotoBold = 2,
    RobotoBoldItalic = 3,
    RobotoMedium = 4,
    RobotoMediumItalic = 5,
    // The system's default text face.
    RobotoBvMod = 6,
    RobotoItalic = 7,
    RobotoLight = 8,
    RobotoLightItalic = 9,
    RobotoThin = 10,
    RobotoThinItalic = 11,
    MontserratLight = 12,
    MontserratSemiBold = 13,
    TekoRegular = 14,
    // RobotoBvMod with the framework's underline flag; it has no typeface of its own.
    RobotoBvModUnderlined = 15
};
} // namespace bv::gui::base
