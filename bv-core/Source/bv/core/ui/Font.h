#pragma once

#include <cstdint>

namespace bv::core::ui
{
// A text height and a font type; which typeface a type selects is the graphics context's business.
class Font
{
public:
    constexpr Font(double fontSize, std::int32_t fontType) : size(fontSize), type(fontType) {}

    constexpr double getSize() const noexcept { return size; }
    void setSize(double newSize) noexcept { size = newSize; }
    constexpr std::int32_t getType() const noexcept { return type; }

private:
    double size;
    std::int32_t type;
};
} // namespace bv::core::ui
