/*
 * Turns drawing calls in the program's own types into calls on a borrowed juce::Graphics. The
 * current fill is either a colour, handed to the framework as soon as it is set, or a gradient,
 * which is kept and laid out afresh for the bounding box of each shape just before that shape is
 * drawn. Text takes another path: makeFont and layoutText prepare it, and its colour comes from
 * its attributes rather than from the fill. Until setGraphics supplies a target, drawing does
 * nothing, though setColor and setGradient still record the fill.
 */
#include "bv/gui/base/GraphicsContext.h"

#include "bv/core/Unreachable.h"
#include "bv/core/io/Utf8String.h"
#include "bv/gui/base/AffineTransform.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsPath.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/base/TextMeasure.h"
#include "bv/gui/base/Typefaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bv::gui::base
{
namespace
{
using core::ui::Color;
using core::ui::Point2D;
using core::ui::Rect2D;

juce::Colour frameworkColour(const Color& color)
{
    return juce::Colour(static_cast<juce::uint32>(color.toARGB()));
}

juce::Rectangle<float> frameworkRect(const Rect2D& rect)
{
    return {static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
            static_cast<float>(rect.height)};
}

Rect2D toRect(const juce::Rectangle<float>& rect)
{
    return {rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight()};
}

// A colour component as a byte, rounded half away from zero; out-of-range values (a colour read
// from a file is not clamped) are held to 0..255 so that they cannot spill into the next byte.
juce::uint32 toByte(double component)
{
    // The negated comparison sends NaN to 0 along with zero and negative values, so lround only
    // sees values between 0 and 1. For example 0.5 gives 127.5, which rounds to 128.
    if (!(component > 0.0))
        return 0;
    if (component >= 1.0)
        return 255;
    return static_cast<juce::uint32>(std::lround(component * 255.0));
}

// The mask's bits, from the lowest up, round the top left, top right, bottom left and bottom right
// corners; a clear bit leaves its corner square. A mask of 3 rounds the top two only.
juce::Path roundedRectPath(const Rect2D& rect, double radius, unsigned cornerMask)
{
    juce::Path path;
    const auto corner = static_cast<float>(radius);
    path.addRoundedRectangle(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                             static_cast<float>(rect.height), corner, corner, (cornerMask & 1u) != 0,
                             (cornerMask & 2u) != 0, (cornerMask & 4u) != 0, (cornerMask & 8u) != 0);
    return path;
}

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}
} // namespace

GraphicsContext::GraphicsContext() : fill(Color(0.0, 0.0, 0.0, 1.0)) {}

GraphicsContext::~GraphicsContext() = default;

void GraphicsContext::setGraphics(juce::Graphics& newGraphics)
{
    // Only the address is kept, so the juce::Graphics must outlive the drawing done through this
    // context. The stored fill is not handed over here.
    graphics = &newGraphics;
}

// Runs draw on a fresh context that dies with the call, so draw must not keep the reference. The
// method is noexcept: an exception that left the handlers below would end the program. What was
// painted before the exception stays on the canvas.
void GraphicsContext::paint(juce::Graphics& graphics, const std::function<void(GraphicsContext&)>& draw) noexcept
{
    try
    {
        GraphicsContext context;
        context.setGraphics(graphics);
        draw(context);
    }
    catch (const std::exception& failure)
    {
        DBG("Drawing stopped: " << failure.what());
    }
    catch (...)
    {
        DBG("Drawing stopped by an unknown exception");
    }
}

// --- Fill and state -------------------------------------------------------------------------

void GraphicsContext::setColor(const Color& color)
{
    if (graphics != nullptr)
        graphics->setColour(frameworkColour(color));
    fill = color;
}

void GraphicsContext::setGradient(const Gradient& gradient)
{
    // Only recorded, because the end points of an angled gradient depend on a box that is not
    // known until a shape is drawn.
    fill = gradient;
}

