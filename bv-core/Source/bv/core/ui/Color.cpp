/*
 * Builds colours, derives new ones and converts them to HSV, packed ARGB and serialized nodes. The
 * four-component constructor clamps, and fromBytes, grey and withBrightnessOffset all end in it.
 * scaled and deserialize write to the fields directly, so components can leave [0, 1] there. A
 * brightness change travels through toHSV and fromHSV and is clamped only at the end.
 */
#include "bv/core/ui/Color.h"

#include "bv/core/io/Serialization.h"

#include <algorithm>
#include <cmath>

namespace bv::core::ui
{
namespace
{
// Written so that NaN fails the first test and becomes 0.
double clampUnit(double component)
{
    const double lowered = component > 0.0 ? component : 0.0;
    return lowered < 1.0 ? lowered : 1.0;
}

std::uint64_t toByte(double component)
{
    // 0.5 gives 127.5, which llround takes to 128.
    return static_cast<std::uint64_t>(std::llround(component * 255.0));
}
} // namespace

Color::Color(double red, double green, double blue, double alpha)
    : r(clampUnit(red)), g(clampUnit(green)), b(clampUnit(blue)), a(clampUnit(alpha))
{
}

Color Color::fromBytes(std::int64_t red, std::int64_t green, std::int64_t blue, double alpha)
{
    // Values beyond 0..255 are clamped by the constructor: 300 / 255 is about 1.18 and becomes 1.
    return {static_cast<double>(red) / 255.0, static_cast<double>(green) / 255.0, static_cast<double>(blue) / 255.0,
            alpha};
}

Color Color::grey(double level, double alpha)
{
    return {level, level, level, alpha};
}

Color Color::withAlpha(double alpha) const
{
    Color copy = *this;
    copy.a = clampUnit(alpha);
    return copy;
}

Color Color::scaled(double factor) const
{
    Color copy = *this;
    copy.r *= factor;
    copy.g *= factor;
    copy.b *= factor;
    return copy;
}

Color Color::withBrightnessOffset(const double& offset) const
{
    const HSV hsv = toHSV(r, g, b);
    // The shifted value may leave [0, 1]; the constructor below clamps the outcome. Hue and
    // saturation stay, so (0.8, 0.4, 0) with offset 0.1 becomes (0.9, 0.45, 0).
    const RGB rgb = fromHSV(hsv.hue, hsv.saturation, hsv.value + offset);
    return {rgb.red, rgb.green, rgb.blue, 1.0};
}

std::int64_t Color::toARGB() const
{
    // Unsigned arithmetic keeps the shifts defined for components a node may hold out of range.
    const std::uint64_t argb = toByte(a) << 24 | toByte(r) << 16 | toByte(g) << 8 | toByte(b);
    // Opaque red is 0xFFFF0000, or 4294901760: positive, because the result is 64 bits wide.
    return static_cast<std::int64_t>(argb);
}

Color::HSV Color::toHSV(double red, double green, double blue)
{
    HSV hsv;
    hsv.value = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    const double delta = hsv.value - minimum;
    // A grey has no spread between its components; it keeps hue 0 and avoids the division by zero.
    if (delta > 0.0)
    {
        double hue = 0.0;
        if (hsv.value == red)
            hue = 60.0 * std::fmod((green - blue) / delta, 6.0);
        else if (hsv.value == green)
            hue = 60.0 * ((blue - red) / delta + 2.0);
        else if (hsv.value == blue)
            hue = 60.0 * ((red - green) / delta + 4.0);
        // Reds that lean to blue come out negative: (1, 0, 0.5) gives -30, which is moved to 330.
        hue = std::fmod(hue, 360.0);
        if (hue < 0.0)
            hue += 360.0;
        hsv.hue = hue;
    }
    hsv.saturation = hsv.value != 0.0 ? delta / hsv.value : 0.0;
    return hsv;
}

Color::RGB Color::fromHSV(double hue, double saturation, double value)
{
    // chroma is the spread between the largest and smallest component, and lift is the smallest.
    // Hue 30, saturation 0.5 and value 0.8 give chroma 0.4, second 0.2 and lift 0.4, hence (0.8,
    // 0.6, 0.4).
    const double chroma = value * saturation;
    const double second = chroma * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double lift = value - chroma;
    double h = std::fmod(hue, 360.0);
    if (h < 0.0)
        h += 360.0;

    // The last range includes 360, which a tiny negative hue reaches by rounding when 360 is
    // added. A NaN hue matches no range and leaves a grey of lift.
    RGB rgb;
    if (h >= 0.0 && h < 60.0)
        rgb = {chroma, second, 0.0};
    else if (h >= 60.0 && h < 120.0)
        rgb = {second, chroma, 0.0};
    else if (h >= 120.0 && h < 180.0)
        rgb = {0.0, chroma, second};
    else if (h >= 180.0 && h < 240.0)
        rgb = {0.0, second, chroma};
    else if (h >= 240.0 && h < 300.0)
        rgb = {second, 0.0, chroma};
    else if (h >= 300.0 && h <= 360.0)
        rgb = {chroma, 0.0, second};
    rgb.red += lift;
    rgb.green += lift;
    rgb.blue += lift;
    return rgb;
}

bool Color::operator==(const Color& other) const
{
    return r == other.r && g == other.g && b == other.b && a == other.a;
}

void Color::serialize(const io::SerializationContext&, io::SerializedNode& node) const
{
    node.setVersion(formatVersion);
    io::writeValue(node, r, "r");
    io::writeValue(node, g, "g");
    io::writeValue(node, b, "b");
    io::writeValue(node, a, "a");
}

void Color::deserialize(const io::SerializationContext&, io::SerializedNode& node)
{
    // The chain stops at the first read that yields false; the components after it keep what they
    // held.
    io::readValue(node, r, "r") && io::readValue(node, g, "g") && io::readValue(node, b, "b") &&
        io::readValue(node, a, "a");
}
} // namespace bv::core::ui
