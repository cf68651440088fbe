#pragma once

#include "bv/core/io/Serializable.h"

#include <cstdint>

namespace bv::core::ui
{
// A colour of four components in [0, 1]. Construction clamps (a NaN component becomes 0); a colour
// read from a node keeps the values as they were stored.
class Color : public io::Serializable
{
public:
    struct HSV
    {
        double hue = 0.0; // degrees, [0, 360)
        double saturation = 0.0;
        double value = 0.0;
    };

    struct RGB
    {
        double red = 0.0;
        double green = 0.0;
        double blue = 0.0;
    };

    static constexpr std::uint64_t formatVersion = 1;

    // Opaque black.
    Color() = default;
    Color(double red, double green, double blue, double alpha);
    Color(const Color&) = default;
    Color& operator=(const Color&) = default;
    ~Color() override = default;

    // red, green and blue normally 0..255.
    static Color fromBytes(std::int64_t red, std::int64_t green, std::int64_t blue, double alpha);
    static Color grey(double level, double alpha);

    Color withAlpha(double alpha) const;
    // The products are not clamped again.
    Color scaled(double factor) const;
    // Moves the HSV value by the offset; the result is always opaque.
    Color withBrightnessOffset(const double& offset) const;
    // alpha << 24 | red << 16 | green << 8 | blue, each component times 255 rounded half away from 0.
    std::int64_t toARGB() const;

    static HSV toHSV(double red, double green, double blue);
    static RGB fromHSV(double hue, double saturation, double value);

    // Exact comparison: a NaN component makes colours unequal.
    bool operator==(const Color& other) const;
    bool operator!=(const Color& other) const { return !(*this == other); }

    // Version 1, then "r", "g", "b", "a" as doubles.
    void serialize(const io::SerializationContext& context, io::SerializedNode& node) const override;
    void deserialize(const io::SerializationContext& context, io::SerializedNode& node) override;

    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;
};
} // namespace bv::core::ui