// An angle takes precedence over stored points, and only the angle makes use of the box. The
// points are taken as they are, in the coordinates of the canvas.
juce::ColourGradient GraphicsContext::frameworkGradient(const Rect2D& box, const Gradient& gradient)
{
    juce::ColourGradient result;
    result.isRadial = gradient.radial;

    const auto x = static_cast<float>(box.x);
    const auto y = static_cast<float>(box.y);
    const auto w = static_cast<float>(box.width);
    const auto h = static_cast<float>(box.height);
    if (gradient.angle)
    {
        // The four exact directions are picked out first, so their lines run along one edge of the
        // box without rounding from sine and cosine. For 180 and -90 the start moves to the far
        // side, which keeps both ends on the box.
        const double degrees = *gradient.angle;
        result.point1 = {x, y};
        if (degrees == 0.0)
            result.point2 = {x + w, y};
        else if (degrees == 90.0)
            result.point2 = {x, y + h};
        else if (degrees == 180.0)
        {
            result.point1 = {x + w, y};
            result.point2 = {x, y};
        }
        else if (degrees == -90.0)
        {
            result.point1 = {x, y + h};
            result.point2 = {x, y};
        }
        else
        {
            // The direction is scaled so that the end reaches the box's far edge in the leading
            // direction. Taken relative to the box's corner: measured from the canvas origin, as
            // it once was, it only held for boxes at the origin.
            const float reach = std::max(w, h);
            const auto radians = static_cast<float>(degrees / 180.0 * juce::MathConstants<double>::pi);
            const float dx = std::cos(radians) * reach;
            const float dy = std::sin(radians) * reach;
            // NaN means that no side has given a ratio yet, so a box without width takes k from
            // its height alone. At 45 degrees in a box 200 wide and 100 high, reach is 200 and dx
            // and dy are about 141.4; the ratios are 0.71 and 1.41, and dividing by the larger
            // puts the end at (x + 100, y + 100), on the bottom edge.
            float k = std::numeric_limits<float>::quiet_NaN();
            if (w != 0.0f)
                k = dx / w;
            if (h != 0.0f)
                k = std::isnan(k) ? dy / h : std::max(k, dy / h);
            // An empty box has no edge to reach: the direction is kept as it is.
            if (!std::isfinite(k) || k == 0.0f)
                k = 1.0f;
            result.point2 = {x + dx / k, y + dy / k};
        }
    }
    else if (const auto points = gradient.points())
    {
        result.point1 = {static_cast<float>(points->first.x), static_cast<float>(points->first.y)};
        result.point2 = {static_cast<float>(points->second.x), static_cast<float>(points->second.y)};
    }

    // Dimming by the theme divides the preferences' brightness by the standard one; no preferences
    // manager is ever registered, so the factor is 1 and only the clamping of the colour remains.
    constexpr double dimFactor = 1.0;
    // stopCount is a public field that can be set without addStop, so it is held to the size of
    // the arrays before it bounds the loop.
    const auto stops = std::clamp<std::int64_t>(gradient.stopCount, 0, Gradient::maxStops);
    for (std::int64_t index = 0; index < stops; ++index)
    {
        const auto slot = static_cast<std::size_t>(index);
        auto stop = gradient.stopColors[slot];
        double red = stop.r, green = stop.g, blue = stop.b;
        if (gradient.dimByTheme)
        {
            stop = Color(stop.r, stop.g, stop.b, stop.a);
            red = stop.r * dimFactor;
            green = stop.g * dimFactor;
            blue = stop.b * dimFactor;
        }
        // The gradient's alpha multiplies the stop's own before rounding: 0.5 times 0.5 is 0.25,
        // or 63.75 of 255, stored as 64. The bytes are packed with alpha highest, then red, green
        // and blue.
        const auto argb = toByte(stop.a * gradient.alpha) << 24 | toByte(red) << 16 | toByte(green) << 8 | toByte(blue);
        result.addColour(gradient.stopPositions[slot], juce::Colour(argb));
    }
    return result;
}

void GraphicsContext::applyGradient(const Rect2D& box, const Gradient& gradient)
{
    if (graphics == nullptr)
        return;
    // The framework cannot draw a gradient without colours: an empty gradient paints nothing.
    if (gradient.stopCount <= 0)
    {
        graphics->setColour(juce::Colours::transparentBlack);
        return;
    }
    graphics->setGradientFill(frameworkGradient(box, gradient));
}

// The shape methods call this just before they draw, with the untransformed bounds of the shape.
// For a plain colour it does nothing, since setColor has already passed it to the framework.
void GraphicsContext::applyGradientIfActive(const Rect2D& box)
{
    if (const auto* gradient = std::get_if<Gradient>(&fill))
        applyGradient(box, *gradient);
}

void GraphicsContext::fillAll(const Color& color)
{
    // The framework saves and restores its state around a fillAll with a colour, so neither its
    // current colour nor the stored fill changes.
    const auto colour = frameworkColour(color);
    if (graphics != nullptr && colour.getAlpha() != 0)
        graphics->fillAll(colour);
}

void GraphicsContext::setOpacity(float opacity)
{
    // Acts on the framework's current fill, so the order matters: a later setColor brings its own
    // alpha and replaces this opacity. Pictures are drawn with it too.
    if (graphics != nullptr)
        graphics->setOpacity(opacity);
}

// Covers the framework's state only, such as its clip and current colour; the fill member keeps
// its latest value across restoreState. Each call needs its matching restoreState.
void GraphicsContext::saveState()
{
    if (graphics != nullptr)
        graphics->saveState();
}

void GraphicsContext::restoreState()
{
    if (graphics != nullptr)
        graphics->restoreState();
}

// The clip can only shrink here; to get the wider one back, put a saveState before this call and a
// restoreState after the drawing.
void GraphicsContext::clipToImageAlpha(const Image& image, const AffineTransform& transform)
{
    if (graphics == nullptr)
        return;
    // Without a picture there is no alpha to keep: the clip becomes empty.
    graphics->reduceClipRegion(image.holdsImage() ? *image.native() : juce::Image(), transform.native());
}

juce::Font GraphicsContext::makeFont(const core::ui::Font& font)
{
    // The range check must come before the lookup, and the underlined type is swapped for
    // RobotoBvMod because it has no typeface to look up. Of the callers here, drawText alone
    // catches a std::exception from this method.
    const auto type = font.getType();
    if (type < RobotoBlack || type > RobotoBvModUnderlined)
        BV_UNREACHABLE("Unsupported font type");
    auto made = Typefaces::font(type == RobotoBvModUnderlined ? RobotoBvMod : type);
    if (type == RobotoBvModUnderlined)
        made.setUnderline(true);
    // The framework holds a height to 0.1..10000 but lets NaN through.
    const auto size = static_cast<float>(font.getSize());
    // The 0 put in for NaN falls below the framework's range and so ends as the smallest height,
    // 0.1.
    made.setHeight(std::isnan(size) ? 0.0f : size);
    return made;
}

// --- Shapes ---------------------------------------------------------------------------------

void GraphicsContext::drawLine(float x1, float y1, float x2, float y2, float thickness)
{
    if (graphics == nullptr)
        return;
    // The box keeps the sign of the line's direction: a line going left has a negative width. At
    // angle 0 the first stop therefore lies at x1 and the last at x2, whichever is greater.
    applyGradientIfActive({x1, y1, x2 - x1, y2 - y1});
    graphics->drawLine(x1, y1, x2, y2, thickness);
}

void GraphicsContext::drawLine(const Point2D& a, const Point2D& b, float thickness)
{
    drawLine(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x), static_cast<float>(b.y),
             thickness);
}

// Draws vertical and horizontal lines as filled rectangles, so that whole coordinates and
// thicknesses give edges on whole pixels; a slanted line goes to drawLine unchanged. Non-finite
// input is dropped first, as NaN would fail both equality tests and reach drawLine.
void GraphicsContext::drawAlignedLine(float x1, float y1, float x2, float y2, float thickness)
{
    if (!allFinite({x1, y1, x2, y2, thickness}))
        return;
    const float half = thickness * 0.5f;
    // Parity is judged on the whole part, so 1.5 counts as odd. For a vertical line at x = 10,
    // thickness 1 covers 10 to 11, 2 covers 10 to 12, 3 covers 9 to 12 and 4 covers 9 to 13.
    const bool odd = std::fmod(std::trunc(thickness), 2.0f) != 0.0f;
    const float shift = odd ? 0.5f : 1.0f;
    if (x1 == x2)
    {
        if (y1 > y2)
            std::swap(y1, y2);
        // The added 1 takes in the end pixel: from y 2 to 5 the line is 4 high. Two equal points
        // also land here and give a mark 1 high. The swap above keeps the height positive.
        fillRect({x1 - half + shift, y1, thickness, y2 - y1 + 1.0f});
    }
    else if (y1 == y2)
    {
        if (x1 > x2)
            std::swap(x1, x2);
        // The length here is the plain distance from x1 to x2, with no end pixel added.
        fillRect({x1, y1 - half + shift, x2 - x1, thickness});
    }
    else
    {
        drawLine(x1, y1, x2, y2, thickness);
    }
}

void GraphicsContext::drawRect(const Rect2D& rect, float thickness)
{
    if (graphics == nullptr)
        return;
    applyGradientIfActive(rect);
    // The framework draws this outline inside the rectangle, so a thicker line grows inwards.
    graphics->drawRect(frameworkRect(rect), thickness);
}

// This overload checks for NaN and infinity; the one with a thickness passes on whatever it is
// given.
void GraphicsContext::drawRect(const Rect2D& rect)
{
    if (rect.isFinite())
        drawRect(rect, 1.0f);
}

void GraphicsContext::fillRect(const Rect2D& rect)
{
    if (graphics == nullptr)
        return;
    applyGradientIfActive(rect);
    graphics->fillRect(frameworkRect(rect));
}

void GraphicsContext::fillFiniteRect(const Rect2D& rect)
{
    if (rect.isFinite())
        fillRect(rect);
}

void GraphicsContext::fillEllipse(const Rect2D& rect)
{
    if (graphics == nullptr)
        return;
    applyGradientIfActive(rect);
    graphics->fillEllipse(frameworkRect(rect));
}

void GraphicsContext::fillRoundedRect(const Rect2D& rect, double radius, unsigned cornerMask)
{
    if (graphics == nullptr)
        return;
    applyGradientIfActive(rect);
    graphics->fillPath(roundedRectPath(rect, radius, cornerMask));
}

void GraphicsContext::fillRoundedRect(const Rect2D& rect, float radius)
{
    // The mask 15 has all four corner bits set.
    if (rect.isFinite() && std::isfinite(radius))
        fillRoundedRect(rect, static_cast<double>(radius), 15u);
}

void GraphicsContext::strokeRoundedRect(const Rect2D& rect, double radius, double thickness, unsigned cornerMask)
{
    if (graphics == nullptr)
        return;
    applyGradientIfActive(rect);
    // The stroke is centred on the outline, so half of it lies outside rect: a thickness of 2
    // reaches 1 unit beyond each edge. The gradient box above does not include that half.
    graphics->strokePath(
        roundedRectPath(rect, radius, cornerMask),
        juce::PathStrokeType(static_cast<float>(thickness), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void GraphicsContext::fillPolygon(const Point2D* points, std::size_t count)
{
    if (graphics == nullptr || points == nullptr || count == 0)
        return;
    juce::Path outline;
    // The bounds start from the first point, which exists because a count of 0 has already
    // returned. They are gathered for the gradient, in the same pass that builds the outline.
    double left = points[0].x, top = points[0].y, right = left, bottom = top;
    for (std::size_t index = 0; index < count; ++index)
    {
        const auto& point = points[index];
        // Nothing has been painted yet, so one non-finite point drops the whole polygon rather
        // than leaving part of it.
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return;
        const auto x = static_cast<float>(point.x);
        const auto y = static_cast<float>(point.y);
        if (index == 0)
            outline.startNewSubPath(x, y);
        else
            outline.lineTo(x, y);
        left = std::min(left, point.x);
        top = std::min(top, point.y);
        right = std::max(right, point.x);
        bottom = std::max(bottom, point.y);
    }
    outline.closeSubPath();
    // Unlike the other shapes, the polygon hands a plain colour to the framework again, so it
    // shows the stored fill even after drawText has set a text colour.
    if (const auto* gradient = std::get_if<Gradient>(&fill))
        applyGradient({left, top, right - left, bottom - top}, *gradient);
    else
        graphics->setColour(frameworkColour(std::get<Color>(fill)));
    graphics->fillPath(outline);
}

void GraphicsContext::strokePath(const GraphicsPath& path, const GraphicsStroke& stroke)
{
    if (graphics == nullptr)
        return;
    applyGradientIfActive(toRect(path.native().getBounds()));
    graphics->strokePath(path.native(), stroke);
}

void GraphicsContext::fillPath(const GraphicsPath& path, const AffineTransform& transform)
{
    if (graphics == nullptr)
        return;
    // The gradient box is that of the path before the transform is applied.
    applyGradientIfActive(toRect(path.native().getBounds()));
    graphics->fillPath(path.native(), transform.native());
}

// --- Pictures -------------------------------------------------------------------------------

void GraphicsContext::drawImage(const Image& image, const Rect2D& destination, const Rect2D& source)
{
    // Coordinates beyond what any canvas holds cannot be truncated to integers safely.
    constexpr double coordinateLimit = 1 << 30;
    // Position and size each stay below 2^30 in magnitude, so their sum, the right or bottom edge,
    // still fits in an int.
    const auto usable = [&](const Rect2D& rect)
    {
        return rect.isFinite() && std::abs(rect.x) < coordinateLimit && std::abs(rect.y) < coordinateLimit &&
               std::abs(rect.width) < coordinateLimit && std::abs(rect.height) < coordinateLimit;
    };
    if (graphics == nullptr || !image.isValid() || !usable(destination) || !usable(source))
        return;
    // Position and size are truncated towards zero separately: x 10.9 with width 5.9 covers 10 to
    // 15. A destination less than one unit wide or high becomes empty and is not drawn.
    const juce::Rectangle<int> target(static_cast<int>(destination.x), static_cast<int>(destination.y),
                                      static_cast<int>(destination.width), static_cast<int>(destination.height));
    const juce::Rectangle<int> part(static_cast<int>(source.x), static_cast<int>(source.y),
                                    static_cast<int>(source.width), static_cast<int>(source.height));
    // An empty source has no scale to draw it with.
    if (!graphics->getClipBounds().intersects(target) || part.getWidth() <= 0 || part.getHeight() <= 0)
        return;
    const auto cut = image.native()->getClippedImage(part);
    // Scaling comes before the move, so the target's position is not scaled itself. A part of 20
    // by 10 drawn into 40 by 40 at (5, 5) is scaled by 2 and 4, then shifted by 5 each way.
    const auto placement =
        juce::AffineTransform::scale(static_cast<float>(target.getWidth()) / static_cast<float>(part.getWidth()),
                                     static_cast<float>(target.getHeight()) / static_cast<float>(part.getHeight()))
            .translated(static_cast<float>(target.getX()), static_cast<float>(target.getY()));
    // The false draws the picture's own colours; true would use its alpha as a mask for the
    // current fill.
    graphics->drawImageTransformed(cut, placement, false);
}

void GraphicsContext::drawImage(const Image& image, const AffineTransform& transform)
{
    if (graphics == nullptr || !image.isValid() || graphics->isClipEmpty())
        return;
    graphics->drawImageTransformed(*image.native(), transform.native(), false);
}

// --- Text -----------------------------------------------------------------------------------

void GraphicsContext::drawText(const std::string& text, const TextAttributes& attributes, const Rect2D& box)
{
    if (graphics == nullptr)
        return;
    juce::Font font;
    // A font that cannot be made skips this text only, and the drawing after it goes on. This must
    // stay ahead of layoutText, which makes the same font with no handler of its own.
    try
    {
        font = makeFont(attributes.font);
    }
    catch (const std::exception& failure)
    {
        DBG("Text not drawn: " << failure.what());
        return;
    }
    graphics->setFont(font);
    graphics->setColour(frameworkColour(attributes.color));

    const auto layout = layoutText(text, attributes, box);
    const float lineHeight = font.getHeight();

    int flags = attributes.horizontalAlignment == 0   ? juce::Justification::left
                : attributes.horizontalAlignment == 2 ? juce::Justification::right
                                                      : juce::Justification::centred;
    // The framework's centred flag includes vertical centring, so the vertical part is masked off
    // before top or bottom is added.
    if (attributes.verticalAlignment == 0)
        flags = (flags & 0x47) | juce::Justification::top;
    else if (attributes.verticalAlignment == 2)
        flags = (flags & 0x47) | juce::Justification::bottom;

    const auto x = static_cast<float>(box.x);
    const auto y = static_cast<float>(box.y);
    const auto w = static_cast<float>(box.width);
    const auto h = static_cast<float>(box.height);
    // Lines are placed one by one only when the text was broken into a block higher than one line.
    // Otherwise the whole text is drawn as a single line.
    if (attributes.wrap && layout.size.height > lineHeight && layout.lines)
    {
        const auto blockHeight = static_cast<float>(layout.size.height);
        float offset = 0.0f;
        // The lower bound of 0 makes a block higher than its box start at the top and run over the
        // bottom. With a box of 100 and a block of 60, the offset is 20 when centred and 40 at the
        // bottom.
        if (attributes.verticalAlignment == 1)
            offset = std::max(0.0f, (h - blockHeight) / 2.0f);
        else if (attributes.verticalAlignment == 2)
            offset = std::max(0.0f, h - blockHeight);
        // The step must match the height computed in layoutText, or the vertical alignment would
        // drift. Three lines of 16 with a spacing of 2 start at 0, 18 and 36 and end at 52, which
        // is 3 * 16 + 2 * 2.
        const float pitch = lineHeight + attributes.lineSpacing;
        for (std::size_t index = 0; index < layout.lines->size(); ++index)
        {
            const auto& line = (*layout.lines)[index];
            graphics->drawText(juce::String::fromUTF8(line.data(), static_cast<int>(line.size())),
                               juce::Rectangle<float>(x, y + offset + static_cast<float>(index) * pitch, w, lineHeight),
                               juce::Justification(flags), false);
        }
    }
    else
    {
        // A box lower than one line is extended downwards to the height of the line.
        graphics->drawText(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())),
                           juce::Rectangle<float>(x, y, w, std::max(lineHeight, h)), juce::Justification(flags), false);
    }
}

TextLayout GraphicsContext::layoutText(const std::string& text, const TextAttributes& attributes, const Rect2D& box)
{
    const auto font = makeFont(attributes.font);
    const double lineHeight = font.getHeight();
    const int width = TextMeasure::width(text, font);

    // Starts as one unbroken line, and an absent list of lines tells drawText to draw it that way.
    // The width test is strict, so a text exactly as wide as the box still goes through
    // breakLines, and so does one with a newline however wide the box is.
    TextLayout layout{{0.0, 0.0, static_cast<double>(width), lineHeight}, std::nullopt};
    if (!attributes.wrap || box.width <= 0.0 || (width < box.width && text.find('\n') == std::string::npos))
        return layout;

    auto lines = TextMeasure::breakLines(text, box.width, font);
    int widest = 0;
    for (const auto& line : lines)
        widest = std::max(widest, TextMeasure::width(line, font));
    // Spacing counts only the gaps between lines: four lines with a spacing of 3 add 9. Testing
    // for two or more also keeps the unsigned count - 1 from wrapping round when there are no
    // lines.
    const auto count = lines.size();
    const double spacing =
        count >= 2 ? static_cast<double>(static_cast<float>(count - 1) * attributes.lineSpacing) : 0.0;
    layout.size = {0.0, 0.0, static_cast<double>(widest), static_cast<double>(count) * lineHeight + spacing};
    layout.lines = std::move(lines);
    return layout;
}

// Breaks the text whatever the wrap attribute says, and measures with the font argument rather
// than the font in the attributes.
std::vector<std::string> GraphicsContext::split(const std::string& text, const TextAttributes&, const Rect2D& box,
                                                const core::ui::Font& font)
{
    return TextMeasure::breakLines(text, box.width, makeFont(font));
}

std::int32_t GraphicsContext::lastVisibleIndex(const std::string& text, const core::ui::Font& font, const Rect2D& box)
{
    const auto framework = makeFont(font);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    framework.getGlyphPositions(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), glyphs, offsets);
    // An offset is where a glyph starts, so the result is the last glyph that starts within the
    // box's width less 4. With starts at 0, 10, 20 and 30 and a width of 24, the limit is 20 and
    // the result 2. A width below 4 gives -1, as the first glyph is already past the limit.
    const float limit = static_cast<float>(box.width) - 4.0f;
    for (int index = 0; index < glyphs.size() && index < offsets.size(); ++index)
        if (offsets[index] > limit)
            return index - 1;
    // No glyph started past the limit, so the last index of the text is returned; an empty text
    // gives -1.
    return static_cast<std::int32_t>(core::io::Utf8String(text).length() - 1);
}
} // namespace bv::gui::base
